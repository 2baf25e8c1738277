#!/usr/bin/env python3
"""tarven over the names uploads really have: names that are no valid UTF-8
(Latin-1, cp1252, a surrogate), names holding " zip", archives that would
share a description's name, and entries named like archives that a run
passes over (links, hidden files). Each archive gets its own description
under its host name's own bytes, once; none stops the run; re-runs keep
what is done. Piped and on the terminal."""
import os
import unittest

from e2e_support import (TARVEN, ScreenRun, besides_summary, listing, make_archive, opened_archives,
                         program_environment, read, run_piped_with_errors, scratch_folder, shown_name, write)

FAREWELL = b"Thanks for using TARVEN...\r\nHasta La Vista!\r\n\x07"


def text_of(name):
    return b"the description of " + name + b"\r\n"


def make_named(folder, name, member="FILE_ID.DIZ"):
    """An archive of a host name (bytes), made under a plain name and moved
    there."""
    kind = name.rsplit(b".", 1)[1].upper().decode()
    plain = os.path.join(folder, "MADE." + kind)
    make_archive(plain, [(member, text_of(name))])
    os.rename(plain, os.path.join(os.fsencode(folder), name))


def names_in(folder):
    return sorted(os.fsencode(n) for n in listing(folder))


# (archive host name, the description it gets)
HOSTILE = [
    (b"caf\xe9-collection.zip", b"caf\xe9-collection.diz"),      # Latin-1
    (b"x\xffy.zip", b"x\xffy.diz"),
    (b"\x93best of\x94.ARJ", b"\x93best of\x94.DIZ"),            # cp1252 quotes
    (b"sur\xed\xa0\x80rogate.lzh", b"sur\xed\xa0\x80rogate.diz"),  # a surrogate is no UTF-8
    (b"x zip arj.lzh", b"x zip arj.diz"),                        # " ZIP" and " ARJ" in its listing line
    (b"lower.zip", b"lower.diz"),
    (b"Game.Zip", b"Game.DIZ"),
    (b"A" * 251 + b".zip", b"A" * 251 + b".diz"),                # the longest a host takes
]
# Archives whose descriptions would share one name: each takes its whole
# host name with the extension added. (archives, their descriptions)
SHARED = [
    ([b"TOOL.ZIP", b"TOOL.ARJ", b"TOOL.LZH"], [b"TOOL.ZIP.DIZ", b"TOOL.ARJ.DIZ", b"TOOL.LZH.DIZ"]),
    ([b"a.zip", b"a.arj"], [b"a.zip.diz", b"a.arj.diz"]),
    ([b"DESC.ZIP", b"DESC.zIP"], [b"DESC.ZIP.DIZ", b"DESC.zIP.DIZ"]),
    ([b"Same Long.zip", b"Same Long.arj"], [b"Same Long.zip.diz", b"Same Long.arj.diz"]),
]


class UploadNamesTest(unittest.TestCase):
    def make_area(self, folder):
        expected = {}
        for archive, description in HOSTILE:
            make_named(folder, archive)
            expected[description] = text_of(archive)
        for archives, descriptions in SHARED:
            for archive, description in zip(archives, descriptions):
                make_named(folder, archive)
                expected[description] = text_of(archive)
        # An archive after them all in the listing: the run reaches it.
        make_named(folder, b"ZZZ.ZIP")
        expected[b"ZZZ.DIZ"] = text_of(b"ZZZ.ZIP")
        return expected

    def assert_described(self, folder, expected, archives):
        self.assertEqual(names_in(folder), sorted(archives + list(expected)))
        for name, data in expected.items():
            self.assertEqual(read(os.path.join(os.fsencode(folder), name)), data, name)

    def test_piped_and_again(self):
        folder = scratch_folder(self, "tarven-uploads-")
        expected = self.make_area(folder)
        archives = names_in(folder)
        status, output, errors = run_piped_with_errors(TARVEN, folder, b"y")
        self.assertEqual(status, 0, output[-1500:] + errors)
        self.assertEqual(besides_summary(errors), b"")
        self.assertTrue(output.endswith(FAREWELL), output[-500:])
        # One turn per archive, the one whose line holds " ZIP" and " ARJ" too.
        self.assertEqual(output.count(b"Archive:  "), len(archives), output)
        self.assertNotIn(b"Backup:", output)
        self.assert_described(folder, expected, archives)
        # A re-run keeps every one, under the name it has.
        status, output, errors = run_piped_with_errors(TARVEN, folder, b"y")
        self.assertEqual((status, besides_summary(errors)), (0, b""), output[-1500:])
        self.assertEqual(opened_archives(output), [])
        self.assertEqual(output.count(b"Archive:  "), len(archives), "every archive's lines begin with its own")
        self.assertNotIn(b"Backup:", output)
        # (A line longer than the screen's 80 columns goes on in the next.)
        unwrapped = output.replace(b"\r\n", b"\n")
        for name in expected:
            kept = b"Kept: " + shown_name(name) + b" (described before)"
            self.assertIn(b"\n".join(kept[i:i + 80] for i in range(0, len(kept), 80)) + b"\n", unwrapped)
        self.assert_described(folder, expected, archives)

    def test_on_the_terminal(self):
        folder = scratch_folder(self, "tarven-uploads-")
        expected = self.make_area(folder)
        archives = names_in(folder)
        run = ScreenRun(TARVEN, folder)
        self.addCleanup(run.close)
        run.wait_for_text("Continue (Y/N)")
        run.send_text("y")
        status, screen = run.wait_exit(timeout=120)
        self.assertEqual(status, 0, screen.text())
        self.assertIsNotNone(screen.find("Thanks for using TARVEN..."), screen.text())
        self.assert_described(folder, expected, archives)

    def test_descriptions_earlier_runs_made_are_kept(self):
        # Earlier runs named the description of an archive seen under its
        # own DOS name by that name: game.zip's is GAME.DIZ. It is found and
        # kept, never made twice. Where archives shared a name (TOOL.ZIP
        # and TOOL.ARJ), the shared TOOL.DIZ was no archive's alone: each
        # gets its own, and TOOL.DIZ stays as it is, kept for no archive.
        folder = scratch_folder(self, "tarven-uploads-")
        make_named(folder, b"game.zip")
        make_named(folder, b"TOOL.ZIP")
        make_named(folder, b"TOOL.ARJ")
        for name, archive in ((b"GAME.DIZ", b"game.zip"), (b"TOOL.DIZ", b"TOOL.ARJ")):
            path = os.path.join(os.fsencode(folder), name)
            write(path, b"made by an earlier run\r\n")
            later = os.stat(os.path.join(os.fsencode(folder), archive)).st_mtime_ns + 1_000_000_000
            os.utime(path, ns=(later, later))
        status, output, errors = run_piped_with_errors(TARVEN, folder, b"y")
        self.assertEqual((status, besides_summary(errors)), (0, b""), output[-1500:])
        self.assertIn(b"Kept: GAME.DIZ (described before)", output)
        self.assertNotIn(b"Kept: TOOL.DIZ", output)
        self.assertEqual(len(opened_archives(output)), 2, output)
        self.assertIn(b"\r\nArchive:  GAME.ZIP\r\nKept: GAME.DIZ (described before)\r\n", output)
        self.assertEqual(names_in(folder), [b"GAME.DIZ", b"TOOL.ARJ", b"TOOL.ARJ.DIZ", b"TOOL.DIZ", b"TOOL.ZIP",
                                            b"TOOL.ZIP.DIZ", b"game.zip"])
        self.assertEqual(read(os.path.join(folder, "TOOL.DIZ")), b"made by an earlier run\r\n")
        self.assertEqual(read(os.path.join(folder, "TOOL.ARJ.DIZ")), text_of(b"TOOL.ARJ"))


