#!/usr/bin/env python3
"""Every example of the manual pages (tarven(1), quendar(1), textrt(3)) and
of the programs' --help, run or checked against what the programs do: each
example block of a page has a check of its own here (a block no check
covers fails), each command line of --help is one of tarven(1)'s checked
blocks, and each name the pages and --help give an archive's description,
alias or line is checked by a run."""
import os
import re
import shlex
import signal
import subprocess
import unittest

from e2e_support import (BIN, PREFIX, QUENDAR, SUMMARY, TARVEN, ScreenRun, alias_of, make_named, make_standard_archives,
                         program_environment, read, run_piped, run_piped_with_errors, scratch_folder, summary_of, write)
from tarven_areas import run_held, steps_of_a_run

MAN = os.path.join(PREFIX, "share", "man")
PAGES = {"tarven.1": "man1/tarven.1", "quendar.1": "man1/quendar.1", "textrt.3": "man3/textrt.3"}
# roff's escapes in the pages' examples, as a reader sees them.
ESCAPES = [("\\-", "-"), ("\\(aq", "'"), ("\\['E]", "É"), ("\\['e]", "é"), ("\\[:i]", "ï"), ("\\(:u", "ü"),
           ("\\fB", ""), ("\\fR", ""), ("\\fI", ""), ("\\e", "\\")]


def unescaped(text):
    for escape, character in ESCAPES:
        text = text.replace(escape, character)
    return text


def page_source(page):
    with open(os.path.join(MAN, PAGES[page]), encoding="utf-8") as f:
        return f.read()


def example_blocks(page):
    """The text of each .EX ... .EE block of a page, as a reader sees it."""
    return [unescaped(block).strip("\n") for block in re.findall(r"^\.EX\n(.*?)^\.EE$", page_source(page), re.M | re.S)]


def rendered(page):
    env = dict(os.environ, MANWIDTH="200", LC_ALL="C.UTF-8")
    text = subprocess.run(["man", "-l", os.path.join(MAN, PAGES[page])], capture_output=True, text=True, env=env,
                          check=True).stdout
    return " ".join(text.split())


def usage_of(program):
    return subprocess.run([program, "--help"], capture_output=True, text=True, check=True).stdout


def environment():
    """A run's environment with the installed programs on PATH, as a user's
    shell has them."""
    env = program_environment()
    env["PATH"] = BIN + ":" + env["PATH"]
    return env


def shell(line, cwd, env=None, timeout=180):
    """Runs an example line as a user's shell does."""
    return subprocess.run(["sh", "-c", line], cwd=cwd, env=env or environment(), capture_output=True, timeout=timeout)


def diz(name):
    return b"the description of " + name + b"\r\n"


def compile_flags():
    """What a program linked with a library built with the sanitizers needs."""
    return ["-fsanitize=address,undefined"] if os.environ.get("TEXTRT_SANITIZE") == "ON" else []


# tarven(1)'s log excerpt, made real: an upload seen under an alias, and
# GAME.ZIP described before.
def make_excerpt_area(folder):
    make_named(folder, "Café Racer 177.ZIP".encode(), [("FILE_ID.DIZ", b"cafe racer\r\n")])
    make_named(folder, b"GAME.ZIP", [("FILE_ID.DIZ", b"game\r\n")])
    write(os.path.join(folder, "GAME.DIZ"), b"game\r\n")
    later = os.stat(os.path.join(folder, "GAME.ZIP")).st_mtime_ns + 1_000_000_000
    os.utime(os.path.join(folder, "GAME.DIZ"), ns=(later, later))


HELLO_OUTPUT = b"Hello from textrt!"


