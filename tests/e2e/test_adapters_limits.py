#!/usr/bin/env python3
"""The archiver adapters on bad archives (missing, cut short, encrypted, of
no kind or another kind, unreadable) and under their limits: the member cap
and its setting, an archiver that hangs, a termination signal, the
processor time limit, and no adapter outliving or starting itself."""
import os
import resource
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

from e2e_support import HOST_PATH, LIBEXEC, read
from make_zip_bomb import build_overlapping_zip
from adapter_archives import AdapterCase, ID, SDI, KINDS, files, write_raw, process_gone, stage


class AdapterTest(AdapterCase):
    def test_missing_archive(self):
        for kind in KINDS:
            with self.subTest(kind=kind):
                work = self.new_work()
                result = self.run_adapter(kind, work, archive="NOPE")
                self.assertEqual(result.returncode, 3, result)
                self.assertIn(b"NOPE." + KINDS[kind][2].encode(), result.stderr)
                self.assertEqual(files(work), [])

    def test_truncated_archive_leaves_nothing(self):
        for kind in KINDS:
            with self.subTest(kind=kind):
                work = self.new_work()
                big = os.urandom(20000)
                path = self.archive(kind, work, [{"name": "FILE_ID.DIZ", "data": big}, {"name": "DESC.SDI", "data": big}])
                with open(path, "r+b") as f:
                    f.truncate(os.path.getsize(path) // 4)
                result = self.run_adapter(kind, work)
                self.assertNotEqual(result.returncode, 0, result)
                self.assertEqual(files(work), [os.path.basename(path)])

    def test_encrypted_member_asks_for_nothing(self):
        # No password is ever asked for: the member is simply not extracted.
        makers = {
            "zip": lambda folder, path: ["zip", "-q", "-P", "pw", path, "FILE_ID.DIZ"],
            "arj": lambda folder, path: ["arj", "a", "-y", "-gpw", path, "FILE_ID.DIZ"],
        }
        for kind, command in makers.items():
            with self.subTest(kind=kind):
                work = self.new_work()
                folder = tempfile.mkdtemp(dir=self.scratch)
                stage(folder, [{"name": "FILE_ID.DIZ", "data": ID}])
                path = os.path.join(work, "FOO." + KINDS[kind][2])
                subprocess.run(command(folder, path), cwd=folder, check=True, stdout=subprocess.DEVNULL)
                result = self.run_adapter(kind, work, requests=["file_id.diz"])
                self.assertEqual(result.returncode, 2, result)
                self.assertEqual(files(work), [os.path.basename(path)])

    def test_files_of_no_archive_kind_are_damaged(self):
        # lhasa lists any file as an archive without members: a file without
        # a single member is no archive of its kind, for every adapter.
        contents = {"empty": b"", "random": bytes(range(256)) * 12, "text": b"just some text\r\nline two\r\n"}
        for kind in KINDS:
            for what, data in contents.items():
                with self.subTest(kind=kind, file=what):
                    work = self.new_work()
                    write_raw(os.path.join(work, "FOO." + KINDS[kind][2]), data)
                    result = self.run_adapter(kind, work)
                    self.assertEqual(result.returncode, 3, result)
                    self.assertIn(b"is damaged or not an archive of its kind", result.stderr)
                    self.assertEqual(files(work), ["FOO." + KINDS[kind][2]])

    def test_unreadable_archive_is_said_so(self):
        for kind in KINDS:
            with self.subTest(kind=kind):
                work = self.new_work()
                path = self.archive(kind, work, [{"name": "FILE_ID.DIZ", "data": ID}])
                os.chmod(path, 0)
                for folder in (self.root, os.path.dirname(work), work):
                    os.chmod(folder, 0o777)
                # As root every file can be read: the adapter runs as nobody then,
                # from a copy that nobody may reach wherever the build is.
                as_nobody = (lambda: os.setuid(65534)) if os.geteuid() == 0 else None
                adapter, words, _, _ = KINDS[kind]
                program = os.path.join(LIBEXEC, adapter)
                if as_nobody is not None:
                    copies = os.path.join(self.root, "programs")
                    os.makedirs(copies, exist_ok=True)
                    os.chmod(copies, 0o755)
                    program = shutil.copy(program, os.path.join(copies, adapter))
                    os.chmod(program, 0o755)
                result = subprocess.run([program] + words + ["FOO", "file_id.diz"], cwd=work,
                                        stdin=subprocess.DEVNULL, capture_output=True, timeout=60,
                                        env=dict(os.environ, PATH=LIBEXEC + ":" + HOST_PATH), preexec_fn=as_nobody)
                self.assertEqual(result.returncode, 3, result)
                self.assertIn(b"cannot be read (Permission denied)", result.stderr)
                self.assertNotIn(b"damaged", result.stderr)
                self.assertEqual(files(work), ["FOO." + KINDS[kind][2]])

    def test_archive_of_another_kind(self):
        work = self.new_work()
        self.archive("zip", work, [{"name": "FILE_ID.DIZ", "data": ID}], host_name="FOO.ARJ")
        result = self.run_adapter("arj", work)
        self.assertEqual(result.returncode, 3, result)
        self.assertEqual(files(work), ["FOO.ARJ"])

    def test_member_over_the_size_cap(self):
        for kind in KINDS:
            with self.subTest(kind=kind):
                work = self.new_work()
                self.archive(kind, work, [{"name": "FILE_ID.DIZ", "data": b"z" * 5000}, {"name": "DESC.SDI", "data": SDI}])
                result = self.run_adapter(kind, work, env={"TEXTRT_MEMBER_CAP": "1000"})
                self.assertEqual(result.returncode, 2, result)
                self.assertIn(b"larger than 1000 bytes", result.stdout)
                self.assertEqual(files(work), ["DESC.SDI", "FOO." + KINDS[kind][2]])
                self.assert_no_leftovers(work)

    def test_member_larger_than_it_says(self):
        # The directory says 100 bytes; the data inflates to 32 MiB. The
        # file-size limit stops it at the cap, which is what is said, not a
        # full disk.
        work = self.new_work()
        write_raw(os.path.join(work, "FOO.ZIP"), build_overlapping_zip(["FILE_ID.DIZ"], 32 << 20, declared_size=100))
        result = self.run_adapter("zip", work, requests=["file_id.diz"])
        self.assertEqual(result.returncode, 2, result)
        self.assertIn(b"Not extracted: FILE_ID.DIZ (larger than 1048576 bytes)", result.stdout)
        self.assertNotIn(b"disk is full", result.stdout)
        self.assertEqual(files(work), ["FOO.ZIP"])

    def test_setting_of_no_valid_number_is_refused(self):
        data = b"x" * 5000
        cases = [
            # (variable, value, what the run extracts)
            ("TEXTRT_MEMBER_CAP", "-5", data),
            ("TEXTRT_MEMBER_CAP", "1 MiB", data),
            ("TEXTRT_MEMBER_CAP", "0", data),
            ("TEXTRT_ARCHIVER_TIMEOUT", "-1", data),
            ("TEXTRT_ARCHIVER_TIMEOUT", "30s", data),
        ]
        for variable, value, extracted in cases:
            with self.subTest(variable=variable, value=value):
                work = self.new_work()
                self.archive("zip", work, [{"name": "FILE_ID.DIZ", "data": data}])
                result = self.run_adapter("zip", work, requests=["file_id.diz"], env={variable: value})
                self.assertEqual(result.returncode, 0, result)
                self.assertIn(f"pkunzip: {variable}={value} is no number".encode(), result.stderr)
                self.assertIn(b"the default", result.stderr)
                self.assertEqual(read(os.path.join(work, "FILE_ID.DIZ")), extracted)

    def test_default_cap_is_one_mebibyte(self):
        work = self.new_work()
        self.archive("zip", work, [{"name": "FILE_ID.DIZ", "data": b"\0" * (1 << 20)},
                                   {"name": "DESC.SDI", "data": b"\0" * ((1 << 20) + 1)}])
        result = self.run_adapter("zip", work)
        self.assertEqual(result.returncode, 2, result)
        self.assertEqual(os.path.getsize(os.path.join(work, "FILE_ID.DIZ")), 1 << 20)
        self.assertNotIn("DESC.SDI", files(work))

    def test_archiver_that_hangs_is_stopped(self):
        work = self.new_work()
        self.archive_for_the_archiver("zip", work, [{"name": "FILE_ID.DIZ", "data": ID}])
        fake = os.path.join(self.root, "fakebin")
        os.mkdir(fake)
        pid_file = os.path.join(self.root, "fake.pid")
        with open(os.path.join(fake, "unzip"), "w") as f:
            f.write("#!/bin/sh\necho $$ > %s\nexec sleep 600\n" % pid_file)
        os.chmod(os.path.join(fake, "unzip"), 0o755)
        started = time.monotonic()
        result = self.run_adapter("zip", work, env={"TEXTRT_ARCHIVER_TIMEOUT": "1"}, path=fake + ":" + HOST_PATH)
        # Stopped once: its listing is not asked for after that.
        self.assertLess(time.monotonic() - started, 1.9)
        self.assertEqual(result.returncode, 2, result)
        self.assertIn(b"Not extracted: FILE_ID.DIZ (the archiver took longer than 1 s)", result.stdout)
        self.assertEqual(files(work), ["FOO.ZIP"])
        with open(pid_file) as f:
            pid = int(f.read())
        self.assertTrue(process_gone(pid), "the hanging archiver still runs")

    def test_termination_signal_removes_the_work_folder(self):
        work = self.new_work()
        self.archive_for_the_archiver("zip", work, [{"name": "FILE_ID.DIZ", "data": ID}])
        fake = os.path.join(self.root, "fakebin")
        os.mkdir(fake)
        pid_file = os.path.join(self.root, "fake.pid")
        # Lists as unzip does, then hangs in the extraction.
        with open(os.path.join(fake, "unzip"), "w") as f:
            f.write('#!/bin/sh\ncase "$1" in -Z) exec /usr/bin/unzip "$@";; esac\n'
                    'echo $$ > %s.tmp; mv %s.tmp %s\nexec sleep 600\n' % (pid_file, pid_file, pid_file))
        os.chmod(os.path.join(fake, "unzip"), 0o755)
        environment = dict(os.environ, PATH=fake + ":" + HOST_PATH)
        process = subprocess.Popen([os.path.join(LIBEXEC, "pkunzip"), "FOO", "file_id.diz"], cwd=work,
                                   stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                   env=environment)
        for _ in range(400):
            if os.path.exists(pid_file):
                break
            time.sleep(0.025)
        self.assertTrue(os.path.exists(pid_file))
        self.assertTrue([n for n in os.listdir(work) if n.startswith(".textrt")])  # the work folder is there
        process.send_signal(signal.SIGTERM)
        process.communicate(timeout=30)
        self.assertEqual(process.returncode, 5)
        self.assertEqual(files(work), ["FOO.ZIP"])
        with open(pid_file) as f:
            pid = int(f.read())
        self.assertTrue(process_gone(pid), "the hanging archiver still runs")

    def fake_archivers(self, body):
        """A folder holding unzip, arj and lha scripts that run body."""
        fake = tempfile.mkdtemp(dir=self.root, prefix="fakebin-")
        for program in ("unzip", "arj", "lha"):
            with open(os.path.join(fake, program), "w") as f:
                f.write("#!/bin/sh\n" + body + "\n")
            os.chmod(os.path.join(fake, program), 0o755)
        return fake

    def test_archiver_gets_a_processor_time_limit(self):
        # That of its run: an archiver that spins stops by itself, even with
        # its adapter gone. The hard limit a second later ends one that
        # ignores SIGXCPU.
        limits = os.path.join(self.root, "limits")
        fake = self.fake_archivers(f'ulimit -t >> "{limits}"; ulimit -H -t >> "{limits}"; exit 9')
        for kind in KINDS:
            with self.subTest(kind=kind):
                work = self.new_work()
                write_raw(os.path.join(work, "FOO." + KINDS[kind][2]), b"not read here: the archiver lists it")
                if os.path.exists(limits):
                    os.remove(limits)
                result = self.run_adapter(kind, work, env={"TEXTRT_ARCHIVER_TIMEOUT": "17"}, path=fake + ":" + HOST_PATH)
                self.assertEqual(result.returncode, 3, result)
                self.assertEqual(read(limits), b"17\n18\n")

    def test_archiver_never_outlives_its_adapter(self):
        # However the adapter ends, its archiver ends with it. On a signal
        # the adapter can catch it removes its work folder too; one it
        # cannot catch leaves that folder, hidden and holding nothing placed.
        pid_file = os.path.join(self.root, "archiver.pid")
        fake = self.fake_archivers('case "$1" in -Z) exec /usr/bin/unzip "$@";; esac\n'
                                   f'echo $$ > "{pid_file}.tmp"; mv "{pid_file}.tmp" "{pid_file}"\n'
                                   'while :; do :; done')
        cases = [
            # (started how, signal, the adapter's exit status or None when killed)
            ("adapter", signal.SIGKILL, None),
            ("adapter", signal.SIGABRT, None),
            ("adapter", signal.SIGQUIT, 5),
            ("adapter", signal.SIGUSR1, 5),
            ("interpreter", signal.SIGKILL, None),
            ("interpreter", signal.SIGTERM, 5),
        ]
        for how, number, status in cases:
            with self.subTest(how=how, signal=number.name):
                work = self.new_work()
                self.archive_for_the_archiver("zip", work, [{"name": "FILE_ID.DIZ", "data": ID}])
                if os.path.exists(pid_file):
                    os.remove(pid_file)
                argv = ([os.path.join(LIBEXEC, "pkunzip"), "FOO", "file_id.diz"] if how == "adapter"
                        else [os.path.join(LIBEXEC, "command"), "/C", "pkunzip FOO file_id.diz"])
                # No core file from a crash: the folder must hold what the run left alone.
                process = subprocess.Popen(argv, cwd=work, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                           stderr=subprocess.DEVNULL, env=dict(os.environ, PATH=fake + ":" + HOST_PATH),
                                           preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_CORE, (0, 0)))
                deadline = time.monotonic() + 30
                while not os.path.exists(pid_file) and time.monotonic() < deadline:
                    time.sleep(0.02)
                self.assertTrue(os.path.exists(pid_file), "the archiver never started")
                with open(pid_file) as f:
                    archiver = int(f.read())
                process.send_signal(number)
                process.wait(timeout=30)
                self.assertEqual(process.returncode, -number if status is None else status)
                self.assertTrue(process_gone(archiver, wait=10), "the archiver outlived its adapter")
                left = files(work) if status is not None else [n for n in files(work) if not n.startswith(".textrt-")]
                self.assertEqual(left, ["FOO.ZIP"])

    def test_adapters_never_start_themselves(self):
        # With only our own folder on PATH there is no real archiver to find.
        for kind in KINDS:
            with self.subTest(kind=kind):
                work = self.new_work()
                self.archive(kind, work, [{"name": "FILE_ID.DIZ", "data": ID}])
                result = self.run_adapter(kind, work, path=LIBEXEC)
                self.assertEqual(result.returncode, 4, result)
                self.assertIn(b"not on PATH", result.stderr)

    def test_another_copy_of_the_adapters_on_path_is_not_run_in_turn(self):
        # A second copy would be taken for the real archiver; it refuses to
        # act as one, so the chain of adapters ends at once.
        copy = os.path.join(self.root, "copy")
        shutil.copytree(LIBEXEC, copy)
        # (pkunzip's archiver, unzip, bears no name of ours.)
        for kind in ("arj", "lzh"):
            with self.subTest(kind=kind):
                work = self.new_work()
                self.archive_for_the_archiver(kind, work, [{"name": "FILE_ID.DIZ", "data": ID}])
                result = self.run_adapter(kind, work, path=copy + ":" + LIBEXEC + ":" + HOST_PATH)
                self.assertEqual(result.returncode, 3, result)
                self.assertEqual(files(work), ["FOO." + KINDS[kind][2]])


if __name__ == "__main__":
    unittest.main(verbosity=2)
