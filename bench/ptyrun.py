"""Runs a program on a pseudo-terminal of 80 x 25 and records what it sends,
with the time each piece arrived."""
import fcntl
import os
import pty
import select
import struct
import termios
import time


class PtyProgram:
    def __init__(self, argv, cwd=None, env=None):
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.chdir(cwd or ".")
            os.execve(argv[0], argv, env or os.environ)
        fcntl.ioctl(self.fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        self.received = bytearray()
        self.started = time.perf_counter()
        self.status = None

    def answer_queries(self, data):
        # A terminal answers the cursor position query and the keyboard protocol query.
        if b"\x1b[6n" in data:
            os.write(self.fd, b"\x1b[1;1R")
        if b"\x1b[c" in data or b"\x1b[0c" in data:
            # Primary device attributes; this terminal does not speak the
            # kitty keyboard protocol, so a "CSI ? u" query gets no answer.
            os.write(self.fd, b"\x1b[?62;22c")

    def read_for(self, seconds):
        deadline = time.perf_counter() + seconds
        while True:
            left = deadline - time.perf_counter()
            if left <= 0:
                return
            if not self.read_some(left):
                return

    def read_some(self, timeout):
        ready, _, _ = select.select([self.fd], [], [], timeout)
        if not ready:
            return True
        try:
            data = os.read(self.fd, 65536)
        except OSError:
            return False
        if not data:
            return False
        self.answer_queries(data)
        self.received += data
        return True

    def wait_for(self, needle, timeout=10):
        """Reads until needle has arrived; returns the seconds since start, or None."""
        deadline = time.perf_counter() + timeout
        while needle not in self.received:
            left = deadline - time.perf_counter()
            if left <= 0 or not self.read_some(left):
                return None
        return time.perf_counter() - self.started

    def send(self, data):
        os.write(self.fd, data)

    def cpu_seconds(self):
        """Processor time of the program's threads so far. From the scheduler's
        own count in nanoseconds where the system has it: the user and system
        times in clock ticks are sampled, and a program that wakes a hundred
        times a second for a few microseconds is charged whole ticks."""
        try:
            total_ns = 0
            for task in os.listdir(f"/proc/{self.pid}/task"):
                with open(f"/proc/{self.pid}/task/{task}/schedstat") as f:
                    total_ns += int(f.read().split()[0])
            return total_ns / 1e9
        except (OSError, ValueError, IndexError):
            pass
        with open(f"/proc/{self.pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        ticks = os.sysconf("SC_CLK_TCK")
        return (int(fields[11]) + int(fields[12])) / ticks

    def finish(self, timeout=10):
        deadline = time.perf_counter() + timeout
        while time.perf_counter() < deadline:
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid:
                self.status = os.waitstatus_to_exitcode(status)
                break
            self.read_some(0.05)
        else:
            os.kill(self.pid, 9)
            os.waitpid(self.pid, 0)
        try:
            while self.read_some(0.01) and select.select([self.fd], [], [], 0)[0]:
                pass
        except OSError:
            pass
        os.close(self.fd)
        return self.status