class ExampleBlocksTest(unittest.TestCase):
    """Each block of each page, by its first line: the method that checks it."""

    CHECKS = {
        "tarven.1": {
            "cd /srv/bbs/files/games && tarven": "check_tarven_in_a_file_area",
            "Archive:  CAFÉR~G8.ZIP (Café Racer 177.ZIP)": "check_the_log_excerpt",
            "tarven: summary date=2027-01-04T03:17:00+00:00 archives=12 described=3 kept=8 backed_up=1 "
            "without_description=0 failed=1 passed_over=0 status=1 folder='/srv/files/my games'": "check_the_summary_line",
            "printf y | TEXTRT_SOUND=off tarven > tarven.log": "check_a_log_in_utf8",
            "printf y | TEXTRT_SOUND=off TEXTRT_STREAMS=dos tarven > tarven.log": "check_the_dos_byte_stream",
            "tarven --yes --quiet </dev/null >>tarven.log 2>&1": "check_a_quiet_log",
            "17 3 * * *  cd /srv/files/games && tarven --yes </dev/null >>tarven.log 2>&1": "check_the_cron_line",
            "find /srv/files -mindepth 1 -maxdepth 1 -type d -print0 |": "check_many_areas_at_once",
        },
        "quendar.1": {
            "cd ~/texts && quendar": "check_quendar_in_a_folder",
            "printf '\\rreadme.txt\\n' | TEXTRT_SOUND=off quendar > /dev/null": "check_quendar_without_a_terminal",
            "TEXTRT_DRIVES='D=/srv/files' quendar": "check_quendar_on_another_drive",
        },
        "textrt.3": {
            "find_package(textrt 1.3 REQUIRED)": "check_find_package",
            "g++ -std=c++20 prog.cpp $(pkg-config --cflags --libs --static textrt)": "check_pkg_config",
            "File not found in line No line number in module HELLO    at address 1A2B:3C4D": "check_the_report_line",
            "#include <textrt/textrt.h>": "check_the_hello_program",
        },
    }

    def block(self, page, first_line):
        blocks = [b for b in example_blocks(page) if b.split("\n")[0] == first_line]
        self.assertEqual(len(blocks), 1, (page, first_line))
        return blocks[0]

    def test_every_block_has_its_check(self):
        for page in PAGES:
            with self.subTest(page=page):
                firsts = [b.split("\n")[0] for b in example_blocks(page)]
                self.assertEqual(sorted(firsts), sorted(self.CHECKS[page]), "a block without a check, or gone")

    def test_each_block(self):
        for page, checks in self.CHECKS.items():
            for first_line, method in checks.items():
                with self.subTest(page=page, example=first_line):
                    getattr(self, method)(self.block(page, first_line))

    # ---- tarven(1) ----

    def check_tarven_in_a_file_area(self, block):
        root = scratch_folder(self, "examples-")
        folder = os.path.join(root, "games")
        os.mkdir(folder)
        expected = make_standard_archives(folder)
        run = ScreenRun("/bin/sh", root, env=environment(), args=("-c", block.replace("/srv/bbs/files/games", folder)))
        self.addCleanup(run.close)
        run.wait_for_text("Continue (Y/N)")
        run.send_text("y")
        status, screen = run.wait_exit(timeout=60)
        self.assertEqual(status, 0, screen.text())
        self.assertEqual(screen.row_text(22).rstrip(), "Thanks for using TARVEN...")
        for name, data in expected.items():
            self.assertEqual(read(os.path.join(folder, name)), data, name)

    def check_the_log_excerpt(self, block):
        folder = scratch_folder(self, "examples-")
        make_excerpt_area(folder)
        status, output = run_piped(TARVEN, folder, b"y")
        self.assertEqual(status, 0, output)
        self.assertIn("\r\n".join(block.split("\n")).encode() + b"\r\n", output)
        self.assertIn("    Continue (Y/N)Y\r\n".encode(), output)

    def check_the_summary_line(self, block):
        # The example's form is a real run's: the same words in the same
        # order, the folder quoted the same way.
        self.assertIsNotNone(SUMMARY.fullmatch(block.encode()), block)
        root = scratch_folder(self, "examples-")
        folder = os.path.join(root, "my games")
        os.mkdir(folder)
        make_named(folder, b"GAME.ZIP", [("FILE_ID.DIZ", b"game\r\n")])
        status, _, errors = run_piped_with_errors(TARVEN, folder, b"y")
        self.assertEqual(status, 0)
        real = errors.splitlines()[-1].decode()

        def keys(line):
            return [word.split("=")[0] for word in shlex.split(line)]
        self.assertEqual(keys(real), keys(block))
        self.assertTrue(block.endswith("folder='/srv/files/my games'"))
        self.assertTrue(real.endswith("folder='" + folder + "'"), real)

    def check_a_log_in_utf8(self, block):
        folder = scratch_folder(self, "examples-")
        make_excerpt_area(folder)
        self.assertEqual(shell(block, folder).returncode, 0)
        log = read(os.path.join(folder, "tarven.log"))
        log.decode("utf-8")
        self.assertIn("Archive:  CAFÉR~G8.ZIP (Café Racer 177.ZIP)\r\n".encode(), log)
        self.assertEqual(read(os.path.join(folder, "Café Racer 177.DIZ")), b"cafe racer\r\n")

    def check_the_dos_byte_stream(self, block):
        folder = scratch_folder(self, "examples-")
        make_excerpt_area(folder)
        self.assertEqual(shell(block, folder).returncode, 0)
        log = read(os.path.join(folder, "tarven.log"))
        self.assertIn(b"Archive:  CAF\x90R~G8.ZIP (Caf\x82 Racer 177.ZIP)\r\n", log)
        self.assertNotIn("É".encode(), log)

    def check_a_quiet_log(self, block):
        folder = scratch_folder(self, "examples-")
        make_named(folder, b"GAME.ZIP", [("FILE_ID.DIZ", b"game\r\n")])
        write(os.path.join(folder, "BAD.ZIP"), b"no archive")
        first, second = block.split("\n")
        self.assertEqual(shell(first, folder).returncode, 1)
        log = read(os.path.join(folder, "tarven.log"))
        self.assertFalse([line for line in log.splitlines() if line.startswith(b"Archive:")], log)
        self.assertEqual(summary_of(log)["described"], 1)
        counted = shell(second, folder)
        self.assertEqual(counted.stdout, b"described=1\nfailed=1\n", counted)

    def check_the_cron_line(self, block):
        folder = scratch_folder(self, "examples-")
        expected = make_standard_archives(folder)
        command = block.split(None, 5)[5].replace("/srv/files/games", folder)
        for run in (1, 2):
            self.assertEqual(shell(command, folder).returncode, 0)
        log = read(os.path.join(folder, "tarven.log"))
        self.assertEqual(log.count(b"tarven: summary "), 2, "one summary a night")
        self.assertEqual(summary_of(log)["kept"], 3)
        for name, data in expected.items():
            self.assertEqual(read(os.path.join(folder, name)), data, name)

    def check_many_areas_at_once(self, block):
        root = scratch_folder(self, "examples-")
        areas = {}
        for a in range(5):
            area = os.path.join(root, f"area {a}")
            os.mkdir(area)
            make_named(area, f"G{a}.ZIP".encode(), [("FILE_ID.DIZ", diz(f"G{a}".encode()))])
            areas[area] = diz(f"G{a}".encode())
        lines = block.split("\n")
        for command in ("\n".join(lines[:2]), lines[2]):
            for area in areas:
                for name in ("G%s.DIZ" % area[-1], "tarven.log"):
                    if os.path.exists(os.path.join(area, name)):
                        os.remove(os.path.join(area, name))
            result = shell(command.replace("/srv/files", root), root)
            self.assertEqual(result.returncode, 0, result)
            for area, data in areas.items():
                self.assertEqual(read(os.path.join(area, "G%s.DIZ" % area[-1])), data, (command, area))
                self.assertEqual(summary_of(read(os.path.join(area, "tarven.log")))["folder"], area.encode())

    # ---- quendar(1) ----

    def check_quendar_in_a_folder(self, block):
        home = scratch_folder(self, "examples-home-")
        os.mkdir(os.path.join(home, "texts"))
        write(os.path.join(home, "texts", "readme.txt"), b"Read me\r\n")
        env = environment()
        env["HOME"] = home
        run = ScreenRun("/bin/sh", home, env=env, args=("-c", block))
        self.addCleanup(run.close)
        run.wait_for_text("Input Filename To QUENDAR:")
        run.send_text("readme.txt")
        run.send_keys("Enter")
        status, screen = run.wait_exit(timeout=60)
        self.assertEqual(status, 0, screen.text())
        self.assertEqual(read(os.path.join(home, "texts", "QUENDAR.TXT")), b"READ ME\r\n")

    def check_quendar_without_a_terminal(self, block):
        folder = scratch_folder(self, "examples-")
        write(os.path.join(folder, "readme.txt"), b"Read me\r\n")
        write(os.path.join(folder, "QUENDAR.TXT"), b"an old output\r\n")
        self.assertEqual(shell(block, folder).returncode, 0)
        self.assertEqual(read(os.path.join(folder, "QUENDAR.TXT")), b"READ ME\r\n")

    def check_quendar_on_another_drive(self, block):
        files = scratch_folder(self, "examples-files-")
        os.mkdir(os.path.join(files, "notes"))
        write(os.path.join(files, "notes", "today.txt"), b"Today\r\n")
        folder = scratch_folder(self, "examples-")
        typed = re.search(r"and type (\S+)\.", rendered("quendar.1")).group(1)
        self.assertEqual(typed, "D:\\NOTES\\TODAY.TXT")
        result = subprocess.run(["sh", "-c", block.replace("/srv/files", files)], cwd=folder, env=environment(),
                                input=typed.encode() + b"\r", capture_output=True, timeout=60)
        self.assertEqual(result.returncode, 0, result)
        self.assertEqual(read(os.path.join(folder, "QUENDAR.TXT")), b"TODAY\r\n")

    # ---- textrt(3) ----

    def hello_source(self, folder):
        hello = self.block("textrt.3", "#include <textrt/textrt.h>")
        write(os.path.join(folder, "prog.cpp"), hello.encode())

    def assert_hello_runs(self, program):
        result = subprocess.run([program], input=b"", capture_output=True, timeout=30, env=program_environment())
        self.assertEqual(result.returncode, 0, result)
        self.assertIn(HELLO_OUTPUT, result.stdout)

    def check_find_package(self, block):
        folder = scratch_folder(self, "examples-cmake-")
        self.hello_source(folder)
        write(os.path.join(folder, "CMakeLists.txt"),
              ("cmake_minimum_required(VERSION 3.25)\nproject(prog CXX)\nadd_executable(prog prog.cpp)\n" +
               block + "\n").encode())
        build = os.path.join(folder, "build")
        flags = [f"-DCMAKE_EXE_LINKER_FLAGS={' '.join(compile_flags())}"] if compile_flags() else []
        for argv in (["cmake", "-S", folder, "-B", build, f"-DCMAKE_PREFIX_PATH={PREFIX}"] + flags,
                     ["cmake", "--build", build]):
            result = subprocess.run(argv, capture_output=True, timeout=240)
            self.assertEqual(result.returncode, 0, result)
        self.assert_hello_runs(os.path.join(build, "prog"))

    def check_pkg_config(self, block):
        folder = scratch_folder(self, "examples-g++-")
        self.hello_source(folder)
        env = dict(os.environ, PKG_CONFIG_PATH=os.path.join(PREFIX, "lib", "pkgconfig"))
        line = block + " " + " ".join(compile_flags())
        result = subprocess.run(["sh", "-c", line], cwd=folder, env=env, capture_output=True, timeout=240)
        self.assertEqual(result.returncode, 0, result)
        self.assert_hello_runs(os.path.join(folder, "a.out"))

    def check_the_report_line(self, block):
        # A program of module HELLO that opens a file that is not there.
        folder = scratch_folder(self, "examples-report-")
        write(os.path.join(folder, "prog.cpp"), b"#include <textrt/textrt.h>\n"
              b"void hello() { textrt::statement_check(); textrt::open_input(\"NOTHERE.TXT\", 1); }\n"
              b"int main() { return textrt::run_program(\"HELLO   \", hello); }\n")
        env = dict(os.environ, PKG_CONFIG_PATH=os.path.join(PREFIX, "lib", "pkgconfig"))
        line = "g++ -std=c++20 prog.cpp $(pkg-config --cflags --libs --static textrt) " + " ".join(compile_flags())
        self.assertEqual(subprocess.run(["sh", "-c", line], cwd=folder, env=env, capture_output=True).returncode, 0)
        status, output = run_piped(os.path.join(folder, "a.out"), folder)
        self.assertEqual(status, 255)
        pattern = re.escape(block.rsplit(" at address ", 1)[0].encode()) + rb" at address [0-9A-F]{4}:[0-9A-F]{4}\r\n$"
        self.assertRegex(output, b"\r\n" + pattern)

    def check_the_hello_program(self, block):
        folder = scratch_folder(self, "examples-hello-")
        write(os.path.join(folder, "prog.cpp"), block.encode())
        env = dict(os.environ, PKG_CONFIG_PATH=os.path.join(PREFIX, "lib", "pkgconfig"))
        line = "g++ -std=c++20 prog.cpp $(pkg-config --cflags --libs --static textrt) " + " ".join(compile_flags())
        self.assertEqual(subprocess.run(["sh", "-c", line], cwd=folder, env=env, capture_output=True).returncode, 0)
        self.assert_hello_runs(os.path.join(folder, "a.out"))


