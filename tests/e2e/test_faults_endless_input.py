#!/usr/bin/env python3
"""quendar as installed, under tmux, given inputs that never end.

A device or a fifo named as the input is not an ordinary file: the
file-not-found screen, and no QUENDAR.TXT. A link to /dev/zero or
/dev/urandom leads out of the drive: the path is not found (76). A
regular file of NUL bytes as large as a disk allows is one line that never
ends (NUL bytes are dropped and never count toward the longest line), and a
termination signal ends the run inside that read as a break does:
"*Break*", no key wait, QUENDAR.TXT closed and empty, exit status 0."""
import os
import shlex
import signal
import threading
import time
import unittest

from e2e_support import QUENDAR, program_environment, read, scratch_folder
from tmux_screen import TmuxScreen

PROMPT = "Input Filename To QUENDAR: "
# A sparse file: no room on the disk, and reading it through at the rate a
# kernel hands out zero pages takes minutes.
ENDLESS_SIZE = 1 << 40
# How far the run must have read into it before the signal: well past the
# first buffers (of 256 KiB), so that the signal meets the read itself; small
# enough for a build under the sanitizers on a loaded machine to get there.
READ_BEFORE_SIGNAL = 32 << 20
BREAKS = {"SIGTERM": signal.SIGTERM, "SIGINT": signal.SIGINT, "SIGHUP": signal.SIGHUP}


def wait_until(predicate, timeout, what):
    deadline = time.monotonic() + timeout
    while not predicate():
        if time.monotonic() > deadline:
            raise TimeoutError(f"waited {timeout} s for {what}")
        time.sleep(0.01)


class EndlessInputTest(unittest.TestCase):

    def start(self, work, drives=None):
        """quendar in a tmux pane, started by a shell that notes its process
        id and, after it, its exit status."""
        self.notes = scratch_folder(self, "endless-notes-")
        script = ('sh -c \'echo $$ > "$1/pid"; exec "$2"\' sh "$NOTES" "$PROGRAM"; '
                  'echo $? > "$NOTES/status"; exec sleep 600')
        env = dict(program_environment(), NOTES=self.notes, PROGRAM=QUENDAR)
        if drives:
            env["TEXTRT_DRIVES"] = drives
        tmux = TmuxScreen(None, cwd=work, env=env, shell_command=shlex.join(["sh", "-c", script]))
        self.addCleanup(tmux.close)
        tmux.wait_for_text(PROMPT, timeout=20)
        return tmux

    def note(self, name):
        path = os.path.join(self.notes, name)
        text = read(path).decode().strip() if os.path.exists(path) else ""
        return text or None

    def type_name(self, tmux, name):
        tmux.send_text(name)
        tmux.wait_for(lambda s: s.row_text(7)[27:27 + len(name)] == name, what="the echo")
        tmux.send_keys("Enter")

    def read_position(self, pid, path):
        """How far the process has read in the file at path, or 0."""
        try:
            for fd in os.listdir(f"/proc/{pid}/fd"):
                if os.path.realpath(f"/proc/{pid}/fd/{fd}") == path:
                    with open(f"/proc/{pid}/fdinfo/{fd}") as f:
                        return int(f.readline().split()[1])
        except (FileNotFoundError, ProcessLookupError):
            pass
        return 0

    def test_a_device_or_fifo_as_input_is_not_found(self):
        not_found = "FILE DOES NOT EXIST !!!"
        out_of_drive = "Error Code  76  has occured."
        # (what, how IN.TXT is made, drives, the name typed, the screen's text)
        kinds = [
            ("a link to /dev/zero", lambda path: os.symlink("/dev/zero", path), None, "in.txt", out_of_drive),
            ("a link to /dev/urandom", lambda path: os.symlink("/dev/urandom", path), None, "in.txt", out_of_drive),
            ("a fifo", lambda path: os.mkfifo(path), None, "in.txt", not_found),
            ("/dev/zero on a drive of /dev", None, "D=/dev", "d:\\zero", not_found),
            ("/dev/urandom on a drive of /dev", None, "D=/dev", "d:\\urandom", not_found),
        ]
        for what, make, drives, typed, screen_text in kinds:
            with self.subTest(input=what):
                work = scratch_folder(self, "endless-device-")
                if make is not None:
                    make(os.path.join(work, "IN.TXT"))
                feeder = None
                if what == "a fifo":
                    # Fed for as long as someone reads it: opening it for
                    # writing waits for a reader, so a thread does it.
                    feeder = threading.Thread(target=feed_forever, args=(os.path.join(work, "IN.TXT"),),
                                              daemon=True)
                    feeder.start()
                tmux = self.start(work, drives)
                self.type_name(tmux, typed)
                tmux.wait_for_text(screen_text, timeout=10)
                self.assertFalse(os.path.exists(os.path.join(work, "QUENDAR.TXT")), "an output file was made")
                if screen_text == not_found:
                    tmux.send_text("x")
                wait_until(lambda: self.note("status") is not None, 10, "the end of the run")
                # A run that ends on a failure screen exits 1.
                self.assertEqual(self.note("status"), "1")
                self.assertEqual(sorted(os.listdir(work)), [] if make is None else ["IN.TXT"])
                if feeder is not None:
                    release_fifo(os.path.join(work, "IN.TXT"))

    def test_a_termination_signal_ends_a_line_that_never_ends(self):
        for name, sig in BREAKS.items():
            with self.subTest(signal=name):
                work = scratch_folder(self, "endless-nul-")
                endless = os.path.join(work, "IN.TXT")
                with open(endless, "wb") as f:
                    f.truncate(ENDLESS_SIZE)
                tmux = self.start(work)
                self.type_name(tmux, "in.txt")
                pid = int(self.note("pid"))
                self.addCleanup(kill_if_running, pid)
                wait_until(lambda: self.read_position(pid, endless) > READ_BEFORE_SIGNAL, 90,
                           "the run to read into the endless line")
                self.assertIsNone(self.note("status"), "the run ended before the signal")
                os.kill(pid, sig)
                # A read through the whole file would take minutes.
                wait_until(lambda: self.note("status") is not None, 10, f"the run to end on {name}")
                self.assertEqual(int(self.note("status")), 0)
                screen = tmux.wait_for_text("*Break*")
                self.assertIsNone(screen.find("Hit any key"), screen.text())
                self.assertIsNone(screen.find("DONE"), screen.text())
                self.assertEqual(read(os.path.join(work, "QUENDAR.TXT")), b"")


def kill_if_running(pid):
    """A run that did not end on its signal reads on after its test: stop it."""
    try:
        os.kill(pid, signal.SIGKILL)
    except ProcessLookupError:
        pass


def feed_forever(path):
    """Writes into the fifo at path until no one reads it any more."""
    try:
        with open(path, "wb", buffering=0) as fifo:
            while True:
                fifo.write(b"x" * 65536)
    except (BrokenPipeError, OSError):
        pass


def release_fifo(path):
    """Lets a feeder still waiting for a reader of the fifo at path go."""
    try:
        fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK)
        os.close(fd)
    except OSError:
        pass


if __name__ == "__main__":
    unittest.main(verbosity=2)
