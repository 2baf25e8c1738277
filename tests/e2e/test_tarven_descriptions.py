#!/usr/bin/env python3
"""Where an archive's description goes, and what comes out of the archive:
description names taken by what is no file, backups at their limits,
re-uploads that bring less, which member a description is, and members an
archiver made that are not what the archive's directory says. Whatever goes
wrong costs that archive alone: it is named on standard error, the status is
1, nothing of it is lost, and the run goes on."""
import os
import shutil
import subprocess
import unittest

from e2e_support import (TARVEN, ScreenRun, alias_of, archiver_lines, besides_summary, listing, make_archive,
                         program_environment, quoted_as_ls, read, run_piped_with_errors, scratch_folder,
                         slow_arj_environment, write)
from arj_headers import OS_2, from_host  # tests/fixtures, put on the path by e2e_support
from make_zip_implode import build_implode_zip

OUTSIDE = b"a file outside the area\r\n"


def description_of(name):
    return f"{name} - its own description\r\n".encode()


def mtime_ns(path):
    return os.stat(path).st_mtime_ns


def set_mtime(path, ns):
    os.utime(path, ns=(ns, ns), follow_symlinks=False)


def entry_of(path):
    """What an entry is, to see that it stayed as it was."""
    if os.path.islink(path):
        return ("link", os.readlink(path))
    if os.path.isdir(path):
        return ("folder", sorted(os.listdir(path)))
    if os.path.isfile(path):
        return ("file", read(path))
    return ("other", os.lstat(path).st_mode)


