#!/usr/bin/env python3
"""What a script reads of tarven's runs: the summary line on standard error
at the end of every run past its question (its counts, date and folder, a
break and a failure report too), --quiet's log of that line and the failure
lines alone, the screen as it was, and the descriptions of a folder of
hostile names paired with their archives by the documented rule."""
import datetime
import os
import signal
import subprocess
import unittest

from e2e_support import (TARVEN, ScreenChecks, ScreenRun, besides_summary, make_named, program_environment,
                         quoted_as_ls, read, run_piped_with_errors, scratch_folder, shown_name, summary_of, write)
from tarven_areas import run_held, steps_of_a_run

FAREWELL = b"Thanks for using TARVEN...\r\nHasta La Vista!\r\n\x07"


def make_mixed_area(folder):
    """Two archives described now, one described before, one uploaded
    again, one without a description, two that cannot be read, a link and a
    hidden archive passed over. Returns the counts a run gives."""
    make_named(folder, b"NEW.ZIP", [("FILE_ID.DIZ", b"new\r\n")])
    make_named(folder, b"new tool.arj", [("DESC.SDI", b"new tool\r\n")])
    make_named(folder, b"KEPT.ZIP", [("FILE_ID.DIZ", b"kept\r\n")])
    write(os.path.join(folder, "KEPT.DIZ"), b"described before\r\n")
    later = os.stat(os.path.join(folder, "KEPT.ZIP")).st_mtime_ns + 5_000_000_000
    os.utime(os.path.join(folder, "KEPT.DIZ"), ns=(later, later))
    make_named(folder, b"AGAIN.LZH", [("FILE_ID.DIZ", b"again\r\n")])
    write(os.path.join(folder, "AGAIN.DIZ"), b"the first upload's\r\n")
    os.utime(os.path.join(folder, "AGAIN.DIZ"), ns=(later - 10_000_000_000, later - 10_000_000_000))
    make_named(folder, b"NONE.ZIP", [("README.TXT", b"nothing\r\n")])
    write(os.path.join(folder, "BAD.ZIP"), b"no archive")
    write(os.path.join(os.fsencode(folder), b"it's bad.arj"), b"no archive either")
    os.symlink("NEW.ZIP", os.path.join(folder, "LINK.ZIP"))
    make_named(folder, b".HIDDEN.ZIP", [("FILE_ID.DIZ", b"hidden\r\n")])
    return {"archives": 7, "described": 3, "kept": 1, "backed_up": 1, "without_description": 1, "failed": 2,
            "passed_over": 2, "status": 1}


