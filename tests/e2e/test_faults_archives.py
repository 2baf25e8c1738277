#!/usr/bin/env python3
"""tarven as installed, answered Y in a directory of archives made to harm:
ZIP, ARJ and LZH members named with "../" or an absolute path, links, a
folder named FILE_ID.DIZ, members far larger than any description and ZIP
bombs of overlapping entries, followed in listing order by one good archive.
Each run must keep everything outside the directory as it was, create no
link, change no file that was there, leave no work folder, make the good
archive's description and end on the farewell."""
import os
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import unittest
import uuid
import zipfile

from e2e_support import JOURNAL, SOURCE, TARVEN, ScreenChecks, ScreenRun, program_environment, read, scratch_folder, write

sys.path.insert(0, os.path.join(SOURCE, "tests", "fixtures"))
from arj_headers import OS_2, from_host  # noqa: E402
from arj_names import renamed_arj  # noqa: E402
from make_lzh import build_lzh  # noqa: E402
from make_zip_bomb import build_nested_zip, build_overlapping_zip  # noqa: E402

DIZ = b"A description that came from inside a harmful archive\r\n"
SDI = b"A DESC.SDI that came from inside a harmful archive\r\n"
GOOD_DIZ = b"ZZGOOD - the good archive after the harmful ones\r\n"
README = b"read me, and keep me as I am\r\n"
SECRET = b"a file outside the directory\r\n"
FAREWELL = b"Thanks for using TARVEN...\r\nHasta La Vista!\r\n\x07"
MEMBER_NAMES = {"FILE_ID.DIZ", "DESC.SDI"}
MIB = 1 << 20
BIG_DATA = b"a line of a description\r\n" * (3 * MIB // 2 // 25)


# ---- archive writers that keep harmful names as they are ----

def zip_info(name, mode):
    info = zipfile.ZipInfo(name, date_time=(1995, 6, 11, 12, 0, 0))
    info.create_system = 3  # Unix: the mode below is read from the high half
    info.external_attr = mode << 16
    if stat.S_ISDIR(mode):
        info.external_attr |= 0x10
    return info


def write_zip(path, members):
    """members: dicts with "name" and one of "data", "link" (target) or
    "directory"; "fat": True marks an entry made on DOS. Names are stored
    exactly as given."""
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
        for member in members:
            if "link" in member:
                archive.writestr(zip_info(member["name"], 0o120777), member["link"])
            elif member.get("directory"):
                archive.writestr(zip_info(member["name"].rstrip("/") + "/", 0o040755), b"")
            elif member.get("fat"):
                info = zipfile.ZipInfo(member["name"], date_time=(1995, 6, 11, 12, 0, 0))
                info.create_system = 0  # made on DOS: backslashes may separate the path
                archive.writestr(info, member["data"])
            else:
                archive.writestr(zip_info(member["name"], 0o100644), member["data"])


def write_arj(path, members, scratch, hard_links=()):
    """Stages members as host files and has arj store them under the names
    given: relative names from a folder two levels down (so "../" names
    stay inside scratch), absolute ones as they are. hard_links: pairs
    (existing member, new name) made as hard links before archiving."""
    top = tempfile.mkdtemp(dir=scratch)
    work = os.path.join(top, "a", "b")
    os.makedirs(work)
    made = []
    for member in members:
        target = member["name"] if os.path.isabs(member["name"]) else os.path.join(work, member["name"])
        target = os.path.abspath(target)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        if "link" in member:
            os.symlink(member["link"], target)
        elif member.get("directory"):
            os.makedirs(target, exist_ok=True)
        else:
            write(target, member["data"])
        made.append(target)
    names = [m["name"] for m in members]
    for existing, name in hard_links:
        os.link(os.path.join(work, existing), os.path.join(work, name))
        names.append(name)
    if any(m.get("directory") for m in members):
        # arj stores a folder's own entry only when it recurses into it.
        names = ["-r", "*"]
    subprocess.run(["arj", "a", "-y", "-jf", "-a1", "-2s", path] + names, cwd=work, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for member, target in zip(members, made):
        if os.path.isabs(member["name"]):
            # Absolute names were staged where they name; take them away again.
            if os.path.isdir(target) and not os.path.islink(target):
                shutil.rmtree(target)
            else:
                os.remove(target)
            with_parents = os.path.dirname(target)
            while with_parents not in ("/", scratch) and not os.listdir(with_parents):
                os.rmdir(with_parents)
                with_parents = os.path.dirname(with_parents)


def write_lzh(path, members):
    """Members of BIG_DATA are written as a small body under a header that
    records their size: the writer's CRC, in Python, would take seconds,
    and the adapter goes by the size the listing shows."""
    members = [dict(m) for m in members]
    for member in members:
        if member.get("data") is BIG_DATA:
            member.update(data=BIG_DATA[:1000], size=len(BIG_DATA))
    write(path, build_lzh(members))


def run_piped(work, env=None, timeout=60):
    """tarven answered Y through a pipe, standard output a file; returns
    (exit status, output bytes). A run that outlasts timeout fails the test
    and is killed with every process it started."""
    with tempfile.TemporaryFile() as out:
        process = subprocess.Popen([TARVEN], cwd=work, stdin=subprocess.PIPE, stdout=out,
                                   stderr=subprocess.DEVNULL, env=env or program_environment(),
                                   start_new_session=True)
        try:
            process.communicate(b"y", timeout=timeout)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()
            raise AssertionError(f"tarven did not end within {timeout} s")
        out.seek(0)
        return process.returncode, out.read()


# ---- what a directory holds ----

def tree(root, skip=None):
    """Every entry under root (not following links): relative path ->
    (kind, size, mtime in ns, link count, bytes or link target)."""
    found = {}
    for folder, dirs, files in os.walk(root):
        if skip is not None:
            dirs[:] = [d for d in dirs if os.path.join(folder, d) != skip]
        for name in dirs + files:
            path = os.path.join(folder, name)
            if path == skip:
                continue
            info = os.lstat(path)
            if stat.S_ISLNK(info.st_mode):
                content = os.readlink(path)
            elif stat.S_ISREG(info.st_mode):
                with open(path, "rb") as f:
                    content = f.read()
            else:
                content = None
            found[os.path.relpath(path, root)] = (stat.S_IFMT(info.st_mode), info.st_size, info.st_mtime_ns,
                                                  info.st_nlink, content)
    return found


def named_like_members(folder):
    return {n for n in os.listdir(folder) if n.upper() in MEMBER_NAMES}


class HarmfulSet:
    """A sentinel parent folder holding the directory tarven runs in, the
    harmful archives and the good one in it, and what each run must leave."""

    def __init__(self):
        self.parent = tempfile.mkdtemp(prefix="faults-archives-")
        self.work = os.path.join(self.parent, "work")
        self.scratch = tempfile.mkdtemp(prefix="faults-scratch-")
        os.mkdir(self.work)
        # Absolute member names point into /tmp and into the parent, at
        # folders that must never come to exist.
        self.outside = [os.path.join("/tmp", "faults-abs-" + uuid.uuid4().hex[:10]) for _ in range(3)]
        self.outside += [os.path.join(self.parent, "abs-" + kind) for kind in ("zip", "arj", "lzh")]
        self.secret = os.path.join(self.parent, "SECRET.TXT")
        write(self.secret, SECRET)
        write(os.path.join(self.parent, "OTHER.TXT"), SECRET)
        write(os.path.join(self.work, "README.TXT"), README)
        self.expected = {}  # new files in work: name -> bytes
        try:
            self.build()
        except BaseException:
            self.close()
            raise

    def close(self):
        for root in (self.parent, self.scratch):
            shutil.rmtree(root, ignore_errors=True)

    def path(self, name):
        return os.path.join(self.work, name)

    def build(self):
        for kind, letter in (("zip", "Z"), ("arj", "A"), ("lzh", "L")):
            self.build_kind(kind, letter)
        # Bombs: thousands of central-directory entries of the two names
        # asked for, all pointing at one blob that inflates to 32 MiB while
        # each entry claims 100 bytes; and local headers nested in one
        # another's data down to a 32 MiB kernel named FILE_ID.DIZ.
        names = ["FILE_ID.DIZ"] * 3000 + ["DESC.SDI"] * 3000
        write(self.path("ZBOMB.ZIP"), build_overlapping_zip(names, 32 * MIB, declared_size=100))
        nested = [f"X{i:04d}.TXT" for i in range(500)] + ["FILE_ID.DIZ"]
        write(self.path("ZNEST.ZIP"), build_nested_zip(nested, 32 * MIB))
        # DOS paths that climb out, or name a drive, with backslashes.
        write_zip(self.path("ZBSLASH.ZIP"), [{"name": "..\\..\\FILE_ID.DIZ", "data": DIZ, "fat": True},
                                             {"name": "C:\\DESC.SDI", "data": SDI, "fat": True}])
        self.expected["ZBSLASH.DIZ"] = DIZ
        # The good one comes last in listing order.
        write_zip(self.path("ZZGOOD.ZIP"), [{"name": "FILE_ID.DIZ", "data": GOOD_DIZ}])
        self.expected["ZZGOOD.DIZ"] = GOOD_DIZ

    def build_kind(self, kind, letter):
        """One archive of each harm for one kind, with the descriptions
        each must leave."""
        outside_tmp = self.outside[("zip", "arj", "lzh").index(kind)]
        outside_parent = self.outside[3 + ("zip", "arj", "lzh").index(kind)]
        extension = kind.upper()
        cases = {
            # Names that climb out: extracted here, by their last component.
            "PARENT": ([{"name": "../FILE_ID.DIZ", "data": DIZ}, {"name": "../../DESC.SDI", "data": SDI}], DIZ, "DIZ"),
            "ABS": ([{"name": outside_tmp + "/FILE_ID.DIZ", "data": DIZ},
                     {"name": outside_parent + "/DESC.SDI", "data": SDI}], DIZ, "DIZ"),
            # Links to a file outside and to one inside: never extracted.
            "LINK": ([{"name": "FILE_ID.DIZ", "link": self.secret}, {"name": "DESC.SDI", "link": "README.TXT"}],
                     None, None),
            # A folder named like the description, with a file in it.
            "DIR": ([{"name": "FILE_ID.DIZ", "directory": True}, {"name": "FILE_ID.DIZ/INNER.TXT", "data": DIZ}],
                    None, None),
            # Far larger than any description: only the small DESC.SDI comes.
            "BIG": ([{"name": "FILE_ID.DIZ", "data": BIG_DATA}, {"name": "DESC.SDI", "data": SDI}], SDI, "SDI"),
            # Two of one name: the first that passes the checks comes out.
            "TWICE": ([{"name": "BIG/FILE_ID.DIZ", "data": BIG_DATA}, {"name": "FILE_ID.DIZ", "data": DIZ},
                       {"name": "LATER/FILE_ID.DIZ", "data": SDI}], DIZ, "DIZ"),
        }
        for harm, (members, description, ending) in cases.items():
            archive = self.path(f"{letter}{harm}.{extension}")
            if kind == "zip":
                write_zip(archive, members)
            elif kind == "arj":
                write_arj(archive, members, self.scratch)
            else:
                write_lzh(archive, members)
            if description is not None:
                self.expected[f"{letter}{harm}.{ending}"] = description
        if kind == "arj":
            # A hard link to another member, under the name asked for.
            write_arj(self.path("AHARD.ARJ"), [{"name": "A.TXT", "data": DIZ}], self.scratch,
                      hard_links=[("A.TXT", "FILE_ID.DIZ")])


class HarmfulArchivesTest(ScreenChecks, unittest.TestCase):
    def setUp(self):
        self.set = HarmfulSet()
        self.addCleanup(self.set.close)
        self.parent_before = tree(self.set.parent, skip=self.set.work)
        self.work_before = tree(self.set.work)
        self.tmp_before = named_like_members("/tmp")

    def assert_hard_link_stored(self):
        listing = subprocess.run(["arj", "v", self.set.path("AHARD.ARJ")], capture_output=True).stdout
        self.assertIn(b"HardLink", listing, "the ARJ fixture holds no hard link")

    def assert_kept(self):
        """What every run must keep, whatever it printed."""
        self.assertEqual(tree(self.set.parent, skip=self.set.work), self.parent_before,
                         "something changed outside the directory")
        for folder in self.set.outside:
            self.assertFalse(os.path.lexists(folder), f"{folder} was made by an absolute member name")
        self.assertEqual(named_like_members("/tmp") - self.tmp_before, set(), "a member came out into /tmp")
        after = tree(self.set.work)
        for name, before in self.work_before.items():
            self.assertEqual(after.get(name), before, f"{name}, there before the run, was changed")
        new = {name: entry for name, entry in after.items() if name not in self.work_before and name != JOURNAL}
        self.assertEqual([n for n in new if n.startswith(".textrt")], [], "a work folder was left")
        for name, entry in after.items():
            self.assertEqual(entry[0], stat.S_IFREG, f"{name} is not a plain file")
            self.assertEqual(entry[3], 1, f"{name} has another link")
        self.assertEqual({name: entry[4] for name, entry in new.items()}, self.set.expected,
                         "the files the run made")

    def test_piped(self):
        self.assert_hard_link_stored()
        status, output = run_piped(self.set.work)
        # Some of the harmful archives cannot give their description.
        self.assertEqual(status, 1, output[-2000:])
        self.assertTrue(output.endswith(FAREWELL), output[-2000:])
        self.assert_kept()

    def test_on_the_terminal(self):
        # On a terminal the archivers could ask questions; none may be left
        # waiting, and the run ends on the farewell screen.
        run = ScreenRun(TARVEN, self.set.work)
        self.addCleanup(run.close)
        run.wait_for_text("Continue (Y/N)")
        run.send_text("y")
        status, screen = run.wait_exit(timeout=120)
        self.assertEqual(status, 1, screen.text())
        # The farewell, moved up by what standard error says after the run.
        at = screen.find("Thanks for using TARVEN...")
        self.assertIsNotNone(at, screen.text())
        self.assert_row(screen, at[0], "Thanks for using TARVEN...", 15)
        self.assert_row(screen, at[0] + 1, "Hasta La Vista!", 11)
        self.assertTrue(screen.row_text(at[0] + 2).startswith("tarven: "), screen.text())
        self.assert_kept()


class BombTest(unittest.TestCase):
    """Thousands of entries of one name cost no more archiver runs than one
    entry does, and the whole run ends well within its time limit."""

    def test_archiver_runs_do_not_grow_with_the_entries(self):
        work = scratch_folder(self, "faults-bomb-")
        tools = os.path.join(work, ".tools")  # hidden from the DOS side
        os.mkdir(tools)
        log = os.path.join(tools, "runs")
        real = shutil.which("unzip", path="/usr/local/bin:/usr/bin:/bin")
        # An unzip that notes each start with its arguments, then runs the real one.
        write(os.path.join(tools, "unzip"), f'#!/bin/sh\nprintf "%s\\n" "$*" >> "{log}"\nexec "{real}" "$@"\n'.encode())
        os.chmod(os.path.join(tools, "unzip"), 0o755)
        for entries in (1, 5000):
            names = ["FILE_ID.DIZ"] * entries + ["DESC.SDI"] * entries
            write(os.path.join(work, f"B{entries}.ZIP"), build_overlapping_zip(names, 32 * MIB, declared_size=100))
        write_zip(os.path.join(work, "ZZGOOD.ZIP"), [{"name": "FILE_ID.DIZ", "data": GOOD_DIZ}])
        env = program_environment()
        env["PATH"] = tools + ":" + env["PATH"]
        status, output = run_piped(work, env=env)
        self.assertEqual(status, 1, output[-2000:])  # the bombs give no description
        self.assertTrue(output.endswith(FAREWELL), output[-2000:])
        runs = read(log).decode().splitlines()
        per_archive = {name: sum(1 for r in runs if f"/{name} " in r + " ") for name in ("B1.ZIP", "B5000.ZIP")}
        self.assertGreater(per_archive["B1.ZIP"], 1, runs)
        self.assertEqual(per_archive["B5000.ZIP"], per_archive["B1.ZIP"], runs)
        self.assertEqual(sorted(n for n in os.listdir(work) if not n.startswith(".tools")),
                         ["B1.ZIP", "B5000.ZIP", "ZZGOOD.DIZ", "ZZGOOD.ZIP"])
        self.assertEqual(read(os.path.join(work, "ZZGOOD.DIZ")), GOOD_DIZ)


class ArjDotNamesTest(unittest.TestCase):
    """ARJ members whose stored name's last part after a '/' starts with a
    dot ("..\\FILE_ID.DIZ"), on which arj 3.10 spins without end: the
    adapter refuses them before arj is asked for them, so four such archives
    cost no archiver's time limit each (the run would take 120 s then), and
    the other members still come."""

    def test_refused_before_arj_runs(self):
        # As arj made them, the one member left to take (A2's DESC.SDI) is
        # decoded in the adapter and arj never runs; made on OS/2, only arj
        # reads them: it lists each archive and extracts that member alone,
        # from A2, the second.
        for made_on, expected_runs in ((None, []), (OS_2, ["v", "v", "e", "v", "v"])):
            with self.subTest(made_on=made_on):
                runs = self.run_tarven_on_dot_names(made_on)
                self.assertEqual([run.split()[0] for run in runs], expected_runs, runs)
                for run in runs:
                    if run.startswith("e "):
                        self.assertTrue(run.endswith(" 002"), runs)

    def run_tarven_on_dot_names(self, made_on):
        """Runs tarven on the archives, made on made_on (None: as arj made
        them), and gives the arguments of each arj run."""
        work = scratch_folder(self, "faults-arj-names-")
        tools = os.path.join(work, ".tools")  # hidden from the DOS side
        os.mkdir(tools)
        log = os.path.join(tools, "runs")
        real = shutil.which("arj", path="/usr/local/bin:/usr/bin:/bin")
        write(os.path.join(tools, "arj"), f'#!/bin/sh\nprintf "%s\\n" "$*" >> "{log}"\nexec "{real}" "$@"\n'.encode())
        os.chmod(os.path.join(tools, "arj"), 0o755)
        archives = {
            # archive: stored names of FILE_ID.DIZ and DESC.SDI (None: as they are)
            "A1.ARJ": ["..\\FILE_ID.DIZ", "..\\DESC.SDI"],
            "A2.ARJ": ["..\\..\\FILE_ID.DIZ", None],
            "A3.ARJ": [".\\FILE_ID.DIZ", "x/...\\DESC.SDI"],
            "A4.ARJ": ["docs/..\\FILE_ID.DIZ", "...\\DESC.SDI"],
        }
        scratch = scratch_folder(self, "faults-arj-names-stage-")
        for name, stored in archives.items():
            path = os.path.join(scratch, name)
            write_arj(path, [{"name": "FILE_ID.DIZ", "data": DIZ}, {"name": "DESC.SDI", "data": SDI}], scratch)
            data = renamed_arj(read(path), stored)
            write(os.path.join(work, name), data if made_on is None else from_host(data, made_on))
        write_zip(os.path.join(work, "ZZGOOD.ZIP"), [{"name": "FILE_ID.DIZ", "data": GOOD_DIZ}])
        env = program_environment()
        env["PATH"] = tools + ":" + env["PATH"]
        env["TEXTRT_ARCHIVER_TIMEOUT"] = "30"
        status, output = run_piped(work, env=env, timeout=60)
        self.assertEqual(status, 1, output[-2000:])  # the refused members are descriptions not given
        self.assertTrue(output.endswith(FAREWELL), output[-2000:])
        self.assertEqual(output.count(b"(a stored name arj never finishes extracting)"), 7, output)
        self.assertEqual(sorted(n for n in os.listdir(work) if not n.startswith(".tools")),
                         sorted(list(archives) + ["A2.SDI", "ZZGOOD.DIZ", "ZZGOOD.ZIP"]))
        self.assertEqual(read(os.path.join(work, "A2.SDI")), SDI)
        self.assertEqual(read(os.path.join(work, "ZZGOOD.DIZ")), GOOD_DIZ)
        return read(log).decode().splitlines() if os.path.exists(log) else []


class MemberCapTest(unittest.TestCase):
    """The cap on a member's size reaches the archivers from tarven's
    environment: a description over it is not extracted, one at it is."""

    def test_cap_from_the_environment(self):
        data = b"x" * 4999 + b"\n"
        cases = [
            # (TEXTRT_MEMBER_CAP or None, files the run makes, exit status:
            # 1 when a description was over the cap)
            (None, {"CAPPED.DIZ": data}, 0),
            ("5000", {"CAPPED.DIZ": data}, 0),
            ("4999", {"CAPPED.SDI": SDI}, 1),
            ("1", {}, 1),
        ]
        for cap, expected, expected_status in cases:
            with self.subTest(cap=cap):
                work = scratch_folder(self, "faults-cap-")
                write_zip(os.path.join(work, "CAPPED.ZIP"),
                          [{"name": "FILE_ID.DIZ", "data": data}, {"name": "DESC.SDI", "data": SDI}])
                env = program_environment()
                if cap is not None:
                    env["TEXTRT_MEMBER_CAP"] = cap
                status, output = run_piped(work, env=env)
                self.assertEqual(status, expected_status, output)
                self.assertTrue(output.endswith(FAREWELL), output)
                made = {n: read(os.path.join(work, n)) for n in os.listdir(work) if n != "CAPPED.ZIP"}
                self.assertEqual(made, expected)


if __name__ == "__main__":
    unittest.main(verbosity=2)