class TakenNamesTest(unittest.TestCase):
    """A description name that is no file: a link (dangling, leading out,
    leading to a file here), a folder, a fifo. A link is never followed or
    replaced; the archive fails, named; the archives after it are
    described."""

    KINDS = {
        "dangling link": lambda folder, name: os.symlink("NOWHERE.TXT", os.path.join(folder, name)),
        "link leading out": lambda folder, name: os.symlink(folder + ".outside", os.path.join(folder, name)),
        "link to a file here": lambda folder, name: os.symlink("HERE.TXT", os.path.join(folder, name)),
        "folder": lambda folder, name: os.mkdir(os.path.join(folder, name)),
        "fifo": lambda folder, name: os.mkfifo(os.path.join(folder, name)),
    }
    KIND_TEXT = {"dangling link": b"a symbolic link", "link leading out": b"a symbolic link",
                 "link to a file here": b"a symbolic link", "folder": b"a folder",
                 "fifo": b"no regular file (a fifo, a socket or a device)"}
    # (archive, the description name that is taken)
    ARCHIVES = [("GAME.ZIP", "GAME.DIZ"), ("x y.zip", "x y.diz"), ("TOOL.ARJ", "TOOL.SDI")]

    def test_taken_names(self):
        for kind, plant in self.KINDS.items():
            for archive, taken in self.ARCHIVES:
                with self.subTest(kind=kind, name=taken):
                    folder = scratch_folder(self, "tarven-taken-")
                    write(folder + ".outside", OUTSIDE)
                    self.addCleanup(os.remove, folder + ".outside")
                    write(os.path.join(folder, "HERE.TXT"), b"here\r\n")
                    make_archive(os.path.join(folder, archive), [("FILE_ID.DIZ", description_of(archive))])
                    make_archive(os.path.join(folder, "ZZZ.ZIP"), [("FILE_ID.DIZ", description_of("ZZZ"))])
                    plant(folder, taken)
                    before = entry_of(os.path.join(folder, taken))
                    status, output, errors = run_piped_with_errors(TARVEN, folder, b"y")
                    self.assertEqual(status, 1, output[-800:] + errors)
                    # Standard error names the host files as ls would.
                    why = (quoted_as_ls(folder, archive) + b" (" + quoted_as_ls(folder, taken) + b" is " +
                           self.KIND_TEXT[kind] + b", which is never followed or replaced)")
                    self.assertIn(b"tarven: not described: " + why + b"\n", errors)
                    self.assertIn(b"tarven: 1 archive could not be read or could not give its description: " +
                                  quoted_as_ls(folder, archive) + b";", errors)
                    # Its lines begin with its Archive: line, tarven's own; no
                    # archiver opened it.
                    alias = archive.upper().encode() if " " not in archive else alias_of(archive)
                    shown = b"Archive:  " + alias + (b" (" + archive.encode() + b")" if " " in archive else b"")
                    self.assertIn(b"\r\n" + shown + b"\r\nNot described: ", output)
                    self.assertEqual(output.count(b"Archive:  "), 2)
                    self.assertEqual(len(archiver_lines(output)), 2, "ZZZ.ZIP's two lines alone")
                    self.assertEqual(entry_of(os.path.join(folder, taken)), before)
                    self.assertEqual(read(folder + ".outside"), OUTSIDE)
                    self.assertEqual(read(os.path.join(folder, "ZZZ.DIZ")), description_of("ZZZ"))
                    self.assertEqual(listing(folder), sorted([archive, "HERE.TXT", taken, "ZZZ.DIZ", "ZZZ.ZIP"]))

    def test_on_the_terminal(self):
        folder = scratch_folder(self, "tarven-taken-")
        make_archive(os.path.join(folder, "GAME.ZIP"), [("FILE_ID.DIZ", description_of("GAME"))])
        os.symlink("NOWHERE.TXT", os.path.join(folder, "GAME.DIZ"))
        # An archive after it that arj alone extracts, through an arj that
        # takes its time: the screen is read meanwhile.
        make_archive(os.path.join(folder, "SLOW.ARJ"), [("FILE_ID.DIZ", description_of("SLOW"))])
        write(os.path.join(folder, "SLOW.ARJ"), from_host(read(os.path.join(folder, "SLOW.ARJ")), OS_2))
        tools = scratch_folder(self, "tarven-taken-tools-")
        run = ScreenRun(TARVEN, folder, env=slow_arj_environment(tools, 2))
        self.addCleanup(run.close)
        run.wait_for_text("Continue (Y/N)")
        run.send_text("y")
        screen = run.wait_for_text("Archive:  SLOW.ARJ")
        self.assertEqual(screen.row_text(11).rstrip(), "    Continue (Y/N)Archive:  GAME.ZIP", screen.text())
        self.assertTrue(screen.row_text(12).startswith("Not described: GAME.ZIP (GAME.DIZ is a symbolic link, "),
                        screen.text())
        status, screen = run.wait_exit(timeout=60)
        self.assertEqual(status, 1, screen.text())
        self.assertEqual(os.readlink(os.path.join(folder, "GAME.DIZ")), "NOWHERE.TXT")
        self.assertEqual(read(os.path.join(folder, "SLOW.DIZ")), description_of("SLOW"))


