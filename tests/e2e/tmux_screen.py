"""Runs a program in a private tmux server of 80 x 25 and reads its screen
cell by cell: character, foreground, background and blink.

Typical use:

    from tmux_screen import TmuxScreen

    with TmuxScreen([program, "arg"], cwd=work) as tmux:
        tmux.wait_for_text("Continue (Y/N)")
        tmux.send_text("y")                 # literal characters
        tmux.send_keys("Enter", "C-\\\\")   # tmux key names
        screen = tmux.capture()
        assert screen.row_text(3).startswith("    This program")
        assert screen.cell(3, 5).fg == 9    # PC colour numbers
        status = tmux.wait_exit()

Colours are PC colour numbers: 0 black, 1 blue, 2 green, 3 cyan, 4 red,
5 magenta, 6 brown, 7 light grey, 8 to 15 their bright forms. A colour the
terminal was never told (its default) is None. tmux reports no colour for
cells that were only erased, so compare colours on cells that were written.

Every server is private (its own socket name) and killed when the object is
closed. Waits poll with a deadline and raise TimeoutError with the last
screen in the message, never sleep for a fixed long time.
"""
import os
import re
import shlex
import subprocess
import tempfile
import time
import uuid
from dataclasses import dataclass

WIDTH = 80
HEIGHT = 25

# SGR colour order (black, red, green, yellow, blue, magenta, cyan, white) to
# PC colour order (black, blue, green, cyan, red, magenta, brown, grey).
_SGR_TO_PC = [0, 4, 2, 6, 1, 5, 3, 7]
# PC colour to SGR index, the map the library draws with.
PC_TO_SGR = [0, 4, 2, 6, 1, 5, 3, 7]


@dataclass(frozen=True)
class Cell:
    char: str = " "
    fg: int | None = None
    bg: int | None = None
    blink: bool = False
    bold: bool = False


class Screen:
    """The captured pane: rows 1 to height, columns 1 to width, from the top left."""

    def __init__(self, rows, cursor=None):
        self.rows = rows            # list of lists of Cell
        self.cursor = cursor        # (row, column, visible), 1-based, or None

    def cell(self, row, column):
        return self.rows[row - 1][column - 1]

    def row_text(self, row):
        return "".join(c.char for c in self.rows[row - 1])

    def text(self):
        return "\n".join(self.row_text(r) for r in range(1, len(self.rows) + 1))

    def find(self, needle):
        """The (row, column) where needle starts, or None."""
        for r in range(1, len(self.rows) + 1):
            at = self.row_text(r).find(needle)
            if at >= 0:
                return r, at + 1
        return None

    def __str__(self):
        return self.text()


_SGR = re.compile(r"\x1b\[([0-9;:]*)m")
_OTHER_ESCAPE = re.compile(r"\x1b(\[[0-9;?]*[A-Za-z@`]|[^\[])")


class _Pen:
    def __init__(self):
        self.fg = None
        self.bg = None
        self.blink = False
        self.bold = False

    def apply(self, params):
        codes = [int(p) if p else 0 for p in re.split("[;:]", params)] if params else [0]
        i = 0
        while i < len(codes):
            c = codes[i]
            if c == 0:
                self.__init__()
            elif c == 1:
                self.bold = True
            elif c == 22:
                self.bold = False
            elif c == 5:
                self.blink = True
            elif c == 25:
                self.blink = False
            elif 30 <= c <= 37:
                self.fg = _SGR_TO_PC[c - 30]
            elif 90 <= c <= 97:
                self.fg = _SGR_TO_PC[c - 90] + 8
            elif c == 39:
                self.fg = None
            elif 40 <= c <= 47:
                self.bg = _SGR_TO_PC[c - 40]
            elif 100 <= c <= 107:
                self.bg = _SGR_TO_PC[c - 100] + 8
            elif c == 49:
                self.bg = None
            elif c in (38, 48) and i + 1 < len(codes):
                # 256-colour and direct colours: the first 16 of the palette
                # are mapped, others kept as None.
                value = None
                if codes[i + 1] == 5 and i + 2 < len(codes):
                    n = codes[i + 2]
                    value = (_SGR_TO_PC[n] if n < 8 else _SGR_TO_PC[n - 8] + 8) if n < 16 else None
                    i += 2
                elif codes[i + 1] == 2:
                    i += 4
                if c == 38:
                    self.fg = value
                else:
                    self.bg = value
            i += 1

    def cell(self, char):
        return Cell(char, self.fg, self.bg, self.blink, self.bold)


def parse_capture(text, width=WIDTH, height=HEIGHT):
    """Parses `capture-pane -p -e -N` output into a Screen of height rows of width cells."""
    rows = []
    pen = _Pen()
    for line in text.split("\n")[:height]:
        cells = []
        i = 0
        while i < len(line):
            if line[i] == "\x1b":
                m = _SGR.match(line, i)
                if m:
                    pen.apply(m.group(1))
                    i = m.end()
                    continue
                m = _OTHER_ESCAPE.match(line, i)
                i = m.end() if m else i + 1
                continue
            cells.append(pen.cell(line[i]))
            i += 1
        cells = cells[:width]
        cells += [Cell()] * (width - len(cells))
        rows.append(cells)
    while len(rows) < height:
        rows.append([Cell()] * width)
    return Screen(rows)


