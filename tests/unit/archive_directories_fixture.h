// The set-up the tests of the in-process readers of archive directories
// share: archives made for real with zip and arj, and LZH archives from the
// tests' writer (lhasa only extracts), harmful ones included; a reader's
// members against those the listing parser gives for the archiver's
// listing.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include "test_support.h"

#include "dos/formats/arj_directory.h"
#include "dos/formats/archiver_listings.h"
#include "dos/formats/lzh_directory.h"
#include "dos/formats/zip_directory.h"
#include "memory_archive_fixture.h"

namespace directories_fixture {

namespace fs = std::filesystem;
using dos::Member;
using dos::MemberKind;

// Runs a program found on PATH in folder, its standard output captured and
// its errors left out.
inline ChildResult run_in(const fs::path& folder, const std::vector<std::string>& argv, const std::string& input = {}) {
  return run_captured({.argv = argv, .input = input, .folder = folder, .errors = ChildErrors::captured});
}

// Picks both sides of a comparison: the reader in this process and the archiver whose listing it
// is held against.
enum class Kind { zip, arj, lzh };

// Passes on the reader's own answer. False means that the reader declines these bytes, which need
// not mean that the archive is broken: several cases below are archives it refuses by design of
// the test.
inline bool read_directory(Kind kind, std::string_view bytes, std::vector<Member>& members) {
  const dos::ArchiveBytes archive = bytes_in_memory(bytes);
  switch (kind) {
    case Kind::zip: return dos::read_zip_directory(archive, members);
    case Kind::arj: return dos::read_arj_directory(archive, members);
    case Kind::lzh: return dos::read_lzh_directory(archive, members);
  }
  // Reached only by a value outside the enumeration; every named kind returns from the switch.
  return false;
}

// The members the archiver's listing shows, as the adapters parse it;
// false when the archiver does not list the archive with success.
inline bool listed_members(Kind kind, const fs::path& archive, std::vector<Member>& members) {
  // The archiver runs in the folder the archive lies in. The members are filled in before the
  // status is judged, so they count only when the answer is true.
  const fs::path folder = archive.parent_path();
  ChildResult outcome;
  switch (kind) {
    case Kind::zip:
      // With -Z unzip acts as zipinfo, and -s asks for its short format, the one parse_zipinfo
      // reads.
      outcome = run_in(folder, {"unzip", "-Z", "-s", archive});
      members = dos::parse_zipinfo(outcome.output);
      // Status 1 is unzip's way of saying that it had warnings but did its work, so the listing is
      // still good. The other two archivers have to end with 0.
      return outcome.status == 0 || outcome.status == 1;
    case Kind::arj:
      outcome = run_in(folder, {"arj", "v", "-+", "-ja1", "-y", archive});
      members = dos::parse_arj_listing(outcome.output);
      return outcome.status == 0;
    case Kind::lzh:
      outcome = run_in(folder, {"lha", "v", archive});
      members = dos::parse_lha_listing(outcome.output);
      return outcome.status == 0;
  }
  return false;
}

// Stricter than a look at the names: shown and number have to agree as well, because asking an
// archiver for a member later depends on them. The order counts too, and the sizes of the lists
// are asserted before they are indexed.
inline void expect_same_members(const std::vector<Member>& read, const std::vector<Member>& listed,
                                const std::string& label) {
  ASSERT_EQ(read.size(), listed.size()) << label;
  for (std::size_t i = 0; i < read.size(); ++i) {
    EXPECT_EQ(read[i].name, listed[i].name) << label << " #" << i;
    EXPECT_EQ(read[i].shown, listed[i].shown) << label << " #" << i;
    EXPECT_EQ(read[i].size, listed[i].size) << label << " #" << i;
    EXPECT_EQ(read[i].kind, listed[i].kind) << label << " #" << i << " " << read[i].name;
    EXPECT_EQ(read[i].number, listed[i].number) << label << " #" << i;
  }
}

// Whatever a reader makes of these bytes: when it takes them, the archiver
// lists the same members; it never crashes.
inline void expect_read_agrees(Kind kind, const fs::path& scratch, const std::string& bytes, const std::string& label) {
  std::vector<Member> read;
  // A refusal ends the check without a failure, so bytes of any kind may be passed in. Only a
  // reader that says yes has to prove itself.
  if (!read_directory(kind, bytes, read)) return;
  // The reader works on bytes in memory, but an archiver needs a file, so the same bytes are
  // written out. The name is the same each time, and each call replaces the file of the one
  // before.
  const fs::path archive = scratch / "probe.bin";
  write_file(archive, bytes);
  std::vector<Member> listed;
  ASSERT_TRUE(listed_members(kind, archive, listed)) << label << ": read, but the archiver does not list it";
  expect_same_members(read, listed, label);
}

// Python helpers the cases use: the tests' LZH writer and ZIP bomb writer,
// ZIP entries stored exactly as named, and LZH headers of every level with
// extended headers of our choice.
inline const char* const python_helpers = R"PY(
import os, stat, struct, sys, zipfile
sys.path.insert(0, sys.argv[1])
from make_lzh import build_lzh, crc16, DOS_TIME, DOS_DATE, UNIX_TIME
from make_zip_bomb import build_overlapping_zip, build_nested_zip
out = sys.argv[2]
MIB = 1 << 20

def write(data):
    with open(out, "wb") as f:
        f.write(data)

def zip_of(entries, comment=b""):
    """entries: (name, made-on host, external attributes, data)."""
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as archive:
        archive.comment = comment
        for name, system, external, data in entries:
            info = zipfile.ZipInfo(name, date_time=(1995, 6, 11, 12, 0, 0))
            info.create_system = system
            info.external_attr = external
            archive.writestr(info, data)

UNIX_FILE, UNIX_DIR, UNIX_LINK = 0o100644 << 16, (0o040755 << 16) | 0x10, 0o120777 << 16

def level0(method, data, name, extended=b""):
    body = (method.encode() + struct.pack("<IIHHBB", len(data), len(data), DOS_TIME, DOS_DATE, 0x20, 0)
            + bytes([len(name)]) + name + struct.pack("<H", crc16(data)) + extended)
    return bytes([len(body), sum(body) & 0xFF]) + body + data

def unix_area(mode):
    return b"U\0" + struct.pack("<IHHH", UNIX_TIME, mode, 0, 0)

def extensions_of(extras):
    chain = b""
    for i, (kind, data) in enumerate(extras):
        following = 3 + len(extras[i + 1][1]) if i + 1 < len(extras) else 0
        chain += bytes([kind]) + data + struct.pack("<H", following)
    return chain, (3 + len(extras[0][1]) if extras else 0)

def level1(method, data, name, extras=(), os_id=b"M"):
    chain, first = extensions_of(list(extras))
    body = (method.encode() + struct.pack("<IIHHBB", len(data) + len(chain), len(data), DOS_TIME, DOS_DATE, 0x20, 1)
            + bytes([len(name)]) + name + struct.pack("<H", crc16(data)) + os_id + struct.pack("<H", first))
    return bytes([len(body), sum(body) & 0xFF]) + body + chain + data

def level2(method, data, extras, os_id=b"U"):
    chain, first = extensions_of([(0x00, b"\0\0")] + list(extras))
    header = bytearray(b"\0\0" + method.encode() + struct.pack("<IIIBBH", len(data), len(data), UNIX_TIME, 0x20, 2,
                                                               crc16(data)) + os_id + struct.pack("<H", first) + chain)
    if len(header) & 0xFF == 0:
        header.append(0)
    header[0:2] = struct.pack("<H", len(header))
    header[27:29] = struct.pack("<H", crc16(bytes(header)))
    return bytes(header) + data

def mode(value):
    return (0x50, struct.pack("<H", value))

def lzh(*members):
    write(b"".join(members) + b"\0")
)PY";

