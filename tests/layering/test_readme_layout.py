#!/usr/bin/env python3
"""The README's layout checker over a small tree of its own: the tree as its
README lays it out passes, and each planted fault of the layout or of the
build's lists fails, named by what is wrong."""
import contextlib
import io
import json
import os
import shutil
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import readme_layout  # noqa: E402

# The files of the tree; the build compiles those of COMPILED.
FILES = [
    "include/textrt/text.h", "include/textrt/textrt.h",
    "textrt/text.cpp", "textrt/internal/screen.h",
    "textrt/system/cp437.cpp", "textrt/system/cp437.h", "textrt/system/ascii.h",
    "textrt/dosnames/tree_place.c",
    "dos/programs/command.cpp",
    "tarven/main.cpp", "tarven/names.h",
    "examples/first.cpp",
    "tests/unit/text_test.cpp",
]
COMPILED = ["textrt/text.cpp", "textrt/system/cp437.cpp", "textrt/dosnames/tree_place.c",
            "dos/programs/command.cpp", "tarven/main.cpp", "tests/unit/text_test.cpp"]
EXAMPLES_CMAKE = "cmake_minimum_required(VERSION 3.25)\nproject(examples CXX)\nadd_executable(first first.cpp)\n"

LAYOUT = """\
include/textrt/     the public headers
  text: text textrt
textrt/             the units
  text: text
textrt/internal/    between the units
textrt/system/      what every side uses
  text: cp437 ascii
textrt/dosnames/    DOS names
  place: tree_place
dos/programs/       the mains
  mains: command
tarven/             a program
  run: main names
examples/           programs of one's own
  examples: first
tests/              the tests
"""

README = "# A tree\n\n## Layout\n\n### Folders and units\n\nThe folders.\n\n```\n{layout}```\n\n## After\n"

# (what is planted, the README's layout or None, a change to the tree, words of the problem)
PLANTED = [
    ("a source the build compiles, not named",
     LAYOUT.replace("  mains: command\n", "  mains:\n"), None, "does not name dos/programs/command"),
    ("a C source not named", LAYOUT.replace("  place: tree_place\n", ""), None,
     "does not name textrt/dosnames/tree_place"),
    ("a public header not named", LAYOUT.replace("text: text textrt", "text: text"), None,
     "does not name include/textrt/textrt"),
    ("a source of a project of its own, not named", LAYOUT.replace("  examples: first\n", ""), None,
     "does not name examples/first"),
    ("a folder of units without its line",
     LAYOUT.replace("tarven/             a program\n  run: main names\n", ""), None,
     "does not name tarven/main, a unit of the build: add it under a new line for tarven/"),
    ("a name that is gone", LAYOUT.replace("text: cp437 ascii", "text: cp437 ascii utf8"), None,
     "names textrt/system/utf8, which is no source"),
    ("a name under the wrong folder", LAYOUT.replace("  text: text\n", "  text: text cp437\n"), None,
     "names textrt/cp437, which is no source"),
    ("a folder that is gone", LAYOUT + "textrt/names/       gone\n", None, "names folder textrt/names/"),
    ("a name twice", LAYOUT.replace("mains: command", "mains: command command"), None,
     "dos/programs/command is named twice"),
    ("a folder twice", LAYOUT + "tarven/             again\n", None, "folder tarven/ is named twice"),
    ("a word that is no name", LAYOUT.replace("mains: command", "mains: command.cpp"), None,
     "'command.cpp' under dos/programs/ is no unit name"),
    ("units before any folder", "  text: text\n" + LAYOUT, None, "neither a folder nor its units"),
    ("no layout block", None, None, "has no layout block"),
    ("a source the build lists anew", LAYOUT, ("compile", "textrt/system/spawn.cpp"),
     "does not name textrt/system/spawn"),
    ("a source removed from the build and the tree", LAYOUT, ("remove", "dos/programs/command.cpp"),
     "names dos/programs/command, which is no source"),
]


def make_tree(root, layout, change):
    for path in FILES:
        os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
        open(os.path.join(root, path), "w").close()
    with open(os.path.join(root, "examples/CMakeLists.txt"), "w") as f:
        f.write(EXAMPLES_CMAKE)
    compiled = list(COMPILED)
    if change and change[0] == "compile":
        compiled.append(change[1])
        open(os.path.join(root, change[1]), "w").close()
    if change and change[0] == "remove":
        compiled.remove(change[1])
        os.remove(os.path.join(root, change[1]))
    readme = "# A tree\n\nNo layout.\n" if layout is None else README.format(layout=layout)
    with open(os.path.join(root, "README.md"), "w") as f:
        f.write(readme)
    build = os.path.join(root, "build")
    os.makedirs(build)
    open(os.path.join(build, "CMakeCache.txt"), "w").close()
    # A build tree holds an installed copy of the examples: no units of the tree.
    os.makedirs(os.path.join(build, "installed/examples"))
    with open(os.path.join(build, "installed/examples/CMakeLists.txt"), "w") as f:
        f.write(EXAMPLES_CMAKE.replace("first.cpp", "installed_copy.cpp"))
    commands = [{"directory": build, "file": os.path.join(root, path), "command": "c++ -c " + path}
                for path in compiled]
    with open(os.path.join(build, "compile_commands.json"), "w") as f:
        json.dump(commands, f)
    return build


def check_tree(layout, change=None):
    root = tempfile.mkdtemp(prefix="readme-layout-")
    try:
        build = make_tree(root, layout, change)
        out = io.StringIO()
        with contextlib.redirect_stdout(out):
            status = readme_layout.main(["readme_layout.py", build, root])
        return status, out.getvalue()
    finally:
        shutil.rmtree(root)


class ReadmeLayoutTest(unittest.TestCase):
    def test_the_tree_as_laid_out_passes(self):
        status, out = check_tree(LAYOUT)
        self.assertEqual(status, 0, out)
        self.assertIn("names all", out)

    def test_each_planted_fault_fails_and_says_what(self):
        for what, layout, change, words in PLANTED:
            with self.subTest(what):
                status, out = check_tree(layout, change)
                self.assertEqual(status, 1, out)
                self.assertIn(words, out)

    def test_a_problem_of_the_layout_names_its_readme_line(self):
        status, out = check_tree(LAYOUT.replace("text: cp437 ascii", "text: cp437 ascii utf8"))
        line = README.format(layout=LAYOUT).split("\n").index("  text: cp437 ascii") + 1
        self.assertEqual(status, 1)
        self.assertIn(f"README.md:{line}:", out)


if __name__ == "__main__":
    unittest.main()