class TmuxScreen:
    """A program running alone in a private tmux server with one 80 x 25 pane."""

    def __init__(self, argv, cwd=None, env=None, width=WIDTH, height=HEIGHT, shell_command=None):
        """Starts argv (a list), or shell_command (a string for sh -c) when given.
        env replaces the environment (LANG is set to C.UTF-8 when absent)."""
        self.width = width
        self.height = height
        self.socket = "textrt-" + uuid.uuid4().hex[:12]
        self._conf = tempfile.NamedTemporaryFile("w", prefix="tmux-", suffix=".conf", delete=False)
        self._conf.write("set -g status off\nset -g remain-on-exit on\nset -g history-limit 2000\n")
        self._conf.close()
        self.env = dict(os.environ if env is None else env)
        self.env.setdefault("LANG", "C.UTF-8")
        self.env.pop("TMUX", None)
        command = shell_command if shell_command is not None else "exec " + shlex.join(argv)
        self._tmux("new-session", "-d", "-s", "main", "-x", str(width), "-y", str(height),
                   "-c", cwd or os.getcwd(), command)

    # -- plumbing --------------------------------------------------------------

    def _tmux(self, *args, check=True):
        result = subprocess.run(["tmux", "-u", "-L", self.socket, "-f", self._conf.name, *args],
                                env=self.env, capture_output=True, text=True)
        if check and result.returncode != 0:
            raise RuntimeError(f"tmux {' '.join(args)} failed: {result.stderr.strip()}")
        return result.stdout

    def close(self):
        self._tmux("kill-server", check=False)
        try:
            os.unlink(self._conf.name)
        except OSError:
            pass

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    # -- input -------------------------------------------------------------------

    def send_keys(self, *keys):
        """tmux key names: "Enter", "Escape", "Up", "F1", "C-c", "C-\\\\", "M-x", ..."""
        self._tmux("send-keys", "-t", "main", *keys)

    def send_text(self, text):
        """Literal characters, as typed."""
        self._tmux("send-keys", "-t", "main", "-l", text)

    def send_bytes(self, data):
        """Raw bytes, as the terminal would send them."""
        self._tmux("send-keys", "-t", "main", "-H", *[f"{b:02x}" for b in data])

    def resize(self, width, height):
        """The window takes a new size, as when a user drags it; the program
        gets SIGWINCH."""
        self._tmux("resize-window", "-t", "main", "-x", str(width), "-y", str(height))
        self.width = width
        self.height = height

    # -- output ----------------------------------------------------------------

    def capture(self):
        """The pane now, with the cursor."""
        text = self._tmux("capture-pane", "-p", "-e", "-N", "-t", "main")
        screen = parse_capture(text, self.width, self.height)
        screen.cursor = self.cursor()
        return screen

    def pane_tty(self):
        """The path of the pane's terminal, as the program sees it."""
        return self._tmux("display", "-p", "-t", "main", "#{pane_tty}").strip()

    def cursor(self):
        """(row, column, visible) of the pane's cursor, 1-based."""
        x, y, flag = self._tmux("display", "-p", "-t", "main",
                                "#{cursor_x} #{cursor_y} #{cursor_flag}").split()
        return int(y) + 1, int(x) + 1, flag == "1"

    def wait_for(self, predicate, timeout=10.0, what="the screen"):
        """Captures until predicate(screen) is true; returns that screen."""
        deadline = time.monotonic() + timeout
        while True:
            screen = self.capture()
            if predicate(screen):
                return screen
            if time.monotonic() > deadline:
                raise TimeoutError(f"waited {timeout} s for {what}; the screen was:\n{screen.text()}")
            time.sleep(0.02)

    def wait_for_text(self, needle, timeout=10.0):
        return self.wait_for(lambda s: s.find(needle) is not None, timeout, repr(needle))

    # -- the program's end ---------------------------------------------------

    def dead(self):
        """None while the program runs, else its exit status (or -1 when
        tmux knows no status, as after a signal)."""
        out = self._tmux("display", "-p", "-t", "main", "#{pane_dead} #{pane_dead_status}").split()
        if not out or out[0] != "1":
            return None
        if len(out) < 2:
            # tmux sometimes misses a quick exit's status: make it look again.
            self._tmux("run-shell", "true", check=False)
            out = self._tmux("display", "-p", "-t", "main", "#{pane_dead} #{pane_dead_status}").split()
            return int(out[1]) if len(out) > 1 else -1
        return int(out[1])

    def wait_exit(self, timeout=10.0):
        """Waits for the program to end; returns its exit status."""
        deadline = time.monotonic() + timeout
        while True:
            status = self.dead()
            if status is not None:
                return status
            if time.monotonic() > deadline:
                raise TimeoutError(f"the program did not end in {timeout} s; the screen was:\n"
                                   f"{self.capture().text()}")
            time.sleep(0.02)
