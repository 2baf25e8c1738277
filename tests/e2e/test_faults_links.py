#!/usr/bin/env python3
"""Symbolic links planted where the programs write: QUENDAR.TXT as a link
(dangling, to a file outside the drive, to a file inside it) and a tarven
description's new name as a link (to a file inside, outside, or dangling). Nothing
is ever written or created through a link, and the files they point at stay
as they were."""
import os
import re
import unittest

from e2e_support import QUENDAR, TARVEN, listing, make_archive, read, run_piped, scratch_folder, write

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
        # The new name of ABC's description is a link: to a file inside the
        # folder, out of the drive, or to nothing. A link is never followed or
        # replaced: ABC fails, named, status 1, nothing is extracted for it,
        # and the run goes on to ZZZ. Nothing is ever written through any of
        # them.
        cases = [
            # (link target, exit status, files left besides the archives and the link)
            ("KEPT.DIZ", 1, {"ZZZ.DIZ": b"ZZZ\r\n", "KEPT.DIZ": OUTSIDE}),
            (self.outside, 1, {"ZZZ.DIZ": b"ZZZ\r\n"}),
            (self.missing, 1, {"ZZZ.DIZ": b"ZZZ\r\n"}),
        ]
        for target, status, left in cases:
            with self.subTest(target=os.path.basename(target)):
                work = os.path.join(self.root, "work-" + os.path.basename(target))
                os.mkdir(work)
                make_archive(os.path.join(work, "ABC.ZIP"), [("FILE_ID.DIZ", b"ABC\r\n")])
                make_archive(os.path.join(work, "ZZZ.ZIP"), [("FILE_ID.DIZ", b"ZZZ\r\n")])
                if not os.path.isabs(target):
                    write(os.path.join(work, target), OUTSIDE)
                os.symlink(target, os.path.join(work, "ABC.DIZ"))
                code, out = run_piped(TARVEN, work, b"yk")
                self.assertEqual(code, status, out)
                # ABC's lines begin with its Archive: line, tarven's own: no
                # archiver opened it, so no line of one follows.
                self.assertIn(b"\r\nArchive:  ABC.ZIP\r\nNot described: ABC.ZIP (ABC.DIZ is a symbolic link", out)
                abc = out[out.index(b"Archive:  ABC.ZIP"):out.index(b"Archive:  ZZZ.ZIP")]
                self.assertNotIn(b"  Extracting:", abc, "ABC is not opened")
                self.assertNotIn(b"  Not found:", abc, "ABC is not opened")
                self.assertEqual(os.readlink(os.path.join(work, "ABC.DIZ")), target)
                made = {n: read(os.path.join(work, n)) for n in listing(work)
                        if n not in ("ABC.ZIP", "ZZZ.ZIP", "ABC.DIZ")}
                self.assertEqual(made, left)
                self.assert_outside_kept()


if __name__ == "__main__":
    unittest.main(verbosity=2)
