#!/usr/bin/env python3
"""tarven as installed, stopped by a signal from outside while an archiver
it started through the interpreter works: under tmux the run ends after the
command as a break, the break keys end the whole run, a fatal signal gives
the terminal back; with piped streams the interpreter gets the signal too
and the run ends at once; with its output a pipe whose reader left, every
archive still gets its description."""
import os
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

from e2e_support import (JOURNAL, TARVEN, listing, make_archive, make_standard_archives, program_environment, read,
                         run_piped_with_errors, scratch_folder, write)
from arj_headers import OS_2, from_host  # tests/fixtures, put on the path by e2e_support
from signal_checks import PaneChecks, process_alive, wait_until


class TarvenSignalTest(PaneChecks, unittest.TestCase):
    """tarven under tmux, signalled while an archiver it started through the
    interpreter is at work: an arj that lists as the real one does and then
    hangs in the extraction until the adapter's time limit stops it."""

    TIME_LIMIT = 3  # seconds, TEXTRT_ARCHIVER_TIMEOUT

    def start_tarven(self, archives=1):
        """tarven at work on the first of archives ARJ archives; the file
        self.starts holds one line for each extraction the archiver began."""
        self.tools = scratch_folder(self, "faults-signals-tools-")
        self.hung = os.path.join(self.tools, "hung.pid")
        self.starts = os.path.join(self.tools, "starts")
        # ARJ members made on OS/2 go to the archiver (the adapter reads no
        # such header itself): one that lists as arj does and hangs in the
        # extraction.
        real = shutil.which("arj", path="/usr/local/bin:/usr/bin:/bin")
        with open(os.path.join(self.tools, "arj"), "w") as f:
            f.write(f'#!/bin/sh\ncase "$1" in v) exec "{real}" "$@";; esac\n'
                    f'echo $$ >> "{self.starts}"\n'
                    f'echo $$ > "{self.hung}.new"; mv "{self.hung}.new" "{self.hung}"\nexec sleep 600\n')
        os.chmod(os.path.join(self.tools, "arj"), 0o755)
        env = program_environment()
        env["PATH"] = self.tools + ":" + env["PATH"]
        env["TEXTRT_ARCHIVER_TIMEOUT"] = str(self.TIME_LIMIT)
        tmux = self.start(TARVEN, env, "Continue (Y/N)")
        for i in range(archives):
            name = "ABC.ARJ" if i == 0 else f"ABC{i}.ARJ"
            path = os.path.join(self.work, name)
            make_archive(path, [("FILE_ID.DIZ", name.encode() + b"\r\n")])
            write(path, from_host(read(path), OS_2))
        self.before = sorted(os.listdir(self.work))
        tmux.send_text("y")
        wait_until(lambda: os.path.exists(self.hung), 30, "the archiver to start extracting")
        return tmux

    def assert_nothing_left(self):
        pid = int(read(self.hung))
        wait_until(lambda: not process_alive(pid), 10, "the hung archiver to be stopped")
        self.assertEqual(sorted(os.listdir(self.work)), self.before, "files left in the directory")

    def test_termination_signal_ends_the_run_after_the_command(self):
        # The break waits for the command the run is waiting on, which gets
        # the signal too and stops its archiver, then ends the run at the
        # next statement: no description, no farewell.
        for name, sig in (("SIGTERM", signal.SIGTERM), ("SIGHUP", signal.SIGHUP)):
            with self.subTest(signal=name):
                tmux = self.start_tarven()
                started = time.monotonic()
                status = self.signal_and_wait(sig, timeout=self.TIME_LIMIT + 30)
                self.assertLess(time.monotonic() - started, self.TIME_LIMIT - 1,
                                "the run waited for the archiver's time limit")
                self.assertEqual(status, 0)
                screen = self.assert_terminal_restored(tmux)
                self.assertIsNotNone(screen.find("*Break*"), screen.text())
                self.assertIsNone(screen.find("Thanks for using TARVEN"), screen.text())
                self.assertIsNone(screen.find("Hit any key"), screen.text())
                self.assert_nothing_left()

    def test_break_keys_while_a_command_runs_end_the_run(self):
        # One Ctrl+C, or Ctrl+\\, reaches the command as its interrupt (the
        # adapter stops its archiver) and ends the run at its next statement:
        # no other archive is opened, no farewell, the break's key wait.
        for key in ("C-c", "C-\\"):
            with self.subTest(key=key):
                tmux = self.start_tarven(archives=5)
                started = time.monotonic()
                tmux.send_keys(key)
                screen = tmux.wait_for_text("Hit any key to return to system", timeout=self.TIME_LIMIT + 30)
                self.assertLess(time.monotonic() - started, self.TIME_LIMIT - 1,
                                "the run waited for the archiver's time limit")
                self.assertIsNotNone(screen.find("*Break*"), screen.text())
                self.assertIsNone(screen.find("Thanks for using TARVEN"), screen.text())
                self.assertEqual(len(read(self.starts).split()), 1, "the run went on to another archive")
                time.sleep(0.3)  # keys typed before the key wait are dropped
                tmux.send_keys("k")
                wait_until(lambda: self.note("status") is not None, 30, "the end of the run")
                self.assertEqual(int(self.note("status")), 0)
                self.assert_terminal_restored(tmux)
                self.assert_nothing_left()

    def test_fatal_signal_while_a_command_runs(self):
        # A fatal signal runs none of the run's own clean-up: its work folder
        # and journal stay, and the next run makes good what it left.
        tmux = self.start_tarven()
        status = self.signal_and_wait(signal.SIGSEGV)
        self.assertEqual(status, 128 + signal.SIGSEGV)
        self.assert_terminal_restored(tmux)
        pid = int(read(self.hung))
        wait_until(lambda: not process_alive(pid), 10, "the hung archiver to be stopped")
        left = sorted(set(os.listdir(self.work)) - set(self.before))
        self.assertEqual(len(left), 2, left)
        self.assertIn(JOURNAL, left)
        self.assertTrue(all(n.startswith((".TARV", JOURNAL)) for n in left), left)
        status, output, _ = run_piped_with_errors(TARVEN, self.work, b"y")
        self.assertEqual(status, 0, output)
        self.assertIn(b"Made good: what a run that was stopped left (in the turn of ABC.ARJ)", output)
        self.assertEqual(sorted(os.listdir(self.work)), sorted(self.before + ["ABC.DIZ"]))
        self.assertEqual(read(os.path.join(self.work, "ABC.DIZ")), b"ABC.ARJ\r\n")


