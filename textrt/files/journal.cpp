// The lock of a folder and the journal of a run in it.
#include "textrt/journal.h"

#include <chrono>
#include <thread>

#include "textrt/dosnames/beneath.h"
#include "textrt/dosnames/dos_aliases.h"
#include "textrt/system/folder_journal.h"
#include "textrt/internal/failures.h"
#include "textrt/internal/host_files.h"
#include "textrt/run.h"

namespace textrt {
namespace {

namespace dn = dosnames;

// The pause between two tries, and so roughly the longest that a freed lock or a break request
// goes unnoticed.
constexpr auto lock_look_interval = std::chrono::milliseconds(20);

// The journal of the run.
system::JournalFile journal;
bool journal_open = false;

// A lock that is merely taken gives false; an error in trying is raised instead.
bool try_lock(int folder_fd) {
  bool locked = false;
  detail::or_fail(system::try_lock_folder(folder_fd, locked));
  return locked;
}

}  // namespace

// False comes back only with LockWait::refuse. Otherwise waiting is called once, after the first
// try has missed, and the tries go on until one succeeds or statement_check ends the run.
bool lock_current_folder(LockWait how, void (*waiting)(), Place where) {
  detail::CallPlace call(where);
  const dn::Descriptor folder = detail::open_current_folder();
  if (try_lock(folder.get())) return true;
  if (how == LockWait::refuse) return false;
  if (waiting != nullptr) waiting();
  while (true) {
    statement_check();
    std::this_thread::sleep_for(lock_look_interval);
    if (try_lock(folder.get())) return true;
  }
}

void open_journal(const std::string& host_name, Place where) {
  detail::CallPlace call(where);
  // The journal must be a hidden entry directly in the current folder, so a name with a slash is
  // refused.
  if (!dn::is_hidden_name(host_name) || host_name.find('/') != std::string::npos) detail::fail(Code::bad_file_name);
  // Cleared first, so that after a failed open the writes are refused, even if an earlier journal
  // was open.
  journal_open = false;
  detail::or_fail(journal.open(detail::open_current_folder().get(), host_name));
  journal_open = true;
}

const std::string& journal_record() { return journal.record(); }

const std::string& journal_keeps() { return journal.keeps(); }

void write_journal_record(std::string_view record, Place where) {
  detail::CallPlace call(where);
  if (!journal_open) detail::fail(Code::bad_file_name_or_number);
  detail::or_fail(journal.write_record(record));
}

void write_journal_keeps(std::string_view keeps, Place where) {
  detail::CallPlace call(where);
  if (!journal_open) detail::fail(Code::bad_file_name_or_number);
  detail::or_fail(journal.write_keeps(keeps));
}

void close_journal(Place where) {
  detail::CallPlace call(where);
  if (!journal_open) return;
  // Cleared before the close, so a close that fails is not tried again by a second call.
  journal_open = false;
  detail::or_fail(journal.close());
}

}  // namespace textrt
