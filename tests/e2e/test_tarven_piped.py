#!/usr/bin/env python3
"""tarven as installed with standard input a pipe and standard output a file,
without a terminal: the bytes it writes, the files it leaves and its exit
status."""
import os
import re
import unittest

from e2e_support import (SELF_NAMED, TARVEN, add_uploads, listing, make_archive, make_self_named,
                         make_standard_archives, read, run_piped, run_piped_with_errors, program_environment, work_folder,
                         write)

# What the introduction writes to a redirected standard output: every print
# goes to the stream, a line end is CR LF, and the print rule counts columns
# on the stream.
INTRODUCTION = (b"\r\n\r\n"
                b"    This program will extract all FILE_ID.DIZ files from ZIP, ARJ & LZH\r\n"
                b"    archives in the current directory,  then rename them using the same\r\n"
                b"    name as the archive except with a .DIZ extension.  If no DIZ can be\r\n"
                b"    found and there is a DESC.SDI, it will be used and have an .SDI ext.\r\n"
                b"\r\n"
                b"    Please note that the archivers needed for the files found must be\r\n"
                b"    in your path for this program to function properly.\r\n"
                b"\r\n"
                b"    Continue (Y/N)")
# The farewell's texts; locate and clear_screen act on the screen only, so
# the first one follows on the stream's row when it fits there.
FAREWELL = b"Thanks for using TARVEN...\r\nHasta La Vista!\r\n"
BELL = b"\x07"
# In a log the answer ends the question's line.
ANSWER_N = b"N\r\n"
ANSWER_Y = b"Y\r\n"
# The notice as the DOS byte stream has it (TEXTRT_STREAMS=dos), in code
# page 437 bytes, and as a log of UTF-8 has it.
NOTICE_437 = (b"\xda" + b"\xc4" * 27 + b"\xbf\r\n"
              b"\xb3     NO ARCHIVES FOUND!    \xb3\r\n"
              b"\xc0" + b"\xc4" * 27 + b"\xd9\r\n"
              b"Hit Any Key To Continue...\r\n")
NOTICE = NOTICE_437.decode("cp437").encode()
REPORT_TAIL = rb" in line No line number in module TARVEN   at address [0-9A-F]{4}:[0-9A-F]{4}\r\n"


def snapshot(folder):
    return {name: read(os.path.join(folder, name)) for name in listing(folder)}


