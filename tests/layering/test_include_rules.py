#!/usr/bin/env python3
"""The include-rule checker over a small tree of its own: the tree as laid
out passes, and each planted include that goes up or sideways fails,
named by file and line."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import include_rules  # noqa: E402
import program_include_paths  # noqa: E402

# One file per layer, each with the includes its layer may make.
TREE = {
    "include/textrt/codes.h": [],
    "include/textrt/text.h": [],
    "include/textrt/textrt.h": ['"textrt/codes.h"', '"textrt/text.h"', '"textrt/version.h"',
                                '"textrt/build_info.h"'],
    "textrt/version.h.in": [],
    "cmake/build_info.h.in": [],
    "textrt/text.cpp": ['"textrt/text.h"', '"textrt/internal/screen.h"', '"textrt/terminal/console.h"',
                        '"textrt/dosnames/dos_names.h"', '"textrt/system/cp437.h"'],
    "textrt/internal/screen.h": ['"textrt/terminal/console.h"'],
    "textrt/probe/probe.h": [],
    "textrt/probe/probe.cpp": ['"textrt/probe/probe.h"', '"textrt/internal/screen.h"', '"textrt/terminal/keys.h"'],
    "textrt/terminal/console.h": ['"textrt/terminal/keys.h"'],
    "textrt/terminal/keys.h": [],
    "textrt/terminal/tones.cpp": ['"textrt/probe/tones_probe.h"', '"textrt/terminal/keys.h"'],
    "textrt/probe/tones_probe.h": ['"textrt/terminal/keys.h"', '"textrt/codes.h"'],
    "textrt/terminal/keys.cpp": ['"textrt/terminal/keys.h"', '"textrt/system/cp437.h"', '"textrt/codes.h"'],
    "textrt/dosnames/dos_names.h": ['"textrt/codes.h"'],
    "textrt/dosnames/dos_names.cpp": ['"textrt/dosnames/dos_names.h"', '"textrt/system/dos_text.h"'],
    "textrt/system/cp437.h": [],
    "textrt/system/dos_text.h": [],
    "textrt/system/cp437.cpp": ['"textrt/system/cp437.h"', '"textrt/codes.h"'],
    "dos/formats/zip.h": [],
    "dos/formats/zip.cpp": ['"dos/formats/zip.h"', '"textrt/system/dos_text.h"'],
    "dos/running/process.h": ['"dos/formats/zip.h"'],
    "dos/running/process.cpp": ['"dos/running/process.h"', '"textrt/system/cp437.h"'],
    "dos/adapters/flow.h": ['"dos/running/process.h"'],
    "dos/adapters/flow.cpp": ['"dos/adapters/flow.h"', '"textrt/dosnames/dos_names.h"', '"textrt/codes.h"'],
    "dos/command/interpreter.h": ['"dos/adapters/flow.h"'],
    "dos/command/interpreter.cpp": ['"dos/command/interpreter.h"', '"dos/formats/zip.h"'],
    "dos/programs/command.cpp": ['"dos/command/interpreter.h"', '"dos/running/process.h"'],
    "tarven/names.h": [],
    "tarven/main.cpp": ['"textrt/textrt.h"', '<textrt/codes.h>', '"names.h"'],
    "examples/first.cpp": ['<textrt/textrt.h>'],
    "tests/unit/anything_test.cpp": ['"textrt/internal/screen.h"', '"dos/formats/zip.h"', '"tarven/names.h"'],
}

# (file, include planted at its end, words of the rule it breaks)
PLANTED = [
    ("tarven/main.cpp", '"textrt/internal/screen.h"', "a program includes only"),
    ("tarven/main.cpp", '"textrt/terminal/keys.h"', "a program includes only"),
    ("tarven/main.cpp", '"dos/formats/zip.h"', "a program includes only"),
    ("tarven/main.cpp", '"../include/textrt/text.h"', "as textrt/<name>.h"),
    ("examples/first.cpp", '"../tarven/names.h"', "another program"),
    ("include/textrt/textrt.h", '"textrt/internal/screen.h"', "only other public headers"),
    ("textrt/terminal/keys.cpp", '"textrt/dosnames/dos_names.h"', "do not include each other"),
    ("textrt/dosnames/dos_names.cpp", '"textrt/terminal/keys.h"', "do not include each other"),
    ("textrt/terminal/keys.cpp", '"textrt/text.h"', "includes only its own folder"),
    ("textrt/dosnames/dos_names.h", '"textrt/internal/screen.h"', "includes only its own folder"),
    ("textrt/dosnames/dos_names.cpp", '"textrt/probe/probe.h"', "includes only its own folder"),
    ("textrt/system/cp437.cpp", '"textrt/terminal/keys.h"', "textrt/system includes only"),
    ("textrt/system/cp437.cpp", '"textrt/dosnames/dos_names.h"', "textrt/system includes only"),
    ("textrt/text.cpp", '"dos/formats/zip.h"', "never includes dos/"),
    ("textrt/text.cpp", '"textrt/probe/probe.h"', "test hooks"),
    ("textrt/text.cpp", '"textrt/terminal/keys.h"', "through textrt/terminal/console.h alone"),
    ("textrt/text.cpp", '"textrt/probe/tones_probe.h"', "test hooks"),
    ("textrt/terminal/keys.cpp", '"textrt/probe/tones_probe.h"', "includes only its own folder"),
    ("textrt/probe/tones_probe.h", '"textrt/internal/screen.h"', "includes only its own folder"),
    ("textrt/internal/screen.h", '"textrt/terminal/keys.h"', "through textrt/terminal/console.h alone"),
    ("textrt/text.cpp", '"../tests/unit/support.h"', "names no file"),
    ("dos/formats/zip.cpp", '"dos/running/process.h"', "dos/formats includes only"),
    ("dos/formats/zip.cpp", '"textrt/system/cp437.h"', "dos/formats includes only"),
    ("dos/formats/zip.h", '"textrt/codes.h"', "dos/formats includes only"),
    ("dos/running/process.cpp", '"dos/adapters/flow.h"', "those below it"),
    ("dos/adapters/flow.cpp", '"dos/command/interpreter.h"', "those below it"),
    ("dos/running/process.cpp", '<dos/command/interpreter.h>', "those below it"),
    ("dos/adapters/flow.cpp", '"textrt/terminal/keys.h"', "dos/ uses only"),
    ("dos/command/interpreter.cpp", '"textrt/internal/screen.h"', "dos/ uses only"),
    ("dos/programs/command.cpp", '"textrt/text.h"', "dos/ uses only"),
    ("dos/programs/command.cpp", '"tarven/names.h"', "another program"),
]


def make_tree(root):
    for path, includes in TREE.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w") as f:
            f.write("// " + path + "\n")
            for name in includes:
                f.write("#include " + name + "\n")
            f.write("int x;\n")


def run_checker(root):
    return subprocess.run([sys.executable, os.path.join(HERE, "include_rules.py"), root],
                          capture_output=True, text=True)


class IncludeRulesTest(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="include-rules-")
        make_tree(self.root)

    def tearDown(self):
        shutil.rmtree(self.root, ignore_errors=True)

    def plant(self, path, line):
        full = os.path.join(self.root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        number = 1
        if os.path.exists(full):
            with open(full) as f:
                number = sum(1 for _ in f) + 1
        with open(full, "a") as f:
            f.write(line + "\n")
        return number

    def test_the_tree_as_laid_out_passes(self):
        broken, files, includes = include_rules.check(self.root)
        self.assertEqual(broken, [])
        self.assertEqual(files, len([p for p in TREE if not p.startswith(("tests/", "cmake/"))]))
        self.assertEqual(includes, sum(len(v) for p, v in TREE.items() if not p.startswith("tests/")))
        finished = run_checker(self.root)
        self.assertEqual(finished.returncode, 0, finished.stdout + finished.stderr)

    def test_a_planted_include_fails_naming_file_and_line(self):
        for path, name, rule in PLANTED:
            with self.subTest(path=path, include=name):
                make_tree(self.root)
                number = self.plant(path, "#include " + name)
                finished = run_checker(self.root)
                self.assertEqual(finished.returncode, 1, finished.stdout + finished.stderr)
                lines = [l for l in finished.stdout.splitlines() if ": #include" in l]
                self.assertEqual(len(lines), 1, finished.stdout)
                self.assertTrue(lines[0].startswith(f"{path}:{number}: #include {name}"), lines[0])
                if rule:
                    self.assertIn(rule, lines[0])
                os.remove(os.path.join(self.root, path))

    def test_an_include_spelled_with_spaces_or_angles_is_read(self):
        number = self.plant("textrt/system/cp437.cpp", "  #  include <textrt/terminal/keys.h>  // why")
        broken, _, _ = include_rules.check(self.root)
        self.assertEqual([(p, n) for p, n, _ in broken], [("textrt/system/cp437.cpp", number)])

    def test_a_name_found_in_two_places_fails(self):
        # textrt/codes.h would be include/textrt/codes.h and textrt/codes.h.
        self.plant("textrt/codes.h", "")
        broken, _, _ = include_rules.check(self.root)
        self.assertTrue(broken)
        self.assertTrue(all("names two files" in text for _, _, text in broken), broken)

    def test_a_folder_without_a_rule_fails(self):
        for path in ("dos/helpers/x.cpp", "textrt/extra/y.h", "dos/z.cpp"):
            with self.subTest(path=path):
                make_tree(self.root)
                self.plant(path, "int y;")
                broken, _, _ = include_rules.check(self.root)
                self.assertEqual([(p, n) for p, n, _ in broken], [(path, 1)])
                self.assertIn("without a layering rule", broken[0][2])
                os.remove(os.path.join(self.root, path))

    def test_a_folder_of_more_than_24_sources_fails(self):
        folder = "textrt/terminal"
        present = len([p for p in TREE if p.startswith(folder + "/")])
        for extra in range(1, 24 - present + 1):
            self.plant(f"{folder}/unit{extra}.cpp", "int z;")
        self.assertEqual(include_rules.check(self.root)[0], [])  # 24 is still fine
        self.plant(f"{folder}/one_more.h", "")
        broken, _, _ = include_rules.check(self.root)
        self.assertEqual(len(broken), 1, broken)
        self.assertEqual(broken[0][0], folder + "/")
        self.assertIn("25 source files", broken[0][2])

    def test_a_root_without_sources_is_an_error(self):
        empty = tempfile.mkdtemp(prefix="include-rules-empty-")
        try:
            self.assertEqual(run_checker(empty).returncode, 2)
        finally:
            os.rmdir(empty)


class ProgramIncludePathsTest(unittest.TestCase):
    SOURCE = "/src/textrt"
    BUILD = "/src/textrt/build"

    def entry(self, file, *flags):
        return {"directory": self.BUILD + "/tarven", "file": self.SOURCE + "/" + file,
                "command": "/usr/bin/c++ " + " ".join(flags) + " -o x.o -c " + self.SOURCE + "/" + file}

    def test_include_alone_passes(self):
        entries = [self.entry("tarven/main.cpp", "-I/src/textrt/include", "-I/src/textrt/build/include"),
                   self.entry("quendar/main.cpp", "-isystem", "/usr/include/gtest"),
                   self.entry("textrt/text.cpp", "-I/src/textrt")]
        seen, broken = program_include_paths.broken_paths(entries, self.SOURCE, self.BUILD)
        self.assertEqual(seen, ["tarven/main.cpp", "quendar/main.cpp"])
        self.assertEqual(broken, [])

    def test_the_source_root_or_a_folder_of_it_fails(self):
        # (flags of the compile command, folder reported)
        cases = [(["-I/src/textrt"], "/src/textrt"),
                 (["-I", "/src/textrt"], "/src/textrt"),
                 (["-I../.."], "/src/textrt"),
                 (["-iquote", "/src/textrt/textrt"], "/src/textrt/textrt"),
                 (["-isystem/src/textrt/dos"], "/src/textrt/dos"),
                 (["-I/src"], "/src")]
        for flags, folder in cases:
            with self.subTest(flags=flags):
                entries = [self.entry("quendar/guard.cpp", "-I/src/textrt/include", *flags)]
                seen, broken = program_include_paths.broken_paths(entries, self.SOURCE, self.BUILD)
                self.assertEqual(broken, [("quendar/guard.cpp", folder)])


if __name__ == "__main__":
    unittest.main()
