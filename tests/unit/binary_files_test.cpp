// Binary files: bytes read and written at positions, the position, the
// length of any open file, the file numbers shared with text files, the
// careful open, and a disk that fills.
#include "textrt/binary_files.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "test_support.h"
#include "textrt/append_files.h"
#include "textrt/files.h"

using namespace textrt;

namespace {

// Drives binary files through the public calls, on real files in a temporary folder, and reads the
// results back from disk. Positions count from 1, and each read or write leaves the position just
// after its last byte. Text and binary files share one set of numbers, so many cases open one kind
// and then try the other on the same number or file. Files still open at the end of a test are
// closed in TearDown, which runs before the folder member is destroyed.
class BinaryFiles : public ::testing::Test {
 protected:
  void TearDown() override { close_all(); }
  TempFolder folder;
};

Text bytes(const std::string& s) { return Text(s); }

TEST_F(BinaryFiles, BytesAreReadAndWrittenAtPositions) {
  folder.write("DATA.BIN", std::string("0123456789", 10));
  open_binary("data.bin", 1);
  // step: the bytes it gives, the position after it
  struct Step {
    std::function<Text()> call;
    std::string bytes;
    std::int64_t position;
  };
  // The steps run in order on one file, each starting where the last one stopped. Reading 5 bytes
  // at 9 of a 10-byte file gives "89" and leaves position 11, one past the end. Writing "end"
  // there makes 13 bytes and position 14. The seek to 17 adds nothing by itself; the "!" then
  // lands on byte 17, and bytes 14 to 16 read as zero.
  const Step steps[] = {
      {[] { return read_bytes(1, 4); }, "0123", 5},
      {[] { return read_bytes(1, 2); }, "45", 7},
      {[] { return read_bytes_at(1, 9, 5); }, "89", 11},  // fewer at the end
      {[] { return read_bytes(1, 3); }, "", 11},          // none past it
      {[] { return read_bytes_at(1, 1, 0); }, "", 1},
      {[] { write_bytes_at(1, 3, bytes(std::string("X\0Y", 3))); return Text(); }, "", 6},
      {[] { return read_bytes_at(1, 1, 10); }, std::string("01X\0Y56789", 10), 11},
      {[] { write_bytes(1, "end"); return Text(); }, "", 14},  // the file grows
      {[] { seek_file(1, 17); return Text(); }, "", 17},
      {[] { write_bytes(1, "!"); return Text(); }, "", 18},   // zero bytes between
  };
  for (const Step& step : steps) {
    EXPECT_EQ(step.call().str(), step.bytes);
    EXPECT_EQ(file_position(1), step.position) << step.bytes;
  }
  EXPECT_EQ(file_length(1), 17);
  close_file(1);
  // The length is passed because the contents hold zero bytes, at which a plain literal would end:
  // 10 + 3 + 3 + 1 = 17.
  EXPECT_EQ(folder.read("DATA.BIN"), std::string("01X\0Y56789end\0\0\0!", 17));
}

TEST_F(BinaryFiles, AMissingFileIsMadeForReadingAndWriting) {
  open_binary("new.bin", 2);
  EXPECT_EQ(file_length(2), 0);
  // Reading at the end of an empty file is no failure and leaves the position at 1, so the write
  // below starts at the first byte.
  EXPECT_TRUE(read_bytes(2, 10).empty());
  write_bytes(2, "abc");
  close_file(2);
  EXPECT_EQ(folder.read("NEW.BIN"), "abc");
}

TEST_F(BinaryFiles, AFileOpenedForReadingIsNeverWritten) {
  folder.write("RO.BIN", "fixed");
  ::chmod(folder.at("RO.BIN").c_str(), 0444);
  // Without an access argument the file is opened for writing too, which its 0444 mode forbids.
  // The failed open must leave number 1 free, as the next line uses it again.
  EXPECT_EQ(code_of([] { open_binary("RO.BIN", 1); }), Code::path_file_access_error);
  open_binary("RO.BIN", 1, BinaryAccess::read);
  EXPECT_EQ(read_bytes(1, 3).str(), "fix");
  EXPECT_EQ(code_of([] { write_bytes(1, "x"); }), Code::bad_file_mode);
  close_file(1);
  EXPECT_EQ(folder.read("RO.BIN"), "fixed");
  // Opened for reading, a missing file is an error, whereas the default access makes it.
  EXPECT_EQ(code_of([] { open_binary("MISSING.BIN", 1, BinaryAccess::read); }), Code::file_not_found);
}

TEST_F(BinaryFiles, TheOpensAndCallsFailAsTextFilesDo) {
  folder.write(".hidden.bin", "h");
  folder.write("REAL.BIN", "r");
  ::symlink("REAL.BIN", folder.at("LINK.BIN").c_str());
  folder.make_folder("SUB");
  folder.write("TEXT.TXT", "line\r\n");
  // Numbers 9 (text) and 8 (binary) stay open through the whole table, and 7 is never opened. The
  // cases depend on this.
  open_input("TEXT.TXT", 9);
  open_binary("REAL.BIN", 8);
  struct Case {
    const char* what;
    std::function<void()> call;
    Code code;
  };
  // The opens that must fail mostly use number 1. If one succeeded, it would keep the number and
  // later cases would fail with file_already_open, so look at the first failure reported.
  const Case cases[] = {
      {"number 0", [] { open_binary("A.BIN", 0); }, Code::bad_file_name_or_number},
      {"number 256", [] { open_binary("A.BIN", 256); }, Code::bad_file_name_or_number},
      {"no name", [] { open_binary("", 1); }, Code::bad_file_name_or_number},
      {"a wildcard", [] { open_binary("*.BIN", 1); }, Code::bad_file_name},
      {"a drive that is not there", [] { open_binary("Q:A.BIN", 1); }, Code::device_unavailable},
      {"a folder that is not there", [] { open_binary("NONE\\A.BIN", 1); }, Code::path_not_found},
      {"a number a text file holds", [] { open_binary("A.BIN", 9); }, Code::file_already_open},
      {"a number a binary file holds", [] { open_binary("A.BIN", 8); }, Code::file_already_open},
      {"a file a text input holds, to write", [] { open_binary("TEXT.TXT", 1); }, Code::file_already_open},
      {"a hidden file", [] { open_binary("HIDDEN.BIN", 1); }, Code::path_file_access_error},
      {"a link", [] { open_binary("LINK.BIN", 1); }, Code::path_file_access_error},
      {"a folder", [] { open_binary("SUB", 1); }, Code::path_file_access_error},
      {"a text open on a binary number", [] { open_input("TEXT.TXT", 8); }, Code::file_already_open},
      {"a text output of a file open binary", [] { open_output("REAL.BIN", 1); }, Code::file_already_open},
      {"a text input of a file open binary", [] { open_input("REAL.BIN", 1); }, Code::file_already_open},
      {"a delete of a file open binary", [] { delete_file("REAL.BIN"); }, Code::file_already_open},
      {"a rename of a file open binary", [] { rename_file("REAL.BIN", "OTHER.BIN"); }, Code::file_already_open},
      {"a count below 0", [] { (void)read_bytes(8, -1); }, Code::illegal_function_call},
      {"a count over 32767", [] { (void)read_bytes(8, 32768); }, Code::illegal_function_call},
      {"a position 0", [] { (void)read_bytes_at(8, 0, 1); }, Code::bad_record_number},
      {"a write at position 0", [] { write_bytes_at(8, 0, "x"); }, Code::bad_record_number},
      {"a seek to 0", [] { seek_file(8, 0); }, Code::bad_record_number},
      {"bytes of a number not open", [] { (void)read_bytes(7, 1); }, Code::bad_file_name_or_number},
      {"bytes of a text file", [] { (void)read_bytes(9, 1); }, Code::bad_file_mode},
      {"the position of a text file", [] { (void)file_position(9); }, Code::bad_file_mode},
      {"the length of a number not open", [] { (void)file_length(7); }, Code::bad_file_name_or_number},
      {"a line read from a binary file", [] { (void)read_line(8); }, Code::bad_file_mode},
      {"a line written to a binary file", [] { write_line(8, "x"); }, Code::bad_file_mode},
      {"the end of a binary file", [] { (void)at_end(8); }, Code::bad_file_mode},
  };
  for (const Case& c : cases) EXPECT_EQ(code_of(c.call), c.code) << c.what;
  // The refused opens, writes, delete and rename must have left both files as they were.
  EXPECT_EQ(folder.read(".hidden.bin"), "h");
  EXPECT_EQ(folder.read("REAL.BIN"), "r");
  // A file open for reading may be read under two numbers.
  open_binary("TEXT.TXT", 1, BinaryAccess::read);
  EXPECT_EQ(read_bytes(1, 4).str(), "line");
}

TEST_F(BinaryFiles, CloseFileAndCloseAllCloseThemAndFreeTheirNumbers) {
  open_binary("ONE.BIN", 1);
  open_binary("TWO.BIN", 2);
  close_file(1);
  EXPECT_EQ(code_of([] { (void)file_length(1); }), Code::bad_file_name_or_number);
  open_output("ONE.TXT", 1);
  close_all();
  EXPECT_EQ(code_of([] { (void)file_length(2); }), Code::bad_file_name_or_number);
  EXPECT_EQ(code_of([] { (void)file_length(1); }), Code::bad_file_name_or_number);
  // Deleting a file that is open fails, as the table above shows, so this passes only if close_all
  // let go of TWO.BIN.
  delete_file("TWO.BIN");
}

TEST_F(BinaryFiles, TheLengthOfTextFilesCountsWhatWaitsInTheBuffer) {
  folder.write("OLD.TXT", "old contents\r\n");
  open_input("OLD.TXT", 1);
  EXPECT_EQ(file_length(1), 14);
  close_file(1);
  open_output("OLD.TXT", 2);
  // Opening for output does not count the 14 old bytes, even though they are still on disk at this
  // point.
  EXPECT_EQ(file_length(2), 0) << "the old contents go at the first write";
  write_line(2, "abc");
  // Three characters and the CR LF that ends the line. They are counted before the file is closed.
  EXPECT_EQ(file_length(2), 5);
  close_file(2);
  open_append("OLD.TXT", 3);
  EXPECT_EQ(file_length(3), 5);
  write_line(3, "de");
  // Appending counts on from what was there: 5 bytes, then "de" with its CR LF, makes 9.
  EXPECT_EQ(file_length(3), 9);
}

TEST_F(BinaryFiles, ADiskThatTakesLessIsDiskFullAndTheFileIsClosed) {
  // The size limit and the ignored signal hold for a whole process, so they are set in a child and
  // do not reach the other tests.
  const int status = exit_status_in_child([] {
    ::signal(SIGXFSZ, SIG_IGN);
    // Past this limit a write raises SIGXFSZ, which would end the child; as it is ignored, the
    // write fails with an error instead.
    set_limit(RLIMIT_FSIZE, 100);
    open_binary("BIG.BIN", 1);
    // Of the 150 bytes, the first 100 fit and stay in the file, and the rest give disk_full. That
    // failure also closes number 1, so the next write finds no open file.
    const Code code = code_of([] { write_bytes(1, Text(std::string(150, 'b'))); });
    const Code after = code_of([] { write_bytes(1, "x"); });
    return code == Code::disk_full && after == Code::bad_file_name_or_number ? 0 : 1;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(folder.read("BIG.BIN").size(), 100u);
}

}  // namespace
