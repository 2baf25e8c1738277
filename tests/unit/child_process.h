// Runs a program as a child process with its standard output captured.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

// Runs a program to its end, gives it the input text through one pipe and collects its standard
// output through another, then reports its exit status.
struct ChildResult {
  std::string output;
  int status = -1;  // exit status, or -1 when it did not exit normally
};

inline ChildResult run_child(const std::vector<std::string>& argv, const std::string& input = "") {
  int out_pipe[2];
  int in_pipe[2];
  if (pipe(out_pipe) != 0 || pipe(in_pipe) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(in_pipe[0], 0);
    dup2(out_pipe[1], 1);
    close(in_pipe[0]);
    close(in_pipe[1]);
    close(out_pipe[0]);
    close(out_pipe[1]);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    // A failed exec must end the copy at once, without running the parent's exit handlers or
    // flushing its buffers a second time.
    _exit(127);
  }
  close(in_pipe[0]);
  // While this copy stayed open, the read loop below would never see the end of the output.
  close(out_pipe[1]);
  if (!input.empty()) {
    ssize_t ignored = write(in_pipe[1], input.data(), input.size());
    (void)ignored;
  }
  close(in_pipe[1]);
  ChildResult result;
  char buffer[4096];
  ssize_t n;
  while ((n = read(out_pipe[0], buffer, sizeof buffer)) > 0) result.output.append(buffer, static_cast<size_t>(n));
  close(out_pipe[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}
