"""What the end-to-end tests of tarven and quendar share: where the installed
programs are, runs under tmux that keep the final screen, runs with piped
standard streams; and, from modules of their own offered here too, host
names as shown (e2e_names), what runs write for a log (e2e_logs), checks
of screen cells (e2e_screen_checks), folders and real archives
(e2e_folders)."""
import contextlib
import os
import pty
import re
import select
import shlex
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.environ.get("TEXTRT_SOURCE_DIR", os.path.dirname(os.path.dirname(HERE)))
PREFIX = os.environ.get("TEXTRT_PREFIX") or os.environ.get("TEXTRT_BUILD_DIR") or os.path.join(SOURCE, "build")
BIN = os.path.join(PREFIX, "bin")
TARVEN = os.path.join(BIN, "tarven")
QUENDAR = os.path.join(BIN, "quendar")
LIBEXEC = os.path.join(PREFIX, "libexec", "textrt")
# The host's own program folders, without ours: where the real archivers are.
HOST_PATH = "/usr/local/bin:/usr/bin:/bin"

sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(SOURCE, "tests", "fixtures"))
from make_lzh import build_lzh  # noqa: E402
from tmux_screen import TmuxScreen  # noqa: E402

# Code page 437 glyphs the programs draw, by code.
GLYPH = {179: "│", 186: "║", 187: "╗", 188: "╝", 191: "┐", 192: "└", 196: "─", 200: "╚", 201: "╔",
         205: "═", 217: "┘", 218: "┌"}

# The default failure report's tail: module name and the place of the call.
ADDRESS = rb" at address [0-9A-F]{4}:[0-9A-F]{4}"


def program_environment(home=None, sound_off=True):
    """The environment of a run: ours, without a terminal multiplexer's
    traces, with tones silenced unless a test captures them."""
    env = dict(os.environ)
    env.pop("TMUX", None)
    env.pop("COMSPEC", None)
    env.pop("TEXTRT_DRIVES", None)
    env["PATH"] = "/usr/local/bin:/usr/bin:/bin"
    if sound_off:
        env["TEXTRT_SOUND"] = "off"
    else:
        env.pop("TEXTRT_SOUND", None)
    if home is not None:
        env["HOME"] = home
    return env


