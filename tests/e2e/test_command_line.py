#!/usr/bin/env python3
"""The command line of the installed programs: --help (also -h) and
--version answered on standard output with status 0 and no screen, every
other argument ignored, and tarven copied away from its outside programs
saying where it looked for them."""
import os
import shutil
import subprocess
import unittest

from e2e_support import PREFIX, QUENDAR, TARVEN, ScreenRun, program_environment, run_piped, scratch_folder

VERSION = os.environ["TEXTRT_VERSION"]

# program: what its usage must name (settings, results, statuses)
USAGE_NAMES = [
    (TARVEN, ["Usage: tarven", "TEXTRT_DRIVES", "TEXTRT_SOUND", "TEXTRT_FILE_BUFFER", "TEXTRT_MEMBER_CAP",
              "TEXTRT_ARCHIVER_TIMEOUT", "TEXTRT_PRINTER", "COMSPEC", "NAME.DIZ", "NAME.SDI", "Exit status",
              "255", "Ctrl+C", "tarven(1)"]),
    (QUENDAR, ["Usage: quendar", "TEXTRT_DRIVES", "TEXTRT_SOUND", "TEXTRT_FILE_BUFFER", "TEXTRT_PRINTER",
               "QUENDAR.TXT", "Exit status", "1 after a failure screen", "255", "Ctrl+C", "quendar(1)"]),
]


def answer(program, args, stdout=subprocess.PIPE):
    return subprocess.run([program, *args], stdout=stdout, stderr=subprocess.PIPE, stdin=subprocess.DEVNULL,
                          env=program_environment(), timeout=30)


class CommandLineTest(unittest.TestCase):
    def usage(self, program):
        proc = answer(program, ["--help"])
        self.assertEqual((proc.returncode, proc.stderr), (0, b""))
        return proc.stdout

    def test_usage_names_what_the_program_does_and_reads(self):
        for program, names in USAGE_NAMES:
            usage = self.usage(program).decode()
            for name in names:
                with self.subTest(program=os.path.basename(program), name=name):
                    self.assertIn(name, usage)

    def test_answers_by_the_first_option_given(self):
        # arguments: "usage" or "version"
        cases = [(["--help"], "usage"), (["-h"], "usage"), (["--version"], "version"),
                 (["stray", "--help"], "usage"), (["--help", "--version"], "usage"),
                 (["--version", "-h"], "version"), (["x", "--version", "y"], "version")]
        for program in (TARVEN, QUENDAR):
            name = os.path.basename(program)
            expected = {"usage": self.usage(program), "version": f"{name} {VERSION}\n".encode()}
            for args, kind in cases:
                with self.subTest(program=name, args=args):
                    proc = answer(program, args)
                    self.assertEqual((proc.returncode, proc.stdout, proc.stderr), (0, expected[kind], b""))

    def test_an_answer_that_cannot_be_written_fails(self):
        for program in (TARVEN, QUENDAR):
            for option in ("--help", "--version"):
                with self.subTest(program=os.path.basename(program), option=option):
                    with open("/dev/full", "wb") as full:
                        self.assertEqual(answer(program, [option], stdout=full).returncode, 1)

    def test_on_a_terminal_the_answer_draws_no_screen(self):
        for program in (TARVEN, QUENDAR):
            name = os.path.basename(program)
            with self.subTest(program=name), ScreenRun(program, scratch_folder(self, "help-"),
                                                        args=("--version",)) as screen:
                status, final = screen.wait_exit()
                self.assertEqual(status, 0)
                self.assertEqual(final.row_text(1).rstrip(), f"{name} {VERSION}")
                for row in range(2, 26):
                    self.assertEqual(final.row_text(row).strip(), "", final.text())

    def test_other_arguments_are_ignored(self):
        for args in ([], ["stray"], ["-x", "--helpme", "version"]):
            with self.subTest(args=args):
                folder = scratch_folder(self, "args-")
                proc = subprocess.run([TARVEN, *args], cwd=folder, input=b"n", capture_output=True,
                                      env=program_environment(), timeout=60, start_new_session=True)
                self.assertEqual(proc.returncode, 0)
                self.assertIn(b"Continue (Y/N)", proc.stdout)
                self.assertTrue(proc.stdout.endswith(b"Hasta La Vista!\r\n\x07"), proc.stdout)


