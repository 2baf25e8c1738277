#!/usr/bin/env python3
"""quendar as installed, copying a few MiB from drive D: into QUENDAR.TXT on
a drive that fills up, made two ways: a tmpfs of 1 MiB of the test's own
(skipped where mounting is refused) and a file-size limit of 1 MiB on the
run (the library takes a write that falls short for it as a full disk).
Each run must end on the general error screen with code 61, through the
handler (exit status 0), with every byte on the full drive a prefix of the
expected output and nothing else changed."""
import contextlib
import os
import shutil
import subprocess
import tempfile
import time
import unittest

from e2e_support import (GLYPH, QUENDAR, TARVEN, ScreenChecks, ScreenRun, make_archive, program_environment, read,
                         run_piped, scratch_folder, write)

MIB = 1 << 20
DISK_SIZE = MIB
PROMPT = "Input Filename To QUENDAR: "
INPUT_NAME = "D:\\INPUT.TXT"
ERROR_LINE = b"Cannot Continue!  Error Code  61  has occured.  Program Halted!\r\n"
KEEP = b"a file that was on the drive before the run\r\n"


def make_input(size):
    """About size bytes of lines of mixed case, each a little different."""
    lines = []
    total = 0
    number = 0
    while total < size:
        line = b"Line %d of the Input: Mixed case text, digits 0123 and \xe9\xa4 bytes\r\n" % number
        lines.append(line)
        total += len(line)
        number += 1
    return b"".join(lines)


def try_mount(folder):
    result = subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={DISK_SIZE}", "tmpfs", folder],
                            capture_output=True)
    return result.returncode == 0


def unmount(folder):
    # The run's processes may take a moment to let go of the folder.
    for _ in range(100):
        if subprocess.run(["umount", folder], capture_output=True).returncode == 0:
            return
        time.sleep(0.05)
    subprocess.run(["umount", "-l", folder], capture_output=True)


# The ways to make a drive run out of space after 1 MiB.
WAYS = ("tmpfs", "file-size limit")


@contextlib.contextmanager
def small_disk(way):
    """Yields (folder, command prefix): a folder whose writes run out of
    space after 1 MiB, and what to start quendar under. "tmpfs": a tmpfs
    of 1 MiB mounted on the folder (None when mounting is refused);
    "file-size limit": a plain folder and a limit of 1 MiB on the size of
    any file the run writes."""
    folder = tempfile.mkdtemp(prefix="faults-disk-")
    mounted = way == "tmpfs" and try_mount(folder)
    try:
        if way == "tmpfs":
            yield (folder, []) if mounted else None
        else:
            yield folder, ["prlimit", f"--fsize={DISK_SIZE}", "--"]
    finally:
        if mounted:
            unmount(folder)
        shutil.rmtree(folder, ignore_errors=True)


def tree(root):
    """Relative path -> (size, mtime in ns, bytes) of every file under root."""
    found = {}
    for folder, _, files in os.walk(root):
        for name in files:
            path = os.path.join(folder, name)
            info = os.lstat(path)
            found[os.path.relpath(path, root)] = (info.st_size, info.st_mtime_ns, read(path))
    return found


