/*
 * Makes one left-to-right pass that collects words and redirections in separate lists, so their
 * order relative to each other is not kept.
 */
#include "dos/command/command_line.h"

namespace dos {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

CommandLine parse_command_line(std::string_view line) {
  CommandLine result;
  std::string word;
  bool in_word = false;
  auto end_word = [&] {
    if (in_word) result.words.push_back(word);
    word.clear();
    in_word = false;
  };
  std::size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    if (is_blank(c)) {
      end_word();
      ++i;
    } else if (c == '<' || c == '>') {
      // A redirection sign also ends a word: "dir>a b" gives the words "dir" and "b", with output
      // to "a".
      end_word();
      Redirection redirection;
      redirection.kind = c == '<' ? Redirection::input : Redirection::output;
      ++i;
      if (c == '>' && i < line.size() && line[i] == '>') {
        redirection.kind = Redirection::append;
        ++i;
      }
      while (i < line.size() && is_blank(line[i])) ++i;
      while (i < line.size() && !is_blank(line[i]) && line[i] != '<' && line[i] != '>') redirection.name += line[i++];
      // The scan goes on after a missing name, so a caller must check error before using the
      // lists.
      if (redirection.name.empty()) result.error = "Syntax error";
      result.redirections.push_back(redirection);
    } else {
      word += c;
      in_word = true;
      ++i;
    }
  }
  end_word();
  return result;
}

}  // namespace dos
