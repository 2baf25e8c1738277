#!/usr/bin/env python3
"""quendar as installed, stopped by a signal from outside in the middle of a
long copy. SIGTERM, SIGHUP and SIGINT end the run as a break does, without
the key wait: "*Break*", QUENDAR.TXT closed holding a prefix of the copy
that ends on a line end, exit status 0. SIGSEGV, and every other signal
whose default action ends the process, kills it. Either way the terminal
gets its modes back: `stty -g` in the pane is the same before and after, the
cursor is visible, the colours are the defaults, and on a terminal that
speaks the kitty keyboard protocol the mode the run pushed is popped again.
SIGTSTP gives the terminal back to the shell until SIGCONT takes it again.
(tarven under signals: test_faults_signals_tarven.py.)"""
import fcntl
import os
import shlex
import shutil
import signal
import subprocess
import tempfile
import termios
import threading
import time
import unittest

from e2e_support import QUENDAR, program_environment, read, scratch_folder, write
from signal_checks import PaneChecks, process_alive, wait_until
from tmux_screen import TmuxScreen

MIB = 1 << 20
INPUT_NAME = "D:\\BIG.TXT"
# Short lines of one to three letters: many lines per MiB, so that the copy
# of the whole input lasts seconds.
BLOCK = b"".join(bytes([97 + i % 26]) * (1 + i % 3) + (b"Q" if i % 5 == 0 else b"") + b"\r\n" for i in range(997))
INPUT_SIZE = 200 * MIB

BREAKS = {"SIGTERM": signal.SIGTERM, "SIGHUP": signal.SIGHUP, "SIGINT": signal.SIGINT}
KILLS = {"SIGSEGV": signal.SIGSEGV}
# Signals with no use in the run whose default action ends the process.
ENDINGS = {name: getattr(signal, name) for name in
           ("SIGUSR1", "SIGUSR2", "SIGALRM", "SIGPROF", "SIGVTALRM", "SIGXCPU", "SIGIO", "SIGPWR", "SIGRTMIN",
            "SIGRTMAX")}


def size_of(path):
    try:
        return os.path.getsize(path)
    except OSError:
        return 0