class SummaryTest(unittest.TestCase):
    def test_the_counts_the_date_and_the_folder(self):
        root = scratch_folder(self, "tarven-summary-")
        for folder_name in ("area", "file area's $HOME", "caf\xe9 \x1b[2J"):
            with self.subTest(folder=folder_name):
                folder = os.path.join(os.fsencode(root), folder_name.encode("latin-1"))
                os.mkdir(folder)
                counts = make_mixed_area(os.fsdecode(folder))
                before = datetime.datetime.now(datetime.timezone.utc).replace(microsecond=0)
                status, output, errors = run_piped_with_errors(TARVEN, folder, b"y")
                after = datetime.datetime.now(datetime.timezone.utc)
                self.assertEqual(status, 1, output[-800:] + errors)
                summary = summary_of(errors)
                self.assertEqual({k: summary[k] for k in counts}, counts, errors)
                when = datetime.datetime.fromisoformat(summary["date"].decode())
                self.assertTrue(before <= when <= after, (before, when, after))
                # The folder by the one rule, quoted as ls quotes it: the
                # shell takes it back, and it forges nothing.
                shown = shown_name(folder)
                self.assertEqual(summary["folder"], shown)
                line = errors.splitlines()[-1]
                os.makedirs(os.path.join(root, "shown"), exist_ok=True)
                write(os.path.join(os.fsencode(root), b"shown", os.path.basename(shown)), b"")
                self.assertTrue(line.endswith(b"/" + quoted_as_ls(os.path.join(root, "shown"),
                                                                  os.path.basename(shown)).lstrip(b"'")), line)
                self.assertNotIn(b"\x1b", errors)
                # The failure lines before it name the failed by host name.
                self.assertIn(b"tarven: 2 archives could not be read or could not give their description: BAD.ZIP, "
                              b"\"it's bad.arj\";", errors)
                self.assertIn(b"tarven: 2 entries named like archives were passed over", errors)

    def test_at_the_end_of_every_run_past_the_question(self):
        folder = scratch_folder(self, "tarven-summary-")
        make_named(folder, b"GAME.ZIP", [("FILE_ID.DIZ", b"game\r\n")])
        # N: nothing done, no summary.
        status, output, errors = run_piped_with_errors(TARVEN, folder, b"n")
        self.assertEqual((status, errors), (0, b""))
        # No archives: the notice, and a summary of none.
        empty = scratch_folder(self, "tarven-summary-empty-")
        status, output, errors = run_piped_with_errors(TARVEN, empty, b"yk")
        self.assertEqual(status, 0)
        self.assertEqual(besides_summary(errors), b"")
        self.assertEqual(summary_of(errors)["archives"], 0)
        # The failure report (a user's file at the listing's name): status
        # 255, said on standard error too.
        write(os.path.join(folder, "DM~TMP"), b"a user's file\r\n")
        status, output, errors = run_piped_with_errors(TARVEN, folder, b"y")
        self.assertEqual(status, 255)
        self.assertIn(b"tarven: the run ended on the failure report: File already exists (58)\n", errors)
        self.assertEqual((summary_of(errors)["status"], summary_of(errors)["archives"]), (255, 0))
        os.remove(os.path.join(folder, "DM~TMP"))
        # A break in the middle of the turns (SIGTERM at the middle one of
        # the steps of a run): status 0, the turns so far.
        def make(area):
            for name in (b"GAME.ZIP", b"TOOL.ZIP", b"ZZZ.ZIP"):
                make_named(area, name, [("FILE_ID.DIZ", b"game\r\n")])

        steps = steps_of_a_run(make, scratch_folder(self, "tarven-summary-steps-"))
        broken = scratch_folder(self, "tarven-summary-")
        make(broken)
        held, status, output = run_held(broken, steps // 2, signal.SIGTERM)
        self.assertTrue(held)
        self.assertEqual(status, 0, output[-500:])
        self.assertIn(b"*Break*", output)
        lines = output.split(b"\n")
        self.assertEqual(lines[-3:-1], [b"*Break*", output.splitlines()[-1]], output[-400:])
        summary = summary_of(output)
        self.assertEqual(summary["status"], 0)
        self.assertLess(summary["archives"], 3)

    def test_quiet_leaves_the_summary_and_the_failure_lines(self):
        folder = scratch_folder(self, "tarven-summary-")
        counts = make_mixed_area(folder)
        for argument, described in (("--quiet", counts["described"]), ("-q", 2)):
            with self.subTest(argument=argument):
                for name in ("NEW.DIZ", "new tool.sdi"):
                    if os.path.exists(os.path.join(folder, name)):
                        os.remove(os.path.join(folder, name))
                log = os.path.join(folder, "..", os.path.basename(folder) + ".log")
                self.addCleanup(lambda path=log: os.path.exists(path) and os.remove(path))
                with open(log, "wb") as out, open(os.devnull, "rb") as nothing:
                    status = subprocess.run([TARVEN, "--yes", argument], cwd=folder, stdin=nothing, stdout=out,
                                            stderr=subprocess.STDOUT, env=program_environment(), timeout=120).returncode
                self.assertEqual(status, 1)
                lines = read(log).splitlines()
                # The archivers' failures, tarven's, and the summary: nothing
                # of standard output.
                self.assertEqual([line.split(b":")[0] for line in lines],
                                 [b"pkunzip", b"arj", b"tarven", b"tarven", b"tarven"], lines)
                self.assertTrue(lines[2].startswith(b"tarven: 2 entries named like archives were passed over"))
                self.assertTrue(lines[3].startswith(b"tarven: 2 archives could not be read"))
                self.assertEqual(summary_of(read(log))["described"], described)
                self.assertEqual(summary_of(read(log))["failed"], counts["failed"])
                self.assertEqual(read(os.path.join(folder, "NEW.DIZ")), b"new\r\n")


class QuietScreenTest(ScreenChecks, unittest.TestCase):
    def test_the_screen_is_as_without_it(self):
        screens = []
        for args in ((), ("--quiet",)):
            folder = scratch_folder(self, "tarven-summary-")
            make_named(folder, b"GAME.ZIP", [("FILE_ID.DIZ", b"game\r\n")])
            run = ScreenRun(TARVEN, folder, args=args)
            self.addCleanup(run.close)
            run.wait_for_text("Continue (Y/N)")
            run.send_text("y")
            status, screen = run.wait_exit()
            self.assertEqual(status, 0, screen.text())
            self.assertEqual(read(os.path.join(folder, "GAME.DIZ")), b"game\r\n")
            screens.append(screen)
        # The farewell, and no summary below it on the terminal.
        self.assert_rows_as_before(screens[0], screens[1], range(1, 26))
        self.assert_row(screens[1], 22, "Thanks for using TARVEN...", 15)
        self.assert_row(screens[1], 23, "Hasta La Vista!", 11)
        self.assertNotIn("summary", screens[1].text())


def paired_description(archive, archives):
    """The description an archive's host name gets by tarven(1)'s rule: the
    host name with its extension replaced by diz, in small letters when the
    archive's extension has none, capitals otherwise; the whole host name
    with the extension added where two archives would get the same."""
    def replaced(name):
        stem, extension = name.rsplit(b".", 1)
        return stem + (b".diz" if extension == extension.lower() else b".DIZ")

    mine = replaced(archive)
    if sum(1 for other in archives if replaced(other) == mine) > 1:
        return archive + (b".diz" if archive.rsplit(b".", 1)[1] == archive.rsplit(b".", 1)[1].lower() else b".DIZ")
    return mine


class PairingTest(unittest.TestCase):
    # Host names of every kind a file area gets.
    ARCHIVES = [
        b"g0000012.zip", b"lower.zip", b"GAME.ZIP", b"Game2.Zip", "café.zip".encode(), b"caf\xe9-latin.zip",
        "日本語-133.zip".encode(), "naïve résumé tool.arj".encode(), b"evil\rArchive:  X.zip", b"tab\there.lzh",
        b"rtl\xe2\x80\xaefdp.zip", b"it's $(x) `y`.zip", b"-rf.zip", b"Super Tool 48 v1.2.zip",
        b"my-cool-game-v1.2.zip", b"TOOL.ZIP", b"TOOL.ARJ", b"Same Long.zip", b"Same Long.arj", b"x.y.z.LZH",
    ]

    def test_every_described_archive_pairs_with_its_description(self):
        folder = scratch_folder(self, "tarven-pairing-")
        for archive in self.ARCHIVES:
            make_named(folder, archive, [("FILE_ID.DIZ", b"the description of " + archive.replace(b"\r", b"") + b"\r\n")])
        for run in (1, 2):  # and a re-run pairs the same, making none twice
            status, output, errors = run_piped_with_errors(TARVEN, folder, b"y")
            self.assertEqual((status, besides_summary(errors)), (0, b""), output[-800:])
            names = set(os.listdir(os.fsencode(folder))) - {b".tarven-journal"}
            descriptions = {n for n in names if n.lower().endswith((b".diz", b".sdi"))}
            pairs = {archive: paired_description(archive, self.ARCHIVES) for archive in self.ARCHIVES}
            for archive, description in pairs.items():
                with self.subTest(run=run, archive=archive):
                    self.assertIn(description, descriptions)
                    self.assertEqual(read(os.path.join(os.fsencode(folder), description)),
                                     b"the description of " + archive.replace(b"\r", b"") + b"\r\n")
            self.assertEqual(descriptions, set(pairs.values()), "no description is left unpaired")
            self.assertEqual(names, set(self.ARCHIVES) | descriptions)
        self.assertEqual(summary_of(errors)["kept"], len(self.ARCHIVES))
        # As a sysop's script pairs them: for f in *.zip; do "${f%.*}.diz"
        script = ("for f in *.zip *.ZIP *.Zip *.arj *.ARJ *.lzh *.LZH; do [ -e \"$f\" ] || continue; e=${f##*.};"
                  " case $e in *[A-Z]*) d=DIZ;; *) d=diz;; esac;"
                  " if [ -e \"${f%.*}.$d\" ]; then echo \"paired $f\"; elif [ -e \"$f.$d\" ]; then echo \"whole $f\"; else echo \"none $f\"; fi;"
                  " done")
        result = subprocess.run(["sh", "-c", script], cwd=folder, capture_output=True, check=True)
        self.assertEqual(result.stdout.count(b"none"), 0, result.stdout)
        self.assertEqual(result.stdout.count(b"whole"), 4, result.stdout)


if __name__ == "__main__":
    unittest.main(verbosity=2)
