#!/usr/bin/env python3
"""Every host name reachable, as installed: tarven under tmux on a folder of
archives named as they are kept on Linux (long names, spaces, several dots,
twins in two cases, UTF-8), each description named after its archive: the
DOS result for an archive seen under its own name, its host name with the
extension replaced for one seen under an alias, and the same names on a
second run after more archives came; quendar
opening a long name by its alias typed in small letters and a UTF-8 name
typed as it is; the adapters extracting from archives named by alias; the
interactive interpreter listing the aliases for a user to see."""
import os
import subprocess
import unittest

from e2e_support import (LIBEXEC, QUENDAR, TARVEN, ScreenChecks, ScreenRun, alias_of, dos_text, listing,
                         make_archive, program_environment, read, scratch_folder, write)
from tmux_screen import TmuxScreen

README = b"read me\r\n"


def diz(name):
    return b"FILE_ID.DIZ of " + name.encode() + b"\r\n"


def sdi(name):
    return b"DESC.SDI of " + name.encode() + b"\r\n"


# (host name, what it holds, its DOS name; None: its alias)
FIRST_ARCHIVES = [
    ("my-cool-game-v1.2.zip", "diz", None),
    ("doom_wads_collection.zip", "diz", None),
    ("Super Tool 2000.zip", "diz", None),
    ("a.b.c.zip", "diz", None),
    ("lower-tools-v3.arj", "diz", None),
    ("disk utils 2.arj", "diz", None),
    ("amiga-demo-1993.lzh", "diz", None),
    ("DUP.ZIP", "diz", "DUP.ZIP"),          # of twins the one in capitals is plain
    ("dup.zip", "diz", None),                # and the other is still seen
    ("café.zip", "diz", "CAFÉ.ZIP"),         # plain: é is a letter of code page 437
    ("GAME.ZIP", "diz", "GAME.ZIP"),
    ("sdi only archive.zip", "sdi", None),
    ("no-description-here.zip", "none", None),
]
# Added before the second run: names after the first ones in byte order, of
# other prefixes, and a twin before dup.zip whose first alias is another.
MORE_ARCHIVES = [
    ("my-cool-game-v2.0.zip", "diz", None),
    ("another long name.arj", "diz", None),
    ("zebra-stripes-2024.lzh", "diz", None),
    ("Dup.zip", "diz", None),
    ("NEW.ZIP", "diz", "NEW.ZIP"),
]


def description_of(row):
    """The host name and bytes of the description the row's archive gets:
    its host name with the extension replaced, in small letters when the
    archive's has no capitals, whatever DOS name it is seen under."""
    host, holds, _ = row
    if holds == "none":
        return None
    extension = "DIZ" if holds == "diz" else "SDI"
    stem, _, archive_extension = host.rpartition(".")
    name = stem + "." + (extension if archive_extension != archive_extension.lower() else extension.lower())
    return name, diz(host) if holds == "diz" else sdi(host)


def make_archives(folder, rows):
    for host, holds, _ in rows:
        members = [("README.TXT", README)]
        if holds == "diz":
            members.append(("FILE_ID.DIZ", diz(host)))
        if holds == "sdi":
            members.append(("DESC.SDI", sdi(host)))
        make_archive(os.path.join(folder, host), members)


