// A text file opened to be written at its end.
#include "textrt/append_files.h"

#include <fcntl.h>

#include "textrt/dosnames/careful_files.h"
#include "textrt/internal/failures.h"
#include "textrt/internal/files.h"

namespace textrt {

void open_append(const Text& name, FileNumber number, Place where) {
  detail::CallPlace place(where);
  Code deferred = Code::none;
  const dosnames::FullName full = detail::checked_open_name(name, number, deferred);
  // A name above the root names no file, open or not.
  if (deferred != Code::none) detail::fail(deferred);
  if (detail::open_elsewhere(full.text(), nullptr, detail::Holders::any_open_file, number)) {
    detail::fail(Code::file_already_open);
  }
  // Every write goes to the end, also past what another writer added.
  detail::record_appended_output(number, detail::open_output_descriptor(full, dosnames::Writing::append), full);
}

}  // namespace textrt
