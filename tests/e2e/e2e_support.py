"""What the end-to-end tests of tarven and quendar share: where the installed
programs are, runs under tmux that keep the final screen, runs with piped
standard streams, real archives, and checks of screen cells by row, column
and colour."""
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


# ---- host names as the programs show them ----

# Characters that act rather than show: C0 and C1 controls, DEL, the marks
# that turn the direction of text, the line and paragraph separators.
_ACTING = (set(range(0x20)) | set(range(0x7F, 0xA0)) | {0x61C, 0x200E, 0x200F, 0x2028, 0x2029} |
           set(range(0x202A, 0x202F)) | set(range(0x2066, 0x206A)))


def shown_name(raw):
    """A host name (bytes or str) as the screen, a log and standard error
    show it, as bytes of UTF-8: each character that acts in text and each
    byte that is no part of valid UTF-8 as '?'."""
    raw = raw.encode() if isinstance(raw, str) else raw
    text = raw.decode("utf-8", "surrogateescape")
    return "".join("?" if 0xDC80 <= ord(c) <= 0xDCFF or ord(c) in _ACTING else c for c in text).encode()


def screen_name(raw):
    """A host name as the screen draws it: shown_name, then each character
    code page 437 lacks as '?' (a str of the glyphs)."""
    return "".join(c if c.isascii() or c in _CP437_BYTE else "?" for c in shown_name(raw).decode())


# ---- tarven's summary on standard error ----

# The line a run past its question ends standard error with.
SUMMARY = re.compile(rb"tarven: summary date=(?P<date>\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d)"
                     rb" archives=(?P<archives>\d+) described=(?P<described>\d+) kept=(?P<kept>\d+)"
                     rb" backed_up=(?P<backed_up>\d+) without_description=(?P<without_description>\d+)"
                     rb" failed=(?P<failed>\d+) passed_over=(?P<passed_over>\d+) status=(?P<status>\d+)"
                     rb" folder=(?P<folder>.+)")


def summary_of(errors):
    """The summary that ends standard error, as {field: value} (the counts
    as numbers, the folder as the shell takes it back); AssertionError when
    its last line is no summary."""
    lines = errors.splitlines()
    match = SUMMARY.fullmatch(lines[-1]) if lines else None
    if match is None:
        raise AssertionError(f"standard error ends in no summary line: {errors[-600:]!r}")
    fields = {k: (v if k in ("date", "folder") else int(v)) for k, v in match.groupdict().items()}
    words = shlex.split(lines[-1].decode("utf-8", "surrogateescape"))
    fields["folder"] = words[-1].removeprefix("folder=").encode("utf-8", "surrogateescape")
    return fields


def besides_summary(errors):
    """Standard error without the summary line that ends it (which must be
    there)."""
    summary_of(errors)
    return errors[:errors.rstrip(b"\n").rfind(b"\n") + 1]


def quoted_as_ls(folder, name):
    """A name of folder as ls --quoting-style=shell shows it, for a name
    that holds no control character (ls, in a UTF-8 locale, is the judge)."""
    raw = name.encode() if isinstance(name, str) else name
    proc = subprocess.run(["ls", "-d", "--quoting-style=shell", "--", raw], cwd=folder, capture_output=True,
                          env=dict(os.environ, LC_ALL="C.UTF-8"), check=True)
    return proc.stdout.rstrip(b"\n")


def archiver_lines(output):
    """The lines the archivers wrote of members after tarven's question (two
    spaces first: "  Extracting: FILE_ID.DIZ"): none when no archive was
    opened."""
    after = output.split(b"Continue (Y/N)", 1)[-1]
    return [line for line in after.split(b"\r\n") if line.startswith(b"  ")]


def opened_archives(output):
    """The Archive: lines of the archives an archiver opened: those an
    archiver's line of a member follows (tarven's own Archive: line of an
    archive it kept is followed by its Kept: line)."""
    lines = output.split(b"Continue (Y/N)", 1)[-1].split(b"\r\n")
    return [line for line, after in zip(lines, lines[1:]) if line.startswith(b"Archive:  ") and after.startswith(b"  ")]


# ---- checks of screen cells ----

