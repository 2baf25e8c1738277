// A temporary host folder that the test process works in: the current
// directory while it lives, so that drive C: is this folder.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "textrt/host/dos_names.h"

class TempFolder {
 public:
  TempFolder() {
    char pattern[] = "/tmp/textrt-files-XXXXXX";
    path_ = ::mkdtemp(pattern);
    char old[PATH_MAX];
    old_cwd_ = ::getcwd(old, sizeof old) ? old : "/";
    enter();
  }
  ~TempFolder() {
    if (::chdir(old_cwd_.c_str()) != 0) return;
    std::error_code ignored;
    // Give write permission back so that read-only files and folders go too.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
      if (!it->is_symlink()) ::chmod(it->path().c_str(), 0755);
    }
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // Makes this folder the current directory and drive C: again.
  void enter() const {
    if (::chdir(path_.c_str()) != 0) std::abort();
    textrt::dosnames::init_drives();
  }

  const std::string& path() const { return path_; }
  std::string at(const std::string& name) const { return path_ + "/" + name; }

  void write(const std::string& name, const std::string& bytes) const {
    std::ofstream out(at(name), std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  std::string read(const std::string& name) const {
    std::ifstream in(at(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  bool exists(const std::string& name) const {
    struct stat st {};
    return ::lstat(at(name).c_str(), &st) == 0;
  }
  void make_folder(const std::string& name) const { std::filesystem::create_directories(at(name)); }

 private:
  std::string path_;
  std::string old_cwd_;
};
