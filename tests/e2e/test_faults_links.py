#!/usr/bin/env python3
"""Symbolic links planted where the programs write: QUENDAR.TXT as a link
(dangling, to a file outside the drive, to a file inside it) and a tarven
description's new name as a link. Nothing is ever written or created
through a link, and the files they point at stay as they were."""
import os
import re
import unittest

from e2e_support import QUENDAR, TARVEN, make_archive, read, run_piped, scratch_folder, write

TEXT = b"the input\r\n"
OUTSIDE = b"a file outside the directory, never to be written\r\n"
GENERAL_ERROR = b"Cannot Continue!  Error Code  75  has occured.  Program Halted!\r\n"


class PlantedLinksTest(unittest.TestCase):
    def setUp(self):
        self.root = scratch_folder(self, "faults-links-")
        self.work = os.path.join(self.root, "work")
        os.mkdir(self.work)
        self.outside = os.path.join(self.root, "OUTSIDE.TXT")
        write(self.outside, OUTSIDE)
        self.missing = os.path.join(self.root, "NOT-THERE.TXT")
        self.inside = os.path.join(self.work, "KEPT.TXT")
        write(self.inside, OUTSIDE)

    def assert_outside_kept(self):
        self.assertEqual(read(self.outside), OUTSIDE)
        self.assertFalse(os.path.lexists(self.missing), "a file was created through a dangling link")

    def test_quendar_output_as_a_link(self):
        write(os.path.join(self.work, "IN.TXT"), TEXT)
        output = os.path.join(self.work, "QUENDAR.TXT")
        cases = [
            # (link target, keys: guard answer and name, what QUENDAR.TXT is after)
            (self.missing, b"in.txt\r", "link"),     # not seen by the guard; opening it is refused
            (self.outside, b"in.txt\r", "link"),     # leads out of the drive: not seen, refused too
            (self.inside, b"\x1b", "link"),          # the guard sees the file; Esc keeps it
            (self.inside, b"\rin.txt\r", "copy"),    # Enter deletes the link itself, not its target
        ]
        for target, keys, after in cases:
            with self.subTest(target=os.path.basename(target), keys=keys):
                if os.path.lexists(output):
                    os.remove(output)
                os.symlink(target, output)
                status, out = run_piped(QUENDAR, self.work, keys)
                # A run that ends on the general error screen exits 1.
                self.assertEqual(status, 1 if target in (self.missing, self.outside) else 0, out)
                if after == "link":
                    self.assertEqual(os.readlink(output), target)
                else:
                    self.assertFalse(os.path.islink(output))
                    self.assertEqual(read(output), TEXT.upper())
                if target != self.inside:
                    self.assertIn(GENERAL_ERROR, out)
                self.assert_outside_kept()
                self.assertEqual(read(self.inside), OUTSIDE)
                self.assertEqual(read(os.path.join(self.work, "IN.TXT")), TEXT)

    def test_tarven_description_name_as_a_link(self):
        # The new names of both descriptions are links: each rename is
        # refused as "File already exists", which ends the run at the first.
        make_archive(os.path.join(self.work, "ABC.ZIP"), [("FILE_ID.DIZ", b"ABC\r\n")])
        make_archive(os.path.join(self.work, "DEF.ZIP"), [("FILE_ID.DIZ", b"DEF\r\n")])
        os.symlink(self.missing, os.path.join(self.work, "ABC.DIZ"))
        os.symlink(self.outside, os.path.join(self.work, "DEF.DIZ"))
        status, out = run_piped(TARVEN, self.work, b"yk")
        self.assertEqual(status, 255, out)
        self.assertRegex(out, rb"\r\nFile already exists in line No line number in module TARVEN   at address ")
        self.assertEqual(os.readlink(os.path.join(self.work, "ABC.DIZ")), self.missing)
        self.assertEqual(os.readlink(os.path.join(self.work, "DEF.DIZ")), self.outside)
        self.assertEqual(read(os.path.join(self.work, "FILE_ID.DIZ")), b"ABC\r\n", "the extracted file stays")
        self.assert_outside_kept()
        self.assertEqual([n for n in os.listdir(self.work) if re.match(r"\.textrt", n)], [])


if __name__ == "__main__":
    unittest.main(verbosity=2)