class HostNamesTest(ScreenChecks, unittest.TestCase):
    def setUp(self):
        self.root = scratch_folder(self, "names-")

    def folder(self, name):
        path = os.path.join(self.root, name)
        os.mkdir(path)
        return path

    def run_tarven(self, folder):
        run = ScreenRun(TARVEN, folder)
        self.addCleanup(run.close)
        run.wait_for_text("Continue (Y/N)")
        run.send_text("y")
        status, screen = run.wait_exit(timeout=120)
        self.assertEqual(status, 0, screen.text())
        self.assert_row(screen, 23, "Hasta La Vista!", 11)

    def assert_descriptions(self, folder, rows):
        for row in rows:
            made = description_of(row)
            if made is None:
                continue
            name, contents = made
            with self.subTest(archive=row[0], description=name):
                self.assertTrue(os.path.exists(os.path.join(folder, name)), sorted(os.listdir(folder)))
                self.assertEqual(read(os.path.join(folder, name)), contents)

    def test_tarven_names_every_description_after_its_archive_and_keeps_the_names(self):
        folder = self.folder("archives")
        make_archives(folder, FIRST_ARCHIVES)
        self.run_tarven(folder)
        self.assert_descriptions(folder, FIRST_ARCHIVES)
        descriptions = {description_of(r)[0] for r in FIRST_ARCHIVES if description_of(r)}
        expected = sorted({r[0] for r in FIRST_ARCHIVES} | descriptions)
        self.assertEqual(listing(folder), expected, "nothing else is left")
        # The second run, after more archives came. The first run's
        # descriptions are taken away so that each is made again: it must
        # come back under the same name, naming the same archive.
        self.assertNotEqual(alias_of("Dup.zip"), alias_of("dup.zip"))
        make_archives(folder, MORE_ARCHIVES)
        for name in descriptions:
            os.remove(os.path.join(folder, name))
        self.run_tarven(folder)
        self.assert_descriptions(folder, FIRST_ARCHIVES + MORE_ARCHIVES)

    def test_quendar_opens_long_and_utf8_names_as_typed(self):
        cases = [
            # (host name, what is typed)
            ("my notes from 1994.txt", dos_text(alias_of("my notes from 1994.txt")).lower()),
            ("über.txt", "über.txt"),
            ("über-cool-notes.txt", dos_text(alias_of("über-cool-notes.txt")).lower()),
            ("Super Tool 2000 notes.txt", dos_text(alias_of("Super Tool 2000 notes.txt"))),
        ]
        for host, typed in cases:
            with self.subTest(host=host, typed=typed):
                folder = self.folder("quendar-" + str(cases.index((host, typed))))
                write(os.path.join(folder, host), b"Line one of " + host.encode() + b"\r\nline two\r\n")
                run = ScreenRun(QUENDAR, folder)
                self.addCleanup(run.close)
                run.wait_for_text("Input Filename To QUENDAR: ")
                run.send_text(typed)
                run.wait_for_text(typed)
                run.send_keys("Enter")
                status, screen = run.wait_exit(timeout=30)
                self.assertEqual(status, 0, screen.text())
                self.assert_cells(screen, 7, 28, typed, 15)
                self.assert_cells(screen, 9, 5, "   DONE   ", 15)
                # a to z in capitals, every other byte as it was
                self.assertEqual(read(os.path.join(folder, "QUENDAR.TXT")),
                                 (b"Line one of " + host.encode() + b"\r\nline two\r\n").upper())

    def test_adapters_extract_from_archives_named_by_alias(self):
        folder = self.folder("adapters")
        rows = [("my-cool-game-v1.2.zip", "diz", None), ("lower-tools-v3.arj", "diz", None),
                ("amiga-demo-1993.lzh", "diz", None), ("café.zip", "diz", "CAFÉ.ZIP")]
        make_archives(folder, rows)
        env = program_environment()
        env["PATH"] = LIBEXEC + ":" + env["PATH"]
        cases = [
            # (argument vector, the archive's host name)
            ([os.path.join(LIBEXEC, "pkunzip"), alias_of("my-cool-game-v1.2.zip")[:-4].lower(), b"file_id.diz"],
             "my-cool-game-v1.2.zip"),
            ([os.path.join(LIBEXEC, "arj"), b"e", alias_of("lower-tools-v3.arj"), b"FILE_ID.DIZ"], "lower-tools-v3.arj"),
            ([os.path.join(LIBEXEC, "lha"), b"e", alias_of("amiga-demo-1993.lzh")[:-4], b"file_id.diz"],
             "amiga-demo-1993.lzh"),
            # As tarven hands the name on: code page 437 bytes, é as 82.
            ([os.path.join(LIBEXEC, "pkunzip"), b"caf\x82", b"file_id.diz"], "café.zip"),
            ([os.path.join(LIBEXEC, "command"), b"/C", b"pkunzip " + alias_of("my-cool-game-v1.2.zip") + b" file_id.diz"],
             "my-cool-game-v1.2.zip"),
        ]
        for argv, host in cases:
            with self.subTest(argv=argv):
                result = subprocess.run(argv, cwd=folder, env=env, stdin=subprocess.DEVNULL, capture_output=True,
                                        timeout=60)
                self.assertEqual(result.returncode, 0, result)
                self.assertEqual(read(os.path.join(folder, "FILE_ID.DIZ")), diz(host))
                # The first line names the host file of an archive seen under an alias.
                first = result.stdout.split(b"\r\n")[0]
                # A pipe is a log: UTF-8, as the host has the name.
                if host == "café.zip":
                    self.assertEqual(first, "Archive:  CAFÉ.ZIP".encode())
                else:
                    self.assertEqual(first, b"Archive:  " + alias_of(host) + b" (" + host.encode() + b")")
                os.remove(os.path.join(folder, "FILE_ID.DIZ"))
        self.assertEqual(sorted(os.listdir(folder)), sorted(r[0] for r in rows))

    def test_the_interactive_interpreter_shows_the_aliases(self):
        folder = self.folder("interactive")
        names = ["my-cool-game-v1.2.zip", "Super Tool 2000.zip", "café.zip", "über-cool-notes.txt"]
        for name in names:
            write(os.path.join(folder, name), b"x")
        with TmuxScreen([os.path.join(LIBEXEC, "command")], cwd=folder, env=program_environment()) as screen:
            screen.wait_for_text("C:\\>")
            screen.send_text("dir")
            screen.send_keys("Enter")
            shown = screen.wait_for_text("4 file(s)")
            for name in names:
                dos = dos_text(alias_of(name)) if name != "café.zip" else "CAFÉ.ZIP"
                base, extension = dos.split(".")
                at = shown.find(base.ljust(8) + " " + extension.ljust(3))
                self.assertIsNotNone(at, shown.text())
                # The line of an aliased entry ends with its host name.
                line = shown.row_text(at[0]).rstrip()
                if name == "café.zip":
                    self.assertRegex(line, r"\d:\d\d[ap]$")  # a plain name's line ends at its time
                else:
                    self.assertTrue(line.endswith(" " + name), line)
            screen.send_text("dir /?")
            screen.send_keys("Enter")
            shown = screen.wait_for_text("DIR [drive:][path][name]")
            self.assertIsNotNone(shown.find("An entry whose host name is no DOS name is listed under its alias"))
            # A name typed in UTF-8 is the DOS name of its characters.
            screen.send_text("dir café.zip")
            screen.send_keys("Enter")
            shown = screen.wait_for_text("1 file(s)")
            self.assertIsNotNone(shown.find("CAFÉ     ZIP"), shown.text())
            screen.send_text("exit")
            screen.send_keys("Enter")
            self.assertEqual(screen.wait_exit(timeout=10), 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
