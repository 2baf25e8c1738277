#!/usr/bin/env python3
"""quendar as installed with standard input a pipe and standard output a file,
without a terminal: the bytes of QUENDAR.TXT for a table of inputs, what the
run writes to standard output, the guard, and the failure screens' texts."""
import glob
import os
import subprocess
import tempfile
import unittest

from e2e_support import QUENDAR, listing, program_environment, read, run_piped, work_folder, write

# The banner on the DOS byte stream (TEXTRT_STREAMS=dos), in code page 437
# bytes, and in a log, the UTF-8 of its characters.
BANNER_437 = (b"\xc9" + b"\xcd" * 30 + b"\xbb\r\n"
              b"\xba  QUENDAR.EXE by Morvendayle  \xba\r\n"
              b"\xba  Upper & Lower Case to CAPS  \xba\r\n"
              b"\xba  Text Converter.   11/06/95  \xba\r\n"
              b"\xc8" + b"\xcd" * 30 + b"\xbc\r\n")
BANNER = BANNER_437.decode("cp437").encode()
PROMPT = b"Input Filename To QUENDAR: "
# After the echoed name: the marks, the done marks and the closing lines, each
# on a row of its own on the stream (locate acts on the screen only).
PROCESSING = b"<<<            >>>\r\nProcessing\r\n"
DONE = (b"<<<            >>>\r\n   DONE   \r\n"
        b"QUENDAR Output File is: QUENDAR.TXT\r\n"
        b"Hasta La Vista!\r\n\r\n")
WARNING = (b"The file QUENDAR.TXT already exists !!! \r\n"
           b"Press ESC to abort or ENTER to overwrite existing file...\r\n")
NOT_FOUND = b"FILE DOES NOT EXIST !!!\r\nPress any key to continue...\r\n"
OLD_OUTPUT = b"an older output\r\n"
# The exit status of a run that ends on a failure screen.
FAILED = 1


def general_error(code):
    """The general error screen's texts after the three bells, on a stream."""
    return (b"\x07\x07\x07  ERROR  \r\n"
            b"Cannot Continue!  Error Code  %d  has occured.  Program Halted!\r\n\r\n\r\n\r\n" % code)


# input bytes: QUENDAR.TXT bytes
CONVERSIONS = [
    ("empty file", b"", b""),
    ("one line", b"Hello, World 123\r\n", b"HELLO, WORLD 123\r\n"),
    ("last line without a line end", b"abc\r\ndef", b"ABC\r\nDEF\r\n"),
    ("empty lines in place", b"\r\n\r\nx\r\n\r\ny\r\n\r\n", b"\r\n\r\nX\r\n\r\nY\r\n\r\n"),
    # A text whose first line end is a carriage return keeps the dos rules:
    # a line feed alone stays inside its line.
    ("line feeds alone stay inside a line after a CR LF", b"x\r\na\nb\nc", b"X\r\nA\nB\nC\r\n"),
    ("line feeds up to each carriage return", b"x\ra\nb\r\nc\n", b"X\r\nA\nB\r\nC\n\r\n"),
    # One whose first line end is a line feed alone is copied by line feeds,
    # byte for byte, nothing added.
    ("a line-feed text", b"a\nb\nc", b"A\nB\nC"),
    ("a line-feed text with CR LF later", b"a\nb\r\nc\n", b"A\nB\r\nC\n"),
    ("a line-feed text keeps NUL, Ctrl-Z and lone CR", b"one\ntwo\x00\x1athree\rfour\n",
     b"ONE\nTWO\x00\x1aTHREE\rFOUR\n"),
    ("a line-feed text with lines past 32766 bytes", b"\n" + b"k" * 70000 + b"\nend\n",
     b"\n" + b"K" * 70000 + b"\nEND\n"),
    ("a lone carriage return ends a line", b"a\rb\r", b"A\r\nB\r\n"),
    ("a carriage return after a lone line feed stays", b"a\n\rb\r\n", b"A\n\rB\r\n"),
    ("NUL bytes are dropped", b"a\x00b\x00\r\n\x00c\r\n", b"AB\r\nC\r\n"),
    ("a line of NUL bytes alone is an empty line", b"x\r\n\x00\x00", b"X\r\n\r\n"),
    ("nothing after Ctrl-Z", b"abc\r\ndef\x1aghi\r\njkl\r\n", b"ABC\r\nDEF\r\n"),
    ("Ctrl-Z right after a line end", b"abc\r\n\x1a\r\nmore\r\n", b"ABC\r\n"),
    ("Ctrl-Z first", b"\x1aabc\r\n", b""),
    ("code page 437 bytes unchanged", bytes(range(128, 256)) + b"\r\n" + b"\x82t\xe9\xa4o\r\n",
     bytes(range(128, 256)) + b"\r\n" + b"\x82T\xe9\xa4O\r\n"),
    ("control bytes and punctuation unchanged",
     bytes(b for b in range(1, 128) if b not in (10, 13, 26)) + b"\r\n",
     bytes(b for b in range(1, 128) if b not in (10, 13, 26)).upper() + b"\r\n"),
    ("a line end across the 512-byte buffer", b"q" * 511 + b"\r\n" + b"w" * 1020 + b"\r\n",
     b"Q" * 511 + b"\r\n" + b"W" * 1020 + b"\r\n"),
    ("a 32766-byte line whole", b"start\r\n" + b"z" * 32766 + b"\r\nend", b"START\r\n" + b"Z" * 32766 + b"\r\nEND\r\n"),
    ("a 32766-byte last line without a line end", b"m" * 32766, b"M" * 32766 + b"\r\n"),
    ("many lines", b"".join(b"line %d of many\r\n" % i for i in range(5000)),
     b"".join(b"LINE %d OF MANY\r\n" % i for i in range(5000))),
]


