#!/usr/bin/env python3
"""The example programs, first_program, the file browser fbrowse and the
order form oform, as a programmer builds them out of tree against a fresh
install: with
find_package(textrt) and with the pkg-config flags, with gcc 12, clang 14
and clang 16, installed beside the library's outside programs, and run with
piped standard streams; a program linked static with what pkg-config names."""
import os
import json
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import unittest

from package_support import BUILD, COMPILERS, SANITIZE_FLAGS, SOURCE, VERSION, install_into, run, scratch
from e2e_support import program_environment, read, run_piped

sys.path.insert(0, os.path.join(SOURCE, "tests", "layering"))
from program_include_paths import search_folders, within  # noqa: E402

# What the example writes for the key k, on a redirected standard output:
# its own lines, and between them the listing of the interpreter's dir.
GREETING = (b"Hello from textrt!\r\n"
            b"Press a key: you pressed k\r\n"
            b"HELLO.TXT says: The key was k\r\n")
LISTED = re.compile(rb"\r\nHELLO    TXT +15 ")
GOODBYE = b"Goodbye.\r\n"


class InstalledExampleTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="installed-example-")
        cls.prefix = os.path.join(cls.work, "prefix")
        install_into(cls.prefix)
        # The programmer's copy of the example, away from the source tree.
        cls.source = os.path.join(cls.work, "first")
        shutil.copytree(os.path.join(cls.prefix, "share", "doc", "textrt", "examples"), cls.source)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)

    def cmake_configure(self, source, build, compiler=None):
        flags = [f"-DCMAKE_EXE_LINKER_FLAGS={' '.join(SANITIZE_FLAGS)}"] if SANITIZE_FLAGS else []
        if compiler is not None:
            flags.append(f"-DCMAKE_CXX_COMPILER={compiler}")
        return subprocess.run(["cmake", "-S", source, "-B", build, f"-DCMAKE_PREFIX_PATH={self.prefix}",
                               "-DCMAKE_EXPORT_COMPILE_COMMANDS=ON"] + flags,
                              capture_output=True, text=True)

    def assert_runs(self, program):
        folder = scratch(self, "example-run-")
        env = program_environment()
        env.pop("TEXTRT_SYSTEM_FOLDER", None)
        status, output = run_piped(program, folder, b"k", env=env)
        self.assertEqual(status, 0, output)
        self.assertTrue(output.startswith(GREETING), output)
        self.assertRegex(output, LISTED)
        self.assertTrue(output.endswith(GOODBYE), output)
        self.assertEqual(os.listdir(folder), ["HELLO.TXT"])
        self.assertEqual(read(os.path.join(folder, "HELLO.TXT")), b"The key was k\r\n")

    def assert_answers(self, program, version):
        proc = subprocess.run([program, "--version"], capture_output=True, text=True, timeout=30)
        self.assertEqual((proc.returncode, proc.stdout), (0, version))

    def assert_browser(self, program):
        self.assert_answers(program, "fbrowse 0.4\n")

    def assert_form(self, program):
        self.assert_answers(program, "oform 1.0\n")

    def test_built_with_find_package(self):
        for compiler in COMPILERS:
            with self.subTest(compiler=compiler):
                build = os.path.join(self.work, f"build-cmake-{compiler}")
                configured = self.cmake_configure(self.source, build, compiler)
                self.assertEqual(configured.returncode, 0, configured.stdout + configured.stderr)
                run(["cmake", "--build", build])
                self.assert_include_path_is_the_install(build)
                run(["cmake", "--install", build, "--prefix", self.prefix])
                self.assert_runs(os.path.join(self.prefix, "bin", "first_program"))
                self.assert_browser(os.path.join(self.prefix, "bin", "fbrowse"))
                self.assert_form(os.path.join(self.prefix, "bin", "oform"))

    def assert_include_path_is_the_install(self, build):
        # The examples see the installed headers alone: none of the source
        # or build tree's folders is on their include path.
        with open(os.path.join(build, "compile_commands.json")) as f:
            entries = json.load(f)
        self.assertTrue(entries)
        for entry in entries:
            folders = search_folders(shlex.split(entry["command"]), entry["directory"])
            self.assertIn(os.path.realpath(os.path.join(self.prefix, "include")),
                          [os.path.realpath(f) for f in folders], entry["command"])
            for folder in folders:
                for tree in (SOURCE, BUILD):
                    self.assertFalse(within(os.path.realpath(folder), os.path.realpath(tree)), entry["command"])

    def pkg_config(self, *arguments):
        env = dict(os.environ, PKG_CONFIG_PATH=os.path.join(self.prefix, "lib", "pkgconfig"))
        return run(["pkg-config", *arguments], env=env).stdout

    def test_built_with_pkg_config(self):
        self.assertEqual(self.pkg_config("--modversion", "textrt"), VERSION + "\n")
        flags = self.pkg_config("--cflags", "--libs", "--static", "textrt").split()
        for compiler in COMPILERS:
            with self.subTest(compiler=compiler):
                suffix = compiler.replace("+", "x")
                program = os.path.join(self.prefix, "bin", f"first_program_pc_{suffix}")
                run([compiler, "-std=c++20", os.path.join(self.source, "first_program.cpp"), "-o", program]
                    + flags + SANITIZE_FLAGS)
                self.assert_runs(program)
                browser = os.path.join(self.work, f"fbrowse_pc_{suffix}")
                run([compiler, "-std=c++20", os.path.join(self.source, "file_browser.cpp"), "-o", browser]
                    + flags + SANITIZE_FLAGS)
                self.assert_browser(browser)
                form = os.path.join(self.work, f"oform_pc_{suffix}")
                run([compiler, "-std=c++20", os.path.join(self.source, "order_form.cpp"), "-o", form]
                    + flags + SANITIZE_FLAGS)
                self.assert_form(form)

    def test_a_program_built_away_from_the_tree_runs_its_commands(self):
        # Built against the tree with find_package and with pkg-config, in
        # folders of their own outside it, and run from there with no
        # setting: the installed archive names the tree it was installed
        # in, whose libexec/textrt holds the interpreter.
        for compiler in COMPILERS:
            with self.subTest(compiler=compiler, way="find_package"):
                build = os.path.join(self.work, f"build-away-{compiler}")
                configured = self.cmake_configure(self.source, build, compiler)
                self.assertEqual(configured.returncode, 0, configured.stdout + configured.stderr)
                run(["cmake", "--build", build, "--target", "first_program"])
                self.assert_runs(os.path.join(build, "first_program"))
            with self.subTest(compiler=compiler, way="pkg-config"):
                flags = self.pkg_config("--cflags", "--libs", "--static", "textrt").split()
                program = os.path.join(scratch(self, "away-"), "first_program")
                run([compiler, "-std=c++20", os.path.join(self.source, "first_program.cpp"), "-o", program]
                    + flags + SANITIZE_FLAGS)
                self.assert_runs(program)

    def test_links_with_threads_alone_and_static(self):
        # ALSA is loaded when a tone first sounds and the pseudo-terminal
        # needs nothing beyond the C library: neither is named, and a wholly
        # static program links (Debian has no static libasound).
        libs = self.pkg_config("--libs", "--static", "textrt").split()
        self.assertFalse([flag for flag in libs if flag in ("-lasound", "-lutil")], libs)
        if SANITIZE_FLAGS:
            self.skipTest("the sanitizers' run-time does not link static")
        program = os.path.join(self.prefix, "bin", "first_program_static")
        run(["g++", "-std=c++20", "-static", os.path.join(self.source, "first_program.cpp"), "-o", program]
            + self.pkg_config("--cflags", "--libs", "--static", "textrt").split())
        self.assertNotIn(b"NEEDED", subprocess.run(["readelf", "-d", program], capture_output=True).stdout)
        self.assert_runs(program)

    def test_a_program_of_the_version_before_builds_with_a_warning_and_tests_the_version(self):
        # The 1.2.0 form of answer_command_line is kept for one version,
        # deprecated; the version macros can be tested in #if.
        major, minor, patch = VERSION.split(".")
        source = os.path.join(scratch(self, "old-program-"), "old.cpp")
        with open(source, "w") as f:
            f.write("#include <textrt/textrt.h>\n"
                    "#if !defined(TEXTRT_VERSION) || TEXTRT_VERSION < 10300\n#error no version macros\n#endif\n"
                    f"#if TEXTRT_VERSION_MAJOR != {major} || TEXTRT_VERSION_MINOR != {minor} || "
                    f"TEXTRT_VERSION_PATCH != {patch}\n#error the macros are not the version\n#endif\n"
                    "void old_main() { textrt::statement_check(); textrt::end_program(); }\n"
                    "int main(int argc, char** argv) {\n"
                    "  if (auto status = textrt::answer_command_line(argc, argv, \"oldprog\", \"Usage: oldprog\\n\")) "
                    "return *status;\n"
                    "  return textrt::run_program(\"OLDPROG \", old_main);\n}\n")
        flags = self.pkg_config("--cflags", "--libs", "--static", "textrt").split()
        for compiler in COMPILERS:
            with self.subTest(compiler=compiler):
                program = source[:-4] + "-" + compiler.replace("+", "x")
                proc = subprocess.run([compiler, "-std=c++20", "-Wall", source, "-o", program] + flags + SANITIZE_FLAGS,
                                      capture_output=True, text=True)
                self.assertEqual(proc.returncode, 0, proc.stderr)
                self.assertIn("deprecated", proc.stderr)
                self.assertIn("answer_command_line(argc, argv, name, version, usage)", proc.stderr)
                self.assert_answers(program, f"oldprog {VERSION}\n")

    def test_the_package_refuses_another_major_version(self):
        # (version asked for, found)
        cases = [(VERSION.split(".")[0], True), (str(int(VERSION.split(".")[0]) + 1), False), (VERSION, True)]
        for asked, found in cases:
            with self.subTest(asked=asked):
                source = scratch(self, "asks-")
                with open(os.path.join(source, "CMakeLists.txt"), "w") as f:
                    f.write("cmake_minimum_required(VERSION 3.25)\nproject(asks LANGUAGES CXX)\n"
                            f"find_package(textrt {asked} REQUIRED)\n")
                configured = self.cmake_configure(source, os.path.join(source, "build"))
                self.assertEqual(configured.returncode == 0, found, configured.stderr)


if __name__ == "__main__":
    unittest.main()
