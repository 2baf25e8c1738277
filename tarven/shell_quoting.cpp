// tarven: names quoted for standard error.
#include "shell_quoting.h"

#include "textrt/textrt.h"

namespace {

// Characters a shell reads apart wherever they stand.
constexpr std::string_view shell_special = "!\"$&()*;<=>[^`|";

// Whether the character at i makes the name need quotes.
bool needs_quotes(std::string_view name, std::size_t i) {
  const unsigned char c = static_cast<unsigned char>(name[i]);
  if (c < 0x20 || c == 0x7F) return true;
  if (c == ' ' || c == '\'' || c == '\\' || c == '?') return true;
  if (shell_special.find(static_cast<char>(c)) != std::string_view::npos) return true;
  return i == 0 && (c == '#' || c == '~');  // a comment, a home folder
}

// Whether the character means the same inside double quotes as it shows:
// every character but the shell's special ones, the backslash, '?', a
// control, and '#' or '~' after the first place.
bool same_in_double_quotes(std::string_view name, std::size_t i) {
  const unsigned char c = static_cast<unsigned char>(name[i]);
  if (c < 0x20 || c == 0x7F || c == '\\' || c == '?') return false;
  if (shell_special.find(static_cast<char>(c)) != std::string_view::npos) return false;
  return i == 0 || (c != '#' && c != '~');
}

}  // namespace

std::string quoted_for_shell(std::string_view name) {
  if (name.empty()) return "''";
  bool quotes = false;
  bool single_quote = false;
  bool double_quotes_serve = true;
  for (std::size_t i = 0; i < name.size(); ++i) {
    quotes = quotes || needs_quotes(name, i);
    single_quote = single_quote || name[i] == '\'';
    double_quotes_serve = double_quotes_serve && same_in_double_quotes(name, i);
  }
  if (!quotes) return std::string(name);
  if (single_quote && double_quotes_serve) return "\"" + std::string(name) + "\"";
  std::string quoted = "'";
  for (const char c : name) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string quoted_host_name(std::string_view host_name) {
  return quoted_for_shell(textrt::shown_host_name(host_name));
}
