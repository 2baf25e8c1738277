// The members an adapter's command line asks for: matched by their last
// component without regard to case, each chosen once, what is not found
// named.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "dos/adapters/member_requests.h"
#include "dos/formats/member_names.h"
#include "test_support.h"

namespace {

using dos::Member;
using dos::MemberKind;

TEST(MembersMatching, ByLastComponentWithoutRegardToCase) {
  const std::vector<Member> members = {
      {"docs/File_Id.Diz", "", 1, MemberKind::file, ""},   {"desc.sdi", "", 1, MemberKind::file, ""},
      {"../FILE_ID.DIZ", "", 1, MemberKind::file, ""},     {"file_id.diz.bak", "", 1, MemberKind::file, ""},
      {"longname_file_id.diz", "", 1, MemberKind::file, ""}, {"DOCS\\DESC.SDI", "", 1, MemberKind::file, ""},
      {"dir/", "", 0, MemberKind::directory, ""},
      // A name that ends in a dot is no 8.3 name: placed as it is, it would
      // be seen under an alias rather than the name it was chosen by.
      {"readme.", "", 1, MemberKind::file, ""},
  };
  EXPECT_EQ(dos::members_matching(members, "FILE_ID.DIZ"), (std::vector<std::size_t>{0, 2}));
  EXPECT_EQ(dos::members_matching(members, "DESC.SDI"), (std::vector<std::size_t>{1, 5}));
  EXPECT_EQ(dos::members_matching(members, "*.SDI"), (std::vector<std::size_t>{1, 5}));
  EXPECT_EQ(dos::members_matching(members, "*.*"), (std::vector<std::size_t>{0, 1, 2, 5}));
  EXPECT_TRUE(dos::members_matching(members, "NONE.TXT").empty());
  EXPECT_TRUE(dos::members_matching(members, "README").empty());
}

TEST(ChooseMembers, PicksEachMemberOnceAndNamesWhatIsNotFound) {
  TempFolder folder;
  const std::vector<Member> members = {
      {.name = "docs/File_Id.Diz"}, {.name = "desc.sdi"}, {.name = "FILE_ID.DIZ"}, {.name = "long_readme.txt"},
  };
  struct Case {
    std::vector<std::string> requests;
    std::vector<std::pair<std::size_t, std::string>> chosen;
    std::vector<std::string> not_found;
  };
  const std::vector<Case> cases = {
      // No request asks for every member whose last component is a DOS
      // name; a member at the top level comes before one in a folder.
      {{}, {{1, "DESC.SDI"}, {2, "FILE_ID.DIZ"}, {0, "FILE_ID.DIZ"}}, {}},
      {{"file_id.diz"}, {{2, "FILE_ID.DIZ"}, {0, "FILE_ID.DIZ"}}, {}},
      {{"desc.sdi", "*.SDI", "d*.*"}, {{1, "DESC.SDI"}}, {}},
      {{"DOCS\\DESC.SDI"}, {{1, "DESC.SDI"}}, {}},
      // What is no DOS name is said first, then the patterns that match nothing.
      {{"none.txt", "desc.sdi", "a|b", "docs/"},
       {{1, "DESC.SDI"}},
       {"a|b (not a DOS name)", "docs/ (not a DOS name)", "NONE.TXT"}},
  };
  for (const Case& test : cases) {
    const dos::Choice choice = dos::choose_members(members, test.requests);
    std::vector<std::pair<std::size_t, std::string>> chosen;
    for (const dos::Selection& selection : choice.chosen) chosen.emplace_back(selection.index, selection.dos_name);
    EXPECT_EQ(chosen, test.chosen) << testing::PrintToString(test.requests);
    EXPECT_EQ(choice.not_found, test.not_found) << testing::PrintToString(test.requests);
  }
}

TEST(ChooseMembers, TheTopLevelComesFirstThenTheFirstStored) {
  TempFolder folder;
  struct Case {
    std::vector<std::string> names;
    std::vector<std::size_t> order;
  };
  const std::vector<Case> cases = {
      {{"DOCS/FILE_ID.DIZ", "FILE_ID.DIZ"}, {1, 0}},
      {{"A/B/FILE_ID.DIZ", "A/FILE_ID.DIZ", "FILE_ID.DIZ", "C/FILE_ID.DIZ"}, {2, 1, 3, 0}},
      {{"FILE_ID.DIZ", "file_id.diz", "DOCS\\FILE_ID.DIZ"}, {0, 1, 2}},
      {{"./FILE_ID.DIZ", "X/FILE_ID.DIZ", "FILE_ID.DIZ"}, {0, 2, 1}},
  };
  for (const Case& test : cases) {
    std::vector<Member> members;
    for (const std::string& name : test.names) members.push_back({.name = name});
    std::vector<std::size_t> order;
    for (const dos::Selection& selection : dos::choose_members(members, {"file_id.diz"}).chosen)
      order.push_back(selection.index);
    EXPECT_EQ(order, test.order) << testing::PrintToString(test.names);
  }
}

}  // namespace
