#!/usr/bin/env python3
"""Includes nothing uses, found by clang's include cleaner.

Every source the build compiles under textrt/, dos/, tarven/, quendar/ and
bench/ is read by clang-include-cleaner with its own compile command; an
#include it would remove is reported, file and line, unless it is one of
the exceptions below. The cleaner (clang 16) does not count as a use what
comes from a C library header as a macro or as a POSIX or GNU addition
(errno, SIGINT, O_PATH, PATH_MAX, renameat2, mkdtemp, strnlen), placement
new, std::move and std::swap, nor a definition of what a source's own
header declares; those headers are never reported:

  EVERYWHERE  the C and POSIX headers and the two C++ headers of that kind,
              and ALSA's umbrella header <alsa/asoundlib.h>
  a source's own header (renderer.cpp includes renderer.h)
  the programs' "textrt/textrt.h", the library's one header for programs

Usage: unused_includes.py CLEANER BUILD_DIR SOURCE_ROOT; prints one line
per unused include and exits 1 when there is any, 2 when the cleaner
cannot read a source.
"""
import json
import os
import re
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

CHECKED_TOPS = ("textrt", "dos", "tarven", "quendar", "bench")
PROGRAM_TOPS = ("tarven", "quendar", "bench")

EVERYWHERE = {
    "<cerrno>": "errno and the E codes are macros",
    "<csignal>": "the SIG numbers are macros",
    "<climits>": "PATH_MAX and the other limits are macros",
    "<cstdio>": "renameat2 and RENAME_NOREPLACE are GNU additions",
    "<cstdlib>": "mkdtemp and realpath are POSIX additions",
    "<cstring>": "strnlen is a POSIX addition",
    "<fcntl.h>": "the O_ and AT_ flags are macros",
    "<poll.h>": "poll and the POLL flags come from <sys/poll.h>, which it includes",
    "<pthread.h>": "pthread_sigmask and its SIG_ words",
    "<sys/resource.h>": "the RLIMIT and RUSAGE words are macros",
    "<sys/socket.h>": "the SOCK_ and MSG_ flags are macros",
    "<sys/wait.h>": "WIFEXITED and the other W words are macros",
    "<termios.h>": "the terminal's flags are macros",
    "<new>": "placement new",
    "<utility>": "std::move and std::swap",
    "<alsa/asoundlib.h>": "ALSA's one header, which includes the ones it declares in",
}
UMBRELLA = '"textrt/textrt.h"'
# Options of the build's compiler (GCC) that clang does not take.
GCC_ONLY = ("-fvect-cost-model=",)
REMOVAL = re.compile(r'^- (\S+) @Line:(\d+)')


def sources(build, root):
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as f:
        entries = json.load(f)
    found = set()
    for entry in entries:
        path = os.path.relpath(os.path.join(entry["directory"], entry["file"]), root).replace(os.sep, "/")
        if path.split("/")[0] in CHECKED_TOPS:
            found.add(path)
    return sorted(found)


def clang_database(build, folder):
    """The build's compile commands without GCC's own options, written to
    folder for the cleaner."""
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as f:
        entries = json.load(f)
    for entry in entries:
        if "command" in entry:
            words = entry["command"].split(" ")
            entry["command"] = " ".join(w for w in words if not w.startswith(GCC_ONLY))
        if "arguments" in entry:
            entry["arguments"] = [w for w in entry["arguments"] if not w.startswith(GCC_ONLY)]
    with open(os.path.join(folder, "compile_commands.json"), "w", encoding="utf-8") as f:
        json.dump(entries, f)


def own_header(path, include):
    """Whether an include names the source's own header."""
    name = include.strip('"<>')
    stem = os.path.splitext(os.path.basename(path))[0]
    return os.path.splitext(os.path.basename(name))[0] == stem and name.endswith((".h", ".hpp"))


def excepted(path, include):
    if include in EVERYWHERE or own_header(path, include):
        return True
    return include == UMBRELLA and path.split("/")[0] in PROGRAM_TOPS


def unused_in(cleaner, build, root, path):
    """(path, line, include) of each unused include of one source, or an
    error text."""
    out = subprocess.run([cleaner, "-p", build, "--print=changes", "--insert=0", "--remove=1",
                          "--extra-arg=-Wno-unknown-warning-option", "--extra-arg=-Wno-unused-command-line-argument",
                          os.path.join(root, path)],
                         capture_output=True, text=True)
    errors = [line for line in out.stderr.splitlines() if "error:" in line]
    if errors:
        return None, path + ": " + errors[0]
    found = []
    for line in out.stdout.splitlines():
        match = REMOVAL.match(line)
        if match and not excepted(path, match.group(1)):
            found.append((path, int(match.group(2)), match.group(1)))
    return found, None


def main(argv):
    if len(argv) != 4:
        print("usage: unused_includes.py CLEANER BUILD_DIR SOURCE_ROOT", file=sys.stderr)
        return 2
    cleaner, build, root = argv[1], os.path.abspath(argv[2]), os.path.abspath(argv[3])
    paths = sources(build, root)
    if not paths:
        print("unused includes: no source in " + build + "/compile_commands.json", file=sys.stderr)
        return 2
    with tempfile.TemporaryDirectory() as database, ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
        clang_database(build, database)
        results = list(pool.map(lambda p: unused_in(cleaner, database, root, p), paths))
    failures = [error for _, error in results if error]
    unused = sorted(item for found, _ in results if found for item in found)
    for error in failures:
        print(error)
    for path, line, include in unused:
        print(f"{path}:{line}: #include {include}: nothing of it is used")
    print(f"unused includes: {len(paths)} sources, {len(unused)} unused includes")
    if failures:
        return 2
    return 1 if unused else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
