#!/usr/bin/env python3
"""The interpreter runs our own adapters inside its own process for a "/C"
line: the same messages, exit status and files as the adapter started on its
own, the adapter's signal handling in force, and the archiver a child of the
interpreter. An interactive interpreter still starts them as programs."""
import os
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

from e2e_support import HOST_PATH, LIBEXEC, read, scratch_folder, write
from arj_headers import OS_2, from_host  # tests/fixtures, put on the path by e2e_support
from make_lzh import build_lzh
from make_zip_shrink import build_shrink_zip

COMMAND = os.path.join(LIBEXEC, "command")

ID = b"Description of the archive\r\n"
SDI = b"Short description\r\n"


def make_archive(kind, work, members, scratch):
    """members: (name, data) pairs, or (name, None) for a symbolic link to
    /etc/passwd. Returns the archive's file name."""
    name = "FOO." + kind
    path = os.path.join(work, name)
    if kind == "LZH":
        write(path, build_lzh([{"name": n, "data": d} if d is not None else {"name": n, "link": "/etc/passwd"}
                               for n, d in members]))
        return name
    stage = tempfile.mkdtemp(dir=scratch)
    for member, data in members:
        if data is None:
            os.symlink("/etc/passwd", os.path.join(stage, member))
        else:
            write(os.path.join(stage, member), data)
    names = [m for m, _ in members]
    if kind == "ZIP":
        command = ["zip", "-q", "--symlinks", path] + names
    else:
        command = ["arj", "a", "-y", "-a1", path] + names
    subprocess.run(command, cwd=stage, check=True, stdout=subprocess.DEVNULL)
    return name


def make_archive_for_the_archiver(kind, work, members, scratch):
    """An archive whose members only the real archiver extracts: ZIP
    members shrunk, an LZH header that only lhasa reads, ARJ members made
    on OS/2, whose headers only arj reads."""
    if kind == "ZIP":
        write(os.path.join(work, "FOO.ZIP"), build_shrink_zip(members))
        return "FOO.ZIP"
    if kind == "LZH":
        write(os.path.join(work, "FOO.LZH"),
              build_lzh([{"name": n, "data": d, "extensions": [(0x3F, b"a comment")]} for n, d in members]))
        return "FOO.LZH"
    name = make_archive(kind, work, members, scratch)
    path = os.path.join(work, name)
    write(path, from_host(read(path), OS_2))
    return name


ADAPTERS = {"ZIP": ["pkunzip"], "ARJ": ["arj", "e"], "LZH": ["lha", "e"]}