class BackupsTest(unittest.TestCase):
    """A re-upload's old description becomes its numbered backup: at the
    next free number however high, refused once and the archive failed, or
    kept where it is when no backup name fits."""

    def upload_again(self, folder, archive, description, text):
        """The archive made anew, later than its description."""
        path = os.path.join(folder, archive)
        if os.path.exists(path):
            os.remove(path)
        make_archive(path, [("FILE_ID.DIZ", text)])
        set_mtime(path, mtime_ns(os.path.join(folder, description)) + 5_000_000_000)

    def test_the_next_number_without_a_limit(self):
        folder = scratch_folder(self, "tarven-backups-")
        write(os.path.join(folder, "GAME.DIZ"), b"first\r\n")
        for number in (1, 32767):
            write(os.path.join(folder, f"GAME.DIZ.~{number}~"), b"backup %d\r\n" % number)
        self.upload_again(folder, "GAME.ZIP", "GAME.DIZ", b"second\r\n")
        status, output, errors = run_piped_with_errors(TARVEN, folder, b"y")
        self.assertEqual((status, besides_summary(errors)), (0, b""), output[-800:])
        self.assertIn(b"Backup: GAME.DIZ.~32768~ (the description before)", output)
        self.assertEqual(read(os.path.join(folder, "GAME.DIZ.~32768~")), b"first\r\n")
        self.assertEqual(read(os.path.join(folder, "GAME.DIZ")), b"second\r\n")
        self.assertEqual(read(os.path.join(folder, "GAME.DIZ.~32767~")), b"backup 32767\r\n")

    def test_a_refused_backup_fails_that_archive_alone(self):
        folder = scratch_folder(self, "tarven-backups-")
        write(os.path.join(folder, "GAME.DIZ"), b"first\r\n")
        self.upload_again(folder, "GAME.ZIP", "GAME.DIZ", b"second\r\n")
        make_archive(os.path.join(folder, "ZZZ.ZIP"), [("FILE_ID.DIZ", description_of("ZZZ"))])
        # An immutable file: no rename of it is taken, not even root's.
        if subprocess.run(["chattr", "+i", os.path.join(folder, "GAME.DIZ")], capture_output=True).returncode != 0:
            self.skipTest("no immutable files here (chattr +i is refused)")
        self.addCleanup(subprocess.run, ["chattr", "-i", os.path.join(folder, "GAME.DIZ")])
        status, output, errors = run_piped_with_errors(TARVEN, folder, b"y")
        self.assertEqual(status, 1, output[-800:] + errors)
        self.assertIn(b"tarven: not described: GAME.ZIP (GAME.DIZ could not be kept as its backup GAME.DIZ.~1~ (",
                      errors)
        self.assertEqual(read(os.path.join(folder, "GAME.DIZ")), b"first\r\n")
        self.assertEqual(read(os.path.join(folder, "ZZZ.DIZ")), description_of("ZZZ"))
        self.assertEqual(listing(folder), ["GAME.DIZ", "GAME.ZIP", "ZZZ.DIZ", "ZZZ.ZIP"])

    def test_no_backup_name_fits(self):
        # A host name of 255 bytes: its backup's would be longer.
        folder = scratch_folder(self, "tarven-backups-")
        stem = "L" * 251
        write(os.path.join(folder, stem + ".diz"), b"first\r\n")
        self.upload_again(folder, stem + ".zip", stem + ".diz", b"second\r\n")
        make_archive(os.path.join(folder, "ZZZ.ZIP"), [("FILE_ID.DIZ", description_of("ZZZ"))])
        status, output, errors = run_piped_with_errors(TARVEN, folder, b"y")
        self.assertEqual(status, 1, output[-800:] + errors)
        self.assertIn(b"has no backup name the host takes (over 255 bytes): it is kept as it is", errors)
        self.assertEqual(read(os.path.join(folder, stem + ".diz")), b"first\r\n")
        self.assertEqual(read(os.path.join(folder, "ZZZ.DIZ")), description_of("ZZZ"))
        self.assertEqual(listing(folder), sorted([stem + ".diz", stem + ".zip", "ZZZ.DIZ", "ZZZ.ZIP"]))


