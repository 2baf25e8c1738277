#!/usr/bin/env python3
"""Every example of the manual pages (tarven(1), quendar(1), textrt(3)) and
of the programs' --help, run or checked against what the programs do: each
example block of a page has a check of its own here (a block no check
covers fails), and each command line of --help is one of tarven(1)'s
checked blocks (the names the texts give: test_manual_names.py)."""
import os
import re
import shlex
import signal
import subprocess
import unittest

from e2e_support import (BIN, PREFIX, QUENDAR, SUMMARY, TARVEN, ScreenRun, alias_of, make_named, make_standard_archives,
                         program_environment, read, run_piped, run_piped_with_errors, scratch_folder, summary_of, write)
from tarven_areas import run_held, steps_of_a_run
from manual_pages import PAGES, example_blocks, rendered, usage_of, environment, shell, diz, compile_flags, make_excerpt_area, HELLO_OUTPUT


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


if __name__ == "__main__":
    unittest.main(verbosity=2)
