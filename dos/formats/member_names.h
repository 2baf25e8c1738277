// Member names and the archivers' patterns for them: pure helpers the
// adapters use to pick members and to name them to the archiver.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "dos/formats/member.h"

namespace dos {

// The last path component of a stored name ('/' and '\' both separate).
[[nodiscard]] std::string_view last_component(std::string_view name);

// An unzip file pattern that matches exactly the stored name: the pattern
// characters \ [ ] * ? are escaped, and so is a leading '-', which unzip
// would take for an option.
[[nodiscard]] std::string unzip_pattern(std::string_view name);
// Whether arj 3.10 never ends when it extracts a member of this stored name
// without its path: when the part after the last '/' starts with a dot, as
// in "..\FILE_ID.DIZ" or ".\FILE_ID.DIZ" (arj takes only '/' for a
// separator on Unix), it spins without end.
[[nodiscard]] bool arj_never_ends_on(std::string_view name);
// Whether an lhasa file pattern could match a stored name. lhasa matches with
// * and ? (perhaps [...]); this answers yes when any of those readings or
// plain equality matches, so that a "no" is certain.
[[nodiscard]] bool lha_pattern_may_match(std::string_view pattern, std::string_view name);

// For each member, whether asking the archiver for it could also bring out
// a member that is no plain file (a link or a folder of the same name):
// unzip's escaped pattern matches exactly its stored name; lhasa's pattern
// may match others, and a link's name may end at any " -> " of its name
// column. Linear in the members but for lhasa names that hold pattern
// characters, each of which is tried on every member that is no file.
[[nodiscard]] std::vector<bool> unzip_ambiguous(const std::vector<Member>& members);
[[nodiscard]] std::vector<bool> lha_ambiguous(const std::vector<Member>& members);

}  // namespace dos
