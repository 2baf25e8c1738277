#!/usr/bin/env python3
"""quendar in a folder holding QUENDAR.TXT in more than one case, and names
typed as the host has them: the file asked about is the one replaced (each
twin is asked about in turn), and a host name typed that names a file
exactly reaches that file. Piped and on the terminal."""
import os
import unittest

from e2e_support import QUENDAR, ScreenRun, listing, read, run_piped, scratch_folder, write

TEXT = b"Hello, twins\r\n"


class TwinsTest(unittest.TestCase):
    CASES = [
        # (the twins there, the keys, what is left: name -> bytes)
        ("both, ENTER twice", ["QUENDAR.TXT", "quendar.txt"], b"\r\rIN.TXT\r",
         {"QUENDAR.TXT": TEXT.upper()}),
        ("both, ENTER then ESC", ["QUENDAR.TXT", "quendar.txt"], b"\r\x1b",
         {"quendar.txt": b"old quendar.txt\r\n"}),
        ("three, ENTER thrice", ["QUENDAR.TXT", "Quendar.Txt", "quendar.txt"], b"\r\r\rIN.TXT\r",
         {"QUENDAR.TXT": TEXT.upper()}),
        ("small letters alone, ENTER", ["quendar.txt"], b"\rIN.TXT\r", {"QUENDAR.TXT": TEXT.upper()}),
    ]

    def test_each_twin_is_asked_about(self):
        for what, twins, keys, left in self.CASES:
            with self.subTest(case=what):
                folder = scratch_folder(self, "quendar-twins-")
                write(os.path.join(folder, "IN.TXT"), TEXT)
                for name in twins:
                    write(os.path.join(folder, name), b"old " + name.encode() + b"\r\n")
                status, output = run_piped(QUENDAR, folder, keys)
                self.assertEqual(status, 0, output[-500:])
                self.assertEqual(output.count(b"already exists !!!"), keys.count(b"\r") - (1 if b"IN" in keys else 0)
                                 + keys.count(b"\x1b"), output)
                self.assertEqual(listing(folder), sorted(["IN.TXT"] + list(left)))
                for name, data in left.items():
                    self.assertEqual(read(os.path.join(folder, name)), data, name)

    def test_on_the_terminal(self):
        folder = scratch_folder(self, "quendar-twins-")
        write(os.path.join(folder, "IN.TXT"), TEXT)
        write(os.path.join(folder, "QUENDAR.TXT"), b"old capitals\r\n")
        write(os.path.join(folder, "quendar.txt"), b"old small\r\n")
        run = ScreenRun(QUENDAR, folder)
        self.addCleanup(run.close)
        run.wait_for_text("already exists !!!")
        run.send_keys("Enter")
        # Asked about the other one too, before it is replaced.
        run.wait_for(lambda screen: not os.path.exists(os.path.join(folder, "QUENDAR.TXT")) and
                     screen.find("already exists !!!") is not None, what="the second question")
        self.assertEqual(read(os.path.join(folder, "quendar.txt")), b"old small\r\n")
        run.send_keys("Escape")
        status, screen = run.wait_exit()
        self.assertEqual(status, 0, screen.text())
        self.assertEqual(listing(folder), ["IN.TXT", "quendar.txt"])
        self.assertEqual(read(os.path.join(folder, "quendar.txt")), b"old small\r\n")


class TypedHostNamesTest(unittest.TestCase):
    def test_a_host_name_typed_reaches_the_file_it_names(self):
        # (the name typed, what the copy holds)
        cases = [("x y.txt", b"SMALL\r\n"), ("X Y.txt", b"CAPITALS\r\n"), ("Über notes.txt", b"\xc3\x9cBER\r\n"),
                 ("über notes.txt", b"\xc3\xbcBER\r\n")]
        for typed, copied in cases:
            with self.subTest(typed=typed):
                folder = scratch_folder(self, "quendar-typed-")
                write(os.path.join(folder, "x y.txt"), b"small\r\n")
                write(os.path.join(folder, "X Y.txt"), b"capitals\r\n")
                write(os.path.join(folder, "Über notes.txt"), "Über\r\n".encode())
                write(os.path.join(folder, "über notes.txt"), "über\r\n".encode())
                # A pipe brings code page 437 bytes, as the keyboard would.
                status, output = run_piped(QUENDAR, folder, typed.encode("cp437") + b"\r")
                self.assertEqual(status, 0, output[-500:])
                self.assertEqual(read(os.path.join(folder, "QUENDAR.TXT")), copied)


if __name__ == "__main__":
    unittest.main(verbosity=2)
