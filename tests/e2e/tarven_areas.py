"""What the tests of tarven in file areas share: an area of ZIP, ARJ and LZH
archives with the files a user keeps beside them (loose description files
in both cases, hidden ones, files bearing work names, descriptions of an
earlier upload), what a run must leave there, a run held at one step of its
work (tests/programs/hold_at_step.c) and a run stopped by a signal."""
import os
import signal
import stat
import subprocess
import tempfile
import time

from e2e_support import (JOURNAL, PREFIX, TARVEN, make_archive, program_environment, read, run_piped_with_errors,
                         write)

HOLD_LIBRARY = os.path.join(os.environ.get("TEXTRT_BUILD_DIR", PREFIX), "tests", "programs", "libhold_at_step.so")
FAREWELL = b"Thanks for using TARVEN...\r\nHasta La Vista!\r\n\x07"


def description_of(name):
    return f"{name} - its own description\r\n".encode()


# Files a user keeps in the area: loose description files in both cases,
# hidden ones, and files bearing the names earlier runs worked under.
USER_FILES = {
    "FILE_ID.DIZ": b"A FILE_ID.DIZ uploaded alone\r\n",
    "file_id.diz": b"a file_id.diz in small letters\r\n",
    "Desc.Sdi": b"A Desc.Sdi of mixed case\r\n",
    ".file_id.diz": b"a hidden .file_id.diz\r\n",
    ".DESC.SDI": b"a hidden .DESC.SDI\r\n",
    "DM~DIZ": b"a user's file named like a work file\r\n",
    "dm~new": b"another, in small letters\r\n",
    "DM~TMP.TXT": b"a note\r\n",
    ".TARVNOTE": b"a hidden file named like a work folder\r\n",
}
OLD_GAME = b"GAME - the description of its first upload\r\n"


def make_area(folder, archives=6):
    """ZIP, ARJ and LZH archives holding FILE_ID.DIZ, DESC.SDI, both or
    neither, an upload again whose old description is there, and the user's
    files. Returns {host name: bytes} of every file a run must leave beside
    the archives (the user's files as they were, each archive's description,
    the old description as its backup)."""
    expected = dict(USER_FILES)
    for name, data in USER_FILES.items():
        write(os.path.join(folder, name), data)
    kinds = ("ZIP", "ARJ", "LZH")
    for i in range(archives):
        name = f"A{i:02d}"
        holds = i % 4
        members = [("README.TXT", b"read me\r\n")]
        if holds in (0, 2):
            members.append(("FILE_ID.DIZ", description_of(name)))
        if holds in (1, 2):
            members.append(("DESC.SDI", description_of(name + " sdi")))
        make_archive(os.path.join(folder, f"{name}.{kinds[i % 3]}"), members)
        if holds in (0, 2):
            expected[f"{name}.DIZ"] = description_of(name)
        elif holds == 1:
            expected[f"{name}.SDI"] = description_of(name + " sdi")
    make_archive(os.path.join(folder, "game.arj"), [("FILE_ID.DIZ", description_of("game"))])
    write(os.path.join(folder, "game.diz"), OLD_GAME)
    old = os.stat(os.path.join(folder, "game.arj")).st_mtime_ns - 10_000_000_000
    os.utime(os.path.join(folder, "game.diz"), ns=(old, old))
    expected["game.diz"] = description_of("game")
    expected["game.diz.~1~"] = OLD_GAME
    return expected


def archives_in(folder):
    return sorted(n for n in os.listdir(folder) if n.upper().endswith((".ZIP", ".ARJ", ".LZH")))


def entries(folder):
    """{name: (kind, bytes)} of every entry of folder but tarven's journal."""
    found = {}
    for name in os.listdir(folder):
        if name == JOURNAL:
            continue
        path = os.path.join(folder, name)
        info = os.lstat(path)
        if stat.S_ISREG(info.st_mode):
            found[name] = ("file", read(path))
        elif stat.S_ISLNK(info.st_mode):
            found[name] = ("link", os.readlink(path))
        elif stat.S_ISDIR(info.st_mode):
            found[name] = ("folder", sorted(os.listdir(path)))
        else:
            found[name] = ("other", None)
    return found


