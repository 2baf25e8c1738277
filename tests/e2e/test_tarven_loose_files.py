#!/usr/bin/env python3
"""The files a user keeps in a file area: loose FILE_ID.DIZ and DESC.SDI
files in any case, hidden ones too, and files bearing the names runs work
under. Each stays under its own name and bytes, is never given to an
archive, never deleted; no archive loses its own description for it, and
nothing is asked. The listing's own name dm~tmp taken by a user's file ends
the run, which then changes nothing. Piped and on the terminal."""
import os
import stat
import unittest

from e2e_support import (TARVEN, ScreenRun, besides_summary, make_archive, read, run_piped_with_errors, scratch_folder,
                         write)
from tarven_areas import AreaChecks, archives_in, description_of, entries

FAREWELL = b"Thanks for using TARVEN...\r\nHasta La Vista!\r\n\x07"

# Loose description files, twins in case and hidden: (host name, bytes).
TWINS = [
    ("FILE_ID.DIZ", b"loose FILE_ID.DIZ in capitals\r\n"),
    ("file_id.diz", b"loose file_id.diz in small letters\r\n"),
    ("File_Id.Diz", b"loose File_Id.Diz\r\n"),
    ("DESC.SDI", b"loose DESC.SDI\r\n"),
    ("desc.sdi", b"loose desc.sdi\r\n"),
    (".file_id.diz", b"a hidden .file_id.diz\r\n"),
    (".DESC.SDI", b"a hidden .DESC.SDI\r\n"),
]


def plant_file(folder, name):
    write(os.path.join(folder, name), b"a user's " + name.encode() + b"\r\n")


def plant_link_inside(folder, name):
    write(os.path.join(folder, "TARGET.TXT"), b"what the link leads to\r\n")
    os.symlink("TARGET.TXT", os.path.join(folder, name))


def plant_hard_link_outside(folder, name):
    outside = folder + ".outside"
    write(outside, b"a file outside the area\r\n")
    os.link(outside, os.path.join(folder, name))


def plant_folder(folder, name):
    os.mkdir(os.path.join(folder, name))
    write(os.path.join(folder, name, "INNER.TXT"), b"inner\r\n")


def plant_fifo(folder, name):
    os.mkfifo(os.path.join(folder, name))


# Names earlier runs worked under, and work names of this one's shape.
WORK_NAMES = ["DM~DIZ", "DM~SDI", "DM~NEW", "dm~new", "DM~TMP.TXT", ".TARVWORK", ".textrt-AbCdEf"]
KINDS = [plant_file, plant_link_inside, plant_hard_link_outside, plant_folder, plant_fifo]


def make_archives(folder):
    """A ZIP with both, an ARJ with FILE_ID.DIZ, an LZH with DESC.SDI, a ZIP
    with neither; the archives named FILE_ID and DESC too. Returns the
    descriptions a run makes."""
    make_archive(os.path.join(folder, "ABC.ZIP"), [("FILE_ID.DIZ", description_of("ABC")), ("DESC.SDI", b"x\r\n")])
    make_archive(os.path.join(folder, "TOOLS.ARJ"), [("FILE_ID.DIZ", description_of("TOOLS"))])
    make_archive(os.path.join(folder, "GAMES.LZH"), [("DESC.SDI", description_of("GAMES"))])
    make_archive(os.path.join(folder, "NOTES.ZIP"), [("README.TXT", b"read me\r\n")])
    make_archive(os.path.join(folder, "FILE_ID.ARJ"), [("FILE_ID.DIZ", description_of("FILE_ID"))])
    return {"ABC.DIZ": description_of("ABC"), "TOOLS.DIZ": description_of("TOOLS"),
            "GAMES.SDI": description_of("GAMES"), "FILE_ID.ARJ.DIZ": None}


