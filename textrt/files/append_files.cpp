// A text file opened to be written at its end.
#include "textrt/append_files.h"

#include "textrt/dosnames/careful_files.h"
#include "textrt/internal/failures.h"
#include "textrt/internal/files.h"

namespace textrt {

void open_append(const Text& name, FileNumber number, Place where) {
  detail::CallPlace place(where);
  // Every write goes to the end, also past what another writer added.
  detail::record_appended_output(
      number, detail::open_by_name(name, number, dosnames::for_output(dosnames::Writing::append),
                                   detail::Holders::any_open_file));
}

}  // namespace textrt
