#!/usr/bin/env python3
"""The README's layout against the build's source lists.

The block under the README's heading "Folders and units" names each folder
of the tree on a line of its own, at the start of the line and ending in a
slash, with what it holds after it; the indented lines below it name the
folder's units, by name without suffix, each group after a word that ends in
a colon:

  textrt/dosnames/    DOS names over host folders
    names: dos_names dos_aliases drives
    folders: folder_view folder_watch

The check fails when a unit of the build is not named under its folder (a
source the build compiles, found in the build's compile_commands.json; a
source of a project of its own under the tree, such as examples/, found in
its CMakeLists.txt; a public header of include/textrt/), when a name there is
none of its folder's sources or headers, when a folder named is not in the
tree, and when a line is neither. The tests' own sources (tests/) are the
tests' and are not units. Usage: readme_layout.py BUILD_DIR SOURCE_DIR"""
import json
import os
import re
import sys

HEADING = "Folders and units"
SOURCE_SUFFIXES = (".c", ".cpp")
PUBLIC_HEADERS = "include/textrt/"
NOT_UNITS = ("tests/",)

FOLDER_LINE = re.compile(r"^(\S+/)(\s|$)")
NAME = re.compile(r"^[a-z0-9_]+$")
LABEL = re.compile(r"^[a-z0-9_]+:$")


def layout_block(readme_text):
    """The lines of the first fenced block under the heading, with their
    numbers in the README, or None when there is none."""
    lines = readme_text.split("\n")
    under = False
    block = None
    for number, line in enumerate(lines, 1):
        if line.startswith("#"):
            if block is not None:
                break
            under = line.lstrip("#").strip() == HEADING
            continue
        if not under:
            continue
        if line.startswith("```"):
            if block is not None:
                return block
            block = []
            continue
        if block is not None:
            block.append((number, line))
    return None


def read_layout(readme_text):
    """(folders, problems): each folder named, with the line it is on and
    its names with theirs, in the order the block gives them."""
    block = layout_block(readme_text)
    if block is None:
        return {}, [f'README.md has no layout block (a fenced block under the heading "{HEADING}")']
    folders, problems = {}, []
    current = None
    for number, line in block:
        if not line.strip():
            continue
        folder = FOLDER_LINE.match(line)
        if folder:
            current = folder.group(1)
            if current in folders:
                problems.append(f"README.md:{number}: folder {current} is named twice in the layout")
            folders[current] = {"line": number, "names": []}
            continue
        if current is None or not line[0].isspace():
            problems.append(f"README.md:{number}: a layout line that is neither a folder nor its units: {line.strip()}")
            continue
        for word in line.split():
            if LABEL.match(word):
                continue
            if not NAME.match(word):
                problems.append(f"README.md:{number}: '{word}' under {current} is no unit name "
                                "(small letters, digits and _, or a group word ending in a colon)")
                continue
            folders[current]["names"].append((number, word))
    return folders, problems


def folder_and_name(relative_path):
    folder, file_name = os.path.split(relative_path)
    return (folder + "/" if folder else "./"), os.path.splitext(file_name)[0]


def compiled_sources(build_dir, source_dir):
    """The sources the build compiles, relative to the source root."""
    path = os.path.join(build_dir, "compile_commands.json")
    with open(path, encoding="utf-8") as f:
        commands = json.load(f)
    root = os.path.realpath(source_dir)
    sources = set()
    for command in commands:
        file = os.path.realpath(os.path.join(command.get("directory", ""), command["file"]))
        relative = os.path.relpath(file, root)
        if not relative.startswith(".."):
            sources.add(relative)
    return sources


def is_build_tree(path):
    return os.path.exists(os.path.join(path, "CMakeCache.txt"))


def own_project_sources(source_dir):
    """The sources that a CMakeLists.txt of a project of its own under the
    tree lists (the build does not compile them: examples/ is built against
    the installed library). Build trees are passed over."""
    sources = set()
    for folder, dirs, files in os.walk(source_dir):
        dirs[:] = [d for d in dirs if not d.startswith(".") and not is_build_tree(os.path.join(folder, d))]
        if folder == source_dir or "CMakeLists.txt" not in files:
            continue
        with open(os.path.join(folder, "CMakeLists.txt"), encoding="utf-8") as f:
            text = f.read()
        if not re.search(r"^\s*project\(", text, re.MULTILINE):
            continue
        for word in re.findall(r"[\w./-]+", text):
            if word.endswith(SOURCE_SUFFIXES):
                sources.add(os.path.relpath(os.path.join(folder, word), source_dir))
    return sources


def units_of_the_build(sources, source_dir):
    """{folder: {name}}: each source by its name without suffix in its
    folder, and each public header."""
    units = {}
    for relative in sources:
        if relative.startswith(NOT_UNITS) or not relative.endswith(SOURCE_SUFFIXES):
            continue
        folder, name = folder_and_name(relative)
        units.setdefault(folder, set()).add(name)
    public = os.path.join(source_dir, PUBLIC_HEADERS)
    if os.path.isdir(public):
        for file_name in os.listdir(public):
            if file_name.endswith(".h"):
                units.setdefault(PUBLIC_HEADERS, set()).add(file_name[:-2])
    return units


def headers_of(source_dir, folder):
    path = os.path.join(source_dir, folder)
    if not os.path.isdir(path):
        return set()
    return {f[:-2] for f in os.listdir(path) if f.endswith(".h")}


def check(folders, units, source_dir):
    """What is wrong between the layout and the build's units."""
    problems = []
    for folder, entry in folders.items():
        if not os.path.isdir(os.path.join(source_dir, folder)):
            problems.append(f"README.md:{entry['line']}: the layout names folder {folder}, which is not in the tree")
            continue
        known = units.get(folder, set()) | headers_of(source_dir, folder)
        seen = set()
        for number, name in entry["names"]:
            if name in seen:
                problems.append(f"README.md:{number}: {folder}{name} is named twice in the layout")
            seen.add(name)
            if name not in known:
                problems.append(f"README.md:{number}: the layout names {folder}{name}, which is no source the "
                                f"build lists and no header of {folder}: gone, or misspelt")
    for folder in sorted(units):
        named = {name for _, name in folders.get(folder, {"names": []})["names"]}
        for name in sorted(units[folder] - named):
            where = "under its folder line" if folder in folders else f"under a new line for {folder}"
            problems.append(f"README.md: the layout does not name {folder}{name}, a unit of the build: "
                            f"add it {where} in the block \"{HEADING}\"")
    return problems


def main(argv):
    if len(argv) != 3:
        print("usage: readme_layout.py BUILD_DIR SOURCE_DIR", file=sys.stderr)
        return 2
    build_dir, source_dir = argv[1], os.path.realpath(argv[2])
    with open(os.path.join(source_dir, "README.md"), encoding="utf-8") as f:
        folders, problems = read_layout(f.read())
    sources = compiled_sources(build_dir, source_dir) | own_project_sources(source_dir)
    units = units_of_the_build(sources, source_dir)
    problems += check(folders, units, source_dir)
    for problem in problems:
        print(problem)
    if problems:
        return 1
    count = sum(len(v) for v in units.values())
    print(f"README.md's layout names all {count} units of the build in {len(units)} folders")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
