#!/usr/bin/env python3
"""Each name the manual pages and --help give an archive's description,
alias or line, checked by a run (a name no row covers fails)."""
import os
import re
import shlex
import signal
import subprocess
import unittest

from e2e_support import (BIN, PREFIX, QUENDAR, SUMMARY, TARVEN, ScreenRun, alias_of, make_named, make_standard_archives,
                         program_environment, read, run_piped, run_piped_with_errors, scratch_folder, summary_of, write)
from tarven_areas import run_held, steps_of_a_run
from manual_pages import unescaped, page_source, rendered, usage_of, shell, diz


class NamesInTheTextTest(unittest.TestCase):
    """The names and lines the pages and --help give, by a run."""

    # (where, the words as a reader sees them, archive host name, the
    # description it gets)
    DESCRIPTIONS = [
        ("tarven.1", "GAME.ZIP gives GAME.DIZ", b"GAME.ZIP", b"GAME.DIZ"),
        ("tarven.1", "lower.zip gives lower.diz", b"lower.zip", b"lower.diz"),
        ("tarven.1", "Game.Zip gives Game.DIZ", b"Game.Zip", b"Game.DIZ"),
        ("tarven.1", "Super Tool 48 v1.2.zip gives Super Tool 48 v1.2.diz", b"Super Tool 48 v1.2.zip",
         b"Super Tool 48 v1.2.diz"),
        ("tarven.1", "(a Latin-1 café.zip) keeps its own bytes", b"caf\xe9.zip", b"caf\xe9.diz"),
        ("tarven.1", "(TOOL.ZIP.DIZ, TOOL.ARJ.DIZ)", b"TOOL.ARJ", b"TOOL.ARJ.DIZ"),
        ("tarven.1", "(TOOL.ZIP.DIZ, TOOL.ARJ.DIZ)", b"TOOL.ZIP", b"TOOL.ZIP.DIZ"),
        ("tarven.1", "its description is named after its host name, my-cool-game-v1.2.diz", b"my-cool-game-v1.2.zip",
         b"my-cool-game-v1.2.diz"),
        ("tarven --help", "GAME.ZIP gives GAME.DIZ, lower.zip lower.diz", b"lower.zip", b"lower.diz"),
        ("tarven --help", '"Super Tool 48 v1.2.zip" "Super Tool 48 v1.2.diz"', b"Super Tool 48 v1.2.zip",
         b"Super Tool 48 v1.2.diz"),
        ("tarven --help", "each takes its whole name: TOOL.ZIP.DIZ", b"TOOL.ZIP", b"TOOL.ZIP.DIZ"),
        ("tarven.1", "After a run, the descriptions of GAME.ZIP and TOOLS.ARJ are GAME.DIZ and TOOLS.DIZ", b"TOOLS.ARJ",
         b"TOOLS.DIZ"),
        ("tarven.1", "an LZH archive that held only a DESC.SDI has left NAME.SDI", b"NAME.LZH", b"NAME.SDI"),
    ]
    # Names the texts give that a test of their own below checks.
    CHECKED_BELOW = [
        ("tarven.1", "So my-cool-game-v1.2.zip is seen as MY-CO~38.ZIP"),
        ("tarven.1", "characters that code page 437 holds (CAFÉ.ZIP) are seen as such"),
        ("tarven.1", "A description an earlier run made under the archive's DOS name (GAME.DIZ of game.zip) is found and "
                     "kept too, never made twice."),
        ("tarven.1", "The screen draws the name in code page 437 glyphs, ? for a character code page 437 lacks "
                     "(naïve résumé tool.diz, ???-133.zip)"),
        ("tarven.1", "as ls --quoting-style=shell quotes it ('Cut Upload 1.zip')"),
        ("tarven.1", "Archive: CAFÉR~G8.ZIP (Café Racer 177.ZIP)"),  # the log excerpt, checked with its block
    ]
    # Names the texts use of no one archive: the members, the listing, the
    # journal, the pattern of a result or a backup.
    GENERIC = {"FILE_ID.DIZ", "DESC.SDI", "NAME.DIZ", "NAME.SDI", "NAME.DIZ.~N~", "GAME.DIZ.~1~", "DM~DIZ", "DM~NEW",
               "DM~TMP"}
    # (where, a line a run writes, as the text gives it)
    LINES = [
        ("tarven.1", "Archive:  GAME.ZIP"),
        ("tarven.1", "Kept: GAME.DIZ (described before)"),
        ("tarven --help", "Kept: GAME.DIZ (described before)"),
        ("tarven.1", "Backup: GAME.DIZ.~1~ (the description before)"),
        ("tarven.1", "Unchanged: NOTES.ZIP (it held no description when it was last opened)"),
        ("tarven.1", "Made good: what a run that was stopped left"),
    ]

    def text_of(self, where):
        if where == "tarven --help":
            return " ".join(usage_of(TARVEN).split())
        if where == "quendar --help":
            return " ".join(usage_of(QUENDAR).split())
        return rendered(where)

    def test_the_texts_say_it(self):
        for where, words, *_ in self.DESCRIPTIONS + self.LINES + self.CHECKED_BELOW:
            with self.subTest(where=where, words=words):
                self.assertIn(" ".join(words.split()), self.text_of(where))

    def test_every_name_of_the_texts_is_in_a_row(self):
        # A name the texts give (an archive, a description, a backup) that no
        # row here checks fails: a new example needs its row.
        rows = " ".join(words for _, words, *_ in self.DESCRIPTIONS + self.LINES + self.CHECKED_BELOW)
        name = re.compile(r"[\w~\-.]*\w\.(?:ZIP|DIZ|SDI|ARJ|LZH|zip|diz|sdi|arj|lzh|Zip)(?:\.~\w~)?")
        for where in ("tarven.1", "tarven --help"):
            for found in sorted(set(name.findall(self.text_of(where)))):
                with self.subTest(where=where, name=found):
                    self.assertTrue(found in self.GENERIC or found in rows, found)

    def test_descriptions_and_aliases(self):
        folder = scratch_folder(self, "examples-names-")
        archives = sorted({archive for _, _, archive, _ in self.DESCRIPTIONS})
        for archive in archives:
            member = "DESC.SDI" if archive == b"NAME.LZH" else "FILE_ID.DIZ"
            make_named(folder, archive, [(member, diz(archive))])
        status, output, errors = run_piped_with_errors(TARVEN, folder, b"y")
        self.assertEqual(status, 0, output[-800:] + errors)
        for where, words, archive, description in self.DESCRIPTIONS:
            with self.subTest(where=where, words=words):
                self.assertEqual(read(os.path.join(os.fsencode(folder), description)), diz(archive))
        # "my-cool-game-v1.2.zip is seen as MY-CO~38.ZIP", its Archive: line
        # naming the upload; "CAFÉ.ZIP" of a plain name is seen as such.
        self.assertIn("my-cool-game-v1.2.zip is seen as MY-CO~38.ZIP", rendered("tarven.1"))
        self.assertEqual(alias_of("my-cool-game-v1.2.zip"), b"MY-CO~38.ZIP")
        self.assertIn(b"\r\nArchive:  MY-CO~38.ZIP (my-cool-game-v1.2.zip)\r\n", output)
        self.assertIn("(CAFÉ.ZIP) are seen as such", rendered("tarven.1"))
        plain = scratch_folder(self, "examples-names-")
        make_named(plain, "café.zip".encode(), [("FILE_ID.DIZ", b"cafe\r\n")])
        _, output = run_piped(TARVEN, plain, b"y")
        self.assertIn("\r\nArchive:  CAFÉ.ZIP\r\n".encode(), output)

    def test_an_earlier_runs_description(self):
        folder = scratch_folder(self, "examples-earlier-")
        make_named(folder, b"game.zip", [("FILE_ID.DIZ", b"game\r\n")])
        write(os.path.join(folder, "GAME.DIZ"), b"made by an earlier run\r\n")
        later = os.stat(os.path.join(folder, "game.zip")).st_mtime_ns + 1_000_000_000
        os.utime(os.path.join(folder, "GAME.DIZ"), ns=(later, later))
        _, output = run_piped(TARVEN, folder, b"y")
        self.assertIn(b"\r\nKept: GAME.DIZ (described before)\r\n", output)
        self.assertEqual(sorted(n for n in os.listdir(folder) if n != ".tarven-journal"), ["GAME.DIZ", "game.zip"])

    def test_the_screens_glyphs_of_host_names(self):
        # The screen's form of a name is its code page 437 text: what the
        # DOS byte stream carries, drawn glyph by glyph.
        folder = scratch_folder(self, "examples-glyphs-")
        for name in ("naïve résumé tool.zip", "日本語-133.zip"):
            make_named(folder, name.encode(), [("FILE_ID.DIZ", b"x\r\n")])
        run_piped(TARVEN, folder, b"y")
        env = program_environment()
        env["TEXTRT_STREAMS"] = "dos"
        _, output = run_piped(TARVEN, folder, b"y", env=env)
        shown = output.decode("cp437")
        self.assertIn("Kept: naïve résumé tool.diz (described before)", shown)
        self.assertIn("(???-133.zip)\r\nKept: ???-133.diz", shown)

    def test_the_lines_a_run_writes(self):
        folder = scratch_folder(self, "examples-lines-")
        make_named(folder, b"GAME.ZIP", [("FILE_ID.DIZ", b"game\r\n")])
        make_named(folder, b"NOTES.ZIP", [("README.TXT", b"notes\r\n")])
        run_piped(TARVEN, folder, b"y")
        _, output = run_piped(TARVEN, folder, b"y")
        self.assertIn(b"\r\nArchive:  GAME.ZIP\r\nKept: GAME.DIZ (described before)\r\n", output)
        self.assertIn(b"\r\nArchive:  NOTES.ZIP\r\nUnchanged: NOTES.ZIP (it held no description when it was last "
                      b"opened)\r\n", output)
        later = os.stat(os.path.join(folder, "GAME.ZIP")).st_mtime_ns + 5_000_000_000
        os.utime(os.path.join(folder, "GAME.ZIP"), ns=(later, later))
        _, output = run_piped(TARVEN, folder, b"y")
        self.assertIn(b"\r\nBackup: GAME.DIZ.~1~ (the description before)\r\n", output)
        self.assertEqual(read(os.path.join(folder, "GAME.DIZ.~1~")), b"game\r\n")
        # A run killed in its turns: the next says it made good.
        killed = scratch_folder(self, "examples-killed-")

        def make(area):
            make_named(area, b"GAME.ZIP", [("FILE_ID.DIZ", b"game\r\n")])
            make_named(area, b"TOOL.ZIP", [("FILE_ID.DIZ", b"tool\r\n")])
        make(killed)
        steps = steps_of_a_run(make, scratch_folder(self, "examples-steps-"))
        held, _, _ = run_held(killed, steps // 2, signal.SIGKILL)
        self.assertTrue(held)
        _, output = run_piped(TARVEN, killed, b"y")
        self.assertIn(b"Continue (Y/N)Y\r\nMade good: what a run that was stopped left", output)

    def test_names_on_standard_error_and_the_report(self):
        # 'Cut Upload 1.zip' quoted as ls quotes it.
        self.assertIn("('Cut Upload 1.zip')", rendered("tarven.1"))
        folder = scratch_folder(self, "examples-")
        write(os.path.join(folder, "Cut Upload 1.zip"), b"no archive")
        status, _, errors = run_piped_with_errors(TARVEN, folder, b"y")
        self.assertEqual(status, 1)
        self.assertIn(b"could not give its description: 'Cut Upload 1.zip';", errors)
        # The failure report tarven(1) shows: a listing name taken by a link.
        example = re.search(r"as (Path/File access error in line No line number in module TARVEN at address "
                            r"1A2B:3C4D)", rendered("tarven.1"))
        self.assertIsNotNone(example)
        write(os.path.join(folder, "PLANTED"), b"a user's file\r\n")
        os.symlink("PLANTED", os.path.join(folder, "DM~TMP"))
        status, output = run_piped(TARVEN, folder, b"y")
        self.assertEqual(status, 255)
        self.assertRegex(output, rb"\r\nPath/File access error in line No line number in module TARVEN   at address "
                                 rb"[0-9A-F]{4}:[0-9A-F]{4}\r\n$")

    def test_quendars_report_example_has_the_reports_layout(self):
        # No run makes quendar fail inside a failure screen on purpose (a
        # full disk ends through its handler): its page's example is held
        # to the layout every report has, the module name padded to eight.
        self.assertIn("Disk full in line No line number in module QUENDAR at address 1A2B:3C4D", rendered("quendar.1"))
        self.assertIn("Disk full in line No line number in module QUENDAR  at address 1A2B:3C4D",
                      unescaped(page_source("quendar.1")))

    def test_the_small_terminal_notice(self):
        self.assertIn("(needs 80 x 25, this terminal is 60 x 20)", rendered("tarven.1"))
        folder = scratch_folder(self, "examples-")
        run = ScreenRun(TARVEN, folder)
        self.addCleanup(run.close)
        run.tmux.resize(60, 20)
        run.wait_for_text("needs 80 x 25, this terminal is 60 x 20")
        run.tmux.resize(80, 25)
        run.wait_for_text("Continue (Y/N)")
        run.send_text("n")
        status, _ = run.wait_exit()
        self.assertEqual(status, 0)

    def test_quendars_names(self):
        # "Read me first.txt" is opened as READM~L1.TXT; a host name typed
        # opens its file.
        text = rendered("quendar.1")
        self.assertIn("So Read me first.txt is opened as READM~L1.TXT.", text)
        self.assertIn("such as my notes from 1994.txt, also opens that file", text)
        self.assertEqual(alias_of("Read me first.txt"), b"READM~L1.TXT")
        for name, typed in (("Read me first.txt", b"READM~L1.TXT"), ("my notes from 1994.txt", b"my notes from 1994.txt")):
            with self.subTest(name=name):
                folder = scratch_folder(self, "examples-")
                write(os.path.join(folder, name), b"Some text\r\n")
                status, _ = run_piped(QUENDAR, folder, typed + b"\r")
                self.assertEqual(status, 0)
                self.assertEqual(read(os.path.join(folder, "QUENDAR.TXT")), b"SOME TEXT\r\n")
        # "echo readme.txt | quendar" works.
        self.assertIn("echo readme.txt | quendar works", text)
        folder = scratch_folder(self, "examples-")
        write(os.path.join(folder, "readme.txt"), b"Read me\r\n")
        self.assertEqual(shell("echo readme.txt | TEXTRT_SOUND=off quendar > /dev/null", folder).returncode, 0)
        self.assertEqual(read(os.path.join(folder, "QUENDAR.TXT")), b"READ ME\r\n")


if __name__ == "__main__":
    unittest.main(verbosity=2)