// One archive to make and what the reader should say to it. It is made either by commands or by
// Python; when there are commands, the Python text is not run.
struct Case {
  std::string name;
  Kind kind;
  // True asks for more than a yes: the members must also equal those of the archiver's listing.
  // With false the reader has to give no members, and the archiver is not asked.
  bool read;           // whether the reader takes it (else it refuses)
  // Escapes are undone twice, by C++ and then by Python: 'docs\\\\back.txt' in this source is
  // 'docs\\back.txt' to Python and ends up with one backslash in the archive.
  std::string python;  // a body run after python_helpers, writing `out`
  // Run in the staging folder instead, to make A.ARC there or two folders
  // up; @STAGE@ stands for the staging folder's path.
  std::vector<std::vector<std::string>> commands = {};
  // Used by the zip case with a comment: zip -z reads the comment from here, and the line with a
  // lone dot ends it.
  std::string comment_input = {};  // standard input of the commands
};

// A staging folder of files for zip and arj to store: plain files, folders,
// a symbolic link, a hard link and a named pipe.
inline void stage_files(const fs::path& stage) {
  // The names mix capitals, small letters, a space and folders, and file_id.diz comes back in
  // docs/sub, so that a search through folders finds more than one.
  write_file(stage / "FILE_ID.DIZ", "The description\r\n");
  write_file(stage / "DESC.SDI", "Short\r\n");
  write_file(stage / "docs" / "Other.Txt", "other\n");
  write_file(stage / "docs" / "sub" / "file_id.diz", "deeper\r\n");
  // 3145728 equal bytes: a large size for the listing that packs into very little.
  write_file(stage / "big.dat", std::string(3u << 20, 'z'));
  write_file(stage / "sp ace.diz", "space\r\n");
  write_file(stage / "comment.txt", "An archive comment\r\n");
  // The target is relative to the link, so it holds wherever the staging folder lies.
  fs::create_symlink("FILE_ID.DIZ", stage / "link.diz");
  // Two names for one file, which gives an archiver the chance to store the second as a link to
  // the first.
  fs::create_hard_link(stage / "DESC.SDI", stage / "hard.sdi");
  // A pipe has no contents to store. Reading it would wait for a writer, so an archiver has to go
  // by its type.
  mkfifo((stage / "pipe").c_str(), 0644);
  // Lies one level above the staging folder, where the arj case with a climbing name picks it up
  // as ../up.diz.
  write_file(stage.parent_path() / "up.diz", "up\r\n");
}