class LongCopy:
    """The big input on a drive D: of its own, shared by every run."""

    def __init__(self):
        self.drive = tempfile.mkdtemp(prefix="faults-signals-d-")
        data = BLOCK * (INPUT_SIZE // len(BLOCK))
        with open(os.path.join(self.drive, "BIG.TXT"), "wb") as f:
            f.write(data)
        self.expected = data.upper()

    def close(self):
        shutil.rmtree(self.drive, ignore_errors=True)

    def environment(self):
        env = program_environment()
        env["TEXTRT_DRIVES"] = "D=" + self.drive
        env.pop("TEXTRT_FILE_BUFFER", None)
        return env


class SignalChecks:
    """Mixed into the test cases: what every signal must keep."""

    @property
    def copy(self):
        return COPY

    def assert_output_prefix(self, output, ends_on_line_end):
        self.assertGreater(len(output), 0, "the copy had not started")
        self.assertLess(len(output), len(self.copy.expected), "the copy was not cut short")
        self.assertEqual(output, self.copy.expected[:len(output)], "QUENDAR.TXT is not a prefix of the copy")
        if ends_on_line_end:
            self.assertTrue(output.endswith(b"\r\n"), output[-20:])


COPY = None


def setUpModule():
    global COPY
    COPY = LongCopy()


def tearDownModule():
    COPY.close()


class TerminalSignalTest(PaneChecks, SignalChecks, unittest.TestCase):
    """quendar under tmux, signalled while it copies."""

    def start_quendar(self):
        return self.start(QUENDAR, self.copy.environment(), "Input Filename To QUENDAR: ")

    def signal_mid_copy(self, tmux, sig):
        tmux.send_text(INPUT_NAME)
        tmux.wait_for_text(INPUT_NAME)
        tmux.send_keys("Enter")
        output = os.path.join(self.work, "QUENDAR.TXT")
        wait_until(lambda: size_of(output) > 0, 30, "QUENDAR.TXT to grow")
        return self.signal_and_wait(sig), read(output)

    def test_termination_signals_end_the_run_as_a_break(self):
        for name, sig in BREAKS.items():
            with self.subTest(signal=name):
                tmux = self.start_quendar()
                status, output = self.signal_mid_copy(tmux, sig)
                self.assertEqual(status, 0)
                self.assert_output_prefix(output, ends_on_line_end=True)
                screen = self.assert_terminal_restored(tmux)
                # The break text stands at the cursor, below the progress
                # marks, with no key wait after it.
                self.assertTrue(screen.row_text(9).startswith("<<<"), screen.text())
                self.assertTrue(screen.row_text(10).startswith("*Break*"), screen.text())
                self.assertIsNone(screen.find("Hit any key"), screen.text())
                self.assertIsNone(screen.find("DONE"), screen.text())

    def test_termination_signals_at_the_prompt(self):
        # While input_line waits for the name: the run ends at once, with no
        # key wait, and no output file is made.
        for name, sig in BREAKS.items():
            with self.subTest(signal=name):
                tmux = self.start_quendar()
                tmux.send_text("d:\\big")
                tmux.wait_for_text("d:\\big")
                self.assertEqual(self.signal_and_wait(sig), 0)
                screen = self.assert_terminal_restored(tmux)
                self.assertIsNotNone(screen.find("*Break*"), screen.text())
                self.assertIsNone(screen.find("Hit any key"), screen.text())
                self.assertIsNone(screen.find("Processing"), screen.text())
                self.assertEqual(os.listdir(self.work), [".notes"])

    def test_signals_that_end_the_process_restore_the_terminal_first(self):
        # While input_line waits: the terminal's modes, a visible cursor and
        # the default colours come back, then the process ends by the signal.
        for name, sig in ENDINGS.items():
            with self.subTest(signal=name):
                tmux = self.start_quendar()
                tmux.send_text("d:\\big")
                tmux.wait_for_text("d:\\big")
                self.assertEqual(self.signal_and_wait(sig), 128 + sig, "the process did not die by the signal")
                self.assert_terminal_restored(tmux)

    def test_fatal_signal_restores_the_terminal(self):
        for name, sig in KILLS.items():
            with self.subTest(signal=name):
                tmux = self.start_quendar()
                status, output = self.signal_mid_copy(tmux, sig)
                self.assertEqual(status, 128 + sig, "the process did not die by the signal")
                self.assert_output_prefix(output, ends_on_line_end=False)
                self.assert_terminal_restored(tmux)


def process_state(pid):
    """The state letter of pid in /proc ("T" while stopped), or None."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0]
    except FileNotFoundError:
        return None


def stty(tty, *args):
    return subprocess.run(["stty", "-F", tty, *args], capture_output=True, text=True, check=True).stdout.strip()


class StopContinueTest(PaneChecks, unittest.TestCase):
    """quendar under tmux as a job of a shell with job control, stopped by
    SIGTSTP while it waits for the name. The shell then does what shells do
    with the terminal it gets back (notes its modes, `stty sane`, a few words
    of its own) and continues the job with `fg`: while stopped the terminal
    is the shell's, and after SIGCONT raw mode and the whole screen are back
    and the name can be finished."""

    PROMPT = "Input Filename To QUENDAR: "

    def start_as_job(self):
        self.work = scratch_folder(self, "faults-stop-")
        self.notes = os.path.join(self.work, ".notes")
        os.mkdir(self.notes)
        self.go = os.path.join(self.notes, "go")
        os.mkfifo(self.go)
        script = (
            'set -m; stty -g > "$NOTES/before"; '
            'sh -c \'echo $$ > "$1/pid"; exec "$2"\' sh "$NOTES" "$PROGRAM"; rc=$?; '
            'while [ $rc -eq 148 ]; do '
            '  stty -g > "$NOTES/stopped.new"; mv "$NOTES/stopped.new" "$NOTES/stopped"; '
            '  stty sane; stty -g > "$NOTES/sane"; printf "\\r\\n[1] + Stopped  quendar\\r\\n$ "; '
            '  read word < "$NOTES/go"; fg > /dev/null; rc=$?; '
            'done; '
            'stty -g > "$NOTES/after"; printf AFTER; echo $rc > "$NOTES/status"; exec sleep 600')
        env = dict(program_environment(), NOTES=self.notes, PROGRAM=QUENDAR)
        tmux = TmuxScreen(None, cwd=self.work, env=env, shell_command=shlex.join(["sh", "-c", script]))
        self.addCleanup(tmux.close)
        tmux.wait_for_text(self.PROMPT, timeout=20)
        return tmux

    def test_stop_gives_the_terminal_back_and_continue_takes_it_again(self):
        tmux = self.start_as_job()
        write(os.path.join(self.work, "IN.TXT"), b"stopped and continued\r\n")
        tmux.send_text("in.t")
        tmux.wait_for_text(self.PROMPT + "in.t")
        pid = int(self.note("pid"))
        os.kill(pid, signal.SIGTSTP)
        wait_until(lambda: self.note("sane") is not None, 10, "the stop")
        self.assertEqual(process_state(pid), "T")
        self.assertEqual(self.note("stopped"), self.note("before"), "the terminal was not given back")
        screen = tmux.wait_for_text("[1] + Stopped")
        self.assertTrue(screen.cursor[2], "the cursor is hidden while stopped")
        with open(self.go, "w") as go:
            go.write("fg\n")
        screen = tmux.wait_for(lambda s: s.find("Stopped") is None and s.row_text(7).rstrip() == self.PROMPT + "in.t",
                               what="the whole screen drawn again")
        self.assertTrue(screen.row_text(2).startswith("\u2551  QUENDAR.EXE by Morvendayle  \u2551"), screen.text())
        modes = stty(tmux.pane_tty(), "-a").split()
        for mode in ("-icanon", "-echo", "-isig", "-icrnl"):
            self.assertIn(mode, modes, "raw mode was not taken again")
        tmux.send_text("xt")
        tmux.send_keys("Enter")
        wait_until(lambda: self.note("status") is not None, 30, "the end of the run")
        self.assertEqual(int(self.note("status")), 0)
        screen = tmux.capture()
        self.assertIsNotNone(screen.find("   DONE   "), screen.text())
        self.assertEqual(read(os.path.join(self.work, "QUENDAR.TXT")), b"STOPPED AND CONTINUED\r\n")
        self.assertEqual(self.note("after"), self.note("sane"), "the modes the shell set were not given back")


class KittyTerminal:
    """A pseudo-terminal of 80 x 25 played by the test, answering the
    start-up queries as a terminal with the kitty keyboard protocol does,
    and keeping everything the program writes."""

    def __init__(self, argv, cwd, env):
        self.master, self.slave = os.openpty()
        fcntl.ioctl(self.slave, termios.TIOCSWINSZ, b"\x19\x00\x50\x00\x00\x00\x00\x00")
        self.modes_before = termios.tcgetattr(self.slave)
        self.received = bytearray()
        self.lock = threading.Lock()
        self.process = subprocess.Popen(argv, cwd=cwd, env=env, stdin=self.slave, stdout=self.slave,
                                        stderr=self.slave, start_new_session=True,
                                        preexec_fn=lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0))
        self.reader = threading.Thread(target=self.read_all, daemon=True)
        self.reader.start()

    def read_all(self):
        while True:
            try:
                data = os.read(self.master, 65536)
            except OSError:
                return
            if not data:
                return
            with self.lock:
                before = len(self.received)
                self.received += data
                seen = bytes(self.received[max(0, before - 8):])
            if b"\x1b[6n" in seen:
                os.write(self.master, b"\x1b[1;1R")
            if b"\x1b[?u" in seen:
                os.write(self.master, b"\x1b[?0u")
            if b"\x1b[c" in seen:
                os.write(self.master, b"\x1b[?62;22c")

    def output(self):
        with self.lock:
            return bytes(self.received)

    def wait_for(self, needle, timeout=20):
        wait_until(lambda: needle in self.output(), timeout, repr(needle))

    def drain(self):
        """Waits until the program's last bytes have been read."""
        while True:
            seen = len(self.output())
            time.sleep(0.1)
            if len(self.output()) == seen:
                return

    def type(self, data):
        os.write(self.master, data)

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()
        for fd in (self.slave, self.master):
            try:
                os.close(fd)
            except OSError:
                pass


class KittySignalTest(SignalChecks, unittest.TestCase):

    def test_keyboard_mode_popped_on_every_signal(self):
        for name, sig in {**BREAKS, **KILLS}.items():
            with self.subTest(signal=name):
                work = scratch_folder(self, "faults-kitty-")
                terminal = KittyTerminal([QUENDAR], work, self.copy.environment())
                self.addCleanup(terminal.close)
                terminal.wait_for(b"Input Filename To QUENDAR:")
                self.assertIn(b"\x1b[>1u", terminal.output(), "the run did not push the kitty keyboard mode")
                terminal.type(INPUT_NAME.encode() + b"\r")
                output = os.path.join(work, "QUENDAR.TXT")
                wait_until(lambda: size_of(output) > 0, 30, "QUENDAR.TXT to grow")
                terminal.process.send_signal(sig)
                status = terminal.process.wait(timeout=30)
                self.assertEqual(status, -sig if name in KILLS else 0)
                self.assert_output_prefix(read(output), ends_on_line_end=name in BREAKS)
                terminal.drain()
                written = terminal.output()
                pushed = written.rfind(b"\x1b[>1u")
                self.assertGreater(written.find(b"\x1b[<u", pushed), pushed, "the kitty keyboard mode was left on")
                self.assertGreater(written.rfind(b"\x1b[?25h"), written.rfind(b"\x1b[?25l"),
                                   "the cursor was left hidden")
                self.assertEqual(termios.tcgetattr(terminal.slave), terminal.modes_before, "terminal modes differ")


if __name__ == "__main__":
    unittest.main(verbosity=2)