class InProcessTest(unittest.TestCase):
    def setUp(self):
        self.root = scratch_folder(self, "adapters-in-command-")
        self.scratch = os.path.join(self.root, "scratch")
        os.mkdir(self.scratch)

    def new_work(self):
        return tempfile.mkdtemp(dir=self.root, prefix="work-")

    def fake_archivers(self, body):
        """A folder of unzip, arj and lha scripts put before the real ones on
        PATH; body is shell code run before the real archiver, with $real set."""
        fake = tempfile.mkdtemp(dir=self.root, prefix="fakebin-")
        for program in ("unzip", "arj", "lha"):
            real = shutil.which(program, path=HOST_PATH)
            script = os.path.join(fake, program)
            write(script, f'#!/bin/sh\nreal="{real}"\n{body}\nexec "$real" "$@"\n'.encode())
            os.chmod(script, 0o755)
        return fake

    def run_direct(self, work, words, path=HOST_PATH):
        return subprocess.run([os.path.join(LIBEXEC, words[0])] + words[1:], cwd=work, stdin=subprocess.DEVNULL,
                              capture_output=True, env=dict(os.environ, PATH=path), timeout=120)

    def run_line(self, work, line, path=HOST_PATH):
        return subprocess.run([COMMAND, "/C", line], cwd=work, stdin=subprocess.DEVNULL, capture_output=True,
                              env=dict(os.environ, PATH=path), timeout=120)

    def contents(self, work):
        return {n: read(os.path.join(work, n)) for n in sorted(os.listdir(work))}

    def test_the_archiver_is_a_child_of_the_interpreter(self):
        log = os.path.join(self.root, "parents")
        fake = self.fake_archivers(f'readlink /proc/$PPID/exe >> "{log}"')
        for kind, words in ADAPTERS.items():
            with self.subTest(kind=kind):
                work = self.new_work()
                make_archive_for_the_archiver(kind, work, [("FILE_ID.DIZ", ID)], self.scratch)
                if os.path.exists(log):
                    os.remove(log)
                result = self.run_line(work, " ".join(words + ["FOO", "file_id.diz"]), path=fake + ":" + HOST_PATH)
                self.assertEqual(result.returncode, 0, result)
                self.assertEqual(read(os.path.join(work, "FILE_ID.DIZ")), ID)
                parents = read(log).decode().split()
                self.assertTrue(parents, "the archiver never ran")
                self.assertEqual({os.path.basename(p) for p in parents}, {"command"}, parents)
                # Started on its own, the adapter is the archiver's parent.
                os.remove(log)
                os.remove(os.path.join(work, "FILE_ID.DIZ"))
                self.assertEqual(self.run_direct(work, words + ["FOO", "file_id.diz"], path=fake + ":" + HOST_PATH)
                                 .returncode, 0)
                self.assertEqual({os.path.basename(p) for p in read(log).decode().split()}, {words[0]})

    def test_members_decoded_here_start_no_archiver(self):
        # Deflated ZIP members, LZH members and ARJ members are decoded in
        # the adapter's own process: a "/C" line starts no program at all.
        log = os.path.join(self.root, "starts")
        fake = self.fake_archivers(f'echo "$0" >> "{log}"')
        for kind, started in (("ZIP", False), ("LZH", False), ("ARJ", False)):
            with self.subTest(kind=kind):
                work = self.new_work()
                make_archive(kind, work, [("FILE_ID.DIZ", ID), ("DESC.SDI", SDI)], self.scratch)
                if os.path.exists(log):
                    os.remove(log)
                result = self.run_line(work, " ".join(ADAPTERS[kind] + ["FOO", "file_id.diz", "desc.sdi"]),
                                       path=fake + ":" + HOST_PATH)
                self.assertEqual(result.returncode, 0, result)
                self.assertEqual(self.contents(work)["FILE_ID.DIZ"], ID)
                self.assertEqual(self.contents(work)["DESC.SDI"], SDI)
                self.assertEqual(os.path.exists(log), started)

    def test_same_messages_status_and_files_as_the_adapter_alone(self):
        cases = [
            # (kind, members or None for no archive, words after the program's name, change to the archive)
            ("ZIP", [("FILE_ID.DIZ", ID), ("DESC.SDI", SDI)], ["FOO", "file_id.diz", "desc.sdi"], None),
            ("ARJ", [("FILE_ID.DIZ", ID), ("DESC.SDI", SDI)], ["FOO", "file_id.diz", "desc.sdi"], None),
            ("LZH", [("FILE_ID.DIZ", ID), ("DESC.SDI", SDI)], ["FOO", "file_id.diz", "desc.sdi"], None),
            ("ZIP", [("DESC.SDI", SDI)], ["FOO", "file_id.diz", "desc.sdi"], None),
            ("ARJ", [("README.TXT", b"r")], ["FOO", "file_id.diz"], None),
            ("LZH", [("FILE_ID.DIZ", None), ("DESC.SDI", SDI)], ["FOO", "file_id.diz", "desc.sdi"], None),
            ("ZIP", [("FILE_ID.DIZ", None)], ["FOO", "file_id.diz"], None),
            ("ZIP", None, ["NOPE", "file_id.diz"], None),
            ("ARJ", None, ["NOPE", "file_id.diz"], None),
            ("ZIP", [("FILE_ID.DIZ", ID * 500)], ["FOO", "file_id.diz"], "truncate"),
            ("ARJ", [("FILE_ID.DIZ", ID * 500)], ["FOO", "file_id.diz"], "truncate"),
            ("LZH", [("FILE_ID.DIZ", ID * 500)], ["FOO", "file_id.diz"], "truncate"),
            ("ZIP", [("FILE_ID.DIZ", ID)], ["FOO", "file_id.diz"], "existing"),
            ("ZIP", [("FILE_ID.DIZ", ID)], [], None),
            ("ARJ", [("FILE_ID.DIZ", ID)], ["x", "FOO"], None),
            ("LZH", [("FILE_ID.DIZ", ID)], [], None),
        ]
        for kind, members, words, change in cases:
            program = ADAPTERS[kind][0]
            if words and words[0] == "x":
                line_words = [program] + words
            elif words:
                line_words = ADAPTERS[kind] + words
            else:
                line_words = [program]
            with self.subTest(line=" ".join(line_words), change=change):
                # One archive, copied into the folder of each run.
                template = self.new_work()
                if members is not None:
                    name = make_archive(kind, template, members, self.scratch)
                    if change == "truncate":
                        path = os.path.join(template, name)
                        os.truncate(path, os.path.getsize(path) // 3)
                    elif change == "existing":
                        write(os.path.join(template, "file_id.diz"), b"old")
                outcomes = []
                for how in ("direct", "command"):
                    work = self.new_work()
                    os.rmdir(work)
                    shutil.copytree(template, work, symlinks=True)
                    if how == "direct":
                        result = self.run_direct(work, line_words)
                    else:
                        result = self.run_line(work, " ".join(line_words))
                    outcomes.append((result.returncode, result.stdout, result.stderr, self.contents(work)))
                self.assertEqual(outcomes[0], outcomes[1])

    def test_output_redirection_takes_the_adapters_messages(self):
        works = [self.new_work(), self.new_work()]
        for work in works:
            make_archive("ZIP", work, [("FILE_ID.DIZ", ID)], self.scratch)
        alone = self.run_direct(works[0], ["pkunzip", "FOO", "file_id.diz", "desc.sdi"])
        result = self.run_line(works[1], "pkunzip FOO file_id.diz desc.sdi > out.txt")
        self.assertEqual(result.returncode, alone.returncode)
        self.assertEqual(result.returncode, 1, result)
        self.assertEqual(result.stdout, b"")
        self.assertEqual(read(os.path.join(works[1], "OUT.TXT")), alone.stdout)
        self.assertTrue(alone.stdout.startswith(b"Archive:  FOO.ZIP\r\n"), alone.stdout)
        self.assertIn(b"Extracting: FILE_ID.DIZ", alone.stdout)
        self.assertEqual(read(os.path.join(works[1], "FILE_ID.DIZ")), ID)

    def test_termination_signal_ends_the_adapter_and_its_archiver(self):
        work = self.new_work()
        make_archive_for_the_archiver("ZIP", work, [("FILE_ID.DIZ", ID)], self.scratch)
        pid_file = os.path.join(self.root, "archiver.pid")
        fake = self.fake_archivers(f'echo $$ > "{pid_file}.tmp"; mv "{pid_file}.tmp" "{pid_file}"; exec sleep 600')
        process = subprocess.Popen([COMMAND, "/C", "pkunzip FOO file_id.diz"], cwd=work, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                   env=dict(os.environ, PATH=fake + ":" + HOST_PATH))
        deadline = time.monotonic() + 30
        while not os.path.exists(pid_file) and time.monotonic() < deadline:
            time.sleep(0.02)
        self.assertTrue(os.path.exists(pid_file), "the archiver never started")
        with open(pid_file) as f:
            archiver = int(f.read())
        process.send_signal(signal.SIGTERM)
        process.communicate(timeout=30)
        self.assertEqual(process.returncode, 5)
        self.assertEqual(sorted(os.listdir(work)), ["FOO.ZIP"])
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            try:
                with open(f"/proc/{archiver}/stat") as f:
                    if f.read().rsplit(")", 1)[1].split()[0] == "Z":
                        break
            except FileNotFoundError:
                break
            time.sleep(0.05)
        else:
            self.fail("the archiver still runs")

    def test_an_interactive_interpreter_starts_the_adapter(self):
        log = os.path.join(self.root, "parents")
        fake = self.fake_archivers(f'readlink /proc/$PPID/exe >> "{log}"')
        work = self.new_work()
        make_archive_for_the_archiver("ZIP", work, [("FILE_ID.DIZ", ID)], self.scratch)
        result = subprocess.run([COMMAND], cwd=work, input=b"pkunzip FOO file_id.diz\r\nexit\r\n", capture_output=True,
                                env=dict(os.environ, PATH=fake + ":" + HOST_PATH), timeout=120)
        self.assertEqual(result.returncode, 0, result)
        self.assertEqual(read(os.path.join(work, "FILE_ID.DIZ")), ID)
        self.assertEqual({os.path.basename(p) for p in read(log).decode().split()}, {"pkunzip"})


if __name__ == "__main__":
    unittest.main(verbosity=2)
