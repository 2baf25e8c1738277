#!/usr/bin/env python3
"""The adapters start the archiver's run while they search the current
folder for files of the members' names, when no one can be asked anything.
What comes out must be what the usual order gives: a member skipped because
its file is here is not extracted, even when the early run took it and
failed on it, and a large folder is searched as a small one is."""
import os
import subprocess
import tempfile
import unittest
import zipfile

from e2e_support import HOST_PATH, LIBEXEC, read, run_answering, scratch_folder, write
from make_lzh import build_lzh  # tests/fixtures, put on the path by e2e_support

ID = b"The description, which a damaged archive spoils\r\n" * 4
SDI = b"Short description\r\n"
OLD = b"the file that was here\r\n"


def spoil(data, member_data):
    """The archive with one byte of a stored member's data changed, so that
    its CRC no longer matches."""
    at = data.index(member_data) + 5
    return data[:at] + bytes([data[at] ^ 0x20]) + data[at + 1:]


def zip_bytes(members):
    path = tempfile.mktemp(suffix=".zip")
    with zipfile.ZipFile(path, "w", zipfile.ZIP_STORED) as archive:
        for name, data in members:
            archive.writestr(name, data)
    data = read(path)
    os.remove(path)
    return data


def arj_bytes(members, scratch):
    stage = tempfile.mkdtemp(dir=scratch)
    for name, data in members:
        write(os.path.join(stage, name), data)
    path = os.path.join(scratch, "made.arj")
    if os.path.exists(path):
        os.remove(path)
    # -m0: stored, so that the member's bytes stand in the archive as they are.
    subprocess.run(["arj", "a", "-y", "-m0", path] + [n for n, _ in members], cwd=stage, check=True,
                   stdout=subprocess.DEVNULL)
    return read(path)


KINDS = {
    "ZIP": (["pkunzip"], lambda members, scratch: zip_bytes(members)),
    "ARJ": (["arj", "e"], arj_bytes),
    "LZH": (["lha", "e"], lambda members, scratch: build_lzh([{"name": n, "data": d} for n, d in members])),
}


class WhileSearchingTest(unittest.TestCase):
    def setUp(self):
        self.root = scratch_folder(self, "adapters-searching-")

    def new_work(self, kind, data, here=()):
        work = tempfile.mkdtemp(dir=self.root, prefix="work-")
        write(os.path.join(work, "FOO." + kind), data)
        for name, content in here:
            write(os.path.join(work, name), content)
        return work

    def run_piped(self, kind, work):
        words = KINDS[kind][0]
        return subprocess.run([os.path.join(LIBEXEC, words[0])] + words[1:] + ["FOO", "file_id.diz", "desc.sdi"],
                              cwd=work, stdin=subprocess.DEVNULL, capture_output=True,
                              env=dict(os.environ, PATH=HOST_PATH), timeout=120)

    def run_on_terminal(self, kind, work, answer):
        """The same request on a terminal, where the usual order holds: the
        question is answered with answer."""
        words = KINDS[kind][0]
        return run_answering([os.path.join(LIBEXEC, words[0])] + words[1:] + ["FOO", "file_id.diz", "desc.sdi"],
                             work, dict(os.environ, PATH=HOST_PATH), answer)

    def files(self, work):
        return {n: read(os.path.join(work, n)) for n in sorted(os.listdir(work)) if not n.startswith("FOO.")}

    def test_a_skipped_member_that_is_damaged_spoils_nothing(self):
        scratch = tempfile.mkdtemp(dir=self.root)
        for kind, (_, make) in KINDS.items():
            with self.subTest(kind=kind):
                data = spoil(make([("FILE_ID.DIZ", ID), ("DESC.SDI", SDI)], scratch), ID)
                work = self.new_work(kind, data, here=[("file_id.diz", OLD)])
                result = self.run_piped(kind, work)
                self.assertEqual(result.returncode, 0, result)
                self.assertEqual(result.stdout, b"Archive:  FOO." + kind.encode() + b"\r\n"
                                 b"  Skipping: FILE_ID.DIZ (already exists)\r\n  Extracting: DESC.SDI\r\n")
                self.assertEqual(self.files(work), {"DESC.SDI": SDI, "file_id.diz": OLD})
                # On a terminal, declining the question, the same comes out.
                work = self.new_work(kind, data, here=[("file_id.diz", OLD)])
                status, seen = self.run_on_terminal(kind, work, b"n")
                self.assertIn(b"Overwrite", seen)
                self.assertEqual(status, 0, seen)
                self.assertEqual(self.files(work), {"DESC.SDI": SDI, "file_id.diz": OLD})

    def test_a_damaged_member_asked_for_fails_alone(self):
        scratch = tempfile.mkdtemp(dir=self.root)
        for kind, (_, make) in KINDS.items():
            with self.subTest(kind=kind):
                data = spoil(make([("FILE_ID.DIZ", ID), ("DESC.SDI", SDI)], scratch), ID)
                work = self.new_work(kind, data)
                result = self.run_piped(kind, work)
                self.assertEqual(result.returncode, 2, result)
                self.assertIn(b"Not extracted: FILE_ID.DIZ", result.stdout)
                self.assertEqual(self.files(work), {"DESC.SDI": SDI})

    def test_a_large_folder_is_searched_as_a_small_one(self):
        # Files that stand for the members under other cases or hidden, in a
        # folder of thousands of other files.
        scratch = tempfile.mkdtemp(dir=self.root)
        data = {kind: make([("FILE_ID.DIZ", ID), ("DESC.SDI", SDI)], scratch) for kind, (_, make) in KINDS.items()}
        for here in ([(".FILE_ID.DIZ", OLD)], [("File_Id.Diz", OLD), ("desc.SDI", OLD)], []):
            for kind in KINDS:
                with self.subTest(kind=kind, here=[n for n, _ in here]):
                    outcomes = []
                    for others in (0, 4000):
                        work = self.new_work(kind, data[kind], here=here)
                        for i in range(others):
                            write(os.path.join(work, "F%05d.DAT" % i), b"")
                        result = self.run_piped(kind, work)
                        files = {n: c for n, c in self.files(work).items() if not n.endswith(".DAT")}
                        outcomes.append((result.returncode, result.stdout, files))
                    self.assertEqual(outcomes[0], outcomes[1])
                    expected = dict(here)
                    if not any(n.upper().lstrip(".") == "FILE_ID.DIZ" for n, _ in here):
                        expected["FILE_ID.DIZ"] = ID
                    if not any(n.upper() == "DESC.SDI" for n, _ in here):
                        expected["DESC.SDI"] = SDI
                    self.assertEqual(outcomes[0][2], expected)


if __name__ == "__main__":
    unittest.main(verbosity=2)
