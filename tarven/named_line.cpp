// tarven: lines that name host files.
#include "named_line.h"

#include "shell_quoting.h"
#include "textrt/textrt.h"

// Copies the words, so the caller's buffer need not outlive the call.
NamedLine& NamedLine::words(std::string_view words) {
  pieces_.push_back(Piece{.text = std::string(words), .is_name = false});
  return *this;
}

// Stores the raw bytes under a mark; escaping waits for shown() or quoted(), since each treats
// names differently.
NamedLine& NamedLine::name(std::string_view host_name) {
  pieces_.push_back(Piece{.text = std::string(host_name), .is_name = true});
  return *this;
}

// Appends copies with their marks, so names joined this way are still escaped later.
NamedLine& NamedLine::then(const NamedLine& more) {
  pieces_.insert(pieces_.end(), more.pieces_.begin(), more.pieces_.end());
  return *this;
}

std::string NamedLine::shown() const {
  std::string line;
  for (const Piece& piece : pieces_) line += piece.is_name ? textrt::shown_host_name(piece.text) : piece.text;
  return line;
}

std::string NamedLine::quoted() const {
  std::string line;
  for (const Piece& piece : pieces_) {
    // Words pass through unquoted, so a host name added by words() would reach standard error raw.
    line += piece.is_name ? quoted_host_name(piece.text) : piece.text;
  }
  return line;
}