class PassedOverTest(unittest.TestCase):
    """Entries named like archives that no turn handles: links (never
    followed), hidden files. Standard error says how many and why; a link
    passed over gives status 1."""

    CASES = [
        # (what the folder holds beside GOOD.ZIP, status, the line on standard error)
        ("links to archives elsewhere", 1,
         b"tarven: 2 entries named like archives were passed over: 2 symbolic links (links are not followed)\n"),
        ("a link to an archive here", 1,
         b"tarven: 1 entry named like archives was passed over: 1 symbolic link (links are not followed)\n"),
        ("hidden archives", 0,
         b"tarven: 2 entries named like archives were passed over: 2 hidden files\n"),
        ("all of them", 1,
         b"tarven: 5 entries named like archives were passed over: 3 symbolic links (links are not followed), "
         b"2 hidden files\n"),
        ("none", 0, None),
    ]

    def plant(self, folder, elsewhere, what):
        if what in ("links to archives elsewhere", "all of them"):
            os.symlink(os.path.join(elsewhere, "FAR.ZIP"), os.path.join(folder, "FAR.ZIP"))
            os.symlink(os.path.join(elsewhere, "FAR.ARJ"), os.path.join(folder, "far.arj"))
        if what in ("a link to an archive here", "all of them"):
            os.symlink("GOOD.ZIP", os.path.join(folder, "NEAR.ZIP"))
        if what in ("hidden archives", "all of them"):
            make_archive(os.path.join(folder, ".HIDDEN.ZIP"), [("FILE_ID.DIZ", b"hidden\r\n")])
            make_archive(os.path.join(folder, ".other.lzh"), [("FILE_ID.DIZ", b"hidden\r\n")])

    def test_passed_over(self):
        elsewhere = scratch_folder(self, "tarven-elsewhere-")
        make_archive(os.path.join(elsewhere, "FAR.ZIP"), [("FILE_ID.DIZ", b"far\r\n")])
        make_archive(os.path.join(elsewhere, "FAR.ARJ"), [("FILE_ID.DIZ", b"far\r\n")])
        for what, expected_status, line in self.CASES:
            with self.subTest(holds=what):
                folder = scratch_folder(self, "tarven-passed-")
                make_archive(os.path.join(folder, "GOOD.ZIP"), [("FILE_ID.DIZ", b"good\r\n")])
                self.plant(folder, elsewhere, what)
                before = sorted(os.listdir(folder))
                status, output, errors = run_piped_with_errors(TARVEN, folder, b"y")
                self.assertEqual(status, expected_status, output[-800:] + errors)
                self.assertEqual(besides_summary(errors), line or b"")
                self.assertEqual(read(os.path.join(folder, "GOOD.DIZ")), b"good\r\n")
                self.assertEqual(output.count(b"Archive:  "), 1, output)
                self.assertEqual(sorted(n for n in os.listdir(folder) if n != "GOOD.DIZ" and n != ".tarven-journal"),
                                 before, "nothing is made for what is passed over")
                self.assertEqual(sorted(os.listdir(elsewhere)), ["FAR.ARJ", "FAR.ZIP"])


if __name__ == "__main__":
    unittest.main(verbosity=2)
