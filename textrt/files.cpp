#include "textrt/files.h"

#include "textrt/failures.h"

namespace textrt {

void open_input(const Text&, FileNumber, Place) {}
void open_output(const Text&, FileNumber, Place) {}
Text read_line(FileNumber, Place) { return Text(); }
Int16 at_end(FileNumber, Place) { return -1; }
void write_line(FileNumber, const Text&, Place) {}
void close_file(FileNumber, Place) {}
void close_all(Place) {}
void delete_file(const Text&, Place) {}
void rename_file(const Text&, const Text&, Place) {}
Text find_first(const Text&, Place) { return Text(); }
void run_command(const Text&, Place) {}

namespace detail {
void files_start() {}
void release_all_files() noexcept {}
}  // namespace detail
}  // namespace textrt
