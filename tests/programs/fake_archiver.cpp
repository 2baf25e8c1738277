// An archiver of the tests' own, for driving the adapter flow without a
// real one. Its archives are text: one member a line, "NAME=CONTENT"; a
// name that ends in '/' is a folder. It is asked:
//   fake_archiver list ARCHIVE          one line a member: "SIZE KIND NAME"
//   fake_archiver extract ARCHIVE N...  writes members of these stored names
//                                       into the current folder under their
//                                       last path component
// and ends with the status FAKE_LIST_STATUS or FAKE_EXTRACT_STATUS names (0
// when unset), after doing the work: an archiver that fails halfway leaves
// what it wrote.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace {

std::vector<std::pair<std::string, std::string>> members_of(const char* archive) {
  std::vector<std::pair<std::string, std::string>> members;
  std::ifstream in(archive, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t equals = line.find('=');
    if (equals != std::string::npos) members.emplace_back(line.substr(0, equals), line.substr(equals + 1));
  }
  return members;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 100;
  const std::string command = argv[1];
  const auto members = members_of(argv[2]);
  if (command == "list") {
    for (const auto& [name, content] : members)
      std::printf("%zu %c %s\n", content.size(), name.ends_with('/') ? 'd' : 'f', name.c_str());
  } else if (command == "extract") {
    for (int i = 3; i < argc; ++i) {
      for (const auto& [name, content] : members) {
        if (name != argv[i]) continue;
        const std::size_t slash = name.rfind('/');
        std::ofstream out(slash == std::string::npos ? name : name.substr(slash + 1), std::ios::binary);
        out << content;
      }
    }
  } else {
    return 100;
  }
  const char* status = std::getenv(command == "list" ? "FAKE_LIST_STATUS" : "FAKE_EXTRACT_STATUS");
  return status != nullptr ? std::atoi(status) : 0;
}
