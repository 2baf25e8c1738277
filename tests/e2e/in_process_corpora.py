"""The corpora the adapters' in-process decoding is held against the real
archivers on: the LZH and ZIP writers' members of every method they make,
ARJ archives of every method arj makes and members changed in ways arj
never writes them, the fuzz corpora, and the harmful archives of the fault
tests."""
import hashlib
import os
import random
import shutil
import stat
import struct
import subprocess
import sys
import tempfile
import unittest
import zipfile
import zlib

from e2e_support import HOST_PATH, LIBEXEC, SOURCE, read, scratch_folder, write
from arj_headers import (CHAPTERS, CRC, FILE_TYPE, HOST, METHOD, OS_2, OS_DOS, TEXT,  # tests/fixtures, on the path
                         changed_arj, from_host)
from arj_names import renamed_arj
from make_lzh import build_lzh
from make_zip_bomb import build_nested_zip, build_overlapping_zip
from make_zip_implode import build_implode_zip
from make_zip_shrink import build_shrink_zip

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_faults_archives import HarmfulSet, write_arj, write_zip  # noqa: E402

BUILD = os.environ.get("TEXTRT_BUILD_DIR", os.path.join(SOURCE, "build"))
ARCHIVERS_ONLY = os.path.join(BUILD, "tests", "programs", "adapter_archivers_only")
FUZZ_CORPUS = os.path.join(SOURCE, "tests", "fuzz", "corpus", "fuzz_archive_directories")
ARJ_FUZZ_CORPUS = os.path.join(SOURCE, "tests", "fuzz", "corpus", "fuzz_arj_data")

ADAPTERS = {"ZIP": ["pkunzip"], "ARJ": ["arj", "e"], "LZH": ["lha", "e"]}
REQUESTS = (["file_id.diz", "desc.sdi"], [])  # as tarven asks, and every member

ID = b"The description, as FILE_ID.DIZ\r\n" * 40
SDI = b"Short description\r\n"
README = b"read me\r\n"
BIG = bytes(range(256)) * (5 << 12)  # 5 MiB, past the member cap
# 220 KB of lines that repeat at many distances, some beyond arj's window.
LONG = b"".join(b"line %d of a long description, the same words again\r\n" % (i * 7919 % 1000) for i in range(4000))


def spoiled(data, member_data):
    """data with one byte of member_data's stored bytes changed."""
    at = data.index(member_data[:64]) + 10
    return data[:at] + bytes([data[at] ^ 0x41]) + data[at + 1:]


def zip_bytes(members, method=zipfile.ZIP_DEFLATED, streamed=False):
    """A ZIP of (name, data) members made by Python's zipfile; streamed: as
    written to a pipe, each member's sizes and CRC in a data descriptor."""
    path = tempfile.mktemp(suffix=".zip")
    try:
        if streamed:
            with open(path, "wb") as raw:
                class Unseekable:
                    def write(self, data):
                        return raw.write(data)

                    def flush(self):
                        raw.flush()
                with zipfile.ZipFile(Unseekable(), "w", method) as archive:
                    for name, data in members:
                        with archive.open(name, "w") as f:
                            f.write(data)
        else:
            with zipfile.ZipFile(path, "w", method) as archive:
                for name, data in members:
                    archive.writestr(name, data)
        return read(path)
    finally:
        if os.path.exists(path):
            os.remove(path)


def zip_by_zip(members, scratch, options=()):
    """A ZIP made by zip from host files."""
    stage = tempfile.mkdtemp(dir=scratch)
    for name, data in members:
        write(os.path.join(stage, name), data)
    path = os.path.join(scratch, "made.zip")
    if os.path.exists(path):
        os.remove(path)
    subprocess.run(["zip", "-q", "-X", *options, path] + [n for n, _ in members], cwd=stage, check=True)
    return read(path)


def arj_bytes(members, scratch):
    path = os.path.join(scratch, "made.arj")
    if os.path.exists(path):
        os.remove(path)
    write_arj(path, [{"name": n, "data": d} for n, d in members], scratch)
    return read(path)