class DiskFullTest(ScreenChecks, unittest.TestCase):
    def setUp(self):
        self.drive_d = scratch_folder(self, "faults-drive-d-")

    def environment(self, file_buffer):
        env = program_environment()
        env["TEXTRT_DRIVES"] = "D=" + self.drive_d
        env.pop("TEXTRT_FILE_BUFFER", None)
        if file_buffer is not None:
            env["TEXTRT_FILE_BUFFER"] = str(file_buffer)
        return env

    def prepare(self, disk, input_size):
        data = make_input(input_size)
        write(os.path.join(self.drive_d, "INPUT.TXT"), data)
        write(os.path.join(disk, "KEEP.TXT"), KEEP)
        return data.upper(), tree(self.drive_d), tree(disk)

    def assert_kept(self, disk, expected, d_before, disk_before):
        self.assertEqual(tree(self.drive_d), d_before, "drive D: changed")
        names = sorted(os.listdir(disk))
        self.assertEqual(names, ["KEEP.TXT", "QUENDAR.TXT"], "files on the full drive")
        self.assertEqual(tree(disk)["KEEP.TXT"], disk_before["KEEP.TXT"], "KEEP.TXT changed")
        written = read(os.path.join(disk, "QUENDAR.TXT"))
        self.assertLess(len(written), len(expected), "the whole output fit: the disk never filled")
        self.assertLessEqual(len(written), DISK_SIZE)
        self.assertEqual(written, expected[:len(written)], "the output on disk is not a prefix of the copy")

    def assert_error_screen(self, screen):
        """The banner, prompt and progress marks stay; the general error
        screen for code 61 is written over them."""
        self.assert_cells(screen, 1, 1, GLYPH[201] + GLYPH[205] * 30 + GLYPH[187], 2)
        self.assert_cells(screen, 7, 1, PROMPT, 9)
        self.assert_cells(screen, 7, 28, INPUT_NAME, 15)
        self.assert_cells(screen, 9, 1, "<<<", 15, blink=True)
        self.assert_cells(screen, 9, 5, "Processing", 2)
        self.assert_cells(screen, 11, 5, "  ERROR  ", 15, blink=True)
        self.assert_cells(screen, 13, 1, "Cannot Continue!  Error Code ", 12)
        self.assert_cells(screen, 13, 30, " 61 ", 15)
        self.assert_cells(screen, 13, 34, " has occured.", 12)
        self.assert_cells(screen, 13, 47, "  Program Halted!", 15)
        self.assertEqual(screen.row_text(13)[63:].strip(), "")
        self.assert_only_rows(screen, {1, 2, 3, 4, 5, 7, 9, 11, 13})
        self.assertEqual(screen.cursor[:2], (17, 1))

    def test_disk_fills_during_the_copy(self):
        cases = [
            # (what, TEXTRT_FILE_BUFFER, input size): where the disk runs full
            ("write of a 256 KiB buffer", None, 3 * MIB),
            ("write of a 512-byte buffer", 512, 3 * MIB),
            ("close, with one buffer larger than the disk", 4 * MIB, 2 * MIB),
        ]
        for way in WAYS:
            for what, file_buffer, input_size in cases:
                with self.subTest(way=way, where=what), small_disk(way) as made:
                    if made is None:
                        self.skipTest("mounting a tmpfs is refused here (not root?)")
                    self.check_terminal_run(*made, file_buffer, input_size)

    def check_terminal_run(self, disk, prefix, file_buffer, input_size):
        expected, d_before, disk_before = self.prepare(disk, input_size)
        program, *args = prefix + [QUENDAR]
        run = ScreenRun(program, disk, env=self.environment(file_buffer), args=args)
        try:
            run.wait_for_text(PROMPT)
            run.send_text(INPUT_NAME)
            run.wait_for_text(INPUT_NAME)
            run.send_keys("Enter")
            status, screen = run.wait_exit(timeout=60)
        finally:
            run.close()
        self.assertEqual(status, 1, screen.text())
        self.assert_error_screen(screen)
        self.assert_kept(disk, expected, d_before, disk_before)

    def test_disk_fills_with_piped_streams(self):
        for way in WAYS:
            with self.subTest(way=way), small_disk(way) as made:
                if made is None:
                    self.skipTest("mounting a tmpfs is refused here (not root?)")
                disk, prefix = made
                expected, d_before, disk_before = self.prepare(disk, 3 * MIB)
                status, output = self.run_quendar_piped(prefix, disk, self.environment(None))
                self.assertEqual(status, 1, output)
                self.assertIn(b"\x07\x07\x07  ERROR  \r\n" + ERROR_LINE, output)
                self.assertTrue(output.endswith(ERROR_LINE + b"\r\n" * 3), output[-300:])
                self.assertNotIn(b"DONE", output)
                self.assert_kept(disk, expected, d_before, disk_before)

    def run_quendar_piped(self, prefix, disk, env):
        """quendar with standard input a pipe holding the name and Enter,
        standard output a file; returns (exit status, output bytes)."""
        with tempfile.TemporaryFile() as out:
            proc = subprocess.run(prefix + [QUENDAR], cwd=disk, input=INPUT_NAME.encode() + b"\r", stdout=out,
                                  stderr=subprocess.DEVNULL, env=env, timeout=60, start_new_session=True)
            out.seek(0)
            return proc.returncode, out.read()

