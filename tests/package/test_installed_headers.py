#!/usr/bin/env python3
"""The installed tree for programmers: exactly the files it should hold, the
public headers alone, each of which compiles by itself against the installed
include folder and nothing else."""
import concurrent.futures
import os
import re
import shutil
import subprocess
import tempfile
import unittest

from code_names import comments_of, misnamed
from package_support import COMPILERS, PUBLIC_HEADERS, SANITIZE_FLAGS, SOURCE, install_into, installed_tree, run, scratch, tree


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

    def compile_each(self, standard, extra):
        """Each public header alone (and twice) compiled with each compiler:
        the compilations, run a few at a time, by (compiler, header)."""
        folder = scratch(self, "header-")

        def one(job):
            compiler, header = job
            unit = os.path.join(folder, f"{compiler}-{header}.cpp")
            with open(unit, "w") as f:
                f.write(f"#include <textrt/{header}>\n#include <textrt/{header}>\nint main() {{}}\n")
            return subprocess.run([compiler, f"-std={standard}", *extra, "-I", os.path.join(self.prefix, "include"),
                                   "-c", unit, "-o", unit + ".o"], capture_output=True, text=True, cwd=folder)

        jobs = [(compiler, header) for compiler in COMPILERS for header in PUBLIC_HEADERS]
        with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
            return dict(zip(jobs, pool.map(one, jobs)))

    def test_each_header_compiles_alone(self):
        # Debian 12's gcc 12 and its default clang 14 (on libstdc++ 12, which
        # gives clang 14 no std::source_location), and clang 16.
        for (compiler, header), proc in self.compile_each("c++20", ["-Wall", "-Wextra", "-Wpedantic", "-Werror"]).items():
            with self.subTest(compiler=compiler, header=header):
                self.assertEqual((proc.returncode, proc.stderr), (0, ""))

    def test_below_cxx20_each_header_stops_at_one_error_naming_cxx20(self):
        for (compiler, header), proc in self.compile_each("c++17", []).items():
            with self.subTest(compiler=compiler, header=header):
                self.assertNotEqual(proc.returncode, 0)
                errors = [line for line in proc.stderr.splitlines() if "error:" in line]
                self.assertEqual(len(errors), 1, proc.stderr)
                self.assertIn("needs C++20", errors[0])

    def test_the_headers_name_failure_codes_by_their_code_names(self):
        # "Raises Code::bad_file_name (64)", never "raises 64" or "(64)".
        for header in PUBLIC_HEADERS:
            with self.subTest(header=header):
                with open(os.path.join(self.prefix, "include", "textrt", header)) as f:
                    self.assertEqual(misnamed(comments_of(f.read())), [])

    def test_the_code_name_check_finds_each_phrasing(self):
        # Each phrasing a header once used is found; the names are not.
        found = ["Raises 5 for a negative time.", "Fails with 52 when the number is not open.",
                 "fails with code 14.", "a link is never followed (75).", "; 53 when it is missing.",
                 "failing with 5 past 32767 bytes", "Raises 64, 68, 76 when it is missing",
                 "Raises Code::file_not_found (64) when", "Raises Code::no_such_code (5)."]
        for text in found:
            with self.subTest(text=text):
                self.assertNotEqual(misnamed(text), [])
        for text in ("Raises Code::bad_file_name (64) for a wildcard.", "rows 1 to 24 (80 x 25)",
                     "the bytes 7 to 13 and 28 to 31", "Tab (char_from_code(9))", "0 to 255 bytes",
                     "1 for the first"):
            with self.subTest(text=text):
                self.assertEqual(misnamed(text), [])

    def test_no_header_reaches_the_internals(self):
        internal = re.compile(r"textrt/(internal|probe|terminal|dosnames|system)/|\b(detail|terminal|dosnames|system)::")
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
