// One run at a time in a folder, and a journal of what a run is doing
// there, for a program whose work on the folder's files goes step by step:
// the next run reads what a run that was stopped (a kill, a power cut) was
// doing and makes it good before it begins its own.
#pragma once

#include "textrt/place.h"

#include <string>
#include <string_view>

namespace textrt {

// What a run does when another holds the folder's lock.
enum class LockWait : unsigned char {
  wait,    // waits until the other run has ended
  refuse,  // gives up at once
};

// Takes the lock of the current folder: a kernel lock (flock) on the folder
// itself, held until the process ends, however it ends (a killed run holds
// none). Runs in different folders never wait for each other. When another
// process holds it: LockWait::refuse returns false at once; LockWait::wait
// calls waiting (when given) once, so that the program can say so, then
// looks again every 20 ms until it is free, each look after a
// statement_check, so that a break ends the wait. True once it is held.
// Raises Code::path_not_found (76) when the folder is gone,
// Code::permission_denied (70) when its file system takes no lock.
[[nodiscard]] bool lock_current_folder(LockWait how, void (*waiting)() = nullptr, Place where = Place::current());

// Opens the journal of the run: the hidden file host_name (it begins with
// '.') of the current folder, and reads its two parts, both empty when it
// is not there or a part is damaged:
//   the record  what the run is doing now, rewritten before each step (at
//               most 8 KiB); empty when the last run ended cleanly;
//   the keeps   what one run leaves the next, rewritten once in a while.
// Only a regular file of one link that the run's own user owns is a
// journal; anything else of that name is never read or written (it raises
// Code::path_file_access_error (75)). The
// file is made (mode 0600) by the first write of a part that is not empty.
// A program holds the folder's lock before it opens the journal.
void open_journal(const std::string& host_name, Place where = Place::current());
[[nodiscard]] const std::string& journal_record();
[[nodiscard]] const std::string& journal_keeps();
// Writes a part in one write at its place, replacing what it held. Nothing
// is flushed to the disk first: a killed run loses nothing written, a power
// loss may lose a part (which then reads as empty). A record over 8 KiB
// raises Code::illegal_function_call (5), a journal not opened
// Code::bad_file_name_or_number (52), a full disk Code::disk_full (61).
void write_journal_record(std::string_view record, Place where = Place::current());
void write_journal_keeps(std::string_view keeps, Place where = Place::current());
// Closes the journal; the file goes when both parts are empty, so that a
// folder keeps it only while it holds something for the next run.
void close_journal(Place where = Place::current());

}  // namespace textrt