class LooseFilesTest(AreaChecks, unittest.TestCase):
    def area(self, folder, twins):
        expected = make_archives(folder)
        # FILE_ID.ARJ's description is FILE_ID.DIZ; its twins stay beside it.
        del expected["FILE_ID.ARJ.DIZ"]
        expected["FILE_ID.DIZ"] = description_of("FILE_ID")
        for name, data in twins:
            write(os.path.join(folder, name), data)
            expected[name] = data
        return expected

    def test_twins_of_the_loose_files(self):
        # Each twin alone, and all together.
        sets = [[twin] for twin in TWINS if twin[0] != "FILE_ID.DIZ"] + [[t for t in TWINS if t[0] != "FILE_ID.DIZ"]]
        for twins in sets:
            with self.subTest(twins=[n for n, _ in twins]):
                folder = scratch_folder(self, "tarven-loose-")
                expected = self.area(folder, twins)
                archives = archives_in(folder)
                status, output, errors = run_piped_with_errors(TARVEN, folder, b"y")
                self.assertEqual((status, besides_summary(errors)), (0, b""), output[-1000:])
                self.assertNotIn(b"Skipping", output)
                self.assertNotIn(b"already exists", output)
                self.assertTrue(output.endswith(FAREWELL), output[-300:])
                self.assert_area(folder, expected, archives)

    def test_a_loose_file_of_the_name_of_a_description(self):
        # A loose FILE_ID.DIZ is kept as it is, and FILE_ID.ARJ, whose
        # description that name would be, fails for it: the name is taken by
        # a file no run made, newer than the archive, which is kept as a
        # description written by hand is.
        folder = scratch_folder(self, "tarven-loose-")
        expected = make_archives(folder)
        del expected["FILE_ID.ARJ.DIZ"]
        write(os.path.join(folder, "FILE_ID.DIZ"), b"loose\r\n")
        later = os.stat(os.path.join(folder, "FILE_ID.ARJ")).st_mtime_ns + 1_000_000_000
        os.utime(os.path.join(folder, "FILE_ID.DIZ"), ns=(later, later))
        expected["FILE_ID.DIZ"] = b"loose\r\n"
        archives = archives_in(folder)
        status, output, errors = run_piped_with_errors(TARVEN, folder, b"y")
        self.assertEqual((status, besides_summary(errors)), (0, b""), output[-1000:])
        self.assertIn(b"Kept: FILE_ID.DIZ (described before)", output)
        self.assert_area(folder, expected, archives)

    def test_on_the_terminal(self):
        folder = scratch_folder(self, "tarven-loose-")
        expected = self.area(folder, [t for t in TWINS if t[0] != "FILE_ID.DIZ"])
        archives = archives_in(folder)
        run = ScreenRun(TARVEN, folder)
        self.addCleanup(run.close)
        run.wait_for_text("Continue (Y/N)")
        run.send_text("y")
        status, screen = run.wait_exit(timeout=60)
        self.assertEqual(status, 0, screen.text())
        self.assertIsNone(screen.find("Overwrite"), screen.text())
        self.assert_area(folder, expected, archives)


class WorkNamesTest(AreaChecks, unittest.TestCase):
    """A user's file, link, hard link, folder or fifo bearing a work name:
    the run never deletes, renames over or reads it."""

    def test_planted_work_names(self):
        for name in WORK_NAMES:
            for plant in KINDS:
                with self.subTest(name=name, planted=plant.__name__):
                    folder = scratch_folder(self, "tarven-planted-")
                    self.addCleanup(lambda path=folder + ".outside": os.path.exists(path) and os.remove(path))
                    expected = make_archives(folder)
                    del expected["FILE_ID.ARJ.DIZ"]
                    expected["FILE_ID.DIZ"] = description_of("FILE_ID")
                    write(os.path.join(folder, "FILE_ID.DIZ.LOOSE"), b"x\r\n")
                    expected["FILE_ID.DIZ.LOOSE"] = b"x\r\n"
                    plant(folder, name)
                    before = entries(folder)
                    status, output, errors = run_piped_with_errors(TARVEN, folder, b"y")
                    self.assertEqual((status, besides_summary(errors)), (0, b""), output[-1000:])
                    after = entries(folder)
                    for entry_name, entry in before.items():
                        self.assertEqual(after.get(entry_name), entry, entry_name)
                    for made, data in expected.items():
                        self.assertEqual(after.get(made), ("file", data), made)
                    self.assertEqual(sorted(set(after) - set(before)), sorted(set(expected) - set(before)))
                    if plant is plant_hard_link_outside:
                        self.assertEqual(os.stat(folder + ".outside").st_nlink, 2)

    def test_the_listing_name_taken_by_a_users_file(self):
        # The Parts' own name: a user's file there (in any case, any kind)
        # ends the run with its failure report before any archive, and
        # nothing changes.
        for name in ("DM~TMP", "dm~tmp", "Dm~Tmp"):
            for plant in KINDS:
                with self.subTest(name=name, planted=plant.__name__):
                    folder = scratch_folder(self, "tarven-planted-")
                    self.addCleanup(lambda path=folder + ".outside": os.path.exists(path) and os.remove(path))
                    make_archives(folder)
                    plant(folder, name)
                    before = entries(folder)
                    status, output, errors = run_piped_with_errors(TARVEN, folder, b"y")
                    self.assertEqual(status, 255, output[-500:])
                    self.assertRegex(output, rb"\r\n[A-Za-z/ ]+ in line No line number in module TARVEN   at address "
                                             rb"[0-9A-F]{4}:[0-9A-F]{4}\r\n$")
                    self.assertNotIn(b"Archive:", output)
                    self.assertEqual(entries(folder), before)
                    self.assertFalse(os.path.exists(os.path.join(folder, ".tarven-journal")))
                    if plant is plant_file:
                        self.assertIn(b"is no listing of tarven's: it is left as it is", errors)


if __name__ == "__main__":
    unittest.main(verbosity=2)