class ScreenChecks:
    """Mixed into unittest.TestCase: checks of captured screens."""

    def assert_break_on_the_key_row(self, run, rows):
        """Ctrl+C in a full-screen program that parks its cursor for the
        break in the last cell: *Break* at the end of row 25, the rows kept,
        status 0 after the key, and the shell's line below it all."""
        before = run.capture()
        run.send_keys("C-c")
        screen = run.wait_for_text("Hit any key to return to system")
        for row in rows:
            self.assertEqual(screen.row_text(row), before.row_text(row), f"row {row}")
        self.assertEqual(screen.row_text(25)[73:80], "*Break*")
        run.send_text("x")
        status, after = run.wait_exit()
        self.assertEqual(status, 0)
        self.assertEqual(after.cursor[:2], (25, 1), "the shell's line below the screen")
        self.assertEqual(after.row_text(24)[73:80], "*Break*", after.text())

    def assert_answers_version_and_usage(self, program, name, version):
        """--version and --help answered on standard output, status 0."""
        for argument, start in (("--version", f"{name} {version}\n"), ("--help", f"Usage: {name}")):
            with self.subTest(argument=argument):
                proc = subprocess.run([program, argument], capture_output=True, text=True, timeout=30)
                self.assertEqual(proc.returncode, 0)
                self.assertTrue(proc.stdout.startswith(start), proc.stdout)

    def assert_rows_as_before(self, before, after, rows):
        """Each of the rows of after shows what before showed: the same
        characters, and on every written cell the same colours (tmux
        reports no foreground for some blanks)."""
        for row in rows:
            self.assertEqual(after.row_text(row), before.row_text(row), f"row {row}")
            for column in range(1, 81):
                if before.cell(row, column).char != " ":
                    self.assertEqual((after.cell(row, column).fg, after.cell(row, column).bg),
                                     (before.cell(row, column).fg, before.cell(row, column).bg), f"{row}, {column}")

    def assert_cells(self, screen, row, column, text, fg=None, bg=0, blink=False):
        """text stands at row, column; each written character that is not a
        space has colours fg on bg and the blink given (tmux reports no
        colour for spaces)."""
        got = screen.row_text(row)[column - 1:column - 1 + len(text)]
        self.assertEqual(got, text, f"row {row} from column {column}:\n{screen.text()}")
        if fg is None:
            return
        for i, char in enumerate(text):
            if char == " ":
                continue
            cell = screen.cell(row, column + i)
            self.assertEqual((cell.fg, cell.bg, cell.blink), (fg, bg, blink),
                             f"colours of {char!r} at row {row}, column {column + i}")

    def assert_blank_row(self, screen, row):
        self.assertEqual(screen.row_text(row).strip(), "", f"row {row} is not empty:\n{screen.text()}")

    def assert_row(self, screen, row, text, fg=None, bg=0, blink=False):
        """The row holds text from column 1 and nothing after it."""
        self.assert_cells(screen, row, 1, text, fg, bg, blink)
        self.assertEqual(screen.row_text(row)[len(text):].strip(), "", f"row {row} after the text:\n{screen.text()}")

    def assert_only_rows(self, screen, rows):
        """Every row not named in rows is empty."""
        for row in range(1, 26):
            if row not in rows:
                self.assert_blank_row(screen, row)


# ---- folders and archives ----

def scratch_folder(test, prefix):
    """A new folder for one test, removed with all it holds when the test ends."""
    folder = tempfile.mkdtemp(prefix=prefix)
    test.addCleanup(shutil.rmtree, folder, True)
    return folder