// The first cases come from zip itself, the later ones are written by Python so that host,
// attributes and name can be chosen freely. The reader is expected to refuse zip64 records, an
// Amiga host, Unix attributes under a DOS host, names with bytes beyond ASCII or control
// characters, bytes ahead of the archive and an archive without entries. The letters PK in the
// comment matter because ZIP records start with them, and a search for the last record passes over
// the comment.
inline std::vector<Case> zip_cases() {
  return {
      {"zip: files and folders, recursed",
       Kind::zip,
       true,
       "",
       {{"zip", "-q", "-r", "A.ARC", "FILE_ID.DIZ", "DESC.SDI", "docs"}}},
      {"zip: stored, no folder entries, a name with a space",
       Kind::zip,
       true,
       "",
       {{"zip", "-q", "-0", "-D", "-r", "A.ARC", "docs", "sp ace.diz", "FILE_ID.DIZ"}}},
      {"zip: a symbolic link", Kind::zip, true, "", {{"zip", "-q", "--symlinks", "A.ARC", "link.diz", "FILE_ID.DIZ"}}},
      {"zip: encrypted", Kind::zip, true, "", {{"zip", "-q", "-P", "pw", "A.ARC", "FILE_ID.DIZ", "DESC.SDI"}}},
      {"zip: a member of 3 MiB", Kind::zip, true, "", {{"zip", "-q", "A.ARC", "big.dat", "FILE_ID.DIZ"}}},
      {"zip: an archive comment",
       Kind::zip,
       true,
       "",
       {{"zip", "-q", "-z", "A.ARC", "FILE_ID.DIZ"}},
       "A comment with PK in it\n.\n"},
      {"zip: zip64 records", Kind::zip, false, "", {{"zip", "-q", "-fz", "A.ARC", "FILE_ID.DIZ"}}},
      {"zip: climbing, absolute and DOS names", Kind::zip, true,
       "zip_of([('../FILE_ID.DIZ', 3, UNIX_FILE, b'd'), ('../../DESC.SDI', 3, UNIX_FILE, b's'),\n"
       "        ('/tmp/abs/FILE_ID.DIZ', 3, UNIX_FILE, b'a'), ('..\\\\..\\\\FILE_ID.DIZ', 0, 0x20, b'b'),\n"
       "        ('C:\\\\DESC.SDI', 0, 0x20, b'c'), ('-d/desc.sdi', 3, UNIX_FILE, b'e'), ('a[b]/*?.diz', 3, UNIX_FILE, "
       "b'f')])"},
      {"zip: links, folders named like members, modes and hosts", Kind::zip, true,
       "zip_of([('FILE_ID.DIZ', 3, UNIX_LINK, b'/etc/passwd'), ('DESC.SDI/', 3, UNIX_DIR, b''),\n"
       "        ('DESC.SDI/INNER.TXT', 3, UNIX_FILE, b'i'), ('ADIR/', 0, 0x10, b''), ('BDIR', 0, 0x10, b''),\n"
       "        ('fifo', 3, 0o010644 << 16, b''), ('perms', 3, 0o644 << 16, b'p'), ('zero', 3, 0, b'z'),\n"
       "        ('zero_dir_bit', 3, 0x10, b''), ('slash/', 3, UNIX_FILE, b''), ('ntfs', 11, 0x20, b'n'),\n"
       "        ('ntfsdir', 11, 0x10, b''), ('vfat', 14, 0x20, b'v'), ('hpfs', 6, 0x10, b''), ('osx', 19, UNIX_DIR, "
       "b''),\n"
       "        ('atari', 5, UNIX_LINK, b'x'), ('beos', 16, UNIX_FILE, b'b'), ('back\\\\slash', 3, UNIX_FILE, b's')])"},
      {"zip: bomb of overlapping entries", Kind::zip, true,
       "write(build_overlapping_zip(['FILE_ID.DIZ'] * 3000 + ['DESC.SDI'] * 3000, 32 * MIB, declared_size=100))"},
      {"zip: bomb of nested entries", Kind::zip, true,
       "write(build_nested_zip(['X%04d.TXT' % i for i in range(500)] + ['FILE_ID.DIZ'], 32 * MIB))"},
      {"zip: an Amiga host", Kind::zip, false, "zip_of([('FILE_ID.DIZ', 1, 0, b'a')])"},
      {"zip: Unix attributes on a DOS host", Kind::zip, false, "zip_of([('FILE_ID.DIZ', 0, UNIX_FILE, b'a')])"},
      {"zip: a name beyond ASCII", Kind::zip, false, "zip_of([('caf\\u00e9/FILE_ID.DIZ', 3, UNIX_FILE, b'a')])"},
      {"zip: a control character in a name", Kind::zip, false, "zip_of([('x\\x01/FILE_ID.DIZ', 3, UNIX_FILE, b'a')])"},
      {"zip: bytes before the archive", Kind::zip, false,
       "zip_of([('FILE_ID.DIZ', 3, UNIX_FILE, b'a')])\n"
       "data = open(out, 'rb').read()\nwrite(b'MZ' + b'\\0' * 998 + data)"},
      {"zip: no entries", Kind::zip, false, "zip_of([])"},
  };
}

