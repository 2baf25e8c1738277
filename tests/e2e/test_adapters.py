#!/usr/bin/env python3
"""The archiver adapters pkunzip, arj and lha, run as installed, on real
archives: ZIP made with zip (or byte by byte where zip would refuse the name),
ARJ made with arj, LZH made with the tests' own writer."""
import os
import resource
import shutil
import signal
import subprocess
import tempfile
import time
import unittest
import zipfile

from e2e_support import HOST_PATH, LIBEXEC, read, run_answering
from arj_headers import OS_2, from_host  # tests/fixtures, put on the path by e2e_support
from make_lzh import build_lzh
from make_zip_bomb import build_overlapping_zip
from make_zip_shrink import build_shrink_zip

ID = b"Description of the archive\r\nSecond line\r\n"
SDI = b"Short description\r\n"


def needs_raw_zip(name):
    """Names that zip would change or read as options and patterns."""
    return (name.startswith("/") or name.startswith("../") or "/../" in name or name.startswith("-")
            or any(c in name for c in "[]*?"))


def stage(folder, members):
    """Writes members as host files under folder: data, or a symbolic link."""
    for member in members:
        path = os.path.join(folder, member["name"])
        os.makedirs(os.path.dirname(path), exist_ok=True)
        if "link" in member:
            os.symlink(member["link"], path)
        else:
            with open(path, "wb") as f:
                f.write(member["data"])


def make_zip(path, members, scratch):
    if any(needs_raw_zip(m["name"]) for m in members):
        # zip takes "../" and "/" off stored names: write these ones directly.
        with zipfile.ZipFile(path, "w") as archive:
            for member in members:
                archive.writestr(member["name"], member["data"])
        return
    folder = tempfile.mkdtemp(dir=scratch)
    stage(folder, members)
    subprocess.run(["zip", "-q", "-X", "--symlinks", path] + [m["name"] for m in members], cwd=folder, check=True)