class PipedTarvenSignalTest(unittest.TestCase):
    """tarven with piped streams (the interpreter shares them), signalled
    while the archiver hangs: the interpreter gets the signal too, stops the
    archiver and removes its work folder, and the run ends as a break at
    once instead of after the archiver's time limit."""

    TIME_LIMIT = 5  # seconds, TEXTRT_ARCHIVER_TIMEOUT

    def test_termination_signal_reaches_the_command(self):
        for name, sig in (("SIGTERM", signal.SIGTERM), ("SIGHUP", signal.SIGHUP), ("SIGINT", signal.SIGINT)):
            with self.subTest(signal=name):
                work = scratch_folder(self, "faults-signals-piped-")
                hung = os.path.join(work, "..", os.path.basename(work) + ".pid")
                self.addCleanup(lambda path=hung: os.path.exists(path) and os.unlink(path))
                tools = scratch_folder(self, "faults-signals-tools-")
                # ARJ members made on OS/2 go to the archiver: one that hangs.
                with open(os.path.join(tools, "arj"), "w") as f:
                    f.write(f'#!/bin/sh\necho $$ > "{hung}.new"; mv "{hung}.new" "{hung}"\nexec sleep 600\n')
                os.chmod(os.path.join(tools, "arj"), 0o755)
                make_archive(os.path.join(work, "ABC.ARJ"), [("FILE_ID.DIZ", b"ABC\r\n")])
                write(os.path.join(work, "ABC.ARJ"), from_host(read(os.path.join(work, "ABC.ARJ")), OS_2))
                before = sorted(os.listdir(work))
                env = program_environment()
                env["PATH"] = tools + ":" + env["PATH"]
                env["TEXTRT_ARCHIVER_TIMEOUT"] = str(self.TIME_LIMIT)
                with tempfile.TemporaryFile() as out:
                    process = subprocess.Popen([TARVEN], cwd=work, stdin=subprocess.PIPE, stdout=out,
                                               stderr=subprocess.DEVNULL, env=env, start_new_session=True)
                    process.stdin.write(b"y")
                    process.stdin.close()
                    wait_until(lambda: os.path.exists(hung), 30, "the archiver to start extracting")
                    started = time.monotonic()
                    process.send_signal(sig)
                    status = process.wait(timeout=self.TIME_LIMIT + 30)
                    self.assertLess(time.monotonic() - started, self.TIME_LIMIT - 2,
                                    "the run waited for the archiver's time limit")
                    out.seek(0)
                    output = out.read()
                self.assertEqual(status, 0)
                self.assertIn(b"*Break*", output)
                self.assertNotIn(b"Thanks for using TARVEN", output)
                pid = int(read(hung))
                wait_until(lambda: not process_alive(pid), 10, "the hung archiver to be stopped")
                self.assertEqual(sorted(os.listdir(work)), before, "files left in the directory")


class ClosedOutputTest(unittest.TestCase):
    """tarven with standard output a pipe whose reader leaves after the
    introduction: the archivers write into the closed pipe, and still every
    archive gets its description and no work folder is left."""

    def test_reader_gone_after_the_introduction(self):
        work = scratch_folder(self, "faults-pipe-")
        expected = make_standard_archives(work)
        archives = sorted(os.listdir(work))
        process = subprocess.Popen([TARVEN], cwd=work, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                   stderr=subprocess.DEVNULL, env=program_environment(), start_new_session=True)
        seen = b""
        while b"Continue (Y/N)" not in seen:
            chunk = process.stdout.read1(4096)
            self.assertTrue(chunk, seen)
            seen += chunk
        process.stdout.close()
        process.stdin.write(b"y")
        process.stdin.close()
        # Its own last words go nowhere, and the run still ends normally.
        self.assertEqual(process.wait(timeout=60), 0)
        self.assertEqual(listing(work), sorted(archives + list(expected)))
        for name, data in expected.items():
            self.assertEqual(read(os.path.join(work, name)), data, name)


if __name__ == "__main__":
    unittest.main(verbosity=2)