class QuendarPipedTest(unittest.TestCase):
    def test_conversions(self):
        for label, data, expected in CONVERSIONS:
            with self.subTest(label), work_folder("quendar-piped-") as folder:
                write(os.path.join(folder, "in.txt"), data)
                status, output = run_piped(QUENDAR, folder, b"in.txt\r")
                self.assertEqual(status, 0, output)
                self.assertEqual(output, BANNER + PROMPT + b"in.txt\r\n" + PROCESSING + DONE)
                got = read(os.path.join(folder, "QUENDAR.TXT"))
                self.assertEqual(len(got), len(expected))
                self.assertEqual(got, expected)
                self.assertEqual(read(os.path.join(folder, "in.txt")), data, "the input is left as it was")

    def test_a_line_feed_text_of_100_kb_and_more(self):
        # As Linux texts are: the project's own decisions (what the README
        # held when it ended on code 5) and the source of its manual page, a
        # 100 KB text and one of a few megabytes, all of them read by line
        # feeds.
        source = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
        decisions = sorted(glob.glob(os.path.join(source, "docs", "decisions", "*.md")))
        self.assertTrue(decisions, "the decisions were found")
        decisions_text = b"".join(read(path) for path in decisions)
        manual_page = read(os.path.join(source, "man", "textrt.3.in"))
        hundred_kb = b"".join(b"Line %d of a Linux text, Mixed Case \xc3\xa9\t.\n" % i for i in range(2400))
        megabytes = hundred_kb * 40 + b"last line without an end"
        for label, data in (("docs/decisions", decisions_text), ("man/textrt.3.in", manual_page),
                            ("100 KB", hundred_kb), ("4 MB", megabytes)):
            with self.subTest(label), work_folder("quendar-piped-") as folder:
                self.assertGreater(len(data), 32767)
                write(os.path.join(folder, "linux.txt"), data)
                status, output = run_piped(QUENDAR, folder, b"linux.txt\r")
                self.assertEqual(status, 0, output)
                self.assertEqual(output, BANNER + PROMPT + b"linux.txt\r\n" + PROCESSING + DONE)
                self.assertEqual(read(os.path.join(folder, "QUENDAR.TXT")), data.upper())

    def test_line_of_32767_bytes_is_code_5_and_keeps_the_lines_before(self):
        with work_folder("quendar-piped-") as folder:
            write(os.path.join(folder, "in.txt"), b"first\r\nsecond\r\n" + b"y" * 32767 + b"\r\nafter\r\n")
            status, output = run_piped(QUENDAR, folder, b"in.txt\r")
            self.assertEqual(status, FAILED)
            self.assertEqual(output, BANNER + PROMPT + b"in.txt\r\n" + PROCESSING + general_error(5))
            self.assertIn(b"Cannot Continue!  Error Code  5  has occured.  Program Halted!", output)
            self.assertEqual(read(os.path.join(folder, "QUENDAR.TXT")), b"FIRST\r\nSECOND\r\n")

    def test_names_and_their_failure_screens(self):
        # the name typed: the code of the general error screen
        cases = [
            (b"", 52),
            (b"*.txt", 64),
            (b"in?.txt", 64),
            (b"a+b.txt", 64),
            (b"nodir\\in.txt", 76),
            (b"q:in.txt", 68),
            (b"sub", 75),
        ]
        for name, code in cases:
            with self.subTest(name=name), work_folder("quendar-piped-") as folder:
                write(os.path.join(folder, "in.txt"), b"abc\r\n")
                os.mkdir(os.path.join(folder, "sub"))
                status, output = run_piped(QUENDAR, folder, name + b"\r")
                self.assertEqual(status, FAILED)
                # The bells and the error row follow the marks on the stream.
                self.assertEqual(output, BANNER + PROMPT + name + b"\r\n" + PROCESSING + general_error(code))
                self.assertEqual(sorted(listing(folder)), ["in.txt", "sub"], "no output file is made")

    def test_missing_input_ends_without_a_key(self):
        # The standard input ends at the file-not-found screen's key wait:
        # the run ends there, with status 0.
        for keys in (b"nothere.txt\r", b"nothere.txt\rk"):
            with self.subTest(keys=keys), work_folder("quendar-piped-") as folder:
                status, output = run_piped(QUENDAR, folder, keys)
                self.assertEqual(status, FAILED)
                self.assertEqual(output, BANNER + PROMPT + b"nothere.txt\r\n" + PROCESSING + NOT_FOUND)
                self.assertEqual(listing(folder), [])

    def test_input_ending_before_the_name_is_code_62(self):
        with work_folder("quendar-piped-") as folder:
            write(os.path.join(folder, "in.txt"), b"abc\r\n")
            status, output = run_piped(QUENDAR, folder, b"in.txt")
            self.assertEqual(status, FAILED)
            self.assertEqual(output, BANNER + PROMPT + general_error(62))
            self.assertEqual(listing(folder), ["in.txt"])

    def test_line_ends_of_a_piped_name(self):
        # A line feed ends the name as a carriage return does (`echo in.txt |
        # quendar`), a CR LF pair ends it once.
        for keys in (b"in.txt\n", b"in.txt\r\n", b"in.txt\r", b"in.txt\n\n", b"in.txt\r\n\r\n"):
            with self.subTest(keys=keys), work_folder("quendar-piped-") as folder:
                write(os.path.join(folder, "in.txt"), b"abc\r\n")
                status, output = run_piped(QUENDAR, folder, keys)
                self.assertEqual(status, 0, output)
                self.assertEqual(output, BANNER + PROMPT + b"in.txt\r\n" + PROCESSING + DONE)
                self.assertEqual(read(os.path.join(folder, "QUENDAR.TXT")), b"ABC\r\n")

    def test_the_dos_byte_stream_and_a_log(self):
        # The banner and the echoed name (a typed \x82, é) as code page 437
        # bytes on the DOS byte stream, as their characters' UTF-8 in a log.
        for streams, banner, echoed in (("dos", BANNER_437, b"caf\x82.txt"),
                                        ("", BANNER, "café.txt".encode()),
                                        ("utf-8", BANNER, "café.txt".encode())):
            with self.subTest(streams=streams), work_folder("quendar-piped-") as folder:
                write(os.path.join(folder, "café.txt"), b"abc\r\n")
                env = program_environment()
                env["TEXTRT_STREAMS"] = streams
                status, output = run_piped(QUENDAR, folder, b"caf\x82.txt\r", env=env)
                self.assertEqual(status, 0, output)
                self.assertEqual(output, banner + PROMPT + echoed + b"\r\n" + PROCESSING + DONE)
                self.assertEqual(read(os.path.join(folder, "QUENDAR.TXT")), b"ABC\r\n")

    def test_echo_into_quendar(self):
        # As a user types it in a shell.
        with work_folder("quendar-piped-") as folder:
            write(os.path.join(folder, "CRLF.TXT"), b"crlf\r\n")
            with tempfile.TemporaryFile() as out:
                status = subprocess.run(["sh", "-c", 'echo CRLF.TXT | "$0"', QUENDAR], cwd=folder, stdout=out,
                                        stderr=subprocess.DEVNULL, env=program_environment(), timeout=60,
                                        start_new_session=True).returncode
                out.seek(0)
                output = out.read()
            self.assertEqual(status, 0, output)
            self.assertTrue(output.endswith(DONE), output)
            self.assertEqual(read(os.path.join(folder, "QUENDAR.TXT")), b"CRLF\r\n")

    def test_exit_status_by_the_way_the_run_ends(self):
        # A run that ends on a failure screen exits 1, however that screen
        # ends; the guard's ESC and a finished copy exit 0.
        cases = [
            # (how it ends, files in the folder, keys, exit status)
            ("a finished copy", {"in.txt": b"abc\r\n"}, b"in.txt\r", 0),
            ("ESC at the guard", {"QUENDAR.TXT": OLD_OUTPUT}, b"\x1b", 0),
            ("file not found, then a key", {}, b"nothere.txt\rk", FAILED),
            ("file not found, then the end of the input", {}, b"nothere.txt\r", FAILED),
            ("the general error screen", {}, b"\r", FAILED),
            ("the input ends before the name", {}, b"in.txt", FAILED),
        ]
        for how, files, keys, expected in cases:
            with self.subTest(how), work_folder("quendar-piped-") as folder:
                for name, data in files.items():
                    write(os.path.join(folder, name), data)
                status, output = run_piped(QUENDAR, folder, keys)
                self.assertEqual(status, expected, output)

    # ---- the guard ----

    def test_guard_escape(self):
        for keys in (b"\x1b", b"yn q\x00\x1b"):
            with self.subTest(keys=keys), work_folder("quendar-piped-") as folder:
                write(os.path.join(folder, "QUENDAR.TXT"), OLD_OUTPUT)
                status, output = run_piped(QUENDAR, folder, keys)
                self.assertEqual(status, 0)
                self.assertEqual(output, WARNING + b"Hasta La Vista!\r\n")
                self.assertEqual(read(os.path.join(folder, "QUENDAR.TXT")), OLD_OUTPUT)

    def test_guard_enter_replaces_the_old_file(self):
        with work_folder("quendar-piped-") as folder:
            write(os.path.join(folder, "quendar.txt"), OLD_OUTPUT)  # found without regard to case
            write(os.path.join(folder, "in.txt"), b"fresh\r\n")
            status, output = run_piped(QUENDAR, folder, b"x\rin.txt\r")
            self.assertEqual(status, 0)
            self.assertEqual(output, WARNING + BANNER + PROMPT + b"in.txt\r\n" + PROCESSING + DONE)
            self.assertEqual(listing(folder), ["QUENDAR.TXT", "in.txt"])
            self.assertEqual(read(os.path.join(folder, "QUENDAR.TXT")), b"FRESH\r\n")

    def test_guard_enter_then_a_missing_input_loses_the_old_file(self):
        with work_folder("quendar-piped-") as folder:
            write(os.path.join(folder, "QUENDAR.TXT"), OLD_OUTPUT)
            status, output = run_piped(QUENDAR, folder, b"\rquendar.txt\r")
            self.assertEqual(status, FAILED)
            self.assertEqual(output, WARNING + BANNER + PROMPT + b"quendar.txt\r\n" + PROCESSING + NOT_FOUND)
            self.assertEqual(listing(folder), [])

    def test_guard_read_only_file_is_code_75(self):
        with work_folder("quendar-piped-") as folder:
            path = os.path.join(folder, "QUENDAR.TXT")
            write(path, OLD_OUTPUT)
            os.chmod(path, 0o444)
            status, output = run_piped(QUENDAR, folder, b"\rin.txt\r")
            self.assertEqual(status, FAILED)
            self.assertEqual(output, WARNING + general_error(75))
            self.assertEqual(read(path), OLD_OUTPUT)

    def test_hidden_output_file_is_not_guarded_and_not_written(self):
        # A hidden QUENDAR.TXT is not reported by the search, so no warning;
        # and as on a DOS volume an existing hidden file is not opened for
        # output: code 75, the file as it was.
        with work_folder("quendar-piped-") as folder:
            write(os.path.join(folder, ".quendar.txt"), OLD_OUTPUT)
            write(os.path.join(folder, "in.txt"), b"seen\r\n")
            status, output = run_piped(QUENDAR, folder, b"in.txt\r")
            # It ends on the error screen: exit status 1.
            self.assertEqual(status, 1)
            self.assertTrue(output.startswith(BANNER), output)
            self.assertNotIn(b"already exists", output)
            self.assertTrue(output.endswith(general_error(75)), output)
            self.assertEqual(listing(folder), [".quendar.txt", "in.txt"])
            self.assertEqual(read(os.path.join(folder, ".quendar.txt")), OLD_OUTPUT)

if __name__ == "__main__":
    unittest.main()
