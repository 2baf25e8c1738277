#!/usr/bin/env python3
"""The screen on a real terminal, under tmux at 80 x 25: colours, blink, box
glyphs, every drawable code and the pending wrap cell by cell; the terminal's
modes and cursor after the run; the break key with its key wait; keys and
line editing as a terminal sends them; the start on row 25; a smaller
terminal; a crash."""
import os
import shlex
import shutil
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from tmux_screen import TmuxScreen  # noqa: E402

SOURCE = os.environ.get("TEXTRT_SOURCE_DIR", os.path.dirname(os.path.dirname(HERE)))
BUILD = os.environ.get("TEXTRT_BUILD_DIR", os.path.join(SOURCE, "build"))
DEMO = os.path.join(BUILD, "tests", "programs", "screen_demo")

# Code page 437 glyphs of the codes below 32 and of 127; the rest as Python's
# cp437 codec has them, with 0 and 255 drawn as blanks.
LOW_GLYPHS = " ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"


def glyph(code):
    if code < 32:
        return LOW_GLYPHS[code]
    if code == 127:
        return "⌂"
    if code == 255:
        return " "
    return bytes([code]).decode("cp437")


def environment():
    env = dict(os.environ)
    env.pop("TMUX", None)
    env["TEXTRT_SOUND"] = "off"
    return env


class Wrapped:
    """The program under a shell that notes the terminal modes before and
    after it and its exit status, then keeps the pane as the run left it."""

    def __init__(self, args, before="", width=80, height=25):
        self.folder = tempfile.mkdtemp(prefix="e2e-screen-")
        f = shlex.quote(self.folder)
        script = (f"stty -g > {f}/before; {before}{shlex.join([DEMO, *args])}; echo $? > {f}/status.tmp; "
                  f"stty -g > {f}/after; mv {f}/status.tmp {f}/status; exec sleep 600")
        self.tmux = TmuxScreen(None, env=environment(), shell_command=script, width=width, height=height)

    def close(self):
        self.tmux.close()
        shutil.rmtree(self.folder, ignore_errors=True)

    def read(self, name):
        with open(os.path.join(self.folder, name)) as f:
            return f.read().strip()

    def wait_exit(self, timeout=10.0):
        deadline = time.monotonic() + timeout
        while not os.path.exists(os.path.join(self.folder, "status")):
            if time.monotonic() > deadline:
                raise TimeoutError("the program did not end; the screen was:\n" + self.tmux.capture().text())
            time.sleep(0.02)
        return int(self.read("status"))


