#!/usr/bin/env python3
"""The example file browser, fbrowse, built against the installed tree and
used under tmux as a user would: the folder's list and its keys, a folder
opened, a file shown by its DOS name, the help box drawn and taken away, a
command run, a tone when a file cannot be read, and Ctrl+C."""
import os
import shutil
import subprocess
import tempfile
import unittest
import wave

from e2e_support import PREFIX, ScreenChecks, ScreenRun, build_example, program_environment

LIST_ROWS = range(2, 24)
LINK_SANITIZERS = ["-fsanitize=address,undefined"] if os.environ.get("TEXTRT_SANITIZE") == "ON" else []
BUILD = os.environ.get("TEXTRT_BUILD_DIR", "")
BLUE, CYAN, GREY = 1, 3, 7


class FileBrowserTest(ScreenChecks, unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="e2e-fbrowse-")
        cls.program = build_example(cls.work, "fbrowse")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="e2e-fbrowse-folder-")
        self.addCleanup(shutil.rmtree, self.folder, True)
        os.mkdir(os.path.join(self.folder, "GAMES"))
        with open(os.path.join(self.folder, "GAMES", "DOOM.TXT"), "wb") as f:
            f.write(b"rip and tear\r\n")
        with open(os.path.join(self.folder, "README.TXT"), "wb") as f:
            f.write(b"".join(b"line %d\r\n" % n for n in range(1, 41)))
        for n in range(1, 31):
            with open(os.path.join(self.folder, f"F{n:02}.DAT"), "wb") as f:
                f.write(b"x" * n)
        self.home = tempfile.mkdtemp(prefix="e2e-fbrowse-home-")
        self.addCleanup(shutil.rmtree, self.home, True)

    def start(self, sound_off=True):
        env = program_environment(home=self.home, sound_off=sound_off)
        env["TEXTRT_SYSTEM_FOLDER"] = os.path.join(PREFIX, "libexec", "textrt")
        run = ScreenRun(self.program, self.folder, env=env)
        self.addCleanup(run.close)
        run.wait_for_text("entries")
        return run

    def chosen_row(self, screen):
        """The list row in the chosen entry's colours, blue on grey."""
        rows = [r for r in LIST_ROWS if (screen.cell(r, 2).fg, screen.cell(r, 2).bg) == (BLUE, GREY)]
        self.assertEqual(len(rows), 1, screen.text())
        return rows[0], screen.row_text(rows[0]).split()[0]

    def test_the_list_and_its_keys(self):
        run = self.start()
        screen = run.capture()
        self.assertTrue(screen.row_text(1).startswith(" fbrowse  C:\\"), screen.text())
        self.assertIn("32 entries", screen.row_text(24))
        self.assertEqual(screen.row_text(2).split()[:3], ["F01", "DAT", "1"])
        self.assertEqual(self.chosen_row(screen), (2, "F01"))
        # key, then the chosen row and name
        steps = [("Down", 3, "F02"), ("PgDn", 23, "F24"), ("Down", 23, "F25"), ("End", 23, "README"),
                 ("Up", 22, "GAMES"), ("PgUp", 2, "F09"), ("Home", 2, "F01")]
        for key, row, name in steps:
            with self.subTest(key=key):
                run.send_keys(key)
                screen = run.wait_for(lambda s: self.chosen_row(s) == (row, name), what=f"{name} on row {row}")
        run.send_keys("Escape")
        status, screen = run.wait_exit()
        self.assertEqual(status, 0)
        self.assertIn("fbrowse: goodbye.", screen.text())

    def test_a_folder_and_a_file_opened_by_their_dos_names(self):
        run = self.start()
        run.send_keys("End", "Up", "Enter")
        screen = run.wait_for_text("C:\\GAMES")
        self.assertEqual([screen.row_text(r).split()[0] for r in (2, 3, 4)], [".", "..", "DOOM"])
        run.send_keys("Down", "Down", "Enter")
        screen = run.wait_for_text("rip and tear")
        self.assertTrue(screen.row_text(1).startswith(" fbrowse  DOOM.TXT"), screen.text())
        run.send_keys("Escape")
        run.wait_for_text("3 entries")
        # A command runs in the folder shown.
        run.send_keys("F2")
        run.wait_for_text("Command:")
        run.send_text("dir")
        run.send_keys("Enter")
        screen = run.wait_for_text("The command ended with status 0.")
        self.assertIsNotNone(screen.find("DOOM     TXT"), screen.text())
        self.assertIsNone(screen.find("README   TXT"), screen.text())
        run.send_text("x")
        run.wait_for_text("3 entries")
        # The folder read again: the bar on ".", then ".." opened.
        run.send_keys("Down", "Enter")
        screen = run.wait_for_text("fbrowse  C:\\ ")
        # The viewer pages through a long file.
        run.send_keys("End", "Enter")
        screen = run.wait_for_text("line 1 of 40")
        self.assertEqual(screen.row_text(2).rstrip(), "line 1")
        run.send_keys("PgDn")
        screen = run.wait_for_text("line 19 of 40")
        self.assertEqual(screen.row_text(23).rstrip(), "line 40")

    def test_a_linux_text_is_shown_line_by_line_with_its_tabs_expanded(self):
        with open(os.path.join(self.folder, "linux.txt"), "wb") as f:
            f.write(b"first\tsecond\n\tindented\nab\tc\r\nlast line\n")
        run = self.start()
        # Its host name, in small letters, comes last by byte order.
        run.send_keys("End", "Enter")
        screen = run.wait_for_text("line 1 of 4")
        self.assertTrue(screen.row_text(1).startswith(" fbrowse  LINUX.TXT"), screen.text())
        expected = ["first   second", "        indented", "ab      c\r", "last line"]
        for row, text in enumerate(expected, start=2):
            got = screen.row_text(row).rstrip()
            if text.endswith("\r"):
                # a carriage return inside a line feed's line is drawn as its glyph
                self.assertEqual(got, text[:-1] + "\u266a", screen.text())
            else:
                self.assertEqual(got, text, screen.text())
        self.assertIsNone(screen.find("\u25d9"), "a line feed drawn as a glyph")

    def test_each_entry_shows_the_long_name_of_its_host_file(self):
        for name in ("My Long Document.txt", "caf\u00e9 menu.txt"):
            with open(os.path.join(self.folder, name), "wb") as f:
                f.write(b"x\r\n")
        run = self.start()
        run.send_keys("End")
        screen = run.wait_for(lambda s: self.chosen_row(s)[0] == 23, what="the last page")
        rows = {screen.row_text(r)[1:9].rstrip(): screen.row_text(r) for r in LIST_ROWS}
        long_names = [line[47:].rstrip() for line in rows.values()]
        self.assertIn("My Long Document.txt", long_names, screen.text())
        self.assertIn("caf\u00e9 menu.txt", long_names, screen.text())
        self.assertIn("README.TXT", long_names, screen.text())
        # The DOS name at the left is the alias the host name is seen under.
        row = [line for line in rows.values() if line.endswith("My Long Document.txt".ljust(33)) or
               line.rstrip().endswith("My Long Document.txt")][0]
        self.assertRegex(row[1:13], r"^MYLON~\w\w +TXT$")

    def test_the_help_box_is_drawn_over_the_list_and_taken_away(self):
        run = self.start()
        before = run.capture()
        run.send_keys("F1")
        screen = run.wait_for_text(" Keys ")
        self.assertEqual(screen.cell(6, 20).char, "╔")
        self.assertEqual((screen.cell(7, 22).fg, screen.cell(7, 22).bg), (15, 4))
        self.assertEqual(screen.row_text(2), before.row_text(2), "the rows above the box stay")
        run.send_text("x")
        screen = run.wait_for(lambda s: s.find(" Keys ") is None, what="the box taken away")
        self.assert_rows_as_before(before, screen, range(1, 26))

    def test_a_command_runs_and_says_how_it_ended(self):
        run = self.start()
        run.send_keys("F2")
        run.wait_for_text("Command:")
        run.send_text("dir readme.txt")
        run.send_keys("Enter")
        screen = run.wait_for_text("The command ended with status 0.")
        self.assertIsNotNone(screen.find("README   TXT"), screen.text())
        run.send_text("x")
        run.wait_for_text("32 entries")
        # A program that is not there: the interpreter says so, and its
        # status is shown.
        run.send_keys("F2")
        run.wait_for_text("Command:")
        run.send_text("nosuchprogram")
        run.send_keys("Enter")
        screen = run.wait_for_text("The command ended with status 1.")
        self.assertIsNotNone(screen.find("Bad command or file name"), screen.text())
        run.send_text("x")
        run.wait_for_text("32 entries")
        # A line the interpreter does not take (over 124 bytes): a tone, and
        # the failure on the message row.
        run.send_keys("F2")
        run.wait_for_text("Command:")
        run.send_text("dir " + "x" * 130)
        run.send_keys("Enter")
        run.wait_for_text("The command could not run.")
        run.send_text("x")
        run.wait_for_text("Failed: Illegal function call (5)")

    @unittest.skipIf([p for p in ("/usr/local/libexec/textrt", "/usr/libexec/textrt")
                      if os.path.isfile(os.path.join(p, "command"))],
                     "an installed textrt would be found under its prefix")
    def test_without_its_interpreter_it_says_where_it_looked(self):
        # fbrowse built against a tree of its own whose interpreter is then
        # taken away, lying in a bin folder away from any libexec/textrt,
        # no setting.
        tree = os.path.join(self.home, "tree")
        install = subprocess.run(["cmake", "--install", BUILD, "--prefix", tree], capture_output=True, text=True)
        self.assertEqual(install.returncode, 0, install.stdout + install.stderr)
        alone = os.path.join(self.home, "bin", "fbrowse")
        os.makedirs(os.path.dirname(alone))
        flags = subprocess.run(["pkg-config", "--cflags", "--libs", "--static", "textrt"], capture_output=True,
                               text=True, check=True,
                               env=dict(os.environ, PKG_CONFIG_PATH=os.path.join(tree, "lib", "pkgconfig")))
        compiled = subprocess.run(["g++", "-std=c++20", os.path.join(tree, "share", "doc", "textrt", "examples",
                                                                     "file_browser.cpp"), "-o", alone]
                                  + flags.stdout.split() + LINK_SANITIZERS, capture_output=True, text=True)
        self.assertEqual(compiled.returncode, 0, compiled.stderr)
        shutil.rmtree(os.path.join(tree, "libexec"))
        env = program_environment(home=self.home)
        run = ScreenRun(alone, self.folder, env=env)
        self.addCleanup(run.close)
        run.wait_for_text("entries")
        run.send_keys("F2")
        run.wait_for_text("Command:")
        run.send_text("dir")
        run.send_keys("Enter")
        run.wait_for_text("The command could not run.")
        run.send_text("x")
        screen = run.wait_for_text("Failed: Illegal function call (5)")
        self.assertIsNone(screen.find("textrt:"), "standard error wrote over the screen")
        # The first place it looked: libexec/textrt beside its bin folder,
        # written as a reader would; and the tree's.
        first = os.path.join(self.home, "libexec", "textrt")
        # After the run, below the screen, the library's own words on
        # standard error: the places tried and the setting.
        run.send_keys("Escape")
        status, screen = run.wait_exit()
        self.assertEqual(status, 0)
        # (the pane wraps the line at 80 columns: compared without blanks)
        said = "".join(screen.text().split())
        for part in ("textrt: run_command finds no command interpreter", "looked in " + first,
                     os.path.join(tree, "libexec", "textrt"), "TEXTRT_SYSTEM_FOLDER"):
            self.assertIn("".join(part.split()), said)

    def test_a_file_that_cannot_be_read_sounds_a_tone(self):
        capture = os.path.join(self.home, "out.wav")
        with open(os.path.join(self.home, ".asoundrc"), "w") as f:
            f.write(f'pcm.!default {{ type file slave.pcm "null" file "{capture}" format "wav" }}\n')
        run = self.start(sound_off=False)
        os.remove(os.path.join(self.folder, "F01.DAT"))  # listed, then gone
        run.send_keys("Enter")
        run.wait_for_text("Failed: File not found (53)")
        run.send_keys("Escape")
        status, _ = run.wait_exit()
        self.assertEqual(status, 0)
        with wave.open(capture, "rb") as w:
            self.assertGreater(w.getnframes(), 0, "the tone was played")

    def test_ctrl_c_ends_it_and_scrolls_nothing(self):
        self.assert_break_on_the_key_row(self.start(), range(1, 25))

    def test_its_own_version_and_usage(self):
        self.assert_answers_version_and_usage(self.program, "fbrowse", "0.4")


if __name__ == "__main__":
    unittest.main()