def zip_corpus(scratch):
    both = [("FILE_ID.DIZ", ID), ("DESC.SDI", SDI), ("README.TXT", README)]
    deflated = zip_bytes(both)
    stored = zip_bytes(both, zipfile.ZIP_STORED)
    corpus = {
        "deflated": deflated,
        "stored": stored,
        "bzip2": zip_bytes(both, zipfile.ZIP_BZIP2),
        "lzma": zip_bytes(both, zipfile.ZIP_LZMA),
        "deflated, data descriptors": zip_bytes(both, streamed=True),
        "stored, data descriptors": zip_bytes(both, zipfile.ZIP_STORED, streamed=True),
        "by zip": zip_by_zip(both, scratch),
        "by zip, stored": zip_by_zip(both, scratch, ["-0"]),
        "by zip, encrypted": zip_by_zip(both, scratch, ["-P", "secret"]),
        "shrunk": build_shrink_zip(both),
        "imploded": build_implode_zip(both),
        "lower case, in folders": zip_bytes([("docs/File_Id.Diz", ID), ("deep/er/desc.sdi", SDI)]),
        "two of one name": zip_bytes([("a/FILE_ID.DIZ", ID), ("b/file_id.diz", SDI)]),
        "two of one stored name": zip_bytes([("FILE_ID.DIZ", ID), ("FILE_ID.DIZ", SDI), ("DESC.SDI", SDI)]),
        "two of one stored name, stored": zip_bytes([("FILE_ID.DIZ", ID), ("FILE_ID.DIZ", SDI)], zipfile.ZIP_STORED),
        "over the cap": zip_bytes([("FILE_ID.DIZ", BIG), ("DESC.SDI", SDI)]),
        "stored over the cap": zip_bytes([("FILE_ID.DIZ", BIG), ("DESC.SDI", SDI)], zipfile.ZIP_STORED),
        "spoiled deflated": spoiled(zip_bytes([("FILE_ID.DIZ", ID * 20), ("DESC.SDI", SDI)], zipfile.ZIP_STORED),
                                    ID * 20),
        "spoiled stored": spoiled(stored, ID),
        "truncated": deflated[:len(deflated) // 2],
        "overlapping bomb": build_overlapping_zip(["FILE_ID.DIZ"] * 3 + ["DESC.SDI"] * 3, 4 << 20,
                                                  declared_size=100),
        "nested bomb": build_nested_zip([f"X{i:03d}.TXT" for i in range(20)] + ["FILE_ID.DIZ"], 4 << 20),
        "empty archive": b"PK\x05\x06" + b"\0" * 18,
        "no archive": b"just some text\r\n",
    }
    # A Shrink member beside a deflated one: the archiver takes both.
    mixed = os.path.join(scratch, "mixed.zip")
    write(mixed, build_shrink_zip([("FILE_ID.DIZ", ID)]))
    with zipfile.ZipFile(mixed, "a", zipfile.ZIP_DEFLATED) as archive:
        archive.writestr("DESC.SDI", SDI)
    corpus["shrunk beside deflated"] = read(mixed)
    harmful = os.path.join(scratch, "harmful.zip")
    write_zip(harmful, [{"name": "FILE_ID.DIZ", "link": "/etc/passwd"}, {"name": "DESC.SDI", "directory": True},
                        {"name": "DESC.SDI/x", "data": SDI}, {"name": "../README.TXT", "data": README}])
    corpus["links and folders"] = read(harmful)
    return corpus


def lzh_corpus():
    corpus = {}
    for method in ("lh0", "lh5", "lh6", "lh7"):
        for level in (0, 2):
            corpus[f"-{method}-, level {level}"] = build_lzh(
                [{"name": n, "data": d, "method": method, "level": level}
                 for n, d in (("FILE_ID.DIZ", ID), ("DESC.SDI", SDI), ("README.TXT", README))])
    lh5 = corpus["-lh5-, level 2"]
    corpus.update({
        "lower case, in folders": build_lzh([{"name": "docs/File_Id.Diz", "data": ID},
                                             {"name": "deep/er/desc.sdi", "data": SDI, "level": 0}]),
        "a folder and a link": build_lzh([{"name": "docs", "directory": True}, {"name": "docs/FILE_ID.DIZ", "data": ID},
                                          {"name": "desc.sdi", "link": "/etc/passwd"},
                                          {"name": "desc.sdi", "data": SDI}]),
        # Two of one stored name: the first is the one taken, on both paths,
        # with another member's header leaving the whole run to lhasa, or not.
        "two of one stored name": build_lzh([{"name": "FILE_ID.DIZ", "data": ID, "method": "lh5"},
                                             {"name": "FILE_ID.DIZ", "data": SDI, "method": "lh5"},
                                             {"name": "DESC.SDI", "data": SDI}]),
        "two of one stored name, a header only lhasa reads": build_lzh(
            [{"name": "FILE_ID.DIZ", "data": ID}, {"name": "FILE_ID.DIZ", "data": SDI, "level": 0},
             {"name": "DESC.SDI", "data": SDI, "extensions": [(0x3F, b"a comment")]},
             {"name": "DESC.SDI", "data": ID, "method": "lh5"}]),
        "a header only lhasa reads": build_lzh([{"name": "FILE_ID.DIZ", "data": ID,
                                                 "extensions": [(0x3F, b"a comment")]}]),
        "size that lies, larger": build_lzh([{"name": "FILE_ID.DIZ", "data": ID, "size": len(ID) + 100}]),
        "size that lies, smaller": build_lzh([{"name": "FILE_ID.DIZ", "data": ID, "size": 10, "method": "lh5"}]),
        "over the cap": build_lzh([{"name": "FILE_ID.DIZ", "data": BIG[:(1 << 20) + 7]},
                                   {"name": "DESC.SDI", "data": SDI}]),
        "spoiled -lh0-": spoiled(corpus["-lh0-, level 2"], ID),
        "spoiled -lh0-, level 0": spoiled(corpus["-lh0-, level 0"], ID),
        # The largest member's coded bits fill the middle of the archive.
        "spoiled -lh5-": lh5[:len(lh5) // 2] + bytes([lh5[len(lh5) // 2] ^ 0x41]) + lh5[len(lh5) // 2 + 1:],
        "truncated": lh5[:len(lh5) // 2],
        "empty": b"",
        "no archive": b"just some text\r\n",
    })
    return corpus


def arj_by_arj(members, scratch, options=()):
    """An ARJ archive made by arj a with options, of host files named as
    the (name, data) members."""
    stage = tempfile.mkdtemp(dir=scratch)
    for name, data in members:
        write(os.path.join(stage, name), data)
    subprocess.run(["arj", "a", "-y", *options, "MADE.ARJ"] + [n for n, _ in members], cwd=stage, check=True,
                   stdout=subprocess.DEVNULL)
    return read(os.path.join(stage, "MADE.ARJ"))


def arj_changed(data, member, change):
    """data with the member-th member's header and packed data changed by
    change(header, packed)."""
    def change_one(index, header, packed):
        if index == member:
            change(header, packed)
    return changed_arj(data, change_one)


def flip(at):
    """A change that flips the packed byte at that part of the data."""
    def change(_, packed):
        packed[int(len(packed) * at)] ^= 0x41
    return change


def high_bits_from(host):
    """A stored member given high bits, made on host, its CRC made anew."""
    def change(header, packed):
        packed[:] = bytes(b | 0x80 if i % 3 == 0 else b for i, b in enumerate(packed))
        header[HOST] = host
        struct.pack_into("<I", header, CRC, zlib.crc32(bytes(packed)))
    return change


def set_byte(at, value):
    def change(header, _):
        header[at] = value
    return change


def arj_volumes(scratch):
    """The volumes of a multi-volume set: the first and the last."""
    stage = tempfile.mkdtemp(dir=scratch)
    noise = random.Random(5).randbytes(120000)
    write(os.path.join(stage, "NOISE.BIN"), noise)
    write(os.path.join(stage, "FILE_ID.DIZ"), ID)
    subprocess.run(["arj", "a", "-y", "-v50k", "SET.ARJ", "NOISE.BIN", "FILE_ID.DIZ"], cwd=stage, check=True,
                   stdout=subprocess.DEVNULL)
    return read(os.path.join(stage, "SET.ARJ")), read(os.path.join(stage, "SET.A02"))


ARJ_END = b"\x60\xea\x00\x00"


def arj_main_header_length(data):
    """The length of an ARJ archive's main header: its basic header, CRC and
    extended headers (each with its CRC), up to the first member."""
    size = int.from_bytes(data[2:4], "little")
    at = 4 + size + 4
    while True:
        extended = int.from_bytes(data[at:at + 2], "little")
        at += 2
        if extended == 0:
            return at
        at += extended + 4


def arj_namesakes(members, scratch):
    """An ARJ whose members are those of one archive each, one after
    another: the same stored name may come twice, as arj itself never
    writes."""
    parts = [arj_bytes([member], scratch) for member in members]
    body = parts[0][:-len(ARJ_END)]
    for part in parts[1:]:
        assert part.endswith(ARJ_END)
        body += part[arj_main_header_length(part):-len(ARJ_END)]
    return body + ARJ_END


def arj_corpus(scratch):
    three = [("FILE_ID.DIZ", ID), ("DESC.SDI", SDI), ("README.TXT", README), ("LONG.TXT", LONG)]
    corpus = {f"-m{m}": arj_by_arj(three, scratch, [f"-m{m}"]) for m in range(5)}
    m1, m4 = corpus["-m1"], corpus["-m4"]
    text = arj_by_arj([("FILE_ID.DIZ", ID), ("DESC.SDI", SDI)], scratch, ["-m0", "-t1"])
    first_volume, last_volume = arj_volumes(scratch)
    corpus.update({
        "by arj": arj_bytes([("FILE_ID.DIZ", ID), ("DESC.SDI", SDI)], scratch),
        "in folders": arj_bytes([("docs/FILE_ID.DIZ", ID), ("../DESC.SDI", SDI)], scratch),
        "two of one name in folders": arj_bytes([("docs/FILE_ID.DIZ", ID), ("more/file_id.diz", SDI)], scratch),
        "a duplicate member name": renamed_arj(arj_by_arj([("FILE_ID.DIZ", ID), ("OTHER.DIZ", LONG),
                                                           ("DESC.SDI", SDI)], scratch, ["-m1"]),
                                               [None, "FILE_ID.DIZ"]),
        "empty members": arj_by_arj([("FILE_ID.DIZ", b""), ("DESC.SDI", b"")], scratch),
        "garbled": arj_by_arj(three, scratch, ["-gsecret"]),
        "over the cap": arj_by_arj([("FILE_ID.DIZ", BIG), ("DESC.SDI", SDI)], scratch),
        "at the cap": arj_by_arj([("FILE_ID.DIZ", BIG[:1 << 20]), ("DESC.SDI", SDI)], scratch, ["-m4"]),
        "text, -t1": text,
        "a text made on MS-DOS, high bits set": arj_changed(text, 0, high_bits_from(OS_DOS)),
        "a binary made on MS-DOS, high bits set": arj_changed(arj_by_arj([("FILE_ID.DIZ", ID)], scratch, ["-m0"]),
                                                              0, high_bits_from(OS_DOS)),
        "a packed byte changed, -m1": arj_changed(m1, 3, flip(0.5)),
        "a packed byte changed, -m4": arj_changed(m4, 3, flip(0.3)),
        "a stored byte changed": arj_changed(corpus["-m0"], 0, flip(0.5)),
        "the CRC changed": arj_changed(m1, 0, lambda header, _: header.__setitem__(CRC, header[CRC] ^ 1)),
        "method 5": arj_changed(m1, 3, set_byte(METHOD, 5)),
        "a directory's type": arj_changed(m1, 1, set_byte(FILE_TYPE, 3)),
        "text's type on a binary": arj_changed(m1, 3, set_byte(FILE_TYPE, TEXT)),
        "a chapter": arj_changed(m1, 0, set_byte(CHAPTERS, 1)),
        "one packed byte more": arj_changed(m1, 3, lambda _, packed: packed.extend(b"\x5a")),
        "three packed bytes more": arj_changed(m4, 3, lambda _, packed: packed.extend(b"\x01\x02\x03")),
        "the packed data cut short": arj_changed(m1, 3, lambda _, packed: packed.__delitem__(slice(-10, None))),
        "made on OS/2": from_host(m1, OS_2),
        "backslashes in names": renamed_arj(m1, ["docs\\FILE_ID.DIZ", "C:\\DESC.SDI"]),
        "truncated": m1[:len(m1) // 2],
        "truncated in the headers": m1[:60],
        "the first volume of a set": first_volume,
        "the last volume of a set": last_volume,
        "two of one stored name": arj_namesakes([("FILE_ID.DIZ", ID), ("FILE_ID.DIZ", SDI), ("DESC.SDI", SDI)],
                                                scratch),
    })
    return corpus


def arj_fuzz_corpus():
    """The ARJ decoder's fuzz corpus: inputs whose first byte is even are an
    archive after that byte."""
    corpus = []
    for name in sorted(os.listdir(ARJ_FUZZ_CORPUS)):
        data = read(os.path.join(ARJ_FUZZ_CORPUS, name))
        if data and data[0] % 2 == 0:
            corpus.append(("ARJ", "ARJ fuzz corpus " + name, data[1:]))
    return corpus


def fuzz_corpus():
    """The directory readers' fuzz corpus: the first byte of an input picks
    the kind of archive the rest is."""
    corpus = []
    for name in sorted(os.listdir(FUZZ_CORPUS)):
        data = read(os.path.join(FUZZ_CORPUS, name))
        if data:
            corpus.append((("ZIP", "LZH", "ARJ")[data[0] % 3], "fuzz corpus " + name, data[1:]))
    return corpus


def harmful_corpus():
    """The archives of the fault tests' harmful folder, each on its own."""
    harmful = HarmfulSet()
    try:
        corpus = []
        for name in sorted(os.listdir(harmful.work)):
            kind = os.path.splitext(name)[1].lstrip(".").upper()
            if kind in ADAPTERS:
                corpus.append((kind, "harmful " + name, read(os.path.join(harmful.work, name))))
        return corpus
    finally:
        harmful.close()
