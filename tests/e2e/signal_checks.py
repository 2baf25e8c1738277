"""What the signal tests share: a wait for a condition, a program run from a
shell in a tmux pane that notes `stty -g` before and after it, its process
id and exit status, and whether a process runs."""
import os
import shlex
import time

from e2e_support import read, scratch_folder
from tmux_screen import TmuxScreen


def wait_until(predicate, timeout, what):
    deadline = time.monotonic() + timeout
    while not predicate():
        if time.monotonic() > deadline:
            raise TimeoutError(f"waited {timeout} s for {what}")
        time.sleep(0.005)


class PaneChecks:
    """Runs a program from a shell in a tmux pane, which notes `stty -g`
    before and after the program, its process id and exit status, and then
    writes a word of its own."""

    def start(self, program, env, ready):
        self.work = scratch_folder(self, "faults-signals-")
        self.notes = os.path.join(self.work, ".notes")  # hidden from the DOS side
        os.mkdir(self.notes)
        script = (
            'stty -g > "$NOTES/before"; '
            'sh -c \'echo $$ > "$1/pid"; exec "$2"\' sh "$NOTES" "$PROGRAM"; '
            'rc=$?; stty -g > "$NOTES/after"; printf AFTER; echo $rc > "$NOTES/status"; exec sleep 600')
        env = dict(env, NOTES=self.notes, PROGRAM=program)
        tmux = TmuxScreen(None, cwd=self.work, env=env, shell_command=shlex.join(["sh", "-c", script]))
        self.addCleanup(tmux.close)
        tmux.wait_for_text(ready, timeout=20)
        return tmux

    def note(self, name):
        path = os.path.join(self.notes, name)
        return read(path).decode().strip() if os.path.exists(path) else None

    def signal_and_wait(self, sig, timeout=30):
        os.kill(int(self.note("pid")), sig)
        wait_until(lambda: self.note("status") is not None, timeout, "the end of the run")
        return int(self.note("status"))

    def assert_terminal_restored(self, tmux):
        self.assertEqual(self.note("after"), self.note("before"), "stty -g differs after the run")
        screen = tmux.wait_for_text("AFTER")
        self.assertTrue(screen.cursor[2], "the cursor is hidden after the run")
        row, column = screen.find("AFTER")
        for i in range(5):
            cell = screen.cell(row, column + i)
            self.assertEqual((cell.fg, cell.bg, cell.blink, cell.bold), (None, None, False, False),
                             f"the shell writes in colours the run left: {cell}")
        return screen


def process_alive(pid):
    """Whether pid runs (a zombie counts as ended)."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except FileNotFoundError:
        return False