def installed_system_folders():
    """The install prefixes' outside programs that a program away from its
    own would find on this machine."""
    return [p for p in ("/usr/local/libexec/textrt", "/usr/libexec/textrt")
            if os.path.isfile(os.path.join(p, "command"))]


class AwayFromItsOutsideProgramsTest(unittest.TestCase):
    def copy_alone(self, program):
        folder = scratch_folder(self, "copied-")
        copy = os.path.join(folder, os.path.basename(program))
        shutil.copy2(program, copy)
        return folder, copy

    @unittest.skipIf(installed_system_folders(), "an installed textrt would be found under its prefix")
    def test_tarven_names_where_it_looked_and_draws_nothing(self):
        folder, tarven = self.copy_alone(TARVEN)
        proc = subprocess.run([tarven], cwd=folder, input=b"y", capture_output=True, env=program_environment(),
                              timeout=30, start_new_session=True)
        self.assertEqual(proc.returncode, 255)
        self.assertEqual(proc.stdout, b"")
        message = proc.stderr.decode()
        self.assertTrue(message.startswith("tarven: cannot find its outside programs"), message)
        # Each place as a reader writes it, without "..".
        for place in (os.path.normpath(os.path.join(folder, "..", "libexec", "textrt")), folder):
            with self.subTest(place=place):
                self.assertIn(f"\n  {place}\n", message)
        self.assertNotIn("Illegal function call", message)
        self.assertEqual(os.listdir(folder), ["tarven"])

    def test_tarven_with_an_interpreter_of_the_users_own_starts(self):
        folder, tarven = self.copy_alone(TARVEN)
        env = program_environment()
        env["COMSPEC"] = "Z:\\COMMAND"
        env["TEXTRT_DRIVES"] = "Z=" + os.path.join(PREFIX, "libexec", "textrt")
        proc = subprocess.run([tarven], cwd=folder, input=b"n", capture_output=True, env=env, timeout=60,
                              start_new_session=True)
        self.assertEqual((proc.returncode, proc.stderr), (0, b""))
        self.assertIn(b"Continue (Y/N)", proc.stdout)

    def test_tarven_finds_its_outside_programs_through_the_setting(self):
        folder, tarven = self.copy_alone(TARVEN)
        env = program_environment()
        env["TEXTRT_SYSTEM_FOLDER"] = os.path.join(PREFIX, "libexec", "textrt")
        proc = subprocess.run([tarven], cwd=folder, input=b"n", capture_output=True, env=env, timeout=60,
                              start_new_session=True)
        self.assertEqual((proc.returncode, proc.stderr), (0, b""))
        self.assertIn(b"Continue (Y/N)", proc.stdout)

    @unittest.skipIf(installed_system_folders(), "an installed textrt would be found under its prefix")
    def test_a_setting_that_names_no_outside_programs_is_among_the_places_named(self):
        folder, tarven = self.copy_alone(TARVEN)
        env = program_environment()
        env["TEXTRT_SYSTEM_FOLDER"] = os.path.join(folder, "nothing-here")
        proc = subprocess.run([tarven], cwd=folder, input=b"y", capture_output=True, env=env, timeout=30,
                              start_new_session=True)
        self.assertEqual(proc.returncode, 255)
        self.assertIn(f"\n  {os.path.join(folder, 'nothing-here')}\n", proc.stderr.decode())
        self.assertIn("TEXTRT_SYSTEM_FOLDER", proc.stderr.decode())

    def test_quendar_needs_no_outside_programs(self):
        folder, quendar = self.copy_alone(QUENDAR)
        with open(os.path.join(folder, "IN.TXT"), "wb") as f:
            f.write(b"abc\r\n")
        status, output = run_piped(quendar, folder, b"in.txt\r")
        self.assertEqual(status, 0, output)
        self.assertIn(b"   DONE   ", output)
        with open(os.path.join(folder, "QUENDAR.TXT"), "rb") as f:
            self.assertEqual(f.read(), b"ABC\r\n")


if __name__ == "__main__":
    unittest.main()