// All but the last are made by arj. The climbing case stores the archive as ../../A.ARC, two
// levels above the staging folder, and names one file by a path that climbs and one by its full
// path. The last case runs zip under the same archive name: the reader must go by the contents,
// find no arj archive and refuse.
inline std::vector<Case> arj_cases() {
  return {
      {"arj: files", Kind::arj, true, "", {{"arj", "a", "-y", "A.ARC", "FILE_ID.DIZ", "DESC.SDI"}}},
      {"arj: recursed, with a name holding a space",
       Kind::arj,
       true,
       "",
       {{"arj", "a", "-y", "-r", "A.ARC", "*.diz", "DESC.SDI"}}},
      {"arj: folders, links, a hard link and a pipe",
       Kind::arj,
       true,
       "",
       {{"arj", "a", "-y", "-r", "-a1", "A.ARC", "*"}}},
      {"arj: names that climb out or are absolute",
       Kind::arj,
       true,
       "",
       {{"arj", "a", "-y", "-jf", "-a1", "-2s", "../../A.ARC", "../up.diz", "@STAGE@/DESC.SDI"}}},
      {"arj: encrypted, with an archive comment",
       Kind::arj,
       true,
       "",
       {{"arj", "a", "-y", "-gpw", "-zcomment.txt", "A.ARC", "FILE_ID.DIZ", "DESC.SDI"}}},
      {"arj: a member of 3 MiB", Kind::arj, true, "", {{"arj", "a", "-y", "A.ARC", "big.dat", "FILE_ID.DIZ"}}},
      {"arj: a ZIP archive under the name", Kind::arj, false, "", {{"zip", "-q", "A.ARC", "FILE_ID.DIZ"}}},
  };
}

