#!/usr/bin/env python3
"""The installed tree for programmers: exactly the files it should hold, the
public headers alone, each of which compiles by itself against the installed
include folder and nothing else."""
import os
import re
import shutil
import subprocess
import tempfile
import unittest

from package_support import COMPILERS, PUBLIC_HEADERS, SANITIZE_FLAGS, install_into, installed_tree, run, scratch, tree


class InstalledHeadersTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="installed-headers-")
        cls.prefix = os.path.join(cls.work, "prefix")
        install_into(cls.prefix)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)

    def test_the_install_holds_the_tree_and_nothing_else(self):
        self.assertEqual(tree(self.prefix), installed_tree())

    def test_the_programs_and_outside_programs_may_be_run(self):
        for name in ("bin/tarven", "bin/quendar", "libexec/textrt/command", "libexec/textrt/pkunzip",
                     "libexec/textrt/arj", "libexec/textrt/lha"):
            with self.subTest(name=name):
                self.assertTrue(os.access(os.path.join(self.prefix, name), os.X_OK))

    def test_each_header_compiles_alone(self):
        # Debian 12's gcc 12 and its default clang 14 (on libstdc++ 12, which
        # gives clang 14 no std::source_location), and clang 16.
        folder = scratch(self, "header-")
        for compiler in COMPILERS:
            for header in PUBLIC_HEADERS:
                with self.subTest(compiler=compiler, header=header):
                    unit = os.path.join(folder, "unit.cpp")
                    with open(unit, "w") as f:
                        f.write(f"#include <textrt/{header}>\n#include <textrt/{header}>\nint main() {{}}\n")
                    run([compiler, "-std=c++20", "-Wall", "-Wextra", "-Wpedantic", "-Werror",
                         "-I", os.path.join(self.prefix, "include"),
                         "-c", unit, "-o", os.path.join(folder, "unit.o")], cwd=folder)

    def test_below_cxx20_each_header_stops_at_one_error_naming_cxx20(self):
        folder = scratch(self, "cxx17-")
        for compiler in COMPILERS:
            for header in PUBLIC_HEADERS:
                with self.subTest(compiler=compiler, header=header):
                    unit = os.path.join(folder, "unit.cpp")
                    with open(unit, "w") as f:
                        f.write(f"#include <textrt/{header}>\nint main() {{}}\n")
                    proc = subprocess.run([compiler, "-std=c++17", "-I", os.path.join(self.prefix, "include"),
                                           "-fsyntax-only", unit], capture_output=True, text=True, cwd=folder)
                    self.assertNotEqual(proc.returncode, 0)
                    errors = [line for line in proc.stderr.splitlines() if "error:" in line]
                    self.assertEqual(len(errors), 1, proc.stderr)
                    self.assertIn("needs C++20", errors[0])

    def test_no_header_reaches_the_internals(self):
        internal = re.compile(r"textrt/internal|textrt/host|textrt/probe|\bdetail::|\bhost::")
        for header in PUBLIC_HEADERS:
            with self.subTest(header=header):
                with open(os.path.join(self.prefix, "include", "textrt", header)) as f:
                    text = f.read()
                self.assertIsNone(internal.search(text), f"{header} names an internal part")

    def test_one_archive_links_a_program_with_the_dos_names_part(self):
        # find_system_folder lies in the DOS-names part of the host layer:
        # linked from the one archive with threads alone (no ALSA, no util). The
        # program lies in a bin folder beside a libexec/textrt of its own.
        folder = scratch(self, "link-")
        os.makedirs(os.path.join(folder, "bin"))
        os.makedirs(os.path.join(folder, "libexec", "textrt"))
        open(os.path.join(folder, "libexec", "textrt", "command"), "w").close()
        unit = os.path.join(folder, "where.cpp")
        with open(unit, "w") as f:
            f.write("#include <cstdio>\n#include <textrt/textrt.h>\n"
                    "int main() { std::puts(textrt::find_system_folder().folder.c_str()); }\n")
        program = os.path.join(folder, "bin", "where")
        run(["g++", "-std=c++20", "-I", os.path.join(self.prefix, "include"), unit, "-o", program,
             "-L", os.path.join(self.prefix, "lib"), "-ltextrt", "-pthread"] + SANITIZE_FLAGS)
        output = subprocess.run([program], capture_output=True, text=True, check=True).stdout
        self.assertEqual(output, os.path.realpath(os.path.join(folder, "libexec", "textrt")) + "\n")

if __name__ == "__main__":
    unittest.main()
