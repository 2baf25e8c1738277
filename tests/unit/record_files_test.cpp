// Record files: records of one length read and written by number, padded,
// counted, and the codes of a bad length or number.
#include "textrt/record_files.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "test_support.h"
#include "textrt/files.h"

using namespace textrt;

namespace {

// Runs the record calls on real files in a temporary folder and checks what they return, the bytes
// left on disk and the error codes. Each test opens its own file numbers, and TearDown closes them
// all before the folder member is destroyed, so the next test can use the same numbers.
class RecordFiles : public ::testing::Test {
 protected:
  void TearDown() override { close_all(); }
  TempFolder folder;
};

TEST_F(RecordFiles, RecordsAreWrittenAndReadByNumber) {
  open_records("cards.dat", 1, 8);
  write_record(1, 1, "ALPHA");
  write_record(1, 3, "CHARLIE!");
  write_record(1, 2, "BRAVO");
  EXPECT_EQ(record_count(1), 3);
  // record: what it reads
  const std::pair<std::int64_t, std::string> reads[] = {{2, "BRAVO   "}, {1, "ALPHA   "}, {3, "CHARLIE!"}};
  for (const auto& [record, text] : reads) EXPECT_EQ(read_record(1, record).str(), text) << record;
  // Past the end the file grows, zero bytes in the records between.
  write_record(1, 5, "ECHO");
  EXPECT_EQ(record_count(1), 5);
  EXPECT_EQ(read_record(1, 4).str(), std::string(8, '\0'));
  close_file(1);
  // Read from disk only after close_file. Five records of 8 bytes make 40 bytes, and the name
  // given as cards.dat is found in capitals.
  EXPECT_EQ(folder.read("CARDS.DAT"),
            "ALPHA   BRAVO   CHARLIE!" + std::string(8, '\0') + "ECHO    ");
}

TEST_F(RecordFiles, ALastRecordCutShortComesWithNulBytes) {
  folder.write("SHORT.DAT", "0123456789ab");
  open_records("SHORT.DAT", 1, 5, BinaryAccess::read);
  // 12 bytes at 5 a record are two whole records and 2 bytes over, and the partial one counts.
  EXPECT_EQ(record_count(1), 3);
  EXPECT_EQ(read_record(1, 3).str(), std::string("ab\0\0\0", 5));
  EXPECT_EQ(code_of([] { (void)read_record(1, 4); }), Code::input_past_end_of_file);
  EXPECT_EQ(code_of([] { write_record(1, 1, "x"); }), Code::bad_file_mode);
}

TEST_F(RecordFiles, BadLengthsAndNumbers) {
  open_records("R.DAT", 1, 4);
  open_binary("B.DAT", 2);
  struct Case {
    const char* what;
    std::function<void()> call;
    Code code;
  };
  // The rows share file 1, which stays empty because its writes are all refused; that is why
  // reading record 1 is already past the end. Record n would start (n - 1) * 4 bytes in, which for
  // INT64_MAX does not fit in 64 bits.
  const Case cases[] = {
      {"a length of 0", [] { open_records("X.DAT", 3, 0); }, Code::bad_record_length},
      {"a length below 0", [] { open_records("X.DAT", 3, -5); }, Code::bad_record_length},
      {"a text longer than a record", [] { write_record(1, 1, "12345"); }, Code::bad_record_length},
      {"record 0", [] { (void)read_record(1, 0); }, Code::bad_record_number},
      {"record -1", [] { write_record(1, -1, "x"); }, Code::bad_record_number},
      {"a record past the end", [] { (void)read_record(1, 1); }, Code::input_past_end_of_file},
      {"a binary file that is no record file", [] { (void)read_record(2, 1); }, Code::bad_file_mode},
      {"a number not open", [] { (void)read_record(3, 1); }, Code::bad_file_name_or_number},
      {"a record too far to have a place", [] { (void)read_record(1, INT64_MAX); }, Code::bad_record_number},
  };
  for (const Case& c : cases) EXPECT_EQ(code_of(c.call), c.code) << c.what;
  EXPECT_FALSE(folder.exists("X.DAT")) << "a bad length opens nothing";
}

TEST_F(RecordFiles, TheCallsOfBinaryFilesWorkOnARecordFile) {
  open_records("MIXED.DAT", 1, 3);
  write_record(1, 2, "two");
  // Positions count from 1: record 2 of length 3 fills bytes 4 to 6, so the next is 7.
  EXPECT_EQ(file_position(1), 7);
  EXPECT_EQ(file_length(1), 6);
  EXPECT_EQ(read_bytes_at(1, 4, 3).str(), "two");
}

}  // namespace