class TarvenDiskFullTest(unittest.TestCase):
    """tarven where the listing cannot be written whole: on a full tmpfs, and
    under a file-size limit smaller than the listing. Under the limit the
    interpreter says so and takes the short listing away, so that the
    program's open of it fails visibly: the default failure report for
    "File not found", status 255, no archive handled, and every file as it
    was. On the full disk the run's journal, written before the listing, is
    refused first: the report says "Disk full", and nothing changed."""

    def check_cut_short(self, folder, prefix, message=b"File not found"):
        before = tree(folder)
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            proc = subprocess.run(prefix + [TARVEN], cwd=folder, input=b"yk", stdout=out, stderr=err,
                                  env=program_environment(), timeout=60, start_new_session=True)
            out.seek(0)
            err.seek(0)
            output, errors = out.read(), err.read()
        self.assertEqual(proc.returncode, 255, output[-300:])
        if message == b"File not found":
            self.assertIn(b"Insufficient disk space", errors, "the interpreter kept quiet about the listing it lost")
        self.assertRegex(output, rb"\r\n" + message + rb" in line No line number in module TARVEN   at address "
                                 rb"[0-9A-F]{4}:[0-9A-F]{4}\r\n$")
        self.assertNotIn(b"NO ARCHIVES FOUND!", output)
        self.assertNotIn(b"Thanks for using TARVEN", output)
        self.assertEqual(tree(folder), before, "the drive changed")

    def test_listing_on_a_full_disk(self):
        with small_disk("tmpfs") as made:
            if made is None:
                self.skipTest("mounting a tmpfs is refused here (not root?)")
            disk, _ = made
            make_archive(os.path.join(disk, "ABC.ZIP"), [("FILE_ID.DIZ", b"ABC description\r\n")])
            make_archive(os.path.join(disk, "DEF.ARJ"), [("FILE_ID.DIZ", b"DEF description\r\n")])
            fill(disk)
            self.check_cut_short(disk, [], b"Disk full")

    def test_listing_past_a_file_size_limit(self):
        # 100 archives make a listing of about 4 KiB: the limit cuts it after
        # about 30 of them.
        with small_disk("file-size limit") as (folder, _):
            make_archive(os.path.join(folder, "A000.ZIP"), [("FILE_ID.DIZ", b"first\r\n")])
            for i in range(1, 100):
                write(os.path.join(folder, f"A{i:03d}.ZIP"), b"")
            self.check_cut_short(folder, ["prlimit", "--fsize=1500", "--"])

    def test_extraction_on_a_nearly_full_disk(self):
        # Too little room for ABC's large description, of each kind of
        # archive: it is not extracted, the message says why, and nothing of
        # it stays; ABC's small DESC.SDI, and DEF's description after it,
        # still come.
        for kind in ("ZIP", "ARJ", "LZH"):
            with self.subTest(kind=kind), small_disk("tmpfs") as made:
                if made is None:
                    self.skipTest("mounting a tmpfs is refused here (not root?)")
                disk, _ = made
                make_archive(os.path.join(disk, f"ABC.{kind}"),
                             [("FILE_ID.DIZ", os.urandom(300_000)), ("DESC.SDI", b"sdi\r\n")])
                make_archive(os.path.join(disk, "DEF.ZIP"), [("FILE_ID.DIZ", b"DEF description\r\n")])
                fill(disk, leave=150 * 1024)
                before = tree(disk)
                status, output = run_piped(TARVEN, disk, b"y", env=program_environment(), timeout=60)
                self.assertEqual(status, 1, output)  # ABC could not give its FILE_ID.DIZ
                self.assertTrue(output.endswith(b"Thanks for using TARVEN...\r\nHasta La Vista!\r\n\x07"),
                                output[-200:])
                self.assertIn(b"Not extracted: FILE_ID.DIZ (the disk is full)", output)
                self.assertNotIn(b"damaged", output)
                after = tree(disk)
                self.assertEqual({n: e for n, e in after.items() if n in before}, before, "a file there before changed")
                made = {n: e[2] for n, e in after.items() if n not in before}
                self.assertEqual(made, {"ABC.SDI": b"sdi\r\n", "DEF.DIZ": b"DEF description\r\n"})
                self.assertEqual([n for n in os.listdir(disk) if n.startswith(".")], [], "a work folder was left")


def fill(folder, leave=0):
    """Writes a filler file into folder until its file system has no more
    than leave bytes free."""
    fd = os.open(os.path.join(folder, "FILLER"), os.O_WRONLY | os.O_CREAT, 0o644)
    try:
        while shutil.disk_usage(folder).free > leave and os.write(fd, b"\0" * 4096) > 0:
            pass
    except OSError:
        pass
    finally:
        os.close(fd)

if __name__ == "__main__":
    unittest.main(verbosity=2)