class UsageExamplesTest(unittest.TestCase):
    def test_every_command_of_tarvens_usage_is_a_checked_example(self):
        blocks = [line for block in example_blocks("tarven.1") for line in block.split("\n")]
        commands = [line.strip() for line in usage_of(TARVEN).splitlines()
                    if re.match(r"\s+(\d+ \d+ \* \* \*|find |xargs |parallel |printf |tarven |cd )", line)]
        self.assertGreaterEqual(len(commands), 6, "the usage's commands were found")
        for command in commands:
            with self.subTest(command=command):
                self.assertIn(command, [line.strip() for line in blocks])

    def test_the_usages_summary_is_a_real_one(self):
        usage = usage_of(TARVEN)
        start = usage.index("  tarven: summary ")
        lines = usage[start:].split("\n")[:3]
        line = " ".join(part.strip() for part in lines)
        self.assertIsNotNone(SUMMARY.fullmatch(line.encode()), line)
        folder = scratch_folder(self, "examples-")
        make_named(folder, b"GAME.ZIP", [("FILE_ID.DIZ", b"game\r\n")])
        _, _, errors = run_piped_with_errors(TARVEN, folder, b"y")
        real = errors.splitlines()[-1].decode()
        self.assertEqual([w.split("=")[0] for w in real.split()], [w.split("=")[0] for w in line.split()])


