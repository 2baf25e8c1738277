// tarven: a line that names host files (an archive, a description, its
// backup) in words of its own. The screen and a log show each name as
// textrt's shown_host_name shows it; standard error the same, in quotes
// where a shell needs them (shell_quoting.h), so that a script can take it
// back to ls.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class NamedLine {
 public:
  NamedLine() = default;
  // Words, ASCII or host text.
  NamedLine& words(std::string_view words);
  // A host name, the host's own bytes.
  NamedLine& name(std::string_view host_name);
  NamedLine& then(const NamedLine& more);

  [[nodiscard]] bool empty() const { return pieces_.empty(); }
  // For print_host_line: on the screen and in a log.
  [[nodiscard]] std::string shown() const;
  // For standard error.
  [[nodiscard]] std::string quoted() const;

 private:
  struct Piece {
    std::string text;
    bool is_name = false;
  };
  std::vector<Piece> pieces_;
};