class ScreenTest(unittest.TestCase):
    def run_wrapped(self, *args, **kwargs):
        run = Wrapped(list(args), **kwargs)
        self.addCleanup(run.close)
        return run

    def assert_cells(self, screen, row, column, text, fg, bg=0, blink=False):
        for i, char in enumerate(text):
            cell = screen.cell(row, column + i)
            where = f"row {row} column {column + i}"
            self.assertEqual(cell.char, char, where)
            if char != " ":
                self.assertEqual((cell.fg, cell.bg, cell.blink), (fg, bg, blink), where)

    def expected_demo_rows(self):
        """The demo's screen as its drawing steps and the print rule place it."""
        rows = {r: [" "] * 80 for r in range(1, 26)}

        def put(row, column, text):
            for i, char in enumerate(text):
                rows[row][column - 1 + i] = char

        put(1, 1, "".join(f"F{n:X}" for n in range(16)))
        put(2, 1, "".join(f"B{n:X}" for n in range(16)))
        put(3, 1, "BLINK still")
        put(4, 1, "╔" + "═" * 10 + "╗")
        put(5, 1, "║" + " " * 10 + "║")
        put(6, 1, "╚" + "═" * 10 + "╝")
        put(7, 1, "┌" + "─" * 10 + "┐")
        put(8, 1, "│" + " " * 10 + "│")
        put(9, 1, "└" + "─" * 10 + "┘")
        codes = [c for c in range(256) if not (c == 7 or 9 <= c <= 13 or 28 <= c <= 31)]
        drawn = "".join(glyph(c) for c in codes)
        for i in range(0, len(drawn), 80):
            put(11 + i // 80, 1, drawn[i:i + 80])
        put(18, 1, "x" * 80)
        put(19, 1, "W")
        put(20, 71, "0123456789")
        put(21, 1, "next")
        put(23, 1, "abcdefghij")
        put(24, 1, "ready")
        put(25, 1, "row 25")
        return {r: "".join(chars) for r, chars in rows.items()}

    def test_demo_screen_matches_cell_for_cell_and_the_terminal_is_given_back(self):
        run = self.run_wrapped("demo")
        screen = run.tmux.wait_for_text("ready")
        expected = self.expected_demo_rows()
        for row in range(1, 26):
            self.assertEqual(screen.row_text(row), expected[row], f"row {row}")
        for n in range(16):
            self.assert_cells(screen, 1, 2 * n + 1, f"F{n:X}", fg=n)
            self.assert_cells(screen, 2, 2 * n + 1, f"B{n:X}", fg=15, bg=n % 8)
        self.assert_cells(screen, 3, 1, "BLINK", fg=14, bg=1, blink=True)
        self.assert_cells(screen, 3, 6, " still", fg=7)
        for row in (4, 5, 6):
            self.assert_cells(screen, row, 1, expected[row][:12], fg=10)
        for row in (7, 8, 9):
            self.assert_cells(screen, row, 1, expected[row][:12], fg=12)
        for row in (11, 12, 13, 14):
            self.assert_cells(screen, row, 1, expected[row].rstrip(), fg=7)
        self.assert_cells(screen, 18, 1, "x" * 80, fg=14)
        self.assert_cells(screen, 19, 1, "W", fg=14)
        self.assert_cells(screen, 20, 71, "0123456789", fg=14)
        self.assert_cells(screen, 25, 1, "row 25", fg=7)
        self.assertFalse(screen.cursor[2], "the cursor is hidden while the program runs")

        run.tmux.send_text("k")
        self.assertEqual(run.wait_exit(), 0)
        self.assertEqual(run.read("after"), run.read("before"), "stty -g after the run")
        row, column, visible = run.tmux.cursor()
        self.assertTrue(visible, "the cursor is visible after the run")
        # The shell's next line starts on a fresh line below what the
        # program showed: row 25 shows "row 25", so the terminal scrolled up
        # one row for it, and the screen stays above it.
        self.assertEqual((row, column), (25, 1), "the cursor at the start of a fresh line")
        after = run.tmux.capture()
        for r in range(2, 26):
            self.assertEqual(after.row_text(r - 1), expected[r], f"row {r}, one row up")
        self.assertEqual(after.row_text(25).strip(), "", "the fresh line")

    def test_a_break_scrolls_nothing_the_program_drew(self):
        # "*Break*" never wraps, and where the key wait's line end would
        # scroll (rows 24 and 25) its text goes on row 25; rows 1 to 24 stay.
        # (cursor, where *Break* starts, where the key wait's text starts)
        cases = [((25, 80), (25, 74), (25, 1)), ((25, 10), (25, 10), (25, 18)),
                 ((25, 50), (25, 50), (25, 1)), ((24, 76), (24, 74), (25, 1))]
        for (row, column), at_break, at_wait in cases:
            with self.subTest(cursor=(row, column)):
                run = self.run_wrapped("parked", f"{row},{column}")
                run.tmux.wait_for_text("row 25")
                run.tmux.send_keys("C-c")
                screen = run.tmux.wait_for_text("Hit any key to return to system")
                for r in range(1, 26):
                    if r in (at_break[0], at_wait[0]):
                        continue
                    self.assertEqual(screen.row_text(r).rstrip(), f"row {r}", screen.text())
                self.assertEqual(screen.row_text(at_break[0])[at_break[1] - 1:at_break[1] + 6], "*Break*",
                                 screen.text())
                self.assertEqual(screen.row_text(at_wait[0])[at_wait[1] - 1:at_wait[1] + 30],
                                 "Hit any key to return to system", screen.text())
                self.assertTrue(screen.row_text(1).startswith("row 1 "), "nothing scrolled")
                run.tmux.send_text("x")
                self.assertEqual(run.wait_exit(), 0)
                # The shell's next line goes below the key wait, not over it.
                after = run.tmux.capture()
                self.assertEqual(run.tmux.cursor()[:2], (25, 1))
                self.assertEqual(after.row_text(25).strip(), "", after.text())
                self.assertIn("Hit any key to return to system", after.row_text(24), after.text())
                self.assertIn("*Break*", after.row_text(at_break[0] - 1), after.text())

    def test_break_keys_write_break_and_wait_for_a_key(self):
        # Ctrl+\ and Ctrl+C are the break: neither reaches poll_key.
        for key in ("C-\\", "C-c"):
            with self.subTest(key=key):
                run = self.run_wrapped("poll")
                run.tmux.wait_for_text("polling")
                run.tmux.send_keys(key)
                screen = run.tmux.wait_for_text("Hit any key to return to system")
                self.assertEqual(screen.row_text(2).rstrip(), "*Break*")
                self.assertEqual(screen.row_text(3).rstrip(), "Hit any key to return to system")
                time.sleep(0.3)
                self.assertFalse(os.path.exists(os.path.join(run.folder, "status")), "it waits for the key")
                run.tmux.send_text("x")
                self.assertEqual(run.wait_exit(), 0)
                self.assertEqual(run.read("after"), run.read("before"))
                self.assertTrue(run.tmux.cursor()[2])

    def test_keys_arrive_as_pc_keys(self):
        run = self.run_wrapped("poll")
        run.tmux.wait_for_text("polling")
        keys = [(("Up",), "key 0  72"), (("F1",), "key 0  59"), (("F12",), "key 0  134"),
                (("C-Left",), "key 0  115"), (("C-End",), "key 0  117"), (("M-x",), "key 0  45"),
                (("Escape",), "key 27"), (("BSpace",), "key 8"), (("Enter",), "key 13"), (("C-a",), "key 1"),
                (("IC",), "key 0  82"), (("DC",), "key 0  83"), (("PPage",), "key 0  73")]
        for i, (names, shown) in enumerate(keys):
            run.tmux.send_keys(*names)
            run.tmux.wait_for(lambda s, r=i + 2, t=shown: s.row_text(r).rstrip() == t, what=shown)
        run.tmux.send_text("é")
        run.tmux.wait_for(lambda s: s.row_text(len(keys) + 2).rstrip() == "key 130", what="é")
        run.tmux.send_text("q")
        self.assertEqual(run.wait_exit(), 0)

    def test_line_editing_as_typed_on_a_terminal(self):
        run = self.run_wrapped("input")
        run.tmux.wait_for_text("> ")
        run.tmux.send_text("hello wrld")
        run.tmux.wait_for(lambda s: s.row_text(1).startswith("> hello wrld"), what="the typed line")
        row, column, visible = run.tmux.cursor()
        self.assertEqual((row, column, visible), (1, 13, True), "the cursor at the editing position")
        run.tmux.send_keys("C-Left", "Right", "IC")
        run.tmux.send_text("o")
        run.tmux.wait_for(lambda s: s.row_text(1).startswith("> hello world"), what="the insert")
        run.tmux.send_keys("Enter")
        screen = run.tmux.wait_for(lambda s: s.row_text(2).startswith("[hello world]"), what="the echo")
        self.assertEqual(screen.row_text(3).rstrip(), ">")
        run.tmux.send_text("abc")
        run.tmux.send_keys("Escape")
        run.tmux.wait_for(lambda s: s.row_text(3).rstrip() == ">", what="Esc clearing the line")
        run.tmux.send_keys("Enter")
        self.assertEqual(run.wait_exit(), 0)

    def test_a_start_on_row_25_scrolls_the_window_first(self):
        before = "printf 'line%02d\\r\\n' $(seq 1 24); printf row25; "
        run = self.run_wrapped("poll", before=before)
        screen = run.tmux.wait_for_text("polling")
        self.assertEqual(screen.row_text(1).rstrip(), "line03")
        self.assertEqual(screen.row_text(22).rstrip(), "line24")
        self.assertEqual(screen.row_text(23).rstrip(), "     polling")
        self.assertEqual(screen.row_text(24).rstrip(), "")
        self.assertEqual(screen.row_text(25).rstrip(), "row25")
        run.tmux.send_text("q")
        self.assertEqual(run.wait_exit(), 0)

    def test_a_smaller_terminal_shows_the_notice_until_it_grows(self):
        run = self.run_wrapped("demo", width=60, height=20)
        notice = "The screen needs 80 x 25, this terminal is 60 x 20"
        screen = run.tmux.wait_for_text(notice)
        self.assertEqual(screen.find(notice), (1, 1), screen.text())
        self.assertIsNone(screen.find("ready"), "a screen cut off is drawn")
        self.assertFalse(screen.cursor[2], "the cursor is hidden")
        run.tmux.resize(80, 25)
        screen = run.tmux.wait_for_text("ready")
        expected = self.expected_demo_rows()
        for row in range(1, 26):
            self.assertEqual(screen.row_text(row), expected[row], f"row {row}")
        self.assert_cells(screen, 3, 1, "BLINK", fg=14, bg=1, blink=True)
        self.assert_cells(screen, 25, 1, "row 25", fg=7)
        run.tmux.send_text("k")
        self.assertEqual(run.wait_exit(), 0)
        self.assertEqual(run.read("after"), run.read("before"))
        self.assertTrue(run.tmux.cursor()[2])

    def test_a_terminal_that_shrinks_shows_the_notice(self):
        run = self.run_wrapped("demo")
        run.tmux.wait_for_text("ready")
        run.tmux.resize(80, 24)
        run.tmux.wait_for_text("The screen needs 80 x 25, this terminal is 80 x 24")
        run.tmux.resize(80, 25)
        screen = run.tmux.wait_for_text("ready")
        self.assertEqual(screen.row_text(1), self.expected_demo_rows()[1])
        run.tmux.send_text("k")
        self.assertEqual(run.wait_exit(), 0)

    def test_a_crash_gives_the_terminal_back(self):
        run = self.run_wrapped("crash", "SEGV")
        status = run.wait_exit()
        self.assertEqual(status, 128 + 11)
        self.assertEqual(run.read("after"), run.read("before"))
        self.assertTrue(run.tmux.cursor()[2])


if __name__ == "__main__":
    unittest.main()