class ScreenRun:
    """A program in a private tmux server of 80 x 25. The program runs under a
    small wrapper that notes its exit status in a file and then keeps the pane
    open, so that the final screen and cursor stay as the program left them
    (tmux would scroll the pane to write "Pane is dead")."""

    def __init__(self, program, cwd, env=None, args=()):
        self.folder = tempfile.mkdtemp(prefix="e2e-run-")
        self.status_file = os.path.join(self.folder, "status")
        script = '"$@"; echo $? > "$STATUS_FILE"; exec sleep 600'
        environment = dict(env if env is not None else program_environment())
        environment["STATUS_FILE"] = self.status_file
        command = shlex.join(["sh", "-c", script, "sh", program, *args])
        self.tmux = TmuxScreen(None, cwd=cwd, env=environment, shell_command=command)

    def close(self):
        self.tmux.close()
        shutil.rmtree(self.folder, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def capture(self):
        return self.tmux.capture()

    def wait_for(self, predicate, timeout=20.0, what="the screen"):
        return self.tmux.wait_for(predicate, timeout, what)

    def wait_for_text(self, needle, timeout=20.0):
        return self.tmux.wait_for_text(needle, timeout)

    def send_text(self, text):
        self.tmux.send_text(text)

    def send_keys(self, *keys):
        self.tmux.send_keys(*keys)

    def send_bytes(self, data):
        self.tmux.send_bytes(data)

    def status(self):
        """The exit status once the program has ended, else None."""
        try:
            with open(self.status_file) as f:
                text = f.read().strip()
        except FileNotFoundError:
            return None
        return int(text) if text else None

    def ended(self):
        return self.status() is not None

    def wait_exit(self, timeout=30.0):
        """Waits for the program's end; returns its exit status and the final
        screen, captured after the end."""
        deadline = time.monotonic() + timeout
        while True:
            status = self.status()
            if status is not None:
                return status, self.capture()
            if time.monotonic() > deadline:
                raise TimeoutError(f"the program did not end in {timeout} s; the screen was:\n"
                                   f"{self.capture().text()}")
            time.sleep(0.02)

    def assert_running_for(self, seconds):
        """Fails when the program ends within seconds; a short look only."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if self.ended():
                raise AssertionError(f"the program ended with status {self.status()}:\n{self.capture().text()}")
            time.sleep(0.02)


def build_example(work, target):
    """An example program built with CMake, the way a programmer builds it,
    from the examples the tree installs under PREFIX; its path. A library
    built with the sanitizers needs their run-time in what links it."""
    source = os.path.join(work, "examples")
    if not os.path.isdir(source):
        shutil.copytree(os.path.join(PREFIX, "share", "doc", "textrt", "examples"), source)
    build = os.path.join(work, "build")
    flags = ["-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined"] if os.environ.get("TEXTRT_SANITIZE") == "ON" else []
    for argv in (["cmake", "-S", source, "-B", build, f"-DCMAKE_PREFIX_PATH={PREFIX}"] + flags,
                 ["cmake", "--build", build, "--target", target]):
        proc = subprocess.run(argv, capture_output=True, text=True)
        if proc.returncode != 0:
            raise AssertionError(f"{' '.join(argv)}:\n{proc.stdout}\n{proc.stderr}")
    return os.path.join(build, target)


def run_answering(argv, cwd, env, answer, timeout=60):
    """Runs argv on a pseudo-terminal of its own and types answer once when it
    asks to overwrite. Returns (exit status, everything it wrote)."""
    controller, terminal = pty.openpty()
    process = subprocess.Popen(argv, cwd=cwd, stdin=terminal, stdout=terminal, stderr=terminal, env=env)
    os.close(terminal)
    seen = b""
    answered = False
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        ready, _, _ = select.select([controller], [], [], 0.1)
        if ready:
            try:
                chunk = os.read(controller, 1024)
            except OSError:
                break
            if not chunk:
                break
            seen += chunk
        if not answered and b"Overwrite" in seen:
            os.write(controller, answer)
            answered = True
        if process.poll() is not None and not ready:
            break
    process.wait(timeout=30)
    os.close(controller)
    return process.returncode, seen


def run_piped(program, cwd, stdin_bytes=b"", env=None, timeout=120):
    """Runs program with standard input a pipe holding stdin_bytes and standard
    output a file; without a controlling terminal, so the screen exists only
    in memory. Returns (exit status, the bytes of standard output)."""
    with tempfile.TemporaryFile() as out:
        proc = subprocess.run([program], cwd=cwd, input=stdin_bytes, stdout=out, stderr=subprocess.DEVNULL,
                              env=env if env is not None else program_environment(), timeout=timeout,
                              start_new_session=True)
        out.seek(0)
        return proc.returncode, out.read()


def run_piped_with_errors(program, cwd, stdin_bytes=b"", env=None, timeout=120, args=()):
    """As run_piped, with arguments; returns (exit status, the bytes of
    standard output, the bytes of standard error)."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        proc = subprocess.run([program, *args], cwd=cwd, input=stdin_bytes, stdout=out, stderr=err,
                              env=env if env is not None else program_environment(), timeout=timeout,
                              start_new_session=True)
        out.seek(0)
        err.seek(0)
        return proc.returncode, out.read(), err.read()


# The rest of what the tests share, in modules of their own, offered here
# too, so that a test imports what it needs from this one module (imported
# last: those modules take what they need of this one).
from e2e_names import (CP437_HIGH, alias_of, dos_text, screen_name, shown_name)  # noqa: E402
from e2e_logs import (SUMMARY, archiver_lines, besides_summary, opened_archives, quoted_as_ls, summary_of)  # noqa: E402
from e2e_screen_checks import (ScreenChecks)  # noqa: E402
from e2e_folders import (ABC_DIZ, ABC_SDI, GAMES_SDI, JOURNAL, NEIGHBOUR_DIZ, NEIGHBOUR_OTHER, README, SELF_DIZ,
                         SELF_NAMED, SELF_SDI, TOOLS_DIZ, UPLOAD_DIZ, UPLOAD_LZH, UPLOAD_SDI, add_uploads, listing,
                         make_archive, make_named, make_self_named, make_standard_archives, read, scratch_folder,
                         slow_arj_environment, work_folder, write)