class NamesInTheTextTest(unittest.TestCase):
    """The names and lines the pages and --help give, by a run."""

    # (where, the words as a reader sees them, archive host name, the
    # description it gets)
    DESCRIPTIONS = [
        ("tarven.1", "GAME.ZIP gives GAME.DIZ", b"GAME.ZIP", b"GAME.DIZ"),
        ("tarven.1", "lower.zip gives lower.diz", b"lower.zip", b"lower.diz"),
        ("tarven.1", "Game.Zip gives Game.DIZ", b"Game.Zip", b"Game.DIZ"),
        ("tarven.1", "Super Tool 48 v1.2.zip gives Super Tool 48 v1.2.diz", b"Super Tool 48 v1.2.zip",
         b"Super Tool 48 v1.2.diz"),
        ("tarven.1", "(a Latin-1 café.zip) keeps its own bytes", b"caf\xe9.zip", b"caf\xe9.diz"),
        ("tarven.1", "(TOOL.ZIP.DIZ, TOOL.ARJ.DIZ)", b"TOOL.ARJ", b"TOOL.ARJ.DIZ"),
        ("tarven.1", "(TOOL.ZIP.DIZ, TOOL.ARJ.DIZ)", b"TOOL.ZIP", b"TOOL.ZIP.DIZ"),
        ("tarven.1", "its description is named after its host name, my-cool-game-v1.2.diz", b"my-cool-game-v1.2.zip",
         b"my-cool-game-v1.2.diz"),
        ("tarven --help", "GAME.ZIP gives GAME.DIZ, lower.zip lower.diz", b"lower.zip", b"lower.diz"),
        ("tarven --help", '"Super Tool 48 v1.2.zip" "Super Tool 48 v1.2.diz"', b"Super Tool 48 v1.2.zip",
         b"Super Tool 48 v1.2.diz"),
        ("tarven --help", "each takes its whole name: TOOL.ZIP.DIZ", b"TOOL.ZIP", b"TOOL.ZIP.DIZ"),
        ("tarven.1", "After a run, the descriptions of GAME.ZIP and TOOLS.ARJ are GAME.DIZ and TOOLS.DIZ", b"TOOLS.ARJ",
         b"TOOLS.DIZ"),
        ("tarven.1", "an LZH archive that held only a DESC.SDI has left NAME.SDI", b"NAME.LZH", b"NAME.SDI"),
    ]
    # Names the texts give that a test of their own below checks.
    CHECKED_BELOW = [
        ("tarven.1", "So my-cool-game-v1.2.zip is seen as MY-CO~38.ZIP"),
        ("tarven.1", "characters that code page 437 holds (CAFÉ.ZIP) are seen as such"),
        ("tarven.1", "A description an earlier run made under the archive's DOS name (GAME.DIZ of game.zip) is found and "
                     "kept too, never made twice."),
        ("tarven.1", "The screen draws the name in code page 437 glyphs, ? for a character code page 437 lacks "
                     "(naïve résumé tool.diz, ???-133.zip)"),
        ("tarven.1", "as ls --quoting-style=shell quotes it ('Cut Upload 1.zip')"),
        ("tarven.1", "Archive: CAFÉR~G8.ZIP (Café Racer 177.ZIP)"),  # the log excerpt, checked with its block
    ]
    # Names the texts use of no one archive: the members, the listing, the
    # journal, the pattern of a result or a backup.
    GENERIC = {"FILE_ID.DIZ", "DESC.SDI", "NAME.DIZ", "NAME.SDI", "NAME.DIZ.~N~", "GAME.DIZ.~1~", "DM~DIZ", "DM~NEW",
               "DM~TMP"}
    # (where, a line a run writes, as the text gives it)
    LINES = [
        ("tarven.1", "Archive:  GAME.ZIP"),
        ("tarven.1", "Kept: GAME.DIZ (described before)"),
        ("tarven --help", "Kept: GAME.DIZ (described before)"),
        ("tarven.1", "Backup: GAME.DIZ.~1~ (the description before)"),
        ("tarven.1", "Unchanged: NOTES.ZIP (it held no description when it was last opened)"),
        ("tarven.1", "Made good: what a run that was stopped left"),
    ]

    def text_of(self, where):
        if where == "tarven --help":
            return " ".join(usage_of(TARVEN).split())
        if where == "quendar --help":
            return " ".join(usage_of(QUENDAR).split())
        return rendered(where)

    def test_the_texts_say_it(self):
        for where, words, *_ in self.DESCRIPTIONS + self.LINES + self.CHECKED_BELOW:
            with self.subTest(where=where, words=words):
                self.assertIn(" ".join(words.split()), self.text_of(where))

    def test_every_name_of_the_texts_is_in_a_row(self):
        # A name the texts give (an archive, a description, a backup) that no
        # row here checks fails: a new example needs its row.
        rows = " ".join(words for _, words, *_ in self.DESCRIPTIONS + self.LINES + self.CHECKED_BELOW)
        name = re.compile(r"[\w~\-.]*\w\.(?:ZIP|DIZ|SDI|ARJ|LZH|zip|diz|sdi|arj|lzh|Zip)(?:\.~\w~)?")
        for where in ("tarven.1", "tarven --help"):
            for found in sorted(set(name.findall(self.text_of(where)))):
                with self.subTest(where=where, name=found):
                    self.assertTrue(found in self.GENERIC or found in rows, found)

    def test_descriptions_and_aliases(self):
        folder = scratch_folder(self, "examples-names-")
        archives = sorted({archive for _, _, archive, _ in self.DESCRIPTIONS})
        for archive in archives:
            member = "DESC.SDI" if archive == b"NAME.LZH" else "FILE_ID.DIZ"
            make_named(folder, archive, [(member, diz(archive))])
        status, output, errors = run_piped_with_errors(TARVEN, folder, b"y")
        self.assertEqual(status, 0, output[-800:] + errors)
        for where, words, archive, description in self.DESCRIPTIONS:
            with self.subTest(where=where, words=words):
                self.assertEqual(read(os.path.join(os.fsencode(folder), description)), diz(archive))
        # "my-cool-game-v1.2.zip is seen as MY-CO~38.ZIP", its Archive: line
        # naming the upload; "CAFÉ.ZIP" of a plain name is seen as such.
        self.assertIn("my-cool-game-v1.2.zip is seen as MY-CO~38.ZIP", rendered("tarven.1"))
        self.assertEqual(alias_of("my-cool-game-v1.2.zip"), b"MY-CO~38.ZIP")
        self.assertIn(b"\r\nArchive:  MY-CO~38.ZIP (my-cool-game-v1.2.zip)\r\n", output)
        self.assertIn("(CAFÉ.ZIP) are seen as such", rendered("tarven.1"))
        plain = scratch_folder(self, "examples-names-")
        make_named(plain, "café.zip".encode(), [("FILE_ID.DIZ", b"cafe\r\n")])
        _, output = run_piped(TARVEN, plain, b"y")
        self.assertIn("\r\nArchive:  CAFÉ.ZIP\r\n".encode(), output)

    def test_an_earlier_runs_description(self):
        folder = scratch_folder(self, "examples-earlier-")
        make_named(folder, b"game.zip", [("FILE_ID.DIZ", b"game\r\n")])
        write(os.path.join(folder, "GAME.DIZ"), b"made by an earlier run\r\n")
        later = os.stat(os.path.join(folder, "game.zip")).st_mtime_ns + 1_000_000_000
        os.utime(os.path.join(folder, "GAME.DIZ"), ns=(later, later))
        _, output = run_piped(TARVEN, folder, b"y")
        self.assertIn(b"\r\nKept: GAME.DIZ (described before)\r\n", output)
        self.assertEqual(sorted(n for n in os.listdir(folder) if n != ".tarven-journal"), ["GAME.DIZ", "game.zip"])

    def test_the_screens_glyphs_of_host_names(self):
        # The screen's form of a name is its code page 437 text: what the
        # DOS byte stream carries, drawn glyph by glyph.
        folder = scratch_folder(self, "examples-glyphs-")
        for name in ("naïve résumé tool.zip", "日本語-133.zip"):
            make_named(folder, name.encode(), [("FILE_ID.DIZ", b"x\r\n")])
        run_piped(TARVEN, folder, b"y")
        env = program_environment()
        env["TEXTRT_STREAMS"] = "dos"
        _, output = run_piped(TARVEN, folder, b"y", env=env)
        shown = output.decode("cp437")
        self.assertIn("Kept: naïve résumé tool.diz (described before)", shown)
        self.assertIn("(???-133.zip)\r\nKept: ???-133.diz", shown)

    def test_the_lines_a_run_writes(self):
        folder = scratch_folder(self, "examples-lines-")
        make_named(folder, b"GAME.ZIP", [("FILE_ID.DIZ", b"game\r\n")])
        make_named(folder, b"NOTES.ZIP", [("README.TXT", b"notes\r\n")])
        run_piped(TARVEN, folder, b"y")
        _, output = run_piped(TARVEN, folder, b"y")
        self.assertIn(b"\r\nArchive:  GAME.ZIP\r\nKept: GAME.DIZ (described before)\r\n", output)
        self.assertIn(b"\r\nArchive:  NOTES.ZIP\r\nUnchanged: NOTES.ZIP (it held no description when it was last "
                      b"opened)\r\n", output)
        later = os.stat(os.path.join(folder, "GAME.ZIP")).st_mtime_ns + 5_000_000_000
        os.utime(os.path.join(folder, "GAME.ZIP"), ns=(later, later))
        _, output = run_piped(TARVEN, folder, b"y")
        self.assertIn(b"\r\nBackup: GAME.DIZ.~1~ (the description before)\r\n", output)
        self.assertEqual(read(os.path.join(folder, "GAME.DIZ.~1~")), b"game\r\n")
        # A run killed in its turns: the next says it made good.
        killed = scratch_folder(self, "examples-killed-")

        def make(area):
            make_named(area, b"GAME.ZIP", [("FILE_ID.DIZ", b"game\r\n")])
            make_named(area, b"TOOL.ZIP", [("FILE_ID.DIZ", b"tool\r\n")])
        make(killed)
        steps = steps_of_a_run(make, scratch_folder(self, "examples-steps-"))
        held, _, _ = run_held(killed, steps // 2, signal.SIGKILL)
        self.assertTrue(held)
        _, output = run_piped(TARVEN, killed, b"y")
        self.assertIn(b"Continue (Y/N)Y\r\nMade good: what a run that was stopped left", output)

    def test_names_on_standard_error_and_the_report(self):
        # 'Cut Upload 1.zip' quoted as ls quotes it.
        self.assertIn("('Cut Upload 1.zip')", rendered("tarven.1"))
        folder = scratch_folder(self, "examples-")
        write(os.path.join(folder, "Cut Upload 1.zip"), b"no archive")
        status, _, errors = run_piped_with_errors(TARVEN, folder, b"y")
        self.assertEqual(status, 1)
        self.assertIn(b"could not give its description: 'Cut Upload 1.zip';", errors)
        # The failure report tarven(1) shows: a listing name taken by a link.
        example = re.search(r"as (Path/File access error in line No line number in module TARVEN at address "
                            r"1A2B:3C4D)", rendered("tarven.1"))
        self.assertIsNotNone(example)
        write(os.path.join(folder, "PLANTED"), b"a user's file\r\n")
        os.symlink("PLANTED", os.path.join(folder, "DM~TMP"))
        status, output = run_piped(TARVEN, folder, b"y")
        self.assertEqual(status, 255)
        self.assertRegex(output, rb"\r\nPath/File access error in line No line number in module TARVEN   at address "
                                 rb"[0-9A-F]{4}:[0-9A-F]{4}\r\n$")

    def test_quendars_report_example_has_the_reports_layout(self):
        # No run makes quendar fail inside a failure screen on purpose (a
        # full disk ends through its handler): its page's example is held
        # to the layout every report has, the module name padded to eight.
        self.assertIn("Disk full in line No line number in module QUENDAR at address 1A2B:3C4D", rendered("quendar.1"))
        self.assertIn("Disk full in line No line number in module QUENDAR  at address 1A2B:3C4D",
                      unescaped(page_source("quendar.1")))

    def test_the_small_terminal_notice(self):
        self.assertIn("(needs 80 x 25, this terminal is 60 x 20)", rendered("tarven.1"))
        folder = scratch_folder(self, "examples-")
        run = ScreenRun(TARVEN, folder)
        self.addCleanup(run.close)
        run.tmux.resize(60, 20)
        run.wait_for_text("needs 80 x 25, this terminal is 60 x 20")
        run.tmux.resize(80, 25)
        run.wait_for_text("Continue (Y/N)")
        run.send_text("n")
        status, _ = run.wait_exit()
        self.assertEqual(status, 0)

    def test_quendars_names(self):
        # "Read me first.txt" is opened as READM~L1.TXT; a host name typed
        # opens its file.
        text = rendered("quendar.1")
        self.assertIn("So Read me first.txt is opened as READM~L1.TXT.", text)
        self.assertIn("such as my notes from 1994.txt, also opens that file", text)
        self.assertEqual(alias_of("Read me first.txt"), b"READM~L1.TXT")
        for name, typed in (("Read me first.txt", b"READM~L1.TXT"), ("my notes from 1994.txt", b"my notes from 1994.txt")):
            with self.subTest(name=name):
                folder = scratch_folder(self, "examples-")
                write(os.path.join(folder, name), b"Some text\r\n")
                status, _ = run_piped(QUENDAR, folder, typed + b"\r")
                self.assertEqual(status, 0)
                self.assertEqual(read(os.path.join(folder, "QUENDAR.TXT")), b"SOME TEXT\r\n")
        # "echo readme.txt | quendar" works.
        self.assertIn("echo readme.txt | quendar works", text)
        folder = scratch_folder(self, "examples-")
        write(os.path.join(folder, "readme.txt"), b"Read me\r\n")
        self.assertEqual(shell("echo readme.txt | TEXTRT_SOUND=off quendar > /dev/null", folder).returncode, 0)
        self.assertEqual(read(os.path.join(folder, "QUENDAR.TXT")), b"READ ME\r\n")


if __name__ == "__main__":
    unittest.main(verbosity=2)
