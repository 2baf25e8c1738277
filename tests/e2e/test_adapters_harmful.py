#!/usr/bin/env python3
"""The archiver adapters on harmful members (a path up or absolute, links,
names of pattern characters) and over existing files: kept when no one can
be asked, replaced on a terminal only on yes."""
import os
import subprocess
import tempfile
import unittest

from e2e_support import HOST_PATH, LIBEXEC, read, run_answering
from adapter_archives import AdapterCase, ID, SDI, KINDS, files, stage


class AdapterTest(AdapterCase):
    def test_member_with_parent_path_stays_here(self):
        for kind in KINDS:
            with self.subTest(kind=kind):
                work = self.new_work()
                above = os.path.dirname(work)
                self.archive(kind, work, [{"name": "../file_id.diz", "data": ID},
                                          {"name": "../../desc.sdi", "data": SDI}])
                before_above = files(above)
                result = self.run_adapter(kind, work)
                self.assertEqual(result.returncode, 0, result)
                self.assertEqual(read(os.path.join(work, "FILE_ID.DIZ")), ID)
                self.assertEqual(read(os.path.join(work, "DESC.SDI")), SDI)
                self.assertEqual(files(above), before_above)
                self.assertNotIn("desc.sdi", files(self.root))

    def test_member_with_absolute_path_stays_here(self):
        for kind in KINDS:
            with self.subTest(kind=kind):
                work = self.new_work()
                outside = os.path.join(self.root, "abs-" + kind)
                self.archive(kind, work, [{"name": outside + "/file_id.diz", "data": ID}])
                result = self.run_adapter(kind, work, requests=["file_id.diz"])
                self.assertEqual(result.returncode, 0, result)
                self.assertEqual(read(os.path.join(work, "FILE_ID.DIZ")), ID)
                self.assertFalse(os.path.exists(outside))

    def test_symbolic_link_member_is_not_extracted(self):
        for kind in KINDS:
            with self.subTest(kind=kind):
                work = self.new_work()
                secret = os.path.join(self.root, "secret")
                with open(secret, "wb") as f:
                    f.write(b"secret")
                self.archive(kind, work, [{"name": "file_id.diz", "link": secret}, {"name": "DESC.SDI", "data": SDI}])
                result = self.run_adapter(kind, work)
                self.assertEqual(result.returncode, 2, result)
                self.assertNotIn("FILE_ID.DIZ", files(work))
                self.assertFalse(any(os.path.islink(os.path.join(work, n)) for n in files(work)))
                self.assertEqual(read(os.path.join(work, "DESC.SDI")), SDI)
                self.assertEqual(read(secret), b"secret")
                self.assert_no_leftovers(work)

    def test_arj_hard_link_member_is_not_extracted(self):
        work = self.new_work()
        folder = tempfile.mkdtemp(dir=self.scratch)
        stage(folder, [{"name": "a.txt", "data": b"data"}])
        os.link(os.path.join(folder, "a.txt"), os.path.join(folder, "FILE_ID.DIZ"))
        path = os.path.join(work, "FOO.ARJ")
        subprocess.run(["arj", "a", "-y", "-a1", path, "a.txt", "FILE_ID.DIZ"], cwd=folder, check=True,
                       stdout=subprocess.DEVNULL)
        self.assertIn(b"HardLink", subprocess.run(["arj", "v", path], capture_output=True).stdout)
        result = self.run_adapter("arj", work, requests=["file_id.diz"])
        self.assertEqual(result.returncode, 2, result)
        self.assertEqual(files(work), ["FOO.ARJ"])

    def test_lha_member_named_like_a_link_is_refused(self):
        # lha reads a member name as a pattern: a link of the same name would
        # come out with the file, and the file could be written through it.
        work = self.new_work()
        secret = os.path.join(self.root, "secret")
        with open(secret, "wb") as f:
            f.write(b"secret")
        self.archive("lzh", work, [{"name": "file_id.diz", "link": secret}, {"name": "file_id.diz", "data": ID}])
        result = self.run_adapter("lzh", work, requests=["file_id.diz"])
        self.assertEqual(result.returncode, 2, result)
        self.assertNotIn("FILE_ID.DIZ", files(work))
        self.assertEqual(read(secret), b"secret")

    def test_zip_names_with_pattern_characters(self):
        # unzip reads names as patterns: unescaped, "a[b]/..." would also
        # match the oversized "ab/..." before it, and "-d/..." would be an
        # option naming a folder at the root.
        work = self.new_work()
        self.archive("zip", work, [{"name": "ab/file_id.diz", "data": b"z" * 5000},
                                   {"name": "a[b]/file_id.diz", "data": ID},
                                   {"name": "-d/desc.sdi", "data": SDI}])
        result = self.run_adapter("zip", work, env={"TEXTRT_MEMBER_CAP": "1000"})
        self.assertEqual(result.returncode, 2, result)  # the oversized one
        self.assertEqual(read(os.path.join(work, "FILE_ID.DIZ")), ID)
        self.assertEqual(read(os.path.join(work, "DESC.SDI")), SDI)
        self.assertFalse(os.path.exists("/desc.sdi"))

    def test_existing_file_is_kept_when_no_one_can_be_asked(self):
        for kind in KINDS:
            for existing in ("FILE_ID.DIZ", "file_id.diz"):
                with self.subTest(kind=kind, existing=existing):
                    work = self.new_work()
                    with open(os.path.join(work, existing), "wb") as f:
                        f.write(b"old")
                    self.archive(kind, work, [{"name": "FILE_ID.DIZ", "data": ID}, {"name": "DESC.SDI", "data": SDI}])
                    result = self.run_adapter(kind, work)
                    self.assertEqual(result.returncode, 0, result)
                    self.assertEqual(read(os.path.join(work, existing)), b"old")
                    self.assertEqual(sorted(files(work)), sorted([existing, "DESC.SDI", "FOO." + KINDS[kind][2]]))
                    self.assertIn(b"already exists", result.stdout)

    def run_on_terminal(self, kind, work, answer):
        adapter, words, _, _ = KINDS[kind]
        return run_answering([os.path.join(LIBEXEC, adapter)] + words + ["FOO", "file_id.diz"], work,
                             dict(os.environ, PATH=LIBEXEC + ":" + HOST_PATH), answer, timeout=30)

    def test_existing_file_on_a_terminal_is_replaced_only_on_yes(self):
        for kind in ("zip", "lzh"):
            for answer, expected in ((b"y", ID), (b"n", b"old"), (b"\r", b"old")):
                with self.subTest(kind=kind, answer=answer):
                    work = self.new_work()
                    with open(os.path.join(work, "FILE_ID.DIZ"), "wb") as f:
                        f.write(b"old")
                    self.archive(kind, work, [{"name": "FILE_ID.DIZ", "data": ID}])
                    status, seen = self.run_on_terminal(kind, work, answer)
                    self.assertIn(b"Overwrite", seen)
                    self.assertEqual(status, 0, seen)
                    self.assertEqual(read(os.path.join(work, "FILE_ID.DIZ")), expected)
                    self.assert_no_leftovers(work)


if __name__ == "__main__":
    unittest.main(verbosity=2)
