// How one host name is seen from the DOS side: read as code page 437 text
// through UTF-8, plain when it is a valid 8.3 name in capitals, otherwise
// under its hashed alias. The expected aliases were worked out by hand from
// the rule (FNV-1a over the bytes, the tag in base 36), not by this code.
#include "textrt/dosnames/dos_aliases.h"

#include <gtest/gtest.h>

#include <string>

#include "textrt/system/dos_text.h"

using namespace textrt::dosnames;

namespace {

struct AliasRow {
  const char* host_name;
  const char* plain;     // the plain name, "" when the host name has none
  const char* first;     // its alias at attempt 0
  const char* second;    // at attempt 1 (the bytes followed by the byte 1)
  const char* last;      // at attempt 255
};

const AliasRow alias_rows[] = {
    // long names, several dots, spaces
    {"my-cool-game-v1.2.zip", "", "MY-CO~38.ZIP", "MY-CO~60.ZIP", "MY-CO~WT.ZIP"},
    {"doom_wads_collection.zip", "", "DOOM_~8Q.ZIP", "DOOM_~VD.ZIP", "DOOM_~PL.ZIP"},
    {"Super Tool 2000.zip", "", "SUPER~LV.ZIP", "SUPER~CD.ZIP", "SUPER~6L.ZIP"},
    {"a.b.c.zip", "", "ABC~E1.ZIP", "ABC~LT.ZIP", "ABC~Z9.ZIP"},
    {"lower-tools-v3.arj", "", "LOWER~TI.ARJ", "LOWER~4I.ARJ", "LOWER~QD.ARJ"},
    {"disk utils 2.arj", "", "DISKU~2X.ARJ", "DISKU~TQ.ARJ", "DISKU~FN.ARJ"},
    {"amiga-demo-1993.lzh", "", "AMIGA~NL.LZH", "AMIGA~6Q.LZH", "AMIGA~8H.LZH"},
    {"my notes from 1994.txt", "", "MYNOT~R0.TXT", "MYNOT~I7.TXT", "MYNOT~OX.TXT"},
    {"trail .txt", "", "TRAIL~RT.TXT", "TRAIL~AW.TXT", "TRAIL~K3.TXT"},
    {"noextension-long", "", "NOEXT~4M", "NOEXT~7C", "NOEXT~LP"},
    {"abc.", "", "ABC~33", "ABC~I2", "ABC~W8"},  // a dot without an extension
    {"ab~cd~ef~gh.txt", "", "AB~CD~VD.TXT", "AB~CD~AR.TXT", "AB~CD~KS.TXT"},
    // + and the other characters DOS names refuse are skipped
    {"c++ primer.txt", "", "CPRIM~HS.TXT", "CPRIM~OA.TXT", "CPRIM~AW.TXT"},
    {"a+b=c;d.txt", "", "ABCD~CN.TXT", "ABCD~ZM.TXT", "ABCD~XX.TXT"},
    {"[x].zip", "", "X~OT.ZIP", "X~B3.ZIP", "X~59.ZIP"},
    // long extensions keep three characters
    {"readme.markdown", "", "READM~I1.MAR", "READM~L8.MAR", "READM~NP.MAR"},
    {"photo.jpeg", "", "PHOTO~9N.JPE", "PHOTO~OD.JPE", "PHOTO~EG.JPE"},
    // UTF-8 of characters that code page 437 holds: their bytes, in capitals
    {"\xc3\xbc" "ber-cool.txt", "", "\x9a" "BER-~HL.TXT", "\x9a" "BER-~CO.TXT", "\x9a" "BER-~IJ.TXT"},
    {"\xc3\xa9t\xc3\xa9 2024.zip", "", "\x90T\x90" "20~05.ZIP", "\x90T\x90" "20~NA.ZIP", "\x90T\x90" "20~9Y.ZIP"},
    {"\xc3\xb1" "and\xc3\xba-grande.lzh", "", "\xa5" "AND\xa3~BV.LZH", "\xa5" "AND\xa3~QU.LZH", "\xa5" "AND\xa3~OC.LZH"},
    // characters that code page 437 lacks, and bytes that are no UTF-8
    {"na\xc3\xafve\xe2\x80\x93notes.txt", "", "NA\x8bVE~TM.TXT", "NA\x8bVE~O5.TXT", "NA\x8bVE~QT.TXT"},
    {"\xe2\x82\xac" "uro.txt", "", "URO~7Z.TXT", "URO~QR.TXT", "URO~GL.TXT"},
    {"bad\xff\xfe.txt", "", "BAD~ZX.TXT", "BAD~Q6.TXT", "BAD~W2.TXT"},
    // an empty prefix is "_"
    {"\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e.txt", "", "_~L7.TXT", "_~KF.TXT", "_~EN.TXT"},
    {"+++.txt", "", "_~I7.TXT", "_~TK.TXT", "_~ZC.TXT"},
    {" .txt", "", "_~L9.TXT", "_~8O.TXT", "_~IK.TXT"},
    {"...", "", "_~94", "_~CV", "_~MR"},
    // a prefix never begins with '-': its first '-' is '_' (a plain name is seen as itself)
    {"\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e-133.zip", "", "_133~YL.ZIP", "_133~50.ZIP", "_133~BW.ZIP"},
    {"-rf.txt", "-RF.TXT", "_RF~6U.TXT", "_RF~D0.TXT", "_RF~ZK.TXT"},
    {"--help me.zip", "", "_-HEL~ZW.ZIP", "_-HEL~UI.ZIP", "_-HEL~SY.ZIP"},
    {"---.long", "", "_--~2X.LON", "_--~1T.LON", "_--~3A.LON"},
    // hidden names: made from the part after the dot, hashed whole
    {".gitignore", "", "GITIG~5O", "GITIG~03", "GITIG~YB"},
    {".hidden long name.txt", "", "HIDDE~U2.TXT", "HIDDE~PN.TXT", "HIDDE~R4.TXT"},
    {".x.y.z", "", "XY~YU.Z", "XY~L7.Z", "XY~NQ.Z"},
};

}  // namespace

