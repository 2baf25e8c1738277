#!/usr/bin/env python3
"""The adapters decode ZIP and LZH members in their own process where
libarchive serves, ARJ members of methods 0 to 4 with our own decoder, and
leave the rest to the real archiver. For every archive of the tests'
corpora (the LZH and ZIP writers' members of every method they make, Shrink
and Implode among them, ARJ archives of every method arj makes and ARJ
members changed in ways arj never writes them, the fuzz corpora, the
harmful archives of the fault tests, damaged and truncated ones) the
installed adapter and one that leaves every member to the archiver give the
same files, bytes, messages and exit statuses."""
import hashlib
import os
import shutil
import stat
import subprocess
import tempfile
import unittest

from e2e_support import HOST_PATH, LIBEXEC, read, scratch_folder, write
from arj_headers import OS_2, from_host  # tests/fixtures, on the path
from make_lzh import build_lzh
from make_zip_implode import build_implode_zip
from test_faults_archives import write_arj
from in_process_corpora import (ADAPTERS, ARCHIVERS_ONLY, ID, REQUESTS, SDI, arj_bytes, arj_corpus, arj_fuzz_corpus,
                                fuzz_corpus, harmful_corpus, lzh_corpus, zip_bytes, zip_corpus)


class InProcessAgainstArchiverTest(unittest.TestCase):
    def setUp(self):
        self.root = scratch_folder(self, "adapters-in-process-")

    def outcome(self, program, kind, data, requests):
        """(status, output, errors, files) of one run in a folder of its own
        that holds only the archive."""
        work = tempfile.mkdtemp(dir=self.root)
        write(os.path.join(work, "FOO." + kind), data)
        words = ADAPTERS[kind][1:] + ["FOO"] + requests
        result = subprocess.run(program + words, cwd=work, stdin=subprocess.DEVNULL, capture_output=True,
                                env=dict(os.environ, PATH=HOST_PATH), timeout=120)
        # Files by their size and digest, so that a difference reads short.
        found = {}
        for name in sorted(os.listdir(work)):
            info = os.lstat(os.path.join(work, name))
            if stat.S_ISREG(info.st_mode):
                found[name] = (info.st_size, hashlib.sha256(read(os.path.join(work, name))).hexdigest()[:16])
            else:
                found[name] = stat.S_IFMT(info.st_mode)
        shutil.rmtree(work, ignore_errors=True)
        return result.returncode, result.stdout, result.stderr, found

    def compare(self, corpus):
        for kind, what, data in corpus:
            for requests in REQUESTS:
                with self.subTest(kind=kind, archive=what, requests=requests):
                    adapter = ADAPTERS[kind][0]
                    in_process = self.outcome([os.path.join(LIBEXEC, adapter)], kind, data, requests)
                    archiver = self.outcome([ARCHIVERS_ONLY, adapter], kind, data, requests)
                    self.assertEqual(in_process, archiver)

    def test_zip_archives(self):
        scratch = scratch_folder(self, "adapters-in-process-stage-")
        self.compare([("ZIP", what, data) for what, data in zip_corpus(scratch).items()])

    def test_lzh_archives(self):
        self.compare([("LZH", what, data) for what, data in lzh_corpus().items()])

    def test_two_of_one_name_give_the_first(self):
        """On either path the member taken is the first of its name, the one
        the "Skipping" line says comes first."""
        scratch = scratch_folder(self, "adapters-in-process-stage-")
        corpus = [("ZIP", zip_corpus(scratch)["two of one stored name"]),
                  ("LZH", lzh_corpus()["two of one stored name"]),
                  ("LZH", lzh_corpus()["two of one stored name, a header only lhasa reads"]),
                  ("ARJ", arj_corpus(scratch)["two of one stored name"])]
        for kind, data in corpus:
            for program in ([os.path.join(LIBEXEC, ADAPTERS[kind][0])], [ARCHIVERS_ONLY, ADAPTERS[kind][0]]):
                with self.subTest(kind=kind, program=program[0]):
                    work = tempfile.mkdtemp(dir=self.root)
                    write(os.path.join(work, "FOO." + kind), data)
                    result = subprocess.run(program + ADAPTERS[kind][1:] + ["FOO", "file_id.diz"], cwd=work,
                                            stdin=subprocess.DEVNULL, capture_output=True,
                                            env=dict(os.environ, PATH=HOST_PATH), timeout=120)
                    self.assertIn(b"Skipping: FILE_ID.DIZ (another member of that name comes first)", result.stdout)
                    self.assertEqual(read(os.path.join(work, "FILE_ID.DIZ")), ID, result.stdout)

    def test_the_top_level_comes_first(self):
        """A FILE_ID.DIZ in a folder stored before the one at the archive's
        top level: on either path, under pkunzip, arj and lha alike, the one
        at the top level comes out, and the other is said to come later."""
        scratch = scratch_folder(self, "adapters-in-process-stage-")
        top, inner = b"at the top level\r\n", b"in a folder\r\n"
        members = [("DOCS/FILE_ID.DIZ", inner), ("FILE_ID.DIZ", top), ("DOCS/DEEP/FILE_ID.DIZ", inner)]
        arj_members = [{"name": n, "data": d} for n, d in members]
        corpus = [
            ("ZIP", "deflated", zip_bytes(members)),
            ("ZIP", "imploded, unzip's alone", build_implode_zip(members)),
            ("LZH", "lh5", build_lzh([{"name": n, "data": d, "method": "lh5"} for n, d in members])),
            ("LZH", "lh0, MS-DOS separators", build_lzh([{"name": n.replace("/", "\\"), "data": d, "level": 0}
                                                         for n, d in members])),
            ("ARJ", "by arj", arj_bytes(members, scratch)),
        ]
        os_2 = os.path.join(scratch, "os2.arj")
        write_arj(os_2, arj_members, scratch)
        corpus.append(("ARJ", "made on OS/2, arj's alone", from_host(read(os_2), OS_2)))
        for kind, what, data in corpus:
            for program in ([os.path.join(LIBEXEC, ADAPTERS[kind][0])], [ARCHIVERS_ONLY, ADAPTERS[kind][0]]):
                with self.subTest(kind=kind, archive=what, program=os.path.basename(program[0])):
                    work = tempfile.mkdtemp(dir=self.root)
                    write(os.path.join(work, "FOO." + kind), data)
                    result = subprocess.run(program + ADAPTERS[kind][1:] + ["FOO", "file_id.diz", "desc.sdi"],
                                            cwd=work, stdin=subprocess.DEVNULL, capture_output=True,
                                            env=dict(os.environ, PATH=HOST_PATH), timeout=120)
                    self.assertEqual(result.returncode, 1, result.stdout + result.stderr)  # no DESC.SDI
                    self.assertEqual(result.stdout.count(b"Skipping: FILE_ID.DIZ (another member of that name "
                                                         b"comes first)"), 2, result.stdout)
                    self.assertEqual(read(os.path.join(work, "FILE_ID.DIZ")), top, result.stdout)
                    self.assertEqual(sorted(os.listdir(work)), ["FILE_ID.DIZ", "FOO." + kind])

    def test_arj_archives(self):
        scratch = scratch_folder(self, "adapters-in-process-stage-")
        self.compare([("ARJ", what, data) for what, data in arj_corpus(scratch).items()])

    def test_fuzz_corpora(self):
        self.compare(fuzz_corpus() + arj_fuzz_corpus())

    def test_harmful_archives(self):
        self.compare(harmful_corpus())


if __name__ == "__main__":
    unittest.main(verbosity=2)