@contextlib.contextmanager
def work_folder(prefix):
    folder = tempfile.mkdtemp(prefix=prefix)
    try:
        yield folder
    finally:
        for root, dirs, files in os.walk(folder):
            for name in dirs + files:
                with contextlib.suppress(OSError):
                    os.chmod(os.path.join(root, name), 0o700)
        shutil.rmtree(folder, ignore_errors=True)


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def make_archive(path, members):
    """A real archive at path holding members, a list of (name, bytes); the
    kind comes from the extension of path: .ZIP by zip, .ARJ by arj, .LZH by
    the tests' own writer."""
    extension = os.path.splitext(path)[1].upper()
    if extension == ".LZH":
        write(path, build_lzh([{"name": n, "data": d} for n, d in members]))
        return
    staging = tempfile.mkdtemp(prefix="e2e-stage-")
    try:
        for name, data in members:
            write(os.path.join(staging, name), data)
        names = [n for n, _ in members]
        target = os.path.abspath(path)
        if extension == ".ZIP":
            # zip appends .zip to a name without that extension in lower case,
            # so write to a plain name and move the archive into place.
            made = os.path.join(staging, "made.zip")
            subprocess.run(["zip", "-q", "-X", made] + names, cwd=staging, check=True)
            shutil.move(made, target)
        elif extension == ".ARJ":
            made = os.path.join(staging, "made.arj")
            subprocess.run(["arj", "a", "-e", "-y", made] + names, cwd=staging, check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            shutil.move(made, target)
        else:
            raise ValueError(f"no archive kind for {path}")
    finally:
        shutil.rmtree(staging, ignore_errors=True)


def make_named(folder, raw, members):
    """An archive of a host name (str or bytes, any bytes a host name
    holds) holding members: made under a plain name of its kind and moved
    there."""
    raw = raw.encode() if isinstance(raw, str) else raw
    kind = raw.rsplit(b".", 1)[1].upper().decode()
    made = os.path.join(folder, "MADE." + kind)
    make_archive(made, members)
    os.rename(made, os.path.join(os.fsencode(folder), raw))


def slow_arj_environment(tools, seconds, started=None):
    """A program environment whose PATH finds first, in the folder tools, an
    arj that waits seconds before it runs the real one (noting its process
    in the file started, when given): a run can be watched, or stopped,
    while an archive made on OS/2, which arj alone extracts, is extracted."""
    real = shutil.which("arj", path=HOST_PATH)
    note = f'echo $$ >> "{started}"\n' if started else ""
    write(os.path.join(tools, "arj"), f'#!/bin/sh\n{note}sleep {seconds}\nexec "{real}" "$@"\n'.encode())
    os.chmod(os.path.join(tools, "arj"), 0o755)
    env = program_environment()
    env["PATH"] = tools + ":" + env["PATH"]
    return env


# The description members of the standard set of archives.
ABC_DIZ = b"ABC - both description files\r\nsecond line \xb0\xb1\xb2\r\n"
ABC_SDI = b"ABC - the DESC.SDI beside FILE_ID.DIZ\r\n"
TOOLS_DIZ = b"TOOLS - an ARJ with FILE_ID.DIZ only\r\n"
GAMES_SDI = b"GAMES - an LZH with DESC.SDI only\r\n"
README = b"read me\r\n"


def make_standard_archives(folder):
    """A ZIP with both members, an ARJ with FILE_ID.DIZ only, an LZH with
    DESC.SDI only and a ZIP with neither. Returns the files each archive's
    turn should leave: {host name: bytes}."""
    make_archive(os.path.join(folder, "ABC.ZIP"),
                 [("FILE_ID.DIZ", ABC_DIZ), ("DESC.SDI", ABC_SDI), ("README.TXT", README)])
    make_archive(os.path.join(folder, "TOOLS.ARJ"), [("FILE_ID.DIZ", TOOLS_DIZ), ("README.TXT", README)])
    make_archive(os.path.join(folder, "GAMES.LZH"), [("DESC.SDI", GAMES_SDI), ("README.TXT", README)])
    make_archive(os.path.join(folder, "NOTES.ZIP"), [("README.TXT", README)])
    return {"ABC.DIZ": ABC_DIZ, "TOOLS.DIZ": TOOLS_DIZ, "GAMES.SDI": GAMES_SDI}


UPLOAD_DIZ = b"NEWGAME - uploaded after the first run\r\n"
UPLOAD_SDI = b"NEWTOOL - an ARJ with DESC.SDI only, uploaded later\r\n"
UPLOAD_LZH = b"NEWDOCS - an LZH uploaded later\r\n"


def add_uploads(folder):
    """Archives added to the standard set after a first run. Returns the
    files their turns should leave: {host name: bytes}."""
    make_archive(os.path.join(folder, "NEWGAME.ZIP"), [("FILE_ID.DIZ", UPLOAD_DIZ), ("DESC.SDI", ABC_SDI)])
    make_archive(os.path.join(folder, "NEWTOOL.ARJ"), [("DESC.SDI", UPLOAD_SDI), ("README.TXT", README)])
    make_archive(os.path.join(folder, "NEWDOCS.LZH"), [("FILE_ID.DIZ", UPLOAD_LZH)])
    return {"NEWGAME.DIZ": UPLOAD_DIZ, "NEWTOOL.SDI": UPLOAD_SDI, "NEWDOCS.DIZ": UPLOAD_LZH}


SELF_DIZ = b"The archive named like its description\r\n"
SELF_SDI = b"A DESC.SDI of the archive named like its description\r\n"
# Archives whose description bears the very name the archivers extract to:
# (archive, its members, the name of its description).
SELF_NAMED = [
    ("FILE_ID.ZIP", [("FILE_ID.DIZ", SELF_DIZ)], "FILE_ID.DIZ"),
    ("FILE_ID.ARJ", [("FILE_ID.DIZ", SELF_DIZ), ("DESC.SDI", SELF_SDI)], "FILE_ID.DIZ"),
    ("DESC.ARJ", [("DESC.SDI", SELF_SDI)], "DESC.SDI"),
    ("DESC.LZH", [("DESC.SDI", SELF_SDI), ("README.TXT", README)], "DESC.SDI"),
]
NEIGHBOUR_DIZ = b"AAA - listed before the archive named like its description\r\n"
NEIGHBOUR_OTHER = b"ZZZ - listed after it, with the other kind of description\r\n"


def make_self_named(folder, archive, members, description):
    """The archive named like its description, an archive listed before it
    and one listed after it that holds the other kind of description.
    Returns the files a run should leave: {host name: bytes}."""
    make_archive(os.path.join(folder, archive), members)
    make_archive(os.path.join(folder, "AAA.ZIP"), [("FILE_ID.DIZ", NEIGHBOUR_DIZ), ("DESC.SDI", ABC_SDI)])
    other = "DESC.SDI" if description == "FILE_ID.DIZ" else "FILE_ID.DIZ"
    make_archive(os.path.join(folder, "ZZZ.ARJ"), [(other, NEIGHBOUR_OTHER)])
    return {description: dict(members)[description], "AAA.DIZ": NEIGHBOUR_DIZ,
            "ZZZ" + os.path.splitext(other)[1]: NEIGHBOUR_OTHER}


# What tarven keeps in a folder between runs (the archives that gave no
# description); its own tests look at it, the others leave it out.
JOURNAL = ".tarven-journal"


def listing(folder):
    """The names in folder, but tarven's journal."""
    return sorted(n for n in os.listdir(folder) if n != JOURNAL)


# ---- DOS names of host names ----

# The characters of code page 437 from 128 to 255, in order.
CP437_HIGH = ("ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"
              "αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00a0")
_CP437_BYTE = {c: 128 + i for i, c in enumerate(CP437_HIGH)}
_CAPITAL_437 = {0x87: 0x80, 0x81: 0x9A, 0x82: 0x90, 0x84: 0x8E, 0x86: 0x8F, 0x91: 0x92, 0x94: 0x99, 0xA4: 0xA5}
_TAG_DIGITS = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"


def _capital(b):
    return b - 32 if 97 <= b <= 122 else _CAPITAL_437.get(b, b)


def _name_character(b):
    return b >= 128 or chr(b).isascii() and chr(b).isalnum() or chr(b) in "!#$%&'()-@^_`{}~"


def _code_page_bytes(host_bytes):
    """The code page 437 bytes of the characters that have one."""
    out = []
    for ch in host_bytes.decode("utf-8", "surrogateescape"):
        if ord(ch) < 128:
            out.append(ord(ch))
        elif ch in _CP437_BYTE:
            out.append(_CP437_BYTE[ch])
    return out


def alias_of(host_name, attempt=0):
    """The DOS alias of a host name (str or bytes) as the rule gives it: the
    stem's first 5 DOS name characters in capitals (or "_"; a first "-" is
    "_"), "~", two
    characters of FNV-1a over the name's bytes (then one byte more, the
    attempt), and the extension's first 3. Returns the DOS name as bytes."""
    raw = host_name.encode() if isinstance(host_name, str) else host_name
    visible = raw[1:] if raw.startswith(b".") else raw
    dot = visible.rfind(b".")
    stem, extension = (visible, b"") if dot < 0 else (visible[:dot], visible[dot + 1:])

    def part(text, length):
        return bytes([_capital(b) for b in _code_page_bytes(text) if _name_character(b)][:length])

    h = 2166136261
    for b in raw + (bytes([attempt]) if attempt else b""):
        h = ((h ^ b) * 16777619) & 0xFFFFFFFF
    prefix = part(stem, 5) or b"_"
    if prefix.startswith(b"-"):  # never a name a shell takes for an option
        prefix = b"_" + prefix[1:]
    alias = prefix + b"~" + _TAG_DIGITS[h % 36].encode() + _TAG_DIGITS[(h // 36) % 36].encode()
    return alias + b"." + part(extension, 3) if part(extension, 3) else alias


def dos_text(dos_bytes):
    """The characters of DOS name bytes, for a screen and for host names."""
    return "".join(chr(b) if b < 128 else CP437_HIGH[b - 128] for b in dos_bytes)