// Headers of levels 0, 1 and 2 each hold names, folders and links in their own way. In the folder
// header 0xFF stands between the parts of a path, so 'DOCS\xffSUB\xff' is a folder in a folder. A
// bar parts a link's name from its target, as in 'ln|tgt', which is why a bar in a plain file's
// name is refused. A missing end byte is accepted, but a wrong header sum is not: the last case
// flips one bit of byte 1, where level0 puts the sum.
inline std::vector<Case> lzh_cases() {
  return {
      {"lzh: the tests' writer, levels 0 and 2, folders, a link", Kind::lzh, true,
       "write(build_lzh([{'name': 'FILE_ID.DIZ', 'data': b'hello'},\n"
       "  {'name': 'docs/sub/Desc.Sdi', 'data': b'x' * 3000, 'method': 'lh5'},\n"
       "  {'name': 'docs\\\\back.txt', 'data': b'b', 'level': 0}, {'name': 'LVL0/DIR/F.TXT', 'data': b'f', 'level': "
       "0},\n"
       "  {'name': 'adir', 'directory': True}, {'name': 'adir/inner', 'directory': True},\n"
       "  {'name': 'lnk.diz', 'link': '/etc/passwd'}, {'name': 'rel.diz', 'link': 'README.TXT'},\n"
       "  {'name': '/abs/x.diz', 'data': b'u'}, {'name': '/abs0/x.diz', 'data': b'u', 'level': 0},\n"
       "  {'name': 'adir0/', 'directory': True, 'level': 0}, {'name': 'sp ace.diz', 'data': b's'}]))"},
      {"lzh: harmful: links, a folder named like a member, a lying size", Kind::lzh, true,
       "write(build_lzh([{'name': 'FILE_ID.DIZ', 'link': '/tmp/SECRET.TXT'}, {'name': 'DESC.SDI', 'link': "
       "'README.TXT'},\n"
       "  {'name': 'FILE_ID.DIZ', 'directory': True}, {'name': 'FILE_ID.DIZ/INNER.TXT', 'data': b'i'},\n"
       "  {'name': 'BIG/FILE_ID.DIZ', 'data': b'x' * 1000, 'size': 3 * MIB // 2}, {'name': 'FILE_ID.DIZ', 'data': "
       "b'd'}]))"},
      {"lzh: level 1 headers from MS-DOS, in capitals and mixed", Kind::lzh, true,
       "lzh(level1('-lh0-', b'dd', b'FILE_ID.DIZ'), level1('-lh0-', b'dd', b'DOCS\\\\FILE_ID.DIZ'),\n"
       "    level1('-lh0-', b'dd', b'docs/FILE_ID.DIZ'), level1('-lh0-', b'dd', b'Up\\\\CASE.TXT'),\n"
       "    level1('-lh0-', b'dd', b'123.456'), level1('-lhd-', b'', b'ADIR\\\\'))"},
      {"lzh: level 1 extended headers", Kind::lzh, true,
       "lzh(level1('-lh0-', b'dd', b'FILE_ID.DIZ', [(2, b'DOCS\\xffSUB\\xff')]),\n"
       "    level1('-lh0-', b'dd', b'base.txt', [(1, b'ext.txt')]), level1('-lh0-', b'dd', b'', [(1, b'EXT.TXT')]),\n"
       "    level1('-lh0-', b'dd', b'u.txt', [mode(0o100644)], os_id=b'U'), level1('-lhd-', b'', b'', [(2, "
       "b'adir\\xff')]),\n"
       "    level1('-lhd-', b'', b'ln|tgt', [mode(0o120777)], os_id=b'U'), level1('-lh0-', b'dd', b'a.txt', [(0x40, b' "
       "\\0')]))"},
      {"lzh: hosts that keep names as they are", Kind::lzh, true,
       "lzh(*[level2('-lh0-', b'dd', [(1, b'CASE.TXT'), (2, b'UP\\xff')], os_id=o) for o in (b'U', b'W', b'w')],\n"
       "    *[level1('-lh0-', b'dd', b'UP\\\\CASE.TXT', os_id=o) for o in (b'2', b'\\0', b'U')])"},
      {"lzh: level 0 with the Unix area, a link among them", Kind::lzh, true,
       "lzh(level0('-lh0-', b'dd', b'U.TXT', unix_area(0o100644)), level0('-lhd-', b'', b'ul|t', "
       "unix_area(0o120777)),\n"
       "    level0('-lh0-', b'dd', b'PLAIN.TXT'))"},
      {"lzh: level 2 extras: a folder path, time stamps", Kind::lzh, true,
       "lzh(level2('-lh0-', b'dd', [(1, b'f.txt'), (2, b'a\\xffb')]), level2('-lh0-', b'dd', [(1, b'f.txt'), (0x41, "
       "b'\\0' * 24)]),\n"
       "    level2('-lhd-', b'', [(1, b'g|h'), (2, b'dd\\xff'), mode(0o120777)]))"},
      {"lzh: no end byte", Kind::lzh, true, "write(build_lzh([{'name': 'FILE_ID.DIZ', 'data': b'hello'}])[:-1])"},
      {"lzh: names that climb out", Kind::lzh, false, "write(build_lzh([{'name': '../FILE_ID.DIZ', 'data': b'd'}]))"},
      {"lzh: level 0 names that climb out", Kind::lzh, false,
       "write(build_lzh([{'name': 'x/../../FILE_ID.DIZ', 'data': b'd', 'level': 0}]))"},
      {"lzh: a folder entry of level 0 without its separator", Kind::lzh, false,
       "write(build_lzh([{'name': 'adir0', 'directory': True, 'level': 0}, {'name': 'FILE_ID.DIZ', 'data': b'd'}]))"},
      {"lzh: a bar in a file's name", Kind::lzh, false, "lzh(level0('-lh0-', b'dd', b'p|q'))"},
      {"lzh: a link header without a link mode", Kind::lzh, false,
       "lzh(level2('-lhd-', b'', [(1, b'a|b'), mode(0o100644)]))"},
      {"lzh: a link mode without a target", Kind::lzh, false,
       "lzh(level2('-lhd-', b'', [(1, b'nolink'), mode(0o120777)]))"},
      {"lzh: a host lhasa treats otherwise", Kind::lzh, false,
       "lzh(level2('-lh0-', b'dd', [(1, b'CASE.TXT')], os_id=b'K'))"},
      {"lzh: a slash in the file name header", Kind::lzh, false, "lzh(level2('-lh0-', b'dd', [(1, b'sl/ash.txt')]))"},
      {"lzh: a byte beyond ASCII", Kind::lzh, false, "lzh(level2('-lh0-', b'dd', [(1, b'hi\\x81gh.txt')]))"},
      {"lzh: level 2 without a file name", Kind::lzh, false, "lzh(level2('-lh0-', b'dd', [mode(0o100644)]))"},
      {"lzh: another method", Kind::lzh, false, "lzh(level0('-lz5-', b'dd', b'A.TXT'))"},
      {"lzh: a wrong header sum", Kind::lzh, false,
       "h = bytearray(level0('-lh0-', b'dd', b'A.TXT'))\nh[1] ^= 1\nlzh(bytes(h))"},
  };
}

