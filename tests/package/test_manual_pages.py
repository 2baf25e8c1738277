#!/usr/bin/env python3
"""The manual pages as the build makes them: each one formats without a
single warning, has the sections a reader looks for, carries the project's
version, and names every setting the code it describes reads."""
import glob
import os
import re
import subprocess
import unittest

from code_names import misnamed
from package_support import BUILD, SOURCE, VERSION

MAN = os.path.join(BUILD, "share", "man")

# page, its NAME line, the sections it must have
PAGES = [
    ("man1/tarven.1", "tarven - collect the descriptions",
     ["NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "SCREEN", "KEYS", "NAMES", "ENVIRONMENT", "FILES",
      "EXIT STATUS", "EXAMPLES", "SEE ALSO"]),
    ("man1/quendar.1", "quendar - write an upper-cased copy",
     ["NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "CONVERSION", "SCREENS", "KEYS", "NAMES", "ENVIRONMENT",
      "FILES", "EXIT STATUS", "EXAMPLES", "SEE ALSO"]),
    ("man3/textrt.3", "textrt - text-mode run-time library",
     ["NAME", "SYNOPSIS", "DESCRIPTION", "THE RUN", "FAILURES", "TEXTS", "SCREEN AND KEYBOARD",
      "THE CONSOLE DEVICE", "FILES AND COMMANDS", "FOLDERS", "HOST FILES", "LOCK AND JOURNAL", "ENVIRONMENT", "BUILDING", "EXAMPLES", "SEE ALSO"]),
]


def settings_read_by(*folders):
    """Every TEXTRT_ setting named in the sources of the folders and the
    folders below them (build options such as TEXTRT_SANITIZE live in build
    files, not here)."""
    found = set()
    for folder in folders:
        if not os.path.isdir(os.path.join(SOURCE, folder)):
            raise FileNotFoundError("no source folder " + folder)
        for path in glob.glob(os.path.join(SOURCE, folder, "**", "*.cpp"), recursive=True):
            with open(path) as f:
                found.update(re.findall(r'"(TEXTRT_[A-Z_]+)', f.read()))
    return found


# page: the settings it must name, by the code that reads them
SETTINGS = [
    ("man1/tarven.1", settings_read_by("textrt", "dos") | {"COMSPEC"}),
    ("man1/quendar.1", settings_read_by("textrt")),
    ("man3/textrt.3", settings_read_by("textrt") | {"COMSPEC"}),
]


def rendered(page):
    env = dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8")
    return subprocess.run(["man", "-l", os.path.join(MAN, page)], capture_output=True, text=True, env=env,
                          check=True).stdout


def section(text, name):
    """The text of one section of a rendered page: from its heading to the next."""
    match = re.search(rf"^{re.escape(name)}\n(.*?)(?=^[A-Z][A-Z ]+\n|\Z)", text, re.M | re.S)
    return match.group(1) if match else ""


class ManualPagesTest(unittest.TestCase):
    def test_each_page_formats_without_a_warning(self):
        for page, _, _ in PAGES:
            with self.subTest(page=page):
                proc = subprocess.run(["groff", "-k", "-man", "-ww", "-z", os.path.join(MAN, page)],
                                      capture_output=True, text=True)
                self.assertEqual((proc.returncode, proc.stderr), (0, ""))

    def test_each_page_has_its_name_and_sections(self):
        for page, name_line, sections in PAGES:
            with self.subTest(page=page):
                text = rendered(page)
                self.assertIn(name_line, " ".join(section(text, "NAME").split()))
                headings = re.findall(r"^([A-Z][A-Z ]+)$", text, re.M)
                self.assertEqual(headings, sections)

    def test_each_page_carries_the_project_version(self):
        for page, _, _ in PAGES:
            with self.subTest(page=page):
                footer = rendered(page).rstrip("\n").splitlines()[-1]
                self.assertIn(f"textrt {VERSION}", footer)

    def test_each_page_names_every_setting_of_its_code(self):
        for page, settings in SETTINGS:
            with self.subTest(page=page):
                self.assertTrue(settings, "no settings found in the sources")
                environment = section(rendered(page), "ENVIRONMENT")
                missing = sorted(s for s in settings if s not in environment)
                self.assertEqual(missing, [])

    def test_the_library_page_names_every_call_of_the_public_headers(self):
        # A call is a declaration at the start of a line of a public header:
        # optional attributes and specifiers, a type, the name and "(".
        declaration = re.compile(r"^(?:\[\[\w+\]\]\s+)?(?:(?:inline|constexpr|static)\s+)*[\w:<>]+[\s*&]+(\w+)\(")
        calls = set()
        for header in glob.glob(os.path.join(SOURCE, "include", "textrt", "*.h")):
            with open(header) as f:
                calls.update((os.path.basename(header), m.group(1)) for m in map(declaration.match, f) if m)
        self.assertGreater(len(calls), 50, "the calls were found")
        text = rendered("man3/textrt.3")
        self.assertEqual(sorted(c for c in calls if c[1] not in text), [])

    def test_the_library_page_names_failure_codes_by_their_code_names(self):
        # Outside the table of codes, "raises Code::bad_file_name (64)".
        text = rendered("man3/textrt.3")
        table_start = text.index("The codes, by number")
        table_end = text.index("Unprintable error", table_start)
        self.assertEqual(misnamed(text[:table_start] + text[table_end:]), [])

    def test_the_program_pages_state_the_version_that_version_prints(self):
        for page, program in [("man1/tarven.1", "tarven"), ("man1/quendar.1", "quendar")]:
            with self.subTest(page=page):
                self.assertIn(f"{program} {VERSION}", section(rendered(page), "OPTIONS"))


if __name__ == "__main__":
    unittest.main()
