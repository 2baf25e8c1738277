/* Holds a run of tarven at one step of its work, for a test to break it
   there: loaded with LD_PRELOAD, it counts in the process of tarven (and in
   no other it starts) each write of the journal (the file whose path ends
   with TEXTRT_HOLD_FILE), each rename and each removal, and after the one
   TEXTRT_HOLD_AT numbers (from 1) stops the process with SIGSTOP. The test
   sees it stopped, signals it, and lets it go on with SIGCONT. With
   TEXTRT_HOLD_COUNT set to a file, it writes there how many it counted, at
   each one, so that a test knows how many steps a run has. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

static int counted;

static int in_tarven(void) {
  static int known = -1;
  if (known < 0) {
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    path[n > 0 ? n : 0] = '\0';
    const char* slash = strrchr(path, '/');
    known = slash != NULL && strcmp(slash + 1, "tarven") == 0;
  }
  return known;
}

static int is_journal(int fd) {
  const char* wanted = getenv("TEXTRT_HOLD_FILE");
  if (wanted == NULL) return 0;
  char link[64], path[4096];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = readlink(link, path, sizeof path - 1);
  if (n <= 0) return 0;
  path[n] = '\0';
  const size_t length = strlen(wanted);
  return (size_t)n >= length && strcmp(path + n - length, wanted) == 0;
}

// A step has been made: the count goes up, and the run stops at its step.
// What the step left in errno stays.
static void stepped(void) {
  const int error = errno;
  if (!in_tarven()) return;
  ++counted;
  const char* count_file = getenv("TEXTRT_HOLD_COUNT");
  if (count_file != NULL) {
    const int fd = open(count_file, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0) {
      char number[32];
      const int length = snprintf(number, sizeof number, "%d\n", counted);
      if (write(fd, number, (size_t)length) < 0) {
      }
      close(fd);
    }
  }
  const char* at = getenv("TEXTRT_HOLD_AT");
  if (at != NULL && atoi(at) == counted) raise(SIGSTOP);
  errno = error;
}

#define REAL(name) ((__typeof__(&name))dlsym(RTLD_NEXT, #name))

ssize_t pwrite64(int fd, const void* data, size_t size, off_t offset) {
  const ssize_t written = REAL(pwrite64)(fd, data, size, offset);
  const int error = errno;
  if (is_journal(fd)) stepped();
  errno = error;
  return written;
}

ssize_t pwrite(int fd, const void* data, size_t size, off_t offset) {
  const ssize_t written = REAL(pwrite)(fd, data, size, offset);
  const int error = errno;
  if (is_journal(fd)) stepped();
  errno = error;
  return written;
}

int renameat2(int from_folder, const char* from, int to_folder, const char* to, unsigned flags) {
  const int done = REAL(renameat2)(from_folder, from, to_folder, to, flags);
  stepped();
  return done;
}

int unlinkat(int folder, const char* name, int flags) {
  const int done = REAL(unlinkat)(folder, name, flags);
  stepped();
  return done;
}
