/*
 * Works out which members a name given to an archiver could pick out. For unzip a name can be
 * escaped to match itself alone; for lhasa the name serves as a pattern, so a deliberately
 * generous matcher tries several readings. The two ambiguity checks first gather the names of
 * members that are not files, then flag the files that collide with them, index for index with the
 * input. They work on views into the caller's members and copy no names.
 */
#include "dos/formats/member_names.h"

#include <unordered_set>

namespace dos {
namespace {

// Whether a pattern reads "[...]" as a class of characters or as itself.
enum class Classes { literal, matched };

// Glob matching with * and ?, and [...] classes where they are matched.
bool glob(std::string_view pattern, std::string_view text, Classes classes) {
  // Matches greedily and remembers the last star alone: star is its place in the pattern, resume
  // the text position where its run currently ends. For "*ab" on "aab", 'b' fails at the second
  // 'a', so the star takes in the first 'a' and "ab" then matches the rest.
  std::size_t p = 0, t = 0;
  std::size_t star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    bool step = false;
    if (p < pattern.size()) {
      const char c = pattern[p];
      if (c == '*') {
        star = p++;
        resume = t;
        continue;
      }
      if (c == '?') {
        step = true;
        ++p;
      } else if (c == '[' && classes == Classes::matched) {
        // The search starts two past the bracket, so a ']' directly after '[' belongs to the
        // class: "[]a]" matches ']' or 'a'.
        std::size_t close = pattern.find(']', p + 2);
        if (close != std::string_view::npos) {
          std::string_view set = pattern.substr(p + 1, close - p - 1);
          bool negate = !set.empty() && (set[0] == '!' || set[0] == '^');
          if (negate) set.remove_prefix(1);
          bool found = false;
          for (std::size_t k = 0; k < set.size(); ++k) {
            // A range needs a character on both sides of the dash; in "[a-]" the dash stands for
            // itself.
            if (k + 2 < set.size() && set[k + 1] == '-') {
              if (text[t] >= set[k] && text[t] <= set[k + 2]) found = true;
              k += 2;
            } else if (set[k] == text[t]) {
              found = true;
            }
          }
          if (found != negate) {
            step = true;
            p = close + 1;
          }
        } else if (text[t] == '[') {
          // With no closing bracket, '[' is an ordinary character.
          step = true;
          ++p;
        }
      } else if (c == text[t]) {
        step = true;
        ++p;
      }
    }
    if (step) {
      ++t;
    } else if (star != std::string_view::npos) {
      // On a mismatch the last star swallows one more character and matching restarts just behind
      // it. Earlier stars need no second try.
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // Text is used up here, so whatever remains of the pattern may be stars and nothing else.
  return p == pattern.size();
}

}  // namespace

// The result is a view into name, and is empty when name ends in a separator.
std::string_view last_component(std::string_view name) {
  const std::size_t slash = name.find_last_of("/\\");
  return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

// For example, "-A[1].TXT" becomes "\-A\[1\].TXT"; a '-' further on stays as it is.
std::string unzip_pattern(std::string_view name) {
  std::string pattern;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (c == '\\' || c == '[' || c == ']' || c == '*' || c == '?' || (i == 0 && c == '-')) pattern += '\\';
    pattern += c;
  }
  return pattern;
}

// Splits at '/' alone, unlike last_component: "..\A.TXT" counts as one part starting with a dot,
// while "DIR\.A" starts with 'D' and gives false.
bool arj_never_ends_on(std::string_view name) {
  const std::size_t slash = name.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? name : name.substr(slash + 1);
  return !last.empty() && last.front() == '.';
}

// The pattern "A[12]" may match both "A[12]", read literally, and "A1", read as a class.
bool lha_pattern_may_match(std::string_view pattern, std::string_view name) {
  return pattern == name || glob(pattern, name, Classes::literal) || glob(pattern, name, Classes::matched);
}

namespace {

// The names under which a member that is no file could come out with an
// lhasa pattern that holds no pattern character: its name, its whole name
// column, and the column up to each arrow.
std::vector<std::string_view> lha_names_of(const Member& other) {
  std::vector<std::string_view> names{other.name, other.shown};
  const std::string_view shown = other.shown;
  // A column "a -> b -> c" adds "a" and "a -> b", since a name may itself contain an arrow.
  for (std::size_t arrow = shown.find(" -> "); arrow != std::string_view::npos; arrow = shown.find(" -> ", arrow + 1))
    names.push_back(shown.substr(0, arrow));
  return names;
}

bool lha_may_bring_out(std::string_view pattern, const Member& other) {
  for (std::string_view name : lha_names_of(other))
    if (lha_pattern_may_match(pattern, name)) return true;
  return false;
}

}  // namespace

// Two files of the same name do not flag one another; it takes a member of another kind.
std::vector<bool> unzip_ambiguous(const std::vector<Member>& members) {
  std::unordered_set<std::string_view> others;
  for (const Member& member : members)
    if (member.kind != MemberKind::file) others.insert(member.name);
  std::vector<bool> ambiguous(members.size(), false);
  for (std::size_t i = 0; i < members.size(); ++i)
    ambiguous[i] = members[i].kind == MemberKind::file && others.count(members[i].name) != 0;
  return ambiguous;
}

std::vector<bool> lha_ambiguous(const std::vector<Member>& members) {
  std::unordered_set<std::string_view> names;
  std::vector<const Member*> others;
  for (const Member& member : members) {
    if (member.kind == MemberKind::file) continue;
    others.push_back(&member);
    for (std::string_view name : lha_names_of(member)) names.insert(name);
  }
  std::vector<bool> ambiguous(members.size(), false);
  for (std::size_t i = 0; i < members.size(); ++i) {
    const Member& member = members[i];
    if (member.kind != MemberKind::file || others.empty()) continue;
    // The set lookup gives the same answer as trying the name on every non-file member, without
    // the cost of that loop.
    if (member.name.find_first_of("*?[") == std::string::npos) {
      // Without pattern characters a pattern matches only its own text.
      ambiguous[i] = names.count(member.name) != 0;
      continue;
    }
    for (const Member* other : others)
      if (lha_may_bring_out(member.name, *other)) ambiguous[i] = true;
  }
  return ambiguous;
}

}  // namespace dos
