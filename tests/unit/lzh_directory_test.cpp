// The in-process reader of LZH directories, against lha's listing of
// archives from the tests' writer (lhasa only extracts), harmful ones
// included.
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


#include "archive_directories_fixture.h"

namespace fs = std::filesystem;
using namespace directories_fixture;
using dos::Member;
using dos::MemberKind;

namespace {

TEST_F(DirectoriesTest, LzhMembersAreTheListingsOrRefused) { check_cases(lzh_cases()); }

}  // namespace