class DirectoriesTest : public ::testing::Test {
 protected:
  // Makes the archive of a case and returns its path.
  fs::path make(const Case& c, int index) {
    // A folder for each case, by its index, so no archive or staged file of one case is seen by
    // the next.
    const fs::path folder = root / ("case" + std::to_string(index));
    // Two levels deep, so that the command naming ../../A.ARC still writes inside the folder of
    // its own case.
    const fs::path stage = folder / "x" / "y";
    fs::create_directories(stage);
    stage_files(stage);
    if (!c.commands.empty()) {
      // Taken by copy, because the placeholder is replaced in the words and the case itself is
      // const.
      for (std::vector<std::string> command : c.commands) {
        for (std::string& word : command)
          if (const std::size_t at = word.find("@STAGE@"); at != std::string::npos) word.replace(at, 7, stage.string());
        // An EXPECT and not an ASSERT, since a fatal assertion can only stand in a function that
        // returns nothing, and this one returns a path. The commands run in order, each with the
        // same input.
        EXPECT_EQ(run_in(stage, command, c.comment_input).status, 0) << c.name;
      }
      // Archives are made in the staging folder, or two levels up from it.
      return fs::exists(stage / "A.ARC") ? stage / "A.ARC" : folder / "A.ARC";
    }
    const fs::path archive = folder / "A.ARC";
    // With -c the words after the program text become sys.argv[1] and sys.argv[2]: the folder the
    // helper modules are imported from, and the path the case writes to. The helpers come first in
    // the text, so the body can use them.
    const ChildResult made = run_in(folder, {"python3", "-c", std::string(python_helpers) + c.python,
                                             std::string(TEXTRT_SOURCE_DIR) + "/tests/fixtures", archive});
    EXPECT_EQ(made.status, 0) << c.name;
    return archive;
  }