class TarvenPipedTest(unittest.TestCase):
    def run_tarven(self, folder, keys):
        return run_piped(TARVEN, folder, keys)

    def assert_report_at_end(self, output, message):
        """The output ends in the default failure report for message, after
        a line end, and holds no key wait."""
        self.assertRegex(output, b"\r\n" + re.escape(message) + REPORT_TAIL + b"$")
        self.assertNotIn(b"Hit any key", output)

    def test_answers_and_their_output(self):
        # keys: (the whole output, with archives in the folder or not), in a
        # log of UTF-8 and on the DOS byte stream
        for streams, notice in (("", NOTICE), ("dos", NOTICE_437)):
            cases = [
                (b"n", INTRODUCTION + ANSWER_N + FAREWELL + BELL),
                (b"N", INTRODUCTION + ANSWER_N + FAREWELL + BELL),
                (b"x\r\x1b1 ?n", INTRODUCTION + ANSWER_N + FAREWELL + BELL),  # other keys are dropped silently
                (b"", INTRODUCTION),                                # input ends: the run ends
                (b"\r\r", INTRODUCTION),
                (b"y", INTRODUCTION + ANSWER_Y + BELL + notice),   # input ends at the notice's key wait
                (b"Y\x00", INTRODUCTION + ANSWER_Y + BELL + notice + FAREWELL),  # any byte answers it; no second bell
                (b"yq", INTRODUCTION + ANSWER_Y + BELL + notice + FAREWELL),
            ]
            env = program_environment()
            env["TEXTRT_STREAMS"] = streams
            for keys, expected in cases:
                with self.subTest(keys=keys, streams=streams), work_folder("tarven-piped-") as folder:
                    write(os.path.join(folder, "README.TXT"), b"read me\r\n")
                    status, output = run_piped(TARVEN, folder, keys, env=env)
                    self.assertEqual(status, 0)
                    self.assertEqual(output, expected)
                    self.assertEqual(listing(folder), ["README.TXT"], "no listing file is left")

    def test_n_with_archives_runs_nothing(self):
        with work_folder("tarven-piped-") as folder:
            make_standard_archives(folder)
            before = snapshot(folder)
            status, output = self.run_tarven(folder, b"n")
            self.assertEqual(status, 0)
            self.assertEqual(output, INTRODUCTION + ANSWER_N + FAREWELL + BELL)
            self.assertEqual(snapshot(folder), before)

    def test_y_with_archives(self):
        with work_folder("tarven-piped-") as folder:
            expected = make_standard_archives(folder)
            archives = listing(folder)
            status, output = self.run_tarven(folder, b"y")
            self.assertEqual(status, 0, output)
            self.assertTrue(output.startswith(INTRODUCTION), output)
            self.assertTrue(output.endswith(FAREWELL + BELL), output)
            self.assertEqual(output.count(BELL), 1)
            self.assertEqual(listing(folder), sorted(archives + list(expected)))
            for name, data in expected.items():
                self.assertEqual(read(os.path.join(folder, name)), data, name)

    def test_archive_names_of_every_shape(self):
        # host name: the description it should get, after the host name,
        # small letters where the archive's extension has no capitals
        archives = {
            "lower.zip": "lower.diz",
            "Mixed.Arj": "Mixed.DIZ",
            "ABCDEFGH.LZH": "ABCDEFGH.DIZ",
            "X.ZIP": "X.DIZ",
            "1.ARJ": "1.DIZ",
        }
        with work_folder("tarven-piped-") as folder:
            for archive, description in archives.items():
                make_archive(os.path.join(folder, archive), [("FILE_ID.DIZ", description.encode() + b"\r\n")])
            write(os.path.join(folder, "ZIP.TXT"), b"not an archive\r\n")
            write(os.path.join(folder, "NOTE.ZI"), b"not an archive\r\n")
            status, output = self.run_tarven(folder, b"y")
            self.assertEqual(status, 0, output)
            self.assertTrue(output.endswith(FAREWELL + BELL), output)
            for description in archives.values():
                self.assertEqual(read(os.path.join(folder, description)), description.encode() + b"\r\n")
            self.assertEqual(listing(folder), sorted(list(archives) + list(archives.values()) + ["NOTE.ZI", "ZIP.TXT"]))

    def test_directory_line_counts_as_an_entry(self):
        # A directory named like an archive has a listing line with " ZIP":
        # its entry runs the archiver, which finds no archive, and the run
        # ends on the farewell rather than the notice.
        with work_folder("tarven-piped-") as folder:
            os.mkdir(os.path.join(folder, "SUB.ZIP"))
            status, output = self.run_tarven(folder, b"y")
            self.assertEqual(status, 0)
            self.assertTrue(output.endswith(FAREWELL + BELL), output)
            self.assertNotIn(b"NO ARCHIVES FOUND!", output)
            self.assertEqual(listing(folder), ["SUB.ZIP"])

    def test_second_run_after_new_uploads(self):
        # A description edited by hand stays as it is, the archives added
        # since get theirs, and nothing the archivers extract is left over.
        with work_folder("tarven-piped-") as folder:
            expected = make_standard_archives(folder)
            status, _ = self.run_tarven(folder, b"y")
            self.assertEqual(status, 0)
            expected["TOOLS.DIZ"] = b"TOOLS - edited by hand after the first run\r\n"
            write(os.path.join(folder, "TOOLS.DIZ"), expected["TOOLS.DIZ"])
            expected.update(add_uploads(folder))
            archives = [n for n in listing(folder) if n.endswith((".ZIP", ".ARJ", ".LZH"))]
            status, output = self.run_tarven(folder, b"y")
            self.assertEqual(status, 0, output)
            self.assertTrue(output.endswith(FAREWELL + BELL), output[-300:])
            self.assertEqual(listing(folder), sorted(archives + list(expected)))
            for name, data in expected.items():
                self.assertEqual(read(os.path.join(folder, name)), data, name)

    def test_archive_named_like_its_description(self):
        for archive, members, description in SELF_NAMED:
            with self.subTest(archive=archive), work_folder("tarven-piped-") as folder:
                expected = make_self_named(folder, archive, members, description)
                archives = listing(folder)
                for run in ("first", "second"):
                    status, output = self.run_tarven(folder, b"y")
                    self.assertEqual(status, 0, output)
                    self.assertTrue(output.endswith(FAREWELL + BELL), output[-300:])
                    self.assertEqual(listing(folder), sorted(archives + list(expected)), run)
                    for name, data in expected.items():
                        self.assertEqual(read(os.path.join(folder, name)), data, f"{name} after the {run} run")
                    # Edited by hand before the second run: the edit stays.
                    expected[description] = b"edited by hand\r\n"
                    write(os.path.join(folder, description), expected[description])

    def test_description_lying_in_the_folder_is_no_archives(self):
        # A FILE_ID.DIZ that was here before the run came from no archive of
        # this run: it is neither renamed after one nor deleted.
        with work_folder("tarven-piped-") as folder:
            make_archive(os.path.join(folder, "NOTES.ZIP"), [("README.TXT", b"read me\r\n")])
            make_archive(os.path.join(folder, "TOOLS.ARJ"), [("DESC.SDI", b"tools\r\n")])
            write(os.path.join(folder, "FILE_ID.DIZ"), b"was here before\r\n")
            status, _ = self.run_tarven(folder, b"y")
            self.assertEqual(status, 0)
            self.assertEqual(listing(folder), ["FILE_ID.DIZ", "NOTES.ZIP", "TOOLS.ARJ", "TOOLS.SDI"])
            self.assertEqual(read(os.path.join(folder, "FILE_ID.DIZ")), b"was here before\r\n")
            self.assertEqual(read(os.path.join(folder, "TOOLS.SDI")), b"tools\r\n")

    def test_a_listing_name_of_the_users_is_never_written(self):
        # A file of that name that no run of tarven made (in any case of its
        # name) is the user's: the run says so and ends with its failure
        # report, reading, writing and removing nothing.
        for name in ("dm~tmp", "DM~TMP", "Dm~Tmp"):
            with self.subTest(name=name), work_folder("tarven-piped-") as folder:
                # Lines that would add entries if the file were read.
                write(os.path.join(folder, name), b"OLD      ZIP\r\nOLD      ARJ\r\n")
                make_archive(os.path.join(folder, "GAME.ZIP"), [("FILE_ID.DIZ", b"game\r\n")])
                status, output, errors = run_piped_with_errors(TARVEN, folder, b"y")
                self.assertEqual(status, 255, output)
                self.assertRegex(output, rb"\r\nFile already exists in line No line number in module TARVEN   "
                                         rb"at address [0-9A-F]{4}:[0-9A-F]{4}\r\n$")
                self.assertNotIn(b"Archive:", output)
                self.assertIn(b"tarven: " + name.encode() + b" is no listing of tarven's: it is left as it is", errors)
                self.assertEqual(os.listdir(folder) and sorted(os.listdir(folder)), sorted([name, "GAME.ZIP"]))
                self.assertEqual(read(os.path.join(folder, name)), b"OLD      ZIP\r\nOLD      ARJ\r\n")

    def test_any_number_of_archives(self):
        # More entries than the 2001 the table once held: every archive is
        # handled, the last one too, and no listing file is left. The empty
        # files are no archives: the run says how many failed.
        with work_folder("tarven-piped-") as folder:
            make_archive(os.path.join(folder, "A0001.ZIP"), [("FILE_ID.DIZ", b"first\r\n")])
            for i in range(2, 2502):
                write(os.path.join(folder, f"A{i:04d}.ZIP"), b"")
            make_archive(os.path.join(folder, "A2502.LZH"), [("DESC.SDI", b"last\r\n")])
            status, output, errors = run_piped_with_errors(TARVEN, folder, b"y", timeout=280)
            self.assertEqual(status, 1, output[-500:])
            self.assertTrue(output.endswith(FAREWELL + BELL), output[-500:])
            self.assertEqual(output.count(b"Archive:  "), 2502)
            failed, summary = errors.splitlines()[-2:]
            self.assertRegex(failed, rb"^tarven: 2500 archives could not be read or could not give their description: "
                                     rb"A0002.ZIP, A0003.ZIP, .*, A0021.ZIP, \.\.\.; the lines after \"Archive:  NAME\"")
            self.assertRegex(summary, rb"^tarven: summary date=\S+ archives=2502 described=2 kept=0 backed_up=0 "
                                      rb"without_description=0 failed=2500 passed_over=0 status=1 folder=")
            self.assertEqual(errors.count(b"tarven: "), 2)
            names = set(listing(folder))
            self.assertEqual(read(os.path.join(folder, "A0001.DIZ")), b"first\r\n")
            self.assertEqual(read(os.path.join(folder, "A2502.SDI")), b"last\r\n", "the entry at index 2501")
            self.assertNotIn("DM~TMP", names)
            self.assertEqual(len(names), 2504)

    def test_2001_entries_fill_the_table(self):
        # 2001 archiver runs: the slowest test here, some seconds.
        with work_folder("tarven-piped-") as folder:
            make_archive(os.path.join(folder, "A0001.ZIP"), [("FILE_ID.DIZ", b"first\r\n")])
            for i in range(2, 2001):
                write(os.path.join(folder, f"A{i:04d}.ZIP"), b"")
            make_archive(os.path.join(folder, "A2001.ZIP"), [("DESC.SDI", b"last\r\n")])
            env = program_environment()
            status, output = run_piped(TARVEN, folder, b"y", env=env, timeout=280)
            self.assertEqual(status, 1, output[-500:])  # the empty files are no archives
            self.assertTrue(output.endswith(FAREWELL + BELL), output[-500:])
            names = set(listing(folder))
            self.assertEqual(read(os.path.join(folder, "A0001.DIZ")), b"first\r\n")
            self.assertEqual(read(os.path.join(folder, "A2001.SDI")), b"last\r\n", "the entry at index 2000")
            self.assertNotIn("DM~TMP", names)
            self.assertEqual(len(names), 2003)


if __name__ == "__main__":
    unittest.main()
