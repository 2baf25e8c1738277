#include "dos/formats/archiver_listings.h"

#include <cctype>
#include <cstdint>
#include <string>

namespace dos {
namespace {

struct Token {
  std::size_t start;
  std::size_t end;
};

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Splits a line into tokens at runs of blanks, keeping their places so that
// the rest of the line after a token can be taken as it is.
std::vector<Token> tokens_of(std::string_view line) {
  std::vector<Token> tokens;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && is_blank(line[i])) ++i;
    if (i == line.size()) break;
    const std::size_t start = i;
    while (i < line.size() && !is_blank(line[i])) ++i;
    tokens.push_back({start, i});
  }
  return tokens;
}

std::string_view text_of(std::string_view line, const Token& token) {
  return line.substr(token.start, token.end - token.start);
}

// The lines of a listing, without their line ends (LF or CR LF).
std::vector<std::string_view> lines_of(std::string_view listing) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < listing.size()) {
    std::size_t end = listing.find('\n', start);
    if (end == std::string_view::npos) end = listing.size();
    std::string_view line = listing.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

bool all_digits(std::string_view text) {
  if (text.empty() || text.size() > 19) return false;  // 19 digits always fit 64 bits
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

std::uint64_t number_of(std::string_view digits) {
  std::uint64_t value = 0;
  for (char c : digits) value = value * 10 + static_cast<std::uint64_t>(c - '0');
  return value;
}

// Whether text has the shape of pattern, where '9' stands for any digit,
// 'a' for any letter and every other character for itself.
bool shaped(std::string_view text, std::string_view pattern) {
  if (text.size() != pattern.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (pattern[i] == '9') {
      if (!std::isdigit(c)) return false;
    } else if (pattern[i] == 'a') {
      if (!std::isalpha(c)) return false;
    } else if (text[i] != pattern[i]) {
      return false;
    }
  }
  return true;
}

// The name that starts one blank after a token and runs to the line's end.
std::string name_after(std::string_view line, const Token& token) {
  if (token.end + 1 >= line.size() || line[token.end] != ' ') return {};
  return std::string(line.substr(token.end + 1));
}

// A Unix mode string such as "-rw-r--r--" or zipinfo's "drwx---" for FAT
// hosts: the kind of file is its first character.
MemberKind kind_of_mode(std::string_view mode) {
  if (mode.empty()) return MemberKind::file;
  switch (mode[0]) {
    case '-':
    case '?':  // no file type stored: a plain file to the archiver
      return MemberKind::file;
    case 'd':
      return MemberKind::directory;
    case 'l':
      return MemberKind::link;
    default:
      return MemberKind::other;
  }
}

// A zipinfo line: the mode, version, host, size, type, method, date and
// time, then the name.
bool zipinfo_line(std::string_view line, Member& member) {
  const std::vector<Token> tokens = tokens_of(line);
  if (tokens.size() < 9 || tokens[0].start != 0) return false;
  const std::string_view mode = text_of(line, tokens[0]);
  const std::string_view size = text_of(line, tokens[3]);
  const std::string_view date = text_of(line, tokens[6]);
  const std::string_view time = text_of(line, tokens[7]);
  if (mode.size() < 7 || !all_digits(size)) return false;
  if (!shaped(date, "99-aaa-99") || !shaped(time, "99:99")) return false;
  member.name = name_after(line, tokens[7]);
  if (member.name.empty()) return false;
  member.shown = member.name;
  member.size = number_of(size);
  member.kind = kind_of_mode(mode);
  if (member.name.back() == '/' && member.kind == MemberKind::file) member.kind = MemberKind::directory;
  return true;
}

bool is_lha_method(std::string_view text) {
  return text.size() == 5 && text[0] == '-' && text[4] == '-' && std::isalnum(static_cast<unsigned char>(text[1])) &&
         std::isalnum(static_cast<unsigned char>(text[2])) && std::isalnum(static_cast<unsigned char>(text[3]));
}

bool lha_line(std::string_view line, Member& member) {
  const std::vector<Token> tokens = tokens_of(line);
  // The method is the first token of its shape after the size columns; the
  // CRC and a three-part stamp follow it, then the name.
  for (std::size_t m = 3; m + 5 < tokens.size(); ++m) {
    if (!is_lha_method(text_of(line, tokens[m]))) continue;
    const std::string_view size = text_of(line, tokens[m - 2]);
    if (!all_digits(size) || !all_digits(text_of(line, tokens[m - 3]))) return false;
    member.name = name_after(line, tokens[m + 4]);
    if (member.name.empty()) return false;
    member.shown = member.name;
    member.size = number_of(size);
    const std::string_view mode = text_of(line, tokens[0]);
    member.kind = mode.front() == '[' ? MemberKind::file : kind_of_mode(mode);
    if (text_of(line, tokens[m]) == "-lhd-" && member.kind == MemberKind::file) member.kind = MemberKind::directory;
    if (member.kind == MemberKind::link) {
      const std::size_t arrow = member.name.find(" -> ");
      if (arrow != std::string::npos) member.name.resize(arrow);
      if (member.name.empty()) return false;  // a link without a name is no member
    }
    if (!member.name.empty() && member.name.back() == '/' && member.kind == MemberKind::file)
      member.kind = MemberKind::directory;
    return true;
  }
  return false;
}

// "001) name": the sequence number and the stored name.
bool arj_name_line(std::string_view line, Member& member) {
  std::size_t i = 0;
  while (i < line.size() && line[i] == ' ') ++i;
  const std::size_t digits = i;
  while (i < line.size() && line[i] >= '0' && line[i] <= '9') ++i;
  if (i == digits || i - digits > 9 || i + 2 > line.size() || line[i] != ')' || line[i + 1] != ' ') return false;
  member = Member{};
  member.number = std::string(line.substr(digits, i - digits));
  member.name = std::string(line.substr(i + 2));
  member.shown = member.name;
  return !member.name.empty();
}

bool arj_date(std::string_view text) { return shaped(text, "99-99-99") || shaped(text, "9999-99-99"); }

bool arj_time(std::string_view text) { return shaped(text, "99:99:99") || shaped(text, "99:99"); }

// The line after a name: revision, host system (which may hold a blank),
// original size, compressed size, ratio, date, time, attributes, flags.
bool arj_detail_line(std::string_view line, Member& member) {
  const std::vector<Token> tokens = tokens_of(line);
  for (std::size_t i = 3; i + 1 < tokens.size(); ++i) {
    if (!arj_date(text_of(line, tokens[i])) || !arj_time(text_of(line, tokens[i + 1]))) continue;
    const std::string_view original = text_of(line, tokens[i - 3]);
    if (!all_digits(original) || !all_digits(text_of(line, tokens[i - 2]))) return false;
    member.size = number_of(original);
    member.kind = MemberKind::file;
    if (i + 2 < tokens.size()) {
      const std::string_view attributes = text_of(line, tokens[i + 2]);
      // A Unix mode: 'u' marks the special files (links, devices) of arj.
      if (attributes.size() == 10) {
        if (attributes[0] == 'u') member.kind = MemberKind::link;
        else if (attributes[0] != '-') member.kind = kind_of_mode(attributes);
      }
    }
    return true;
  }
  return false;
}

bool arj_link_line(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && line[i] == ' ') ++i;
  const std::string_view rest = line.substr(i);
  return rest.starts_with("SymLink") || rest.starts_with("HardLink") || rest.starts_with("Link ");
}

// The members of a listing with one line per member.
std::vector<Member> members_by_line(std::string_view listing, bool (*member_line)(std::string_view, Member&)) {
  std::vector<Member> members;
  for (std::string_view line : lines_of(listing)) {
    Member member;
    if (member_line(line, member)) members.push_back(std::move(member));
  }
  return members;
}

}  // namespace

std::vector<Member> parse_zipinfo(std::string_view listing) { return members_by_line(listing, zipinfo_line); }

std::vector<Member> parse_lha_listing(std::string_view listing) { return members_by_line(listing, lha_line); }

std::vector<Member> parse_arj_listing(std::string_view listing) {
  std::vector<Member> members;
  Member pending;
  bool waiting = false;  // a name line was seen, its detail line not yet
  for (std::string_view line : lines_of(listing)) {
    Member named;
    if (arj_name_line(line, named)) {
      pending = std::move(named);
      waiting = true;
    } else if (waiting && arj_detail_line(line, pending)) {
      members.push_back(pending);
      waiting = false;
    } else if (!waiting && !members.empty() && arj_link_line(line)) {
      members.back().kind = MemberKind::link;
    }
  }
  return members;
}

}  // namespace dos
