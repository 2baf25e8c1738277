// tarven: where an archive's description goes.
//
// Every statement begins with statement_check() (textrt(3), textrt/run.h).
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

Int16 Description::keep_backup() const {
  statement_check();
  return keep_numbered_backup(seen_now(*this));
}

// The time is set while the file still has its work name, a plain one: a
// rename keeps it, and a host name need not be looked up again.
void Description::take(const Text& work_name, FileTime time, bool set_time) const {
  statement_check();
  if (set_time) set_file_time(work_name, time);
  statement_check();
  if (host_name.empty()) {
    rename_file(work_name, dos_name);
  } else {
    rename_to_host_name(work_name, host_name);
  }
}

Descriptions descriptions_of(const Text& archive, bool archive_there, const Text& name_part) {
  statement_check();
  const Text diz = join_text(name_part, ".DIZ");
  statement_check();
  const Text sdi = join_text(name_part, ".SDI");
  Descriptions own{.diz = {.dos_name = diz, .host_name = {}, .shown = diz},
                   .sdi = {.dos_name = sdi, .host_name = {}, .shown = sdi}};
  statement_check();
  if (!archive_there) return own;
  statement_check();
  const HostName host = host_name_of(archive);
  if (!host.seen_under_alias) return own;
  // The host name with its extension replaced: after its last dot, or
  // added when it has none.
  const std::size_t dot = host.name.rfind('.');
  const std::string stem = dot == std::string::npos ? host.name : host.name.substr(0, dot);
  const std::string_view archive_extension =
      dot == std::string::npos ? std::string_view() : std::string_view(host.name).substr(dot + 1);
  const std::string diz_name = stem + "." + extension_like(archive_extension, "DIZ");
  const std::string sdi_name = stem + "." + extension_like(archive_extension, "SDI");
  return Descriptions{.diz = {.dos_name = {}, .host_name = diz_name, .shown = Text(diz_name)},
                      .sdi = {.dos_name = {}, .host_name = sdi_name, .shown = Text(sdi_name)}};
}