TEST(DosAliases, EachHostNameHasItsRowOfAliases) {
  for (const AliasRow& row : alias_rows) {
    EXPECT_EQ(plain_name(row.host_name), row.plain) << row.host_name;
    EXPECT_EQ(alias_of(row.host_name, 0), row.first) << row.host_name;
    EXPECT_EQ(alias_of(row.host_name, 1), row.second) << row.host_name;
    EXPECT_EQ(alias_of(row.host_name, last_alias_attempt), row.last) << row.host_name;
    // Every alias is a valid 8.3 name of alias shape, so that it can be
    // typed, listed and handed on in a command line.
    for (const char* alias : {row.first, row.second, row.last}) {
      EXPECT_TRUE(textrt::system::is_valid_8_3(alias)) << alias;
      EXPECT_TRUE(has_alias_shape(alias)) << alias;
    }
  }
}

TEST(DosAliases, TheHashIsFnv1aOf32Bits) {
  // The published test values of FNV-1a, 32 bits.
  EXPECT_EQ(alias_hash("", 0), 0x811c9dc5u);
  EXPECT_EQ(alias_hash("a", 0), 0xe40c292cu);
  EXPECT_EQ(alias_hash("foobar", 0), 0xbf9cf968u);
  // A later attempt hashes one more byte, the attempt's number.
  EXPECT_EQ(alias_hash("a", 1), alias_hash(std::string("a\x01", 2), 0));
  EXPECT_EQ(alias_hash("a", 98), alias_hash("ab", 0));
  // ... which a folder works out from the first hash alone.
  for (const unsigned attempt : {0u, 1u, 98u, last_alias_attempt})
    EXPECT_EQ(retry_hash(alias_hash("my-cool-game-v1.2.zip", 0), attempt), alias_hash("my-cool-game-v1.2.zip", attempt))
        << attempt;
  // The tag: the hash mod 36, then (the hash div 36) mod 36.
  EXPECT_EQ(alias_of(AliasParts{.prefix = "P", .extension = ""}, 0), "P~00");
  EXPECT_EQ(alias_of(AliasParts{.prefix = "P", .extension = "E"}, 35 + 36 * 10), "P~ZA.E");
  EXPECT_EQ(alias_of(AliasParts{.prefix = "P", .extension = "E"}, 36 * 36 + 1), "P~10.E");
}

