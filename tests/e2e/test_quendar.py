#!/usr/bin/env python3
"""quendar as installed, on an 80 x 25 terminal under tmux: the banner and
prompt, the echo, the progress and done marks, the guard of an existing
QUENDAR.TXT, the file-not-found screen and the general error screen, by row,
column and colour, with the files each run leaves."""
import os
import unittest

from e2e_support import GLYPH, QUENDAR, ScreenChecks, ScreenRun, listing, read, work_folder, write

BANNER_TEXTS = ["  QUENDAR.EXE by Morvendayle  ", "  Upper & Lower Case to CAPS  ", "  Text Converter.   11/06/95  "]
PROMPT = "Input Filename To QUENDAR: "
MARKS = "<<<            >>>"
OLD_OUTPUT = b"an older output\r\n"
# The exit status of a run that ends on a failure screen.
FAILED = 1


class QuendarScreenTest(ScreenChecks, unittest.TestCase):
    def start(self, folder, wait_for=PROMPT):
        run = ScreenRun(QUENDAR, folder)
        self.addCleanup(run.close)
        run.wait_for_text(wait_for)
        return run

    def type_name(self, run, name):
        run.wait_for_text(PROMPT)
        if name:
            run.send_text(name)
            run.wait_for(lambda s: s.row_text(7)[27:27 + len(name)] == name, what="the echo")
        run.send_keys("Enter")

    def assert_banner(self, screen):
        rule = GLYPH[205] * 30
        self.assert_row(screen, 1, GLYPH[201] + rule + GLYPH[187], 2)
        for row, text in zip((2, 3, 4), BANNER_TEXTS):
            self.assert_cells(screen, row, 1, GLYPH[186], 2)
            self.assert_cells(screen, row, 2, text, 7)
            self.assert_cells(screen, row, 32, GLYPH[186], 2)
            self.assertEqual(screen.row_text(row)[32:].strip(), "", f"row {row} after the frame")
        self.assert_row(screen, 5, GLYPH[200] + rule + GLYPH[188], 2)

    def assert_prompt(self, screen, name):
        self.assert_cells(screen, 7, 1, PROMPT, 9)
        self.assert_cells(screen, 7, 28, name, 15)
        self.assertEqual(screen.row_text(7)[27 + len(name):].strip(), "", "row 7 after the name")

    def assert_progress_marks(self, screen):
        """The marks blinking in white (31) around a steady green word."""
        self.assert_cells(screen, 9, 1, "<<<", 15, blink=True)
        self.assert_cells(screen, 9, 5, "Processing", 2)
        self.assert_cells(screen, 9, 16, ">>>", 15, blink=True)
        self.assertEqual(screen.row_text(9)[18:].strip(), "")

    def assert_warning(self, screen):
        self.assert_cells(screen, 4, 19, "The file ", 12)
        self.assert_cells(screen, 4, 28, "QUENDAR.TXT", 15, blink=True)
        self.assert_cells(screen, 4, 39, " already exists !!! ", 12)
        self.assertEqual(screen.row_text(4)[:18].strip() + screen.row_text(4)[58:].strip(), "")
        for column, text, colour in ((12, "Press ", 7), (18, "ESC ", 15), (22, "to abort or ", 7),
                                     (34, "ENTER ", 15), (40, "to overwrite existing file...", 7)):
            self.assert_cells(screen, 6, column, text, colour)
        self.assertEqual(screen.row_text(6)[:11].strip() + screen.row_text(6)[68:].strip(), "")

    def assert_general_error(self, screen, code):
        """The general error screen's rows for a failure code."""
        self.assert_cells(screen, 11, 5, "  ERROR  ", 15, blink=True)
        self.assertEqual(screen.row_text(11)[:4].strip() + screen.row_text(11)[13:].strip(), "")
        number = f" {code} "
        self.assert_cells(screen, 13, 1, "Cannot Continue!  Error Code ", 12)
        self.assert_cells(screen, 13, 30, number, 15)
        after = 30 + len(number)
        self.assert_cells(screen, 13, after, " has occured.", 12)
        self.assert_cells(screen, 13, after + 13, "  Program Halted!", 15)
        self.assertEqual(screen.row_text(13)[after + 29:].strip(), "")

    # ---- a successful run ----

    def test_successful_run_screens_and_output(self):
        with work_folder("quendar-") as folder:
            write(os.path.join(folder, "in.txt"), b"Hello, World 123\r\nmixed Case \x82\xa4 line\r\nlast")
            run = self.start(folder)
            screen = run.capture()
            self.assert_banner(screen)
            self.assert_cells(screen, 7, 1, PROMPT, 9)
            self.assert_only_rows(screen, {1, 2, 3, 4, 5, 7})
            self.assertEqual(screen.cursor, (7, 28, True), "the visible cursor waits after the prompt")
            self.type_name(run, "in.txt")
            status, screen = run.wait_exit()
            self.assertEqual(status, 0)
            self.assert_banner(screen)
            self.assert_prompt(screen, "in.txt")
            self.assert_cells(screen, 9, 1, "<<<", 2)
            self.assert_cells(screen, 9, 4, "    DONE    ")
            self.assert_cells(screen, 9, 5, "   DONE   ", 15)
            self.assert_cells(screen, 9, 16, ">>>", 2)
            self.assert_row(screen, 9, MARKS[:3] + "    DONE    " + MARKS[-3:])
            self.assert_cells(screen, 11, 1, "QUENDAR Output File is: ", 2)
            self.assert_cells(screen, 11, 25, "QUENDAR.TXT", 7)
            self.assert_row(screen, 11, "QUENDAR Output File is: QUENDAR.TXT")
            self.assert_row(screen, 13, "Hasta La Vista!", 7)
            self.assert_only_rows(screen, {1, 2, 3, 4, 5, 7, 9, 11, 13})
            self.assertEqual(screen.cursor[:2], (15, 1))
            self.assertEqual(read(os.path.join(folder, "QUENDAR.TXT")),
                             b"HELLO, WORLD 123\r\nMIXED CASE \x82\xa4 LINE\r\nLAST\r\n")

    def test_a_host_name_typed_opens_its_file(self):
        # A Linux name (long, spaces) typed at the prompt reaches its file,
        # as typed and in another case, as its alias does.
        for typed in ("my notes from 1994.txt", "My Notes From 1994.TXT", "mynot~r0.txt"):
            with self.subTest(typed=typed), work_folder("quendar-") as folder:
                write(os.path.join(folder, "my notes from 1994.txt"), b"Notes of 1994\r\n")
                run = self.start(folder)
                self.type_name(run, typed)
                status, screen = run.wait_exit()
                self.assertEqual(status, 0, screen.text())
                self.assert_prompt(screen, typed)
                self.assert_cells(screen, 9, 5, "   DONE   ", 15)
                self.assert_row(screen, 13, "Hasta La Vista!", 7)
                self.assertEqual(read(os.path.join(folder, "QUENDAR.TXT")), b"NOTES OF 1994\r\n")
                self.assertEqual(read(os.path.join(folder, "my notes from 1994.txt")), b"Notes of 1994\r\n")

    def test_small_terminal_notice_then_the_whole_screen(self):
        # At 60 x 20 the notice stands in for the screen while the run goes
        # on; at 80 x 25 the whole screen is there and the run finishes.
        with work_folder("quendar-") as folder:
            write(os.path.join(folder, "in.txt"), b"small\r\n")
            run = ScreenRun(QUENDAR, folder)
            self.addCleanup(run.close)
            run.tmux.resize(60, 20)
            run.wait_for_text("The screen needs 80 x 25, this terminal is 60 x 20")
            run.send_text("in.txt")
            run.assert_running_for(0.3)
            run.tmux.resize(80, 25)
            screen = run.wait_for(lambda s: s.row_text(7)[27:33] == "in.txt", what="the typed name")
            self.assert_banner(screen)
            self.assert_prompt(screen, "in.txt")
            self.assertEqual(screen.cursor, (7, 34, True), "the visible cursor waits after the name")
            run.send_keys("Enter")
            status, screen = run.wait_exit()
            self.assertEqual(status, 0)
            self.assert_cells(screen, 9, 5, "   DONE   ", 15)
            self.assert_row(screen, 13, "Hasta La Vista!", 7)
            self.assertEqual(read(os.path.join(folder, "QUENDAR.TXT")), b"SMALL\r\n")

    def test_name_edited_and_in_capitals(self):
        # The upper-cased name finds the host file stored in lower case.
        with work_folder("quendar-") as folder:
            write(os.path.join(folder, "notes.txt"), b"abc\r\n")
            run = self.start(folder)
            run.send_text("NOTES.TXQ")
            run.send_keys("BSpace")
            run.send_text("T")
            run.send_keys("Enter")
            status, screen = run.wait_exit()
            self.assertEqual(status, 0)
            self.assert_prompt(screen, "NOTES.TXT")
            self.assertEqual(read(os.path.join(folder, "QUENDAR.TXT")), b"ABC\r\n")

    def test_a_line_feed_text_of_100_kb(self):
        # A Linux text, its lines ended by line feeds alone: copied by line
        # feeds, upper-cased byte for byte, with nothing added; the done
        # screen as for any copy, its marks steady in green.
        data = b"".join(b"line %d: a Linux text with Mixed Case \xc3\xa9\n" % i for i in range(2500)) + b"no end"
        self.assertGreater(len(data), 100_000)
        with work_folder("quendar-") as folder:
            write(os.path.join(folder, "linux.txt"), data)
            run = self.start(folder)
            self.type_name(run, "linux.txt")
            status, screen = run.wait_exit()
            self.assertEqual(status, 0)
            self.assert_banner(screen)
            self.assert_prompt(screen, "linux.txt")
            self.assert_cells(screen, 9, 1, "<<<", 2, blink=False)
            self.assert_cells(screen, 9, 5, "   DONE   ", 15, blink=False)
            self.assert_cells(screen, 9, 16, ">>>", 2, blink=False)
            self.assert_row(screen, 13, "Hasta La Vista!", 7)
            self.assert_only_rows(screen, {1, 2, 3, 4, 5, 7, 9, 11, 13})
            self.assertEqual(read(os.path.join(folder, "QUENDAR.TXT")), data.upper())

    def test_marks_blink_while_copying(self):
        # Eight million lines of one carriage return each: a copy of a second
        # or so, long enough for the screen to be read while it runs.
        lines = 8_000_000
        with work_folder("quendar-") as folder:
            write(os.path.join(folder, "big.txt"), b"\r" * lines)
            run = self.start(folder)
            run.send_text("big.txt")
            run.send_keys("Enter")
            seen = run.wait_for(lambda s: s.row_text(9).strip() != "", timeout=60, what="the marks")
            self.assertIn("Processing", seen.row_text(9),
                          "the progress marks were not on the terminal while the file was copied")
            self.assert_progress_marks(seen)
            status, _ = run.wait_exit(timeout=60)
            self.assertEqual(status, 0)
            self.assertEqual(os.path.getsize(os.path.join(folder, "QUENDAR.TXT")), 2 * lines)

    # ---- the guard ----

    def test_guard_escape_keeps_the_old_file(self):
        with work_folder("quendar-") as folder:
            write(os.path.join(folder, "QUENDAR.TXT"), OLD_OUTPUT)
            run = self.start(folder, wait_for="to overwrite existing file...")
            screen = run.capture()
            self.assert_warning(screen)
            self.assert_only_rows(screen, {4, 6})
            run.send_text("yn ")
            run.send_keys("Up", "F1", "Tab")
            run.assert_running_for(0.5)
            self.assertEqual(run.capture().text(), screen.text(), "other keys change nothing")
            run.send_keys("Escape")
            status, screen = run.wait_exit()
            self.assertEqual(status, 0)
            self.assert_row(screen, 23, "Hasta La Vista!", 7)
            self.assert_only_rows(screen, {23})
            self.assertEqual(screen.cursor[:2], (24, 1))
            self.assertEqual(read(os.path.join(folder, "QUENDAR.TXT")), OLD_OUTPUT)
            self.assertEqual(listing(folder), ["QUENDAR.TXT"])

    def test_guard_enter_deletes_the_old_file_before_the_banner(self):
        with work_folder("quendar-") as folder:
            write(os.path.join(folder, "QUENDAR.TXT"), OLD_OUTPUT)
            write(os.path.join(folder, "in.txt"), b"new contents\r\n")
            run = self.start(folder, wait_for="to overwrite existing file...")
            run.send_keys("Enter")
            screen = run.wait_for_text(PROMPT)
            self.assert_banner(screen)
            self.assert_only_rows(screen, {1, 2, 3, 4, 5, 7})
            self.assertEqual(listing(folder), ["in.txt"], "the old file is gone before the name is asked")
            self.type_name(run, "in.txt")
            status, _ = run.wait_exit()
            self.assertEqual(status, 0)
            self.assertEqual(read(os.path.join(folder, "QUENDAR.TXT")), b"NEW CONTENTS\r\n")

    def test_guard_read_only_file_and_enter_shows_code_75(self):
        with work_folder("quendar-") as folder:
            path = os.path.join(folder, "QUENDAR.TXT")
            write(path, OLD_OUTPUT)
            os.chmod(path, 0o444)
            run = self.start(folder, wait_for="to overwrite existing file...")
            run.send_keys("Enter")
            status, screen = run.wait_exit()
            self.assertEqual(status, FAILED)
            self.assert_warning(screen)  # the error is written over the warning
            self.assert_general_error(screen, 75)
            self.assert_only_rows(screen, {4, 6, 11, 13})
            self.assertEqual(screen.cursor[:2], (17, 1))
            self.assertIsNone(screen.find(PROMPT), "the name is never asked")
            self.assertEqual(read(path), OLD_OUTPUT)

    def test_break_in_the_guard_keeps_the_old_file(self):
        with work_folder("quendar-") as folder:
            write(os.path.join(folder, "QUENDAR.TXT"), OLD_OUTPUT)
            run = self.start(folder, wait_for="to overwrite existing file...")
            run.send_keys("C-\\")
            screen = run.wait_for_text("Hit any key to return to system")
            self.assert_warning(screen)
            self.assertTrue(screen.row_text(7).startswith("*Break*"), screen.text())
            run.send_text("k")
            status, _ = run.wait_exit()
            self.assertEqual(status, 0)
            self.assertEqual(read(os.path.join(folder, "QUENDAR.TXT")), OLD_OUTPUT)

    # ---- failure screens ----

    def test_missing_input_shows_the_file_not_found_screen(self):
        with work_folder("quendar-") as folder:
            run = self.start(folder)
            self.type_name(run, "nothere.txt")
            screen = run.wait_for_text("Press any key to continue...")
            self.assert_cells(screen, 5, 27, "FILE DOES NOT EXIST !!!", 15, blink=True)
            self.assert_cells(screen, 7, 25, "Press any key to continue...", 11)
            for row, first, last in ((5, 27, 49), (7, 25, 52)):
                self.assertEqual(screen.row_text(row)[:first - 1].strip() + screen.row_text(row)[last:].strip(), "")
            self.assert_only_rows(screen, {5, 7})
            run.assert_running_for(0.3)
            run.send_keys("Down")  # an extended key answers too
            status, screen = run.wait_exit()
            self.assertEqual(status, FAILED)
            self.assert_only_rows(screen, set())
            self.assertEqual(screen.cursor[:2], (1, 1))
            self.assertEqual(listing(folder), [], "no output file is made")

    def test_input_named_as_the_output_after_the_guard(self):
        with work_folder("quendar-") as folder:
            write(os.path.join(folder, "QUENDAR.TXT"), OLD_OUTPUT)
            run = self.start(folder, wait_for="to overwrite existing file...")
            run.send_keys("Enter")
            self.type_name(run, "quendar.txt")
            screen = run.wait_for_text("FILE DOES NOT EXIST !!!")
            run.send_text("z")
            status, _ = run.wait_exit()
            self.assertEqual(status, FAILED)
            self.assertEqual(listing(folder), [])

    def test_empty_name_shows_code_52_under_the_banner(self):
        with work_folder("quendar-") as folder:
            run = self.start(folder)
            self.type_name(run, "")
            status, screen = run.wait_exit()
            self.assertEqual(status, FAILED)
            self.assert_banner(screen)
            self.assert_prompt(screen, "")
            self.assert_progress_marks(screen)
            self.assert_general_error(screen, 52)
            self.assertEqual(screen.cell(13, 31).char + screen.cell(13, 32).char, "52")
            self.assert_only_rows(screen, {1, 2, 3, 4, 5, 7, 9, 11, 13})
            self.assertEqual(screen.cursor[:2], (17, 1))
            self.assertEqual(listing(folder), [])

    def test_codes_of_other_widths_shift_the_row(self):
        # A line longer than read_line takes: code 5, one digit; the lines
        # before it stay in the output.
        with work_folder("quendar-") as folder:
            write(os.path.join(folder, "long.txt"), b"first\r\n" + b"x" * 32767 + b"\r\n")
            run = self.start(folder)
            self.type_name(run, "long.txt")
            status, screen = run.wait_exit()
            self.assertEqual(status, FAILED)
            self.assert_general_error(screen, 5)
            self.assert_cells(screen, 13, 33, " has occured.", 12)
            self.assertEqual(read(os.path.join(folder, "QUENDAR.TXT")), b"FIRST\r\n")


if __name__ == "__main__":
    unittest.main()