class ReUploadsTest(unittest.TestCase):
    """An archive newer than its description that gives no new one of that
    kind: the old one becomes a numbered backup, and the log says so. One
    written by hand, newer than the archive, stays. An archive that gave
    nothing and has not changed since is not opened again."""

    CASES = [
        # (what was there: name -> older than the archive?, what the upload holds,
        #  what is left: name -> text, backups said)
        ("only a DESC.SDI now", {"UNREAL.DIZ": True}, [("DESC.SDI", b"new sdi\r\n")],
         {"UNREAL.SDI": b"new sdi\r\n", "UNREAL.DIZ.~1~": b"old UNREAL.DIZ\r\n"}, ["UNREAL.DIZ.~1~"]),
        ("no description now", {"UNREAL.DIZ": True, "UNREAL.SDI": True}, [("README.TXT", b"r\r\n")],
         {"UNREAL.DIZ.~1~": b"old UNREAL.DIZ\r\n", "UNREAL.SDI.~1~": b"old UNREAL.SDI\r\n"},
         ["UNREAL.DIZ.~1~", "UNREAL.SDI.~1~"]),
        ("a DESC.SDI by hand beside a stale one", {"UNREAL.DIZ": True, "UNREAL.SDI": False},
         [("FILE_ID.DIZ", b"new diz\r\n"), ("DESC.SDI", b"sdi\r\n")],
         {"UNREAL.DIZ": b"new diz\r\n", "UNREAL.DIZ.~1~": b"old UNREAL.DIZ\r\n", "UNREAL.SDI": b"old UNREAL.SDI\r\n"},
         ["UNREAL.DIZ.~1~"]),
        ("a DESC.SDI by hand, a DESC.SDI alone now", {"UNREAL.DIZ": True, "UNREAL.SDI": False},
         [("DESC.SDI", b"sdi\r\n")],
         {"UNREAL.DIZ.~1~": b"old UNREAL.DIZ\r\n", "UNREAL.SDI": b"old UNREAL.SDI\r\n"}, ["UNREAL.DIZ.~1~"]),
    ]

    def test_uploads_that_bring_less(self):
        for what, there, members, left, backups in self.CASES:
            with self.subTest(upload=what):
                folder = scratch_folder(self, "tarven-reupload-")
                make_archive(os.path.join(folder, "UNREAL.ZIP"), members)
                archive_time = mtime_ns(os.path.join(folder, "UNREAL.ZIP"))
                for name, older in there.items():
                    write(os.path.join(folder, name), b"old " + name.encode() + b"\r\n")
                    set_mtime(os.path.join(folder, name), archive_time + (-5 if older else 5) * 1_000_000_000)
                status, output, errors = run_piped_with_errors(TARVEN, folder, b"y")
                self.assertEqual((status, besides_summary(errors)), (0, b""), output[-800:])
                for backup in backups:
                    self.assertIn(b"Backup: " + backup.encode() + b" (the description before)\r\n", output)
                self.assertEqual(output.count(b"Backup: "), len(backups), output)
                self.assertEqual(listing(folder), sorted(["UNREAL.ZIP"] + list(left)))
                for name, text in left.items():
                    self.assertEqual(read(os.path.join(folder, name)), text, name)

    def test_an_archive_that_gave_nothing_is_not_opened_again(self):
        folder = scratch_folder(self, "tarven-reupload-")
        make_archive(os.path.join(folder, "NONE.ZIP"), [("README.TXT", b"r\r\n")])
        make_archive(os.path.join(folder, "NONE2.LZH"), [("README.TXT", b"r\r\n")])
        status, output, _ = run_piped_with_errors(TARVEN, folder, b"y")
        self.assertEqual(status, 0)
        self.assertEqual(output.count(b"Archive:  "), 2)
        unchanged = b"Unchanged: NONE.ZIP (it held no description when it was last opened)\r\n"
        # Again: neither is opened; the journal says they are as they were.
        status, output, _ = run_piped_with_errors(TARVEN, folder, b"y")
        self.assertEqual(status, 0)
        self.assertEqual(archiver_lines(output), [])
        self.assertIn(b"Archive:  NONE.ZIP\r\n" + unchanged, output)
        self.assertIn(b"Unchanged: NONE2.LZH", output)
        # A new time, or a new upload of the same name and time: opened.
        later = mtime_ns(os.path.join(folder, "NONE.ZIP")) + 1_000_000_000
        set_mtime(os.path.join(folder, "NONE.ZIP"), later)
        same_time = mtime_ns(os.path.join(folder, "NONE2.LZH"))
        os.remove(os.path.join(folder, "NONE2.LZH"))
        make_archive(os.path.join(folder, "NONE2.LZH"), [("FILE_ID.DIZ", b"now it has one\r\n")])
        set_mtime(os.path.join(folder, "NONE2.LZH"), same_time)
        status, output, _ = run_piped_with_errors(TARVEN, folder, b"y")
        self.assertEqual(status, 0)
        self.assertIn(b"Archive:  NONE.ZIP", output)
        self.assertIn(b"Archive:  NONE2.LZH", output)
        self.assertEqual(read(os.path.join(folder, "NONE2.DIZ")), b"now it has one\r\n")
        self.assertEqual(listing(folder), ["NONE.ZIP", "NONE2.DIZ", "NONE2.LZH"])