def journal_record_length(folder):
    """The length of the record tarven's journal holds (0 once a run has
    ended), or None when there is no journal."""
    path = os.path.join(folder, JOURNAL)
    if not os.path.exists(path):
        return None
    data = read(path)
    return int.from_bytes(data[4:8], "little") if data[:4] == b"TXJ1" else -1


class AreaChecks:
    """Mixed into unittest.TestCase."""

    def assert_area(self, folder, expected, archives, what=""):
        """The folder holds the archives and exactly the files expected, byte
        for byte: no work file or work folder, no listing, and no record of
        work under way in the journal."""
        found = entries(folder)
        wanted = {name: ("file", data) for name, data in expected.items()}
        wanted.update({name: found.get(name) for name in archives})
        self.assertEqual(found, wanted, what)
        self.assertIn(journal_record_length(folder), (None, 0), what)

    def assert_user_files_kept(self, folder, before, what=""):
        """Every entry there before is there as it was."""
        found = entries(folder)
        for name, entry in before.items():
            self.assertEqual(found.get(name), entry, f"{what}: {name}")


def wait_until(predicate, timeout, what):
    deadline = time.monotonic() + timeout
    while not predicate():
        if time.monotonic() > deadline:
            raise TimeoutError(f"waited in vain for {what}")
        time.sleep(0.002)


def process_state(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0]
    except (FileNotFoundError, ProcessLookupError):
        return None


def held_environment(step=None, count_file=None, env=None):
    """The environment of a run of tarven held at one of its steps (or only
    counted)."""
    environment = dict(env if env is not None else program_environment())
    environment["LD_PRELOAD"] = HOLD_LIBRARY
    environment["TEXTRT_HOLD_FILE"] = "/" + JOURNAL
    if step is not None:
        environment["TEXTRT_HOLD_AT"] = str(step)
    if count_file is not None:
        environment["TEXTRT_HOLD_COUNT"] = count_file
    if os.environ.get("TEXTRT_SANITIZE") == "ON":
        # The library held first, before the sanitizers' run-time.
        environment["ASAN_OPTIONS"] = os.environ.get("ASAN_OPTIONS", "") + ":verify_asan_link_order=0"
    return environment


def steps_of_a_run(folder_maker, scratch):
    """How many steps a whole run counts in an area folder_maker makes."""
    folder = tempfile.mkdtemp(dir=scratch)
    folder_maker(folder)
    count = os.path.join(scratch, "steps")
    status, output, errors = run_piped_with_errors(TARVEN, folder, b"y", env=held_environment(count_file=count))
    if status != 0:
        raise AssertionError(f"the counting run ended with {status}: {output[-500:]} {errors}")
    return int(read(count))


def run_held(folder, step, sig):
    """Runs tarven answering Y, held at its step, and sends it sig there (then
    SIGCONT); sig None lets it go on. Returns (held, exit status, output):
    held is False when the run ended before it reached the step."""
    with tempfile.TemporaryFile() as out:
        process = subprocess.Popen([TARVEN], cwd=folder, stdin=subprocess.PIPE, stdout=out, stderr=subprocess.STDOUT,
                                   env=held_environment(step), start_new_session=True)
        process.stdin.write(b"y")
        process.stdin.close()
        wait_until(lambda: process.poll() is not None or process_state(process.pid) == "T", 60,
                   f"tarven to reach step {step}")
        held = process.poll() is None
        if held:
            if sig == signal.SIGKILL:
                os.killpg(process.pid, signal.SIGKILL)
            elif sig is not None:
                os.kill(process.pid, sig)
            os.kill(process.pid, signal.SIGCONT)
        status = process.wait(timeout=60)
        out.seek(0)
        return held, status, out.read()
