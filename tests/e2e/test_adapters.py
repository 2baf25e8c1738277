#!/usr/bin/env python3
"""The archiver adapters pkunzip, arj and lha, run as installed, on real
archives (adapter_archives.py makes them): the members asked for, the
methods only the real archiver or our own decoder take, and a run through
the interpreter as the collector makes it."""
import os
import subprocess
import unittest

from e2e_support import HOST_PATH, LIBEXEC, read
from make_zip_shrink import build_shrink_zip
from adapter_archives import AdapterCase, ID, SDI, KINDS, files, write_raw


class AdapterTest(AdapterCase):
    def test_both_members(self):
        for kind in KINDS:
            with self.subTest(kind=kind):
                work = self.new_work()
                self.archive(kind, work, [{"name": "FILE_ID.DIZ", "data": ID}, {"name": "DESC.SDI", "data": SDI},
                                          {"name": "OTHER.TXT", "data": b"other"}])
                result = self.run_adapter(kind, work, archive="foo")
                self.assertEqual(result.returncode, 0, result)
                self.assertEqual(read(os.path.join(work, "FILE_ID.DIZ")), ID)
                self.assertEqual(read(os.path.join(work, "DESC.SDI")), SDI)
                self.assertNotIn("OTHER.TXT", files(work))
                self.assertEqual(result.stdout.count(b"Extracting"), 2, result.stdout)
                self.assert_no_leftovers(work)

    def test_archive_found_without_regard_to_case(self):
        for kind in KINDS:
            with self.subTest(kind=kind):
                work = self.new_work()
                self.archive(kind, work, [{"name": "FILE_ID.DIZ", "data": ID}], host_name="bar." + KINDS[kind][2].lower())
                result = self.run_adapter(kind, work, archive="BAR", requests=["FILE_ID.DIZ"])
                self.assertEqual(result.returncode, 0, result)
                self.assertEqual(read(os.path.join(work, "FILE_ID.DIZ")), ID)

    def test_output_begins_with_the_archive_name(self):
        # The DOS name of the archive opened, so that a log of many runs says
        # which archive each line belongs to; none where no archive is named.
        cases = [
            # (kind, host name of the archive or None, argument, first line of the output, status)
            ("zip", "bar.zip", "BAR", b"Archive:  BAR.ZIP", 0),
            ("arj", "Mixed.Arj", "mixed.arj", b"Archive:  MIXED.ARJ", 0),
            ("lzh", "X.LZH", "C:\\X", b"Archive:  X.LZH", 0),
            ("zip", None, "NOPE", b"Archive:  NOPE.ZIP", 3),
            ("lzh", None, "NOPE.ARC", b"Archive:  NOPE.ARC", 3),
            # seen under an alias: its host name too, by alias or by host name typed
            ("zip", "Super Tool 48 v1.2.zip", "SUPER~QH", b"Archive:  SUPER~QH.ZIP (Super Tool 48 v1.2.zip)", 0),
            ("arj", "Super Tool 48 v1.2.arj", "super tool 48 v1.2.arj",
             b"Archive:  SUPER~UW.ARJ (Super Tool 48 v1.2.arj)", 0),
            ("lzh", "dos game (1993).lzh", "dos game (1993).lzh", b"Archive:  DOSGA~21.LZH (dos game (1993).lzh)", 0),
            ("zip", "bar.zip", "*.ZIP", None, 4),
            ("arj", "bar.arj", "A|B", None, 4),
        ]
        for kind, host_name, argument, first_line, status in cases:
            with self.subTest(kind=kind, argument=argument):
                work = self.new_work()
                if host_name is not None:
                    self.archive(kind, work, [{"name": "FILE_ID.DIZ", "data": ID}], host_name=host_name)
                result = self.run_adapter(kind, work, archive=argument, requests=["file_id.diz"])
                self.assertEqual(result.returncode, status, result)
                if first_line is None:
                    self.assertEqual(result.stdout, b"")
                else:
                    self.assertEqual(result.stdout.split(b"\r\n")[0], first_line, result.stdout)
                    self.assertEqual(result.stdout.count(b"Archive:"), 1)

    def test_one_member(self):
        for kind in KINDS:
            with self.subTest(kind=kind):
                work = self.new_work()
                self.archive(kind, work, [{"name": "DESC.SDI", "data": SDI}, {"name": "X.TXT", "data": b"x"}])
                result = self.run_adapter(kind, work)
                self.assertEqual(result.returncode, 1, result)
                self.assertEqual(read(os.path.join(work, "DESC.SDI")), SDI)
                self.assertNotIn("FILE_ID.DIZ", files(work))
                self.assertIn(b"FILE_ID.DIZ", result.stdout)
                self.assert_no_leftovers(work)

    def test_no_member(self):
        for kind in KINDS:
            with self.subTest(kind=kind):
                work = self.new_work()
                self.archive(kind, work, [{"name": "README.TXT", "data": b"read me"}])
                before = files(work)
                result = self.run_adapter(kind, work)
                self.assertEqual(result.returncode, 1, result)
                self.assertEqual(files(work), before)

    def test_members_in_lower_case_and_under_folders(self):
        for kind in KINDS:
            with self.subTest(kind=kind):
                work = self.new_work()
                self.archive(kind, work, [{"name": "docs/File_Id.Diz", "data": ID},
                                          {"name": "deep/er/desc.sdi", "data": SDI}])
                result = self.run_adapter(kind, work, requests=["FILE_ID.DIZ", "Desc.Sdi"])
                self.assertEqual(result.returncode, 0, result)
                self.assertEqual(files(work), ["DESC.SDI", "FILE_ID.DIZ", "FOO." + KINDS[kind][2]])
                self.assertEqual(read(os.path.join(work, "FILE_ID.DIZ")), ID)
                self.assertEqual(read(os.path.join(work, "DESC.SDI")), SDI)

    def test_many_members_find_the_files_here_as_one_does(self):
        # Asked for many members at once, an adapter reads the folder once
        # to find files of their names; asked for one, it looks that name
        # up. Either way the same files count as there: in another case,
        # hidden, a folder of the name.
        members = [{"name": f"FILE{i:02d}.TXT", "data": b"member %d\r\n" % i} for i in range(20)]
        here = {"file03.txt": b"lower case", ".FILE05.TXT": b"hidden", "File07.Txt": b"mixed"}
        for kind in KINDS:
            with self.subTest(kind=kind):
                archive = read(self.archive(kind, self.new_work(), members))

                def fresh():
                    work = self.new_work()
                    write_raw(os.path.join(work, "FOO." + KINDS[kind][2]), archive)
                    for name, data in here.items():
                        write_raw(os.path.join(work, name), data)
                    os.mkdir(os.path.join(work, "FILE09.TXT"))
                    return work
                together = fresh()
                result = self.run_adapter(kind, together, requests=[])
                self.assertEqual(result.returncode, 2, result)
                lines = result.stdout.decode().split("\r\n")[1:-1]
                one_by_one = fresh()
                alone_lines = []
                for member in members:
                    alone = self.run_adapter(kind, one_by_one, requests=[member["name"].lower()])
                    alone_lines += alone.stdout.decode().split("\r\n")[1:-1]
                # (Together, the skipped ones are said before any is extracted.)
                self.assertEqual(sorted(lines), sorted(alone_lines))
                self.assertIn("  Skipping: FILE03.TXT (already exists)", lines)
                self.assertIn("  Skipping: FILE05.TXT (a hidden file of that name is here)", lines)
                self.assertIn("  Skipping: FILE09.TXT (a folder or device of that name is here)", lines)
                contents = {n: read(os.path.join(together, n)) for n in files(together) if n != "FILE09.TXT"}
                self.assertEqual(contents, {n: read(os.path.join(one_by_one, n)) for n in files(one_by_one)
                                            if n != "FILE09.TXT"})
                self.assertEqual(sum(1 for n in contents if n.startswith("FILE") and n.endswith(".TXT")), 16)

    def test_wildcard_request(self):
        for kind in KINDS:
            with self.subTest(kind=kind):
                work = self.new_work()
                self.archive(kind, work, [{"name": "FILE_ID.DIZ", "data": ID}, {"name": "NOTE.DIZ", "data": b"n"},
                                          {"name": "DESC.SDI", "data": SDI}])
                result = self.run_adapter(kind, work, requests=["*.diz"])
                self.assertEqual(result.returncode, 0, result)
                self.assertEqual(files(work), ["FILE_ID.DIZ", "FOO." + KINDS[kind][2], "NOTE.DIZ"])

    def test_shrunk_zip_member(self):
        text = b"".join(b"line %d of the shrunk description, the same words again and again\r\n" % i
                        for i in range(400))
        data = build_shrink_zip([("FILE_ID.DIZ", text), ("DESC.SDI", SDI)])
        work = self.new_work()
        path = os.path.join(work, "OLD.ZIP")
        with open(path, "wb") as f:
            f.write(data)
        tested = subprocess.run(["unzip", "-t", path], capture_output=True)
        self.assertEqual(tested.returncode, 0, tested.stdout)
        self.assertIn(b"shrk", subprocess.run(["unzip", "-Z", "-s", path], capture_output=True).stdout)
        result = self.run_adapter("zip", work, archive="old")
        self.assertEqual(result.returncode, 0, result)
        self.assertEqual(read(os.path.join(work, "FILE_ID.DIZ")), text)
        self.assertEqual(read(os.path.join(work, "DESC.SDI")), SDI)

    def test_lh5_member(self):
        text = os.urandom(3000) + b"tail"
        work = self.new_work()
        self.archive("lzh", work, [{"name": "FILE_ID.DIZ", "data": text, "method": "lh5"},
                                   {"name": "DESC.SDI", "data": SDI, "level": 0}])
        self.assertIn(b"-lh5-", subprocess.run(["lha", "v", os.path.join(work, "FOO.LZH")], capture_output=True).stdout)
        result = self.run_adapter("lzh", work)
        self.assertEqual(result.returncode, 0, result)
        self.assertEqual(read(os.path.join(work, "FILE_ID.DIZ")), text)
        self.assertEqual(read(os.path.join(work, "DESC.SDI")), SDI)

    def test_through_the_interpreter_with_a_padded_base_name(self):
        for kind in KINDS:
            with self.subTest(kind=kind):
                work = self.new_work()
                self.archive(kind, work, [{"name": "FILE_ID.DIZ", "data": ID}, {"name": "DESC.SDI", "data": SDI}],
                             host_name="ABC." + KINDS[kind][2])
                adapter, words, _, _ = KINDS[kind]
                line = " ".join([adapter] + words) + " ABC      file_id.diz desc.sdi"
                result = subprocess.run([os.path.join(LIBEXEC, "command"), "/C", line], cwd=work,
                                        stdin=subprocess.DEVNULL, capture_output=True, timeout=120,
                                        env=dict(os.environ, PATH=HOST_PATH))
                self.assertEqual(result.returncode, 0, result)
                self.assertEqual(read(os.path.join(work, "FILE_ID.DIZ")), ID)
                self.assertEqual(read(os.path.join(work, "DESC.SDI")), SDI)


if __name__ == "__main__":
    unittest.main(verbosity=2)
