#!/usr/bin/env python3
"""Hostile names planted where the installed programs write: hidden files,
symbolic links, second hard links and devices, and folders linked out of the
drive. As on a DOS volume an existing hidden file is never opened for
output, and no output (quendar's QUENDAR.TXT, the interpreter's `>` that
tarven's listing goes through, the adapters placing a member) ever goes
through a link, into a file of more than one link or a device, or out of
the drive: the file outside stays as it was, whatever the run does next."""
import os
import subprocess
import unittest

from e2e_support import (HOST_PATH, LIBEXEC, QUENDAR, TARVEN, make_archive, program_environment, read, run_answering,
                         run_piped, scratch_folder, write)

OUTSIDE = b"a file outside the drive, never to be written\r\n"
KEPT = b"a file of the drive, kept as it was\r\n"
TEXT = b"the input\r\n"
GENERAL_ERROR_75 = b"Cannot Continue!  Error Code  75  has occured.  Program Halted!\r\n"


def can_make_devices(folder):
    probe = os.path.join(folder, "probe-device")
    try:
        os.mknod(probe, 0o666 | 0o020000, os.makedev(1, 3))
    except OSError:
        return False
    os.remove(probe)
    return True


class HostileOutputNamesTest(unittest.TestCase):
    def setUp(self):
        self.root = scratch_folder(self, "faults-output-")
        self.outside = os.path.join(self.root, "OUTSIDE.TXT")
        self.count = 0

    def new_work(self):
        self.count += 1
        work = os.path.join(self.root, "work%d" % self.count)
        os.mkdir(work)
        write(self.outside, OUTSIDE)
        return work

    def plant(self, work, kind, name):
        """Puts a hostile entry of the given kind at work/name."""
        path = os.path.join(work, name)
        if kind == "hidden":
            write(path, KEPT)
        elif kind == "hidden link":
            os.symlink(self.outside, path)
        elif kind == "hidden hard link":
            os.link(self.outside, path)
        elif kind == "link to a device":
            os.symlink("/dev/null", path)
        elif kind == "device":
            if can_make_devices(work):
                os.mknod(path, 0o666 | 0o020000, os.makedev(1, 3))
            else:
                os.mkfifo(path)
        elif kind == "hard link":
            os.link(self.outside, path)
        elif kind == "link":
            os.symlink(self.outside, path)
        elif kind == "dangling link":
            os.symlink(os.path.join(self.root, "NOT-THERE"), path)
        else:
            raise ValueError(kind)

    def assert_outside_kept(self, label):
        self.assertEqual(read(self.outside), OUTSIDE, label)
        self.assertFalse(os.path.lexists(os.path.join(self.root, "NOT-THERE")), label)

    def test_quendar_output(self):
        cases = [
            # (what is planted: kind and host name, keys, ends on error 75, what the guard shows)
            ([("hidden", ".quendar.txt")], b"in.txt\r", True, False),
            ([("hidden", ".QUENDAR.TXT")], b"in.txt\r", True, False),
            ([("hidden link", ".quendar.txt")], b"in.txt\r", True, False),
            ([("hidden hard link", ".QUENDAR.TXT")], b"in.txt\r", True, False),
            # A visible QUENDAR.TXT beside a hidden link: ENTER deletes the
            # visible one, and the hidden one is still not written.
            ([("hidden link", ".QUENDAR.TXT"), ("plain", "QUENDAR.TXT")], b"\rin.txt\r", True, True),
            ([("link to a device", "QUENDAR.TXT")], b"in.txt\r", True, False),
            ([("device", "QUENDAR.TXT")], b"in.txt\r", True, False),
            ([("link", "QUENDAR.TXT")], b"in.txt\r", True, False),
            # A second link of a file outside is seen: ENTER deletes this
            # name only, and the new output is a file of its own.
            ([("hard link", "QUENDAR.TXT")], b"\rin.txt\r", False, True),
        ]
        for planted, keys, refused, guarded in cases:
            label = repr(planted)
            with self.subTest(planted=planted):
                work = self.new_work()
                write(os.path.join(work, "IN.TXT"), TEXT)
                for kind, name in planted:
                    if kind == "plain":
                        write(os.path.join(work, name), KEPT)
                    else:
                        self.plant(work, kind, name)
                status, out = run_piped(QUENDAR, work, keys)
                self.assertIn(b"already exists", out) if guarded else self.assertNotIn(b"already exists", out)
                if refused:
                    self.assertIn(GENERAL_ERROR_75, out, label)
                    self.assertNotIn(b"   DONE   ", out, label)
                else:
                    self.assertIn(b"   DONE   ", out, label)
                    self.assertEqual(read(os.path.join(work, "QUENDAR.TXT")), TEXT.upper(), label)
                self.assert_outside_kept(label)
                for kind, name in planted:
                    if kind == "hidden":
                        self.assertEqual(read(os.path.join(work, name)), KEPT, label)

    def test_listing_redirection(self):
        # tarven's listing goes through `dir > dm~tmp`.
        for kind, name in [("hard link", "DM~TMP"), ("hidden hard link", ".dm~tmp"), ("hidden link", ".DM~TMP"),
                           ("link", "DM~TMP"), ("link to a device", "DM~TMP")]:
            with self.subTest(kind=kind, name=name):
                work = self.new_work()
                make_archive(os.path.join(work, "ABC.ZIP"), [("FILE_ID.DIZ", b"ABC\r\n")])
                self.plant(work, kind, name)
                run_piped(TARVEN, work, b"yk")
                self.assert_outside_kept(kind)
        for kind, name in [("hidden", ".dm~tmp")]:
            work = self.new_work()
            self.plant(work, kind, name)
            run_piped(TARVEN, work, b"yk")
            self.assertEqual(read(os.path.join(work, name)), KEPT)

    def test_redirection_through_a_folder_linked_out_of_the_drive(self):
        work = self.new_work()
        os.symlink(self.root, os.path.join(work, "LINK"))
        os.mkdir(os.path.join(work, "SUB"))
        os.symlink("SUB", os.path.join(work, "INSIDE"))
        env = program_environment()
        command = os.path.join(LIBEXEC, "command")
        cases = [
            # (line, status 0, the file it makes: host path, or None)
            ("dir > LINK\\X", False, None),
            ("dir >> link\\outside.txt", False, None),
            ("dir > INSIDE\\X", True, os.path.join(work, "SUB", "X")),
        ]
        for line, works, made in cases:
            with self.subTest(line=line):
                result = subprocess.run([command, "/C", line], cwd=work, env=env, capture_output=True, timeout=30)
                self.assertEqual(result.returncode == 0, works, result)
                if made is not None:
                    self.assertIn(b" Directory of C:\\", read(made))
                else:
                    self.assertIn(b"Path not found", result.stderr)
                self.assertFalse(os.path.exists(os.path.join(self.root, "X")))
                self.assert_outside_kept(line)

    def test_adapters_never_place_a_member_through_a_hostile_name(self):
        env = dict(os.environ)
        env["PATH"] = LIBEXEC + ":" + HOST_PATH
        cases = [("hidden", ".file_id.diz"), ("hidden link", ".FILE_ID.DIZ"), ("link", "FILE_ID.DIZ"),
                 ("hard link", "FILE_ID.DIZ"), ("link to a device", "FILE_ID.DIZ"), ("device", "FILE_ID.DIZ"),
                 ("dangling link", "FILE_ID.DIZ")]
        for kind, name in cases:
            for answer in (None, b"y"):
                with self.subTest(kind=kind, answer=answer):
                    work = self.new_work()
                    make_archive(os.path.join(work, "ABC.ZIP"), [("FILE_ID.DIZ", b"ABC\r\n")])
                    self.plant(work, kind, name)
                    argv = [os.path.join(LIBEXEC, "pkunzip"), "ABC", "file_id.diz"]
                    if answer is None:
                        result = subprocess.run(argv, cwd=work, env=env, stdin=subprocess.DEVNULL,
                                                capture_output=True, timeout=60)
                        status, out = result.returncode, result.stdout
                    else:
                        status, out = run_answering(argv, work, env, answer)
                    self.assertEqual(status, 2, out)
                    self.assertIn(b"Skipping: FILE_ID.DIZ", out)
                    self.assertNotIn(b"Overwrite", out)
                    self.assert_outside_kept(kind)
                    if kind == "hidden":
                        self.assertEqual(read(os.path.join(work, name)), KEPT)
                    self.assertEqual([n for n in os.listdir(work) if n.startswith(".textrt")], [])


if __name__ == "__main__":
    unittest.main(verbosity=2)
