#!/usr/bin/env python3
"""No program is compiled with the source root on its include path.

Reads the build's compile_commands.json and, for every source file of the
programs written against the library (tarven/, quendar/, examples/, bench/),
the folders its compile command searches for headers (-I, -iquote,
-isystem, -idirafter): inside the source tree only include/ may be one of
them (and the build's own include/, where the version header is made).
Usage: program_include_paths.py BUILD_DIR SOURCE_DIR; exits 1 naming each
file and folder that breaks the rule, 2 when the build holds no compile
command for tarven/main.cpp and quendar/main.cpp (nothing was checked).
"""
import json
import os
import shlex
import sys

PROGRAM_TOPS = ("tarven", "quendar", "examples", "bench")
SEARCH_FLAGS = ("-I", "-iquote", "-isystem", "-idirafter")
MUST_BE_SEEN = ("tarven/main.cpp", "quendar/main.cpp")


def search_folders(arguments, directory):
    folders = []
    i = 0
    while i < len(arguments):
        argument = arguments[i]
        for flag in SEARCH_FLAGS:
            if argument == flag and i + 1 < len(arguments):
                i += 1
                folders.append(arguments[i])
                break
            if argument.startswith(flag) and len(argument) > len(flag):
                folders.append(argument[len(flag):])
                break
        i += 1
    return [os.path.normpath(os.path.join(directory, f)) for f in folders]


def within(path, folder):
    return path == folder or path.startswith(folder + os.sep)


def broken_paths(entries, source, build):
    """(program source files seen, [(file, folder)] that break the rule)."""
    source = os.path.realpath(source)
    build = os.path.realpath(build)
    allowed = (os.path.join(source, "include"), os.path.join(build, "include"))
    seen, broken = [], []
    for entry in entries:
        directory = entry.get("directory", build)
        file = os.path.realpath(os.path.join(directory, entry["file"]))
        if not within(file, source):
            continue
        relative = os.path.relpath(file, source)
        if relative.split(os.sep)[0] not in PROGRAM_TOPS:
            continue
        seen.append(relative)
        arguments = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
        for folder in search_folders(arguments, directory):
            folder = os.path.realpath(folder)
            if folder in allowed:
                continue
            if within(folder, source) or within(source, folder):
                broken.append((relative, folder))
    return seen, broken


def main(argv):
    build, source = argv[1], argv[2]
    with open(os.path.join(build, "compile_commands.json")) as f:
        entries = json.load(f)
    seen, broken = broken_paths(entries, source, build)
    missing = [m for m in MUST_BE_SEEN if m not in seen]
    if missing:
        print("program include paths: no compile command for " + ", ".join(missing), file=sys.stderr)
        return 2
    for relative, folder in broken:
        print(f"{relative}: compiled with {folder} on its include path (programs get include/ alone)")
    print(f"program include paths: {len(seen)} program sources, {len(broken)} broken")
    return 1 if broken else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