TEST(DosAliases, PlainNamesAreValid83NamesInCapitals) {
  const std::pair<const char*, const char*> table[] = {
      {"readme.txt", "README.TXT"},   {"Mixed.Txt", "MIXED.TXT"},    {"dm~tmp", "DM~TMP"},
      {".hidden.txt", "HIDDEN.TXT"},  // hidden: the DOS name without the dot
      {".QUENDAR.TXT", "QUENDAR.TXT"}, {"ABCDEFGH.IJK", "ABCDEFGH.IJK"},
      {"caf\xc3\xa9.zip", "CAF\x90.ZIP"},  // café.zip: é is 82, É 90
      {"\xc3\xa7\xc3\xbc\xc3\xa9\xc3\xa4\xc3\xa5\xc3\xa6\xc3\xb6\xc3\xb1", "\x80\x9a\x90\x8e\x8f\x92\x99\xa5"},
      {"\xc3\x9f.\xc2\xa0", "\xe1.\xff"},  // ß, and the no-break space that is 255
      {"\xce\xb2.txt", ""},                 // Greek beta is no character of the code page
      {"MY-CO~38.ZIP", "MY-CO~38.ZIP"},     // of alias shape, and still plain
      {"longfilename.txt", ""}, {"abc.text", ""}, {"a.b.c", ""}, {"trail .txt", ""}, {"a b", ""},
      {"a+b", ""}, {"a*b", ""}, {"a?b", ""}, {"a\x7f" "b", ""}, {"a\x01" "b", ""}, {".", ""}, {"..", ""},
      {"..x", ""}, {"abc.", ""}, {"abcdefghi", ""}, {"", ""}, {"bad\xff.txt", ""},
  };
  for (const auto& [host, plain] : table) EXPECT_EQ(plain_name(host), plain) << host;
}

TEST(DosAliases, HostNamesAreReadAsCodePage437Text) {
  struct Row {
    const char* host;
    std::string bytes;
    bool complete;
  };
  const Row table[] = {
      {"plain ASCII", "plain ASCII", true},
      {"caf\xc3\xa9", "caf\x82", true},
      {"\xe2\x95\x94\xe2\x95\x90", "\xc9\xcd", true},    // box drawing
      {"\xe2\x96\x88\xc2\xb0", "\xdb\xf8", true},
      {"\xe2\x82\xac", "", false},                        // the euro sign
      {"a\xff" "b", "ab", false},                         // no UTF-8 at all
      {"\xc0\xaf", "", false},                            // an overlong form
      {"\xed\xa0\x80", "", false},                        // a surrogate
      {"\xf4\x90\x80\x80", "", false},                    // past U+10FFFF
      {"\xc3", "", false},                                // a lead without its continuation
      {"\xa9", "", false},                                // a continuation without its lead
      {"\xe2\x98\xba", "", false},                        // the smiling face is the glyph of 1, not a character of names
  };
  for (const Row& row : table) {
    const CodePageText text = code_page_text(row.host);
    EXPECT_EQ(text.bytes, row.bytes) << row.host;
    EXPECT_EQ(text.complete, row.complete) << row.host;
  }
}

TEST(DosAliases, DosTextGoesToTheHostAsUtf8AndComesBack) {
  EXPECT_EQ(host_text("CAF\x90.DIZ"), "CAF\xc3\x89.DIZ");
  EXPECT_EQ(host_text("\xff"), "\xc2\xa0");
  EXPECT_EQ(host_text("\xe1\xdb"), "\xc3\x9f\xe2\x96\x88");
  for (int b = 1; b < 256; ++b) {
    const std::string byte(1, static_cast<char>(b));
    const CodePageText back = code_page_text(host_text(byte));
    EXPECT_TRUE(back.complete) << b;
    EXPECT_EQ(back.bytes, byte) << b;
  }
}

TEST(DosAliases, OnlyNamesOfAliasShapeCanBeAliases) {
  const std::pair<const char*, bool> table[] = {
      {"MY-CO~38.ZIP", true}, {"X~OT.ZIP", true},     {"_~94", true},        {"AB~CD~VD.TXT", true},
      {"\x9a" "BER-~HL.TXT", true},                    {"DM~TMP", false},     {"ABCDEF~1.ZIP", false},
      {"ABC~1.ZIP", false},   {"~AB", false},          {"ABCDEF~12", false},  {"AB~12.", false},
      {"AB~1a.TXT", false},   {"README.TXT", false},   {"A B~12.TXT", false},
  };
  for (const auto& [name, shape] : table) EXPECT_EQ(has_alias_shape(name), shape) << name;
  const AliasParts parts = parts_of_alias("MY-CO~38.ZIP");
  EXPECT_EQ(parts.prefix, "MY-CO");
  EXPECT_EQ(parts.extension, "ZIP");
  EXPECT_EQ(parts_of_alias("_~94").extension, "");
}
