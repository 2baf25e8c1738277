// Names and whether each is a valid 8.3 name: the rule's one table, which
// the system's rule and the public is_dos_name are both held to.
#pragma once

struct EightThreeRow {
  const char* name;
  bool valid;
};

inline constexpr EightThreeRow eight_three_rows[] = {
    {"FILE_ID.DIZ", true}, {"DESC.SDI", true}, {"README", true}, {"A.B", true}, {"ABCDEFGH.XYZ", true},
    {"DM~TMP", true}, {"MY-CO~38.ZIP", true}, {"\x80\x81.TXT", true}, {"\xe1.\xff", true},
    {"!#$%&'()", true}, {"-@^_`{}~.!#$", true},
    {"readme.txt", true},  // the rule is the same in either case
    // A dot only before an extension: NAME typed as "NAME." is NAME, and a
    // name that ends in a dot is seen under an alias, so it is none.
    {"NAME.", false}, {".", false}, {"..", false}, {".HIDDEN", false}, {"", false},
    {"ABCDEFGHI.TXT", false}, {"ABCDEFGHI", false}, {"A.BCDE", false}, {"A.B.C", false}, {"..X", false},
    {"A B.TXT", false}, {"TRAIL .TXT", false}, {"A+B", false}, {"A,B", false}, {"A;B", false}, {"A=B", false},
    {"A[1].TXT", false}, {"A|B", false}, {"A\"B", false}, {"A<B", false}, {"A>B", false}, {"C:A.TXT", false},
    {"A*.TXT", false}, {"A?", false}, {"DIR\\A.TXT", false}, {"DIR/A.TXT", false},
    {"TAB\t", false}, {"X\x7f", false}, {"A\x01" "B", false},
};