  // Makes each archive, gives its bytes to the reader and, if they are taken, compares the members
  // with the archiver's listing of the same file.
  void check_cases(const std::vector<Case>& cases) {
    for (std::size_t i = 0; i < cases.size(); ++i) {
      const Case& c = cases[i];
      const fs::path archive = make(c, static_cast<int>(i));
      const std::string bytes = read_file(archive);
      // Without this check an archive that came out empty could pass for one that the reader
      // rightly refuses.
      ASSERT_FALSE(bytes.empty()) << c.name;
      std::vector<Member> read;
      const bool taken = read_directory(c.kind, bytes, read);
      EXPECT_EQ(taken, c.read) << c.name;
      // Goes by what the reader did and not by what was expected, so a wrong yes is still compared
      // with the listing and shows what was read.
      if (!taken) {
        // A reader that gives up half way must not leave the members it had already found, or a
        // caller might use part of a list.
        EXPECT_TRUE(read.empty()) << c.name;
        continue;
      }
      std::vector<Member> listed;
      ASSERT_TRUE(listed_members(c.kind, archive, listed)) << c.name;
      // Two empty lists would compare as equal and prove nothing, so a case that is read has to
      // have members.
      EXPECT_FALSE(listed.empty()) << c.name;
      expect_same_members(read, listed, c.name);
    }
  }

  // Has to stay above root: members are initialised in the order they are declared, and root takes
  // its path from this one.
  const ScratchFolder root_folder{"directories-test"};
  const fs::path root = root_folder.path();
};

}  // namespace directories_fixture
