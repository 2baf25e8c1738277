// tarven: where an archive's description goes.
//
// Every statement begins with statement_check(): the run acts on a break and
// on the pause only there.
#include "descriptions.h"

using namespace textrt;

namespace {

// The DOS name the description is seen under now, or the empty text when
// it is not there.
Text seen_now(const Description& description) {
  statement_check();
  if (description.host_name.empty()) return find_first(description.dos_name);
  return dos_name_of_host(description.host_name);
}

// "diz" for an extension without capitals ("zip"), else "DIZ".
std::string extension_like(std::string_view archive_extension, std::string_view extension) {
  const bool capitals = archive_extension.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") != std::string_view::npos;
  std::string made(extension);
  if (!capitals) {
    for (char& c : made) c = static_cast<char>(c - 'A' + 'a');
  }
  return made;
}

}  // namespace

bool Description::exists(FileTime& time) const {
  const Text seen = seen_now(*this);
  statement_check();
  if (compare_text(seen, "") == 0) return false;
  statement_check();
  time = file_time(seen);
  return true;
}

bool Description::exists() const {
  statement_check();
  return compare_text(seen_now(*this), "") > 0;
}

Int16 Description::keep_backup() const {
  statement_check();
  return keep_numbered_backup(seen_now(*this));
}

void Description::take(const Text& work_name, FileTime time, bool set_time) const {
  statement_check();
  if (host_name.empty()) {
    rename_file(work_name, dos_name);
  } else {
    rename_to_host_name(work_name, host_name);
  }
  statement_check();
  if (set_time) set_file_time(seen_now(*this), time);
}

Description description_of(const Text& archive, const Text& name_part, const char* extension) {
  statement_check();
  const Text dos_name = join_text(join_text(name_part, "."), extension);
  statement_check();
  if (compare_text(find_first(archive), "") == 0) return Description{.dos_name = dos_name, .shown = dos_name};
  statement_check();
  const HostName host = host_name_of(archive);
  if (!host.seen_under_alias) return Description{.dos_name = dos_name, .shown = dos_name};
  // The host name with its extension replaced: after its last dot, or
  // added when it has none.
  const std::size_t dot = host.name.rfind('.');
  const std::string stem = dot == std::string::npos ? host.name : host.name.substr(0, dot);
  const std::string_view archive_extension =
      dot == std::string::npos ? std::string_view() : std::string_view(host.name).substr(dot + 1);
  const std::string name = stem + "." + extension_like(archive_extension, extension);
  return Description{.host_name = name, .shown = Text(name)};
}
