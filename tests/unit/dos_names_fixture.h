// The set-up the tests of DOS names share: a temporary folder that is the
// current one, with drive D: a folder inside it, and the entries a drive's
// root lists.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "test_support.h"
#include "textrt/dosnames/dos_names.h"

namespace dos_names_fixture {

using namespace textrt::dosnames;
using textrt::Code;

// The entries of a folder that is the root of a drive.
inline std::vector<Entry> entries_of(const std::string& host_folder) {
  std::vector<Entry> entries;
  EXPECT_EQ(list_directory(HostPlace{.root = host_folder, .beneath = {}}, entries), Code::none) << host_folder;
  return entries;
}

// Drive D: is a folder inside the temporary folder.
class DosNames : public ::testing::Test {
 protected:
  void SetUp() override {
    folder.make_folder("d");
    ::setenv("TEXTRT_DRIVES", ("D=" + folder.at("d")).c_str(), 1);
    folder.enter();
  }
  void TearDown() override { ::unsetenv("TEXTRT_DRIVES"); }

  Entry entry_named(const std::string& dos_name) {
    for (const Entry& e : entries_of(folder.path())) {
      if (e.dos_name == dos_name) return e;
    }
    ADD_FAILURE() << "no entry " << dos_name;
    return {};
  }

  TempFolder folder;
};

}  // namespace dos_names_fixture
