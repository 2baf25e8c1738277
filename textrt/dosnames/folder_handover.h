// What the library hands to the commands it starts of what it keeps of the
// current folder (folder_watch.h), and how the command takes it.
//
// The command interpreter the library starts for a command, and the
// archiver adapters running inside it, would otherwise read the folder
// again once per command. The library hands them what it keeps of the
// current folder instead: the table of its names in a sealed memory file
// (the same one for command after command, read in place), a notice of the
// folder, the folder itself and the changes since the table was made in
// another sealed memory file, as descriptors 3, 4, 5 and 6 named by one
// variable of the environment. The notice is one the library keeps for its
// commands alone (it never reads it but to empty it): its watch of the
// folder is in place and it is emptied before the names are written, so
// every change since then waits in it, and the command applies them on top
// of the names. A command's own notice would cost it more at its end (the
// system takes milliseconds to tear a watch down) than the whole lookup
// saves. The interpreter takes the four at its start and closes them (it
// keeps a close-on-exec copy of the notice), so that no program it starts
// inherits them.
#pragma once

#include <string>
#include <vector>

namespace textrt::dosnames {

// What is handed to a program the library starts: its descriptors 3 to 6,
// and the environment variable that names them. Empty when the current
// folder is not kept.
class FolderHandover {
 public:
  FolderHandover() = default;
  ~FolderHandover();
  FolderHandover(FolderHandover&& other) noexcept;
  FolderHandover& operator=(FolderHandover&&) = delete;
  FolderHandover(const FolderHandover&) = delete;
  FolderHandover& operator=(const FolderHandover&) = delete;

  [[nodiscard]] bool empty() const { return descriptors_.empty(); }
  // Ours, in the order in which the program gets them as 3, 4, 5, 6; each
  // is above 6, so that moving one into place overwrites none of the others.
  [[nodiscard]] const std::vector<int>& descriptors() const { return descriptors_; }
  // "NAME=VALUE" for the program's environment.
  [[nodiscard]] const std::string& variable() const { return variable_; }

 private:
  friend FolderHandover hand_over_current_folder();
  std::vector<int> descriptors_;
  std::vector<int> owned_;  // closed with the handover (the notice stays ours)
  std::string variable_;
};

// The environment variable of a hand-over: "3,4,5,6,WATCH", WATCH the
// notice's watch of the folder.
inline constexpr const char* handed_folder_variable = "TEXTRT_HANDED_FOLDER";

// What is kept of the current folder, ready to be handed over.
[[nodiscard]] FolderHandover hand_over_current_folder();

// In a program started by the library (the interpreter): keeps the folder
// handed over when it checks out, and in every case removes the variable;
// the descriptors it names are closed when they are what the variable says
// they are (and left alone otherwise: then they are not ours). From then on
// the program keeps no folder by a watch of its own. True when the names
// were kept.
bool take_handed_folder();

}  // namespace textrt::dosnames