class MembersTest(unittest.TestCase):
    """Which member is the description, and what an archiver's member must
    be before it is placed."""

    def test_the_top_level_comes_first(self):
        top, inner = b"at the top level\r\n", b"in a folder\r\n"
        folder = scratch_folder(self, "tarven-members-")
        staging = scratch_folder(self, "tarven-members-stage-")
        os.makedirs(os.path.join(staging, "DOCS"))
        write(os.path.join(staging, "DOCS", "FILE_ID.DIZ"), inner)
        write(os.path.join(staging, "FILE_ID.DIZ"), top)
        subprocess.run(["zip", "-q", "-X", os.path.join(folder, "GAME.ZIP"), "DOCS/FILE_ID.DIZ", "FILE_ID.DIZ"],
                       cwd=staging, check=True)
        write(os.path.join(folder, "IMPLODE.ZIP"),
              build_implode_zip([("DOCS/FILE_ID.DIZ", inner), ("FILE_ID.DIZ", top)]))
        make_archive(os.path.join(folder, "DOCS.LZH"), [("DOCS/FILE_ID.DIZ", inner), ("FILE_ID.DIZ", top)])
        subprocess.run(["arj", "a", "-y", "-e1", os.path.join(folder, "TOOL.ARJ"), "DOCS/FILE_ID.DIZ", "FILE_ID.DIZ"],
                       cwd=staging, check=True, stdout=subprocess.DEVNULL)
        write(os.path.join(folder, "OS2.ARJ"), from_host(read(os.path.join(folder, "TOOL.ARJ")), OS_2))
        status, output, errors = run_piped_with_errors(TARVEN, folder, b"y")
        self.assertEqual((status, besides_summary(errors)), (0, b""), output[-1500:])
        for description in ("GAME.DIZ", "IMPLODE.DIZ", "DOCS.DIZ", "TOOL.DIZ", "OS2.DIZ"):
            self.assertEqual(read(os.path.join(folder, description)), top, description)

    def test_a_truncated_arj_gives_its_whole_description(self):
        folder = scratch_folder(self, "tarven-members-")
        make_archive(os.path.join(folder, "WHOLE.ARJ"), [("FILE_ID.DIZ", b"whole\r\n"),
                                                         ("BIG.BIN", os.urandom(60000))])
        data = read(os.path.join(folder, "WHOLE.ARJ"))
        os.remove(os.path.join(folder, "WHOLE.ARJ"))
        write(os.path.join(folder, "CUT.ARJ"), data[:len(data) // 2])
        make_archive(os.path.join(folder, "ZZZ.ZIP"), [("FILE_ID.DIZ", b"zzz\r\n")])
        status, output, errors = run_piped_with_errors(TARVEN, folder, b"y")
        self.assertEqual(status, 1, output[-800:] + errors)
        self.assertIn(b"arj: CUT.ARJ is damaged after the members read from it", errors)
        self.assertIn(b"tarven: 1 archive could not be read or could not give its description: CUT.ARJ;", errors)
        self.assertEqual(read(os.path.join(folder, "CUT.DIZ")), b"whole\r\n")
        self.assertEqual(read(os.path.join(folder, "ZZZ.DIZ")), b"zzz\r\n")

    def test_a_desc_sdi_over_the_cap_beside_its_file_id_diz(self):
        folder = scratch_folder(self, "tarven-members-")
        make_archive(os.path.join(folder, "GAME.ZIP"), [("FILE_ID.DIZ", b"game\r\n"), ("DESC.SDI", b"s" * 5000)])
        env = program_environment()
        env["TEXTRT_MEMBER_CAP"] = "4096"
        status, output, errors = run_piped_with_errors(TARVEN, folder, b"y", env=env)
        self.assertEqual((status, besides_summary(errors)), (0, b""), output[-800:])
        self.assertIn(b"Skipping: DESC.SDI (larger than 4096 bytes)", output)
        self.assertEqual(read(os.path.join(folder, "GAME.DIZ")), b"game\r\n")

    def archiver_making(self, script):
        """A folder holding unzip and arj that run script (the real arj still
        lists), for PATH."""
        tools = scratch_folder(self, "tarven-members-tools-")
        real = shutil.which("arj", path="/usr/local/bin:/usr/bin:/bin")
        for name in ("unzip", "arj"):
            listing_part = f'case "$1" in l|v) exec "{real}" "$@";; esac\n' if name == "arj" else ""
            write(os.path.join(tools, name), f"#!/bin/sh\n{listing_part}{script}\n".encode())
            os.chmod(os.path.join(tools, name), 0o755)
        return tools

    def test_a_member_unlike_the_directory_is_not_placed(self):
        text = b"the real description\r\n"
        cases = [
            # (what the archiver does, the line that says why)
            ("makes an empty file and says all is well", ": > FILE_ID.DIZ; exit 0",
             b"Not extracted: FILE_ID.DIZ (the archiver made 0 bytes of %d)" % len(text)),
            ("makes other bytes of the same length", f"printf '%{len(text)}s' '' > FILE_ID.DIZ; exit 0",
             b"Not extracted: FILE_ID.DIZ (the archiver made data whose CRC is not the archive's)"),
        ]
        for what, script, line in cases:
            with self.subTest(archiver=what):
                folder = scratch_folder(self, "tarven-members-")
                # Imploded: unzip's alone to decode.
                write(os.path.join(folder, "IMPLODE.ZIP"), build_implode_zip([("FILE_ID.DIZ", text)]))
                env = program_environment()
                env["PATH"] = self.archiver_making(script) + ":" + env["PATH"]
                status, output, errors = run_piped_with_errors(TARVEN, folder, b"y", env=env)
                self.assertEqual(status, 1, output[-800:] + errors)
                self.assertIn(line, output)
                self.assertEqual(listing(folder), ["IMPLODE.ZIP"])
        # An ARJ made on OS/2, arj's alone, which arj says it extracted but
        # left empty: its directory is arj's listing, whose size tells.
        folder = scratch_folder(self, "tarven-members-")
        make_archive(os.path.join(folder, "OS2.ARJ"), [("FILE_ID.DIZ", text)])
        write(os.path.join(folder, "OS2.ARJ"), from_host(read(os.path.join(folder, "OS2.ARJ")), OS_2))
        env = program_environment()
        env["PATH"] = self.archiver_making(": > FILE_ID.DIZ; exit 0") + ":" + env["PATH"]
        status, output, errors = run_piped_with_errors(TARVEN, folder, b"y", env=env)
        self.assertEqual(status, 1, output[-800:] + errors)
        self.assertIn(b"Not extracted: FILE_ID.DIZ (the archiver made 0 bytes of %d)" % len(text), output)
        self.assertEqual(listing(folder), ["OS2.ARJ"])

    def test_an_archiver_stopped_at_its_time_limit_says_so(self):
        cases = [("waits", "exec sleep 60"), ("spins", "while :; do :; done")]
        for what, script in cases:
            with self.subTest(archiver=what):
                folder = scratch_folder(self, "tarven-members-")
                make_archive(os.path.join(folder, "OS2.ARJ"), [("FILE_ID.DIZ", b"slow\r\n")])
                write(os.path.join(folder, "OS2.ARJ"), from_host(read(os.path.join(folder, "OS2.ARJ")), OS_2))
                env = program_environment()
                env["PATH"] = self.archiver_making(script) + ":" + env["PATH"]
                env["TEXTRT_ARCHIVER_TIMEOUT"] = "2"
                status, output, errors = run_piped_with_errors(TARVEN, folder, b"y", env=env)
                self.assertEqual(status, 1, output[-800:] + errors)
                self.assertIn(b"Not extracted: FILE_ID.DIZ (the archiver took longer than 2 s)", output)
                self.assertNotIn(b"damaged", output + errors)


if __name__ == "__main__":
    unittest.main(verbosity=2)