def make_arj(path, members, scratch):
    """Relative names are taken from a folder two levels down, so that
    "../NAME" stays inside scratch; absolute names are used as they are."""
    top = tempfile.mkdtemp(dir=scratch)
    work = os.path.join(top, "a", "b")
    os.makedirs(work)
    for member in members:
        target = member["name"] if os.path.isabs(member["name"]) else os.path.join(work, member["name"])
        stage("/", [dict(member, name=os.path.abspath(target).lstrip("/"))])
    names = [m["name"] for m in members]
    result = subprocess.run(["arj", "a", "-y", "-jf", "-a1", "-2s", path] + names, cwd=work,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    assert result.returncode == 0, result
    for member in members:
        if os.path.isabs(member["name"]):
            os.remove(member["name"])
            os.removedirs(os.path.dirname(member["name"]))


def make_lzh(path, members, scratch):
    with open(path, "wb") as f:
        f.write(build_lzh(members))


KINDS = {
    # kind: (adapter, command word before the archive, extension, writer)
    "zip": ("pkunzip", [], "ZIP", make_zip),
    "arj": ("arj", ["e"], "ARJ", make_arj),
    "lzh": ("lha", ["e"], "LZH", make_lzh),
}


def files(folder):
    return sorted(os.listdir(folder))


def write_raw(path, data):
    with open(path, "wb") as f:
        f.write(data)


def process_gone(pid, wait=5.0):
    """Whether the process ends (or is left a zombie) within wait seconds."""
    deadline = time.monotonic() + wait
    while time.monotonic() < deadline:
        try:
            with open("/proc/%d/stat" % pid) as f:
                if f.read().rsplit(")", 1)[1].split()[0] == "Z":
                    return True
        except FileNotFoundError:
            return True
        time.sleep(0.05)
    return False


class AdapterTest(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="adapters-")
        self.scratch = os.path.join(self.root, "scratch")
        os.mkdir(self.scratch)

    def tearDown(self):
        shutil.rmtree(self.root, ignore_errors=True)

    def new_work(self):
        """An empty folder to extract in, the current directory C: of a run,
        two levels down so that escapes upward can be seen."""
        work = tempfile.mkdtemp(dir=self.root, prefix="up-")
        work = os.path.join(work, "work")
        os.mkdir(work)
        return work

    def archive(self, kind, work, members, host_name=None):
        _, _, extension, writer = KINDS[kind]
        path = os.path.join(work, host_name or "FOO." + extension)
        writer(path, [dict(m) for m in members], self.scratch)
        return path

    def archive_for_the_archiver(self, kind, work, members):
        """An archive whose members only the real archiver extracts: ZIP
        members shrunk, an LZH header that only lhasa reads (an extended
        header of a kind the adapter does not know), ARJ members made on
        OS/2, whose headers only arj reads."""
        if kind == "zip":
            path = os.path.join(work, "FOO.ZIP")
            write_raw(path, build_shrink_zip([(m["name"], m["data"]) for m in members]))
            return path
        if kind == "lzh":
            members = [dict(m, extensions=[(0x3F, b"a comment")]) for m in members]
        path = self.archive(kind, work, members)
        if kind == "arj":
            write_raw(path, from_host(read(path), OS_2))
        return path

    def run_adapter(self, kind, work, archive="FOO", requests=("file_id.diz", "desc.sdi"), env=None, path=None):
        adapter, words, _, _ = KINDS[kind]
        environment = dict(os.environ)
        environment["PATH"] = path if path is not None else LIBEXEC + ":" + HOST_PATH  # our own folder first
        environment.pop("TEXTRT_MEMBER_CAP", None)
        environment.update(env or {})
        return subprocess.run([os.path.join(LIBEXEC, adapter)] + words + [archive] + list(requests), cwd=work,
                              stdin=subprocess.DEVNULL, capture_output=True, env=environment, timeout=120)

    def assert_no_leftovers(self, work):
        self.assertEqual([n for n in os.listdir(work) if n.startswith(".textrt")], [])

    # ---- the members asked for ----

    def test_both_members(self):
        for kind in KINDS:
            with self.subTest(kind=kind):
                work = self.new_work()
                self.archive(kind, work, [{"name": "FILE_ID.DIZ", "data": ID}, {"name": "DESC.SDI", "data": SDI},
                                          {"name": "OTHER.TXT", "data": b"other"}])
                result = self.run_adapter(kind, work, archive="foo")
                self.assertEqual(result.returncode, 0, result)
                self.assertEqual(read(os.path.join(work, "FILE_ID.DIZ")), ID)
                self.assertEqual(read(os.path.join(work, "DESC.SDI")), SDI)
                self.assertNotIn("OTHER.TXT", files(work))
                self.assertEqual(result.stdout.count(b"Extracting"), 2, result.stdout)
                self.assert_no_leftovers(work)

    def test_archive_found_without_regard_to_case(self):
        for kind in KINDS:
            with self.subTest(kind=kind):
                work = self.new_work()
                self.archive(kind, work, [{"name": "FILE_ID.DIZ", "data": ID}], host_name="bar." + KINDS[kind][2].lower())
                result = self.run_adapter(kind, work, archive="BAR", requests=["FILE_ID.DIZ"])
                self.assertEqual(result.returncode, 0, result)
                self.assertEqual(read(os.path.join(work, "FILE_ID.DIZ")), ID)

    def test_output_begins_with_the_archive_name(self):
        # The DOS name of the archive opened, so that a log of many runs says
        # which archive each line belongs to; none where no archive is named.
        cases = [
            # (kind, host name of the archive or None, argument, first line of the output, status)
            ("zip", "bar.zip", "BAR", b"Archive:  BAR.ZIP", 0),
            ("arj", "Mixed.Arj", "mixed.arj", b"Archive:  MIXED.ARJ", 0),
            ("lzh", "X.LZH", "C:\\X", b"Archive:  X.LZH", 0),
            ("zip", None, "NOPE", b"Archive:  NOPE.ZIP", 3),
            ("lzh", None, "NOPE.ARC", b"Archive:  NOPE.ARC", 3),
            # seen under an alias: its host name too, by alias or by host name typed
            ("zip", "Super Tool 48 v1.2.zip", "SUPER~QH", b"Archive:  SUPER~QH.ZIP (Super Tool 48 v1.2.zip)", 0),
            ("arj", "Super Tool 48 v1.2.arj", "super tool 48 v1.2.arj",
             b"Archive:  SUPER~UW.ARJ (Super Tool 48 v1.2.arj)", 0),
            ("lzh", "dos game (1993).lzh", "dos game (1993).lzh", b"Archive:  DOSGA~21.LZH (dos game (1993).lzh)", 0),
            ("zip", "bar.zip", "*.ZIP", None, 4),
            ("arj", "bar.arj", "A|B", None, 4),
        ]
        for kind, host_name, argument, first_line, status in cases:
            with self.subTest(kind=kind, argument=argument):
                work = self.new_work()
                if host_name is not None:
                    self.archive(kind, work, [{"name": "FILE_ID.DIZ", "data": ID}], host_name=host_name)
                result = self.run_adapter(kind, work, archive=argument, requests=["file_id.diz"])
                self.assertEqual(result.returncode, status, result)
                if first_line is None:
                    self.assertEqual(result.stdout, b"")
                else:
                    self.assertEqual(result.stdout.split(b"\r\n")[0], first_line, result.stdout)
                    self.assertEqual(result.stdout.count(b"Archive:"), 1)

    def test_one_member(self):
        for kind in KINDS:
            with self.subTest(kind=kind):
                work = self.new_work()
                self.archive(kind, work, [{"name": "DESC.SDI", "data": SDI}, {"name": "X.TXT", "data": b"x"}])
                result = self.run_adapter(kind, work)
                self.assertEqual(result.returncode, 1, result)
                self.assertEqual(read(os.path.join(work, "DESC.SDI")), SDI)
                self.assertNotIn("FILE_ID.DIZ", files(work))
                self.assertIn(b"FILE_ID.DIZ", result.stdout)
                self.assert_no_leftovers(work)

    def test_no_member(self):
        for kind in KINDS:
            with self.subTest(kind=kind):
                work = self.new_work()
                self.archive(kind, work, [{"name": "README.TXT", "data": b"read me"}])
                before = files(work)
                result = self.run_adapter(kind, work)
                self.assertEqual(result.returncode, 1, result)
                self.assertEqual(files(work), before)

    def test_members_in_lower_case_and_under_folders(self):
        for kind in KINDS:
            with self.subTest(kind=kind):
                work = self.new_work()
                self.archive(kind, work, [{"name": "docs/File_Id.Diz", "data": ID},
                                          {"name": "deep/er/desc.sdi", "data": SDI}])
                result = self.run_adapter(kind, work, requests=["FILE_ID.DIZ", "Desc.Sdi"])
                self.assertEqual(result.returncode, 0, result)
                self.assertEqual(files(work), ["DESC.SDI", "FILE_ID.DIZ", "FOO." + KINDS[kind][2]])
                self.assertEqual(read(os.path.join(work, "FILE_ID.DIZ")), ID)
                self.assertEqual(read(os.path.join(work, "DESC.SDI")), SDI)

    def test_many_members_find_the_files_here_as_one_does(self):
        # Asked for many members at once, an adapter reads the folder once
        # to find files of their names; asked for one, it looks that name
        # up. Either way the same files count as there: in another case,
        # hidden, a folder of the name.
        members = [{"name": f"FILE{i:02d}.TXT", "data": b"member %d\r\n" % i} for i in range(20)]
        here = {"file03.txt": b"lower case", ".FILE05.TXT": b"hidden", "File07.Txt": b"mixed"}
        for kind in KINDS:
            with self.subTest(kind=kind):
                archive = read(self.archive(kind, self.new_work(), members))

                def fresh():
                    work = self.new_work()
                    write_raw(os.path.join(work, "FOO." + KINDS[kind][2]), archive)
                    for name, data in here.items():
                        write_raw(os.path.join(work, name), data)
                    os.mkdir(os.path.join(work, "FILE09.TXT"))
                    return work
                together = fresh()
                result = self.run_adapter(kind, together, requests=[])
                self.assertEqual(result.returncode, 2, result)
                lines = result.stdout.decode().split("\r\n")[1:-1]
                one_by_one = fresh()
                alone_lines = []
                for member in members:
                    alone = self.run_adapter(kind, one_by_one, requests=[member["name"].lower()])
                    alone_lines += alone.stdout.decode().split("\r\n")[1:-1]
                # (Together, the skipped ones are said before any is extracted.)
                self.assertEqual(sorted(lines), sorted(alone_lines))
                self.assertIn("  Skipping: FILE03.TXT (already exists)", lines)
                self.assertIn("  Skipping: FILE05.TXT (a hidden file of that name is here)", lines)
                self.assertIn("  Skipping: FILE09.TXT (a folder or device of that name is here)", lines)
                contents = {n: read(os.path.join(together, n)) for n in files(together) if n != "FILE09.TXT"}
                self.assertEqual(contents, {n: read(os.path.join(one_by_one, n)) for n in files(one_by_one)
                                            if n != "FILE09.TXT"})
                self.assertEqual(sum(1 for n in contents if n.startswith("FILE") and n.endswith(".TXT")), 16)

    def test_wildcard_request(self):
        for kind in KINDS:
            with self.subTest(kind=kind):
                work = self.new_work()
                self.archive(kind, work, [{"name": "FILE_ID.DIZ", "data": ID}, {"name": "NOTE.DIZ", "data": b"n"},
                                          {"name": "DESC.SDI", "data": SDI}])
                result = self.run_adapter(kind, work, requests=["*.diz"])
                self.assertEqual(result.returncode, 0, result)
                self.assertEqual(files(work), ["FILE_ID.DIZ", "FOO." + KINDS[kind][2], "NOTE.DIZ"])

    # ---- harmful members ----

    def test_member_with_parent_path_stays_here(self):
        for kind in KINDS:
            with self.subTest(kind=kind):
                work = self.new_work()
                above = os.path.dirname(work)
                self.archive(kind, work, [{"name": "../file_id.diz", "data": ID},
                                          {"name": "../../desc.sdi", "data": SDI}])
                before_above = files(above)
                result = self.run_adapter(kind, work)
                self.assertEqual(result.returncode, 0, result)
                self.assertEqual(read(os.path.join(work, "FILE_ID.DIZ")), ID)
                self.assertEqual(read(os.path.join(work, "DESC.SDI")), SDI)
                self.assertEqual(files(above), before_above)
                self.assertNotIn("desc.sdi", files(self.root))

    def test_member_with_absolute_path_stays_here(self):
        for kind in KINDS:
            with self.subTest(kind=kind):
                work = self.new_work()
                outside = os.path.join(self.root, "abs-" + kind)
                self.archive(kind, work, [{"name": outside + "/file_id.diz", "data": ID}])
                result = self.run_adapter(kind, work, requests=["file_id.diz"])
                self.assertEqual(result.returncode, 0, result)
                self.assertEqual(read(os.path.join(work, "FILE_ID.DIZ")), ID)
                self.assertFalse(os.path.exists(outside))

    def test_symbolic_link_member_is_not_extracted(self):
        for kind in KINDS:
            with self.subTest(kind=kind):
                work = self.new_work()
                secret = os.path.join(self.root, "secret")
                with open(secret, "wb") as f:
                    f.write(b"secret")
                self.archive(kind, work, [{"name": "file_id.diz", "link": secret}, {"name": "DESC.SDI", "data": SDI}])
                result = self.run_adapter(kind, work)
                self.assertEqual(result.returncode, 2, result)
                self.assertNotIn("FILE_ID.DIZ", files(work))
                self.assertFalse(any(os.path.islink(os.path.join(work, n)) for n in files(work)))
                self.assertEqual(read(os.path.join(work, "DESC.SDI")), SDI)
                self.assertEqual(read(secret), b"secret")
                self.assert_no_leftovers(work)

    def test_arj_hard_link_member_is_not_extracted(self):
        work = self.new_work()
        folder = tempfile.mkdtemp(dir=self.scratch)
        stage(folder, [{"name": "a.txt", "data": b"data"}])
        os.link(os.path.join(folder, "a.txt"), os.path.join(folder, "FILE_ID.DIZ"))
        path = os.path.join(work, "FOO.ARJ")
        subprocess.run(["arj", "a", "-y", "-a1", path, "a.txt", "FILE_ID.DIZ"], cwd=folder, check=True,
                       stdout=subprocess.DEVNULL)
        self.assertIn(b"HardLink", subprocess.run(["arj", "v", path], capture_output=True).stdout)
        result = self.run_adapter("arj", work, requests=["file_id.diz"])
        self.assertEqual(result.returncode, 2, result)
        self.assertEqual(files(work), ["FOO.ARJ"])

    def test_lha_member_named_like_a_link_is_refused(self):
        # lha reads a member name as a pattern: a link of the same name would
        # come out with the file, and the file could be written through it.
        work = self.new_work()
        secret = os.path.join(self.root, "secret")
        with open(secret, "wb") as f:
            f.write(b"secret")
        self.archive("lzh", work, [{"name": "file_id.diz", "link": secret}, {"name": "file_id.diz", "data": ID}])
        result = self.run_adapter("lzh", work, requests=["file_id.diz"])
        self.assertEqual(result.returncode, 2, result)
        self.assertNotIn("FILE_ID.DIZ", files(work))
        self.assertEqual(read(secret), b"secret")

    def test_zip_names_with_pattern_characters(self):
        # unzip reads names as patterns: unescaped, "a[b]/..." would also
        # match the oversized "ab/..." before it, and "-d/..." would be an
        # option naming a folder at the root.
        work = self.new_work()
        self.archive("zip", work, [{"name": "ab/file_id.diz", "data": b"z" * 5000},
                                   {"name": "a[b]/file_id.diz", "data": ID},
                                   {"name": "-d/desc.sdi", "data": SDI}])
        result = self.run_adapter("zip", work, env={"TEXTRT_MEMBER_CAP": "1000"})
        self.assertEqual(result.returncode, 2, result)  # the oversized one
        self.assertEqual(read(os.path.join(work, "FILE_ID.DIZ")), ID)
        self.assertEqual(read(os.path.join(work, "DESC.SDI")), SDI)
        self.assertFalse(os.path.exists("/desc.sdi"))

    # ---- existing files ----

    def test_existing_file_is_kept_when_no_one_can_be_asked(self):
        for kind in KINDS:
            for existing in ("FILE_ID.DIZ", "file_id.diz"):
                with self.subTest(kind=kind, existing=existing):
                    work = self.new_work()
                    with open(os.path.join(work, existing), "wb") as f:
                        f.write(b"old")
                    self.archive(kind, work, [{"name": "FILE_ID.DIZ", "data": ID}, {"name": "DESC.SDI", "data": SDI}])
                    result = self.run_adapter(kind, work)
                    self.assertEqual(result.returncode, 0, result)
                    self.assertEqual(read(os.path.join(work, existing)), b"old")
                    self.assertEqual(sorted(files(work)), sorted([existing, "DESC.SDI", "FOO." + KINDS[kind][2]]))
                    self.assertIn(b"already exists", result.stdout)

    def run_on_terminal(self, kind, work, answer):
        adapter, words, _, _ = KINDS[kind]
        return run_answering([os.path.join(LIBEXEC, adapter)] + words + ["FOO", "file_id.diz"], work,
                             dict(os.environ, PATH=LIBEXEC + ":" + HOST_PATH), answer, timeout=30)

    def test_existing_file_on_a_terminal_is_replaced_only_on_yes(self):
        for kind in ("zip", "lzh"):
            for answer, expected in ((b"y", ID), (b"n", b"old"), (b"\r", b"old")):
                with self.subTest(kind=kind, answer=answer):
                    work = self.new_work()
                    with open(os.path.join(work, "FILE_ID.DIZ"), "wb") as f:
                        f.write(b"old")
                    self.archive(kind, work, [{"name": "FILE_ID.DIZ", "data": ID}])
                    status, seen = self.run_on_terminal(kind, work, answer)
                    self.assertIn(b"Overwrite", seen)
                    self.assertEqual(status, 0, seen)
                    self.assertEqual(read(os.path.join(work, "FILE_ID.DIZ")), expected)
                    self.assert_no_leftovers(work)

    # ---- bad archives ----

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

    # ---- limits ----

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

    # ---- methods ----

    def test_shrunk_zip_member(self):
        text = b"".join(b"line %d of the shrunk description, the same words again and again\r\n" % i
                        for i in range(400))
        data = build_shrink_zip([("FILE_ID.DIZ", text), ("DESC.SDI", SDI)])
        work = self.new_work()
        path = os.path.join(work, "OLD.ZIP")
        with open(path, "wb") as f:
            f.write(data)
        tested = subprocess.run(["unzip", "-t", path], capture_output=True)
        self.assertEqual(tested.returncode, 0, tested.stdout)
        self.assertIn(b"shrk", subprocess.run(["unzip", "-Z", "-s", path], capture_output=True).stdout)
        result = self.run_adapter("zip", work, archive="old")
        self.assertEqual(result.returncode, 0, result)
        self.assertEqual(read(os.path.join(work, "FILE_ID.DIZ")), text)
        self.assertEqual(read(os.path.join(work, "DESC.SDI")), SDI)

    def test_lh5_member(self):
        text = os.urandom(3000) + b"tail"
        work = self.new_work()
        self.archive("lzh", work, [{"name": "FILE_ID.DIZ", "data": text, "method": "lh5"},
                                   {"name": "DESC.SDI", "data": SDI, "level": 0}])
        self.assertIn(b"-lh5-", subprocess.run(["lha", "v", os.path.join(work, "FOO.LZH")], capture_output=True).stdout)
        result = self.run_adapter("lzh", work)
        self.assertEqual(result.returncode, 0, result)
        self.assertEqual(read(os.path.join(work, "FILE_ID.DIZ")), text)
        self.assertEqual(read(os.path.join(work, "DESC.SDI")), SDI)

    # ---- through the interpreter, as the collector runs them ----

    def test_through_the_interpreter_with_a_padded_base_name(self):
        for kind in KINDS:
            with self.subTest(kind=kind):
                work = self.new_work()
                self.archive(kind, work, [{"name": "FILE_ID.DIZ", "data": ID}, {"name": "DESC.SDI", "data": SDI}],
                             host_name="ABC." + KINDS[kind][2])
                adapter, words, _, _ = KINDS[kind]
                line = " ".join([adapter] + words) + " ABC      file_id.diz desc.sdi"
                result = subprocess.run([os.path.join(LIBEXEC, "command"), "/C", line], cwd=work,
                                        stdin=subprocess.DEVNULL, capture_output=True, timeout=120,
                                        env=dict(os.environ, PATH=HOST_PATH))
                self.assertEqual(result.returncode, 0, result)
                self.assertEqual(read(os.path.join(work, "FILE_ID.DIZ")), ID)
                self.assertEqual(read(os.path.join(work, "DESC.SDI")), SDI)


if __name__ == "__main__":
    unittest.main(verbosity=2)
