/*
 * Plays the typist for the library and reads back the screen it keeps in memory. Batches of keys
 * wait in one process-wide queue until the library asks for them through the callbacks of
 * `script`, which reset() hands over. Call reset() before typing, since it also drops the batches
 * queued so far.
 */
#include "textrt/probe/screen_probe.h"

#include <deque>
#include <vector>

#include "textrt/probe/renderer_probe.h"
#include "textrt/terminal/requests.h"
#include "textrt/internal/screen.h"

namespace textrt::probe {
namespace {

using terminal::Key;

constexpr int W = terminal::screen_columns;

// Scripted keys, in batches typed at once.
std::deque<std::vector<Key>> batches;

// Moves the whole front batch into the library's key queue. An empty batch still gives true,
// though it adds no key.
bool type_next_batch() {
  if (batches.empty()) return false;
  for (const Key& k : batches.front()) terminal::key_queue().push(k);
  batches.pop_front();
  return true;
}

bool batches_left() { return !batches.empty(); }

constexpr detail::KeyScript script{.type_next_batch = type_next_batch, .batches_left = batches_left};

}  // namespace

void reset(const Setup& setup) {
  detach_renderer();
  batches.clear();
  detail::screen_start_in_memory(detail::MemoryScreenSetup{
      .stdin_console = setup.stdin_console,
      .stdout_console = setup.stdout_console,
      .start_row = setup.start_row,
      .start_column = setup.start_column,
      .input_fd = setup.input_fd,
      .output_fd = setup.output_fd,
      .script = &script,
      .dos_stream = setup.dos_stream,
  });
  // A flag left set by an earlier test would carry over; a pause, for one, keeps statement_check
  // waiting.
  terminal::Requests& r = terminal::requests();
  r.break_request.store(false);
  r.paused.store(false);
  r.printer_echo.store(false);
  r.break_from_signal.store(false);
}

unsigned char cell_char(int row, int column) { return terminal::cell(row, column).ch; }
unsigned char cell_attr(int row, int column) { return terminal::cell(row, column).attr; }

std::string row_text(int row) {
  std::string s;
  for (int column = 1; column <= W; ++column) s += static_cast<char>(terminal::cell(row, column).ch);
  return s;
}

int cursor_row() { return terminal::cursor_row(); }
int cursor_column() { return terminal::cursor_column(); }
bool pending_wrap() { return terminal::cursor_column() == terminal::pending_wrap_column; }
terminal::CursorLook visible_cursor() { return terminal::cursor_look(); }
std::uint64_t bells() { return bells_rung(); }
bool key_line_shown() { return detail::key_line_shown(); }

void type(std::string_view characters) {
  std::vector<Key> keys;
  // Through unsigned char, so that bytes from 0x80 up stay 128 to 255 where char is signed.
  for (char c : characters) keys.push_back(terminal::char_key(static_cast<unsigned char>(c)));
  batches.push_back(std::move(keys));
}

void type(std::initializer_list<Key> keys) { batches.emplace_back(keys); }

void press(Key key) { batches.push_back({key}); }

std::size_t keys_left() {
  // Counts both stages: 2 keys already moved and batches of 3 and 1 still waiting give 6.
  std::size_t count = terminal::key_queue().size();
  for (const auto& batch : batches) count += batch.size();
  return count;
}

}  // namespace textrt::probe
