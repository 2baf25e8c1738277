#!/usr/bin/env python3
"""The layering of the tree, checked on every #include.

Each source file of the library, of the outside programs and of the programs
written against the library belongs to a layer, found from its folder; each
quoted include (and each <textrt/...> or <dos/...> one) is resolved as the
compiler resolves it, beside the including file first, then under include/
and the source root, and must name a file of a layer the includer may use:

  tarven/, quendar/, examples/, bench/
      textrt/<public>.h from include/textrt, spelled "textrt/..." or
      <textrt/...>, and the headers of their own folder
  include/textrt/ (the public headers)
      only each other
  textrt/terminal/, textrt/dosnames/
      their own folder, textrt/system/ and textrt/codes.h; never each other
  textrt/system/
      its own folder and textrt/codes.h
  textrt/*, textrt/files/, textrt/internal/, textrt/probe/ (the library's units)
      anything of textrt/ and include/textrt/, never dos/ or a program;
      the test hooks of probe/ only from probe/
  dos/programs/ > dos/command/ > dos/adapters/ > dos/running/ > dos/formats/
      its own folder and those below it; of textrt, only textrt/dosnames/,
      textrt/system/ and textrt/codes.h
  dos/formats/
      only its own folder and the pure rules of textrt/system (dos_text.h,
      utf8.h, crc.h: no file, no process)

A folder under textrt/ or dos/ that none of these names is reported too, so
that a new folder gets its rule, and so is one that holds more than
MOST_SOURCES_IN_A_FOLDER source files: time to split it by unit. Usage: include_rules.py [SOURCE_ROOT];
prints one line per broken rule (file:line: include: rule) and exits 1 when
there is any.
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*(?:"([^"]+)"|<((?:textrt|dos)/[^>]+)>)')
SOURCE_SUFFIXES = (".cpp", ".cc", ".c", ".h", ".hpp", ".h.in", ".cpp.in")
CHECKED_TOPS = ("include", "textrt", "dos", "tarven", "quendar", "examples", "bench")
PROGRAM_TOPS = ("tarven", "quendar", "examples", "bench")
DOS_RANKS = {"formats": 0, "running": 1, "adapters": 2, "command": 3, "programs": 4}
CODES = "include/textrt/codes.h"
CONSOLE_FACE = "textrt/terminal/console.h"
PURE_SYSTEM = ("textrt/system/dos_text.h", "textrt/system/utf8.h", "textrt/system/crc.h")
MOST_SOURCES_IN_A_FOLDER = 24
# The probe headers that declare test hooks a unit of a layer defines (in its
# part for tests, on state only it holds), each with that unit: the one
# source outside textrt/probe that includes it. Such a header includes what
# its unit's layer may.
HOOK_UNITS = {
    "textrt/probe/renderer_probe.h": "textrt/terminal/renderer.cpp",
    "textrt/probe/tones_probe.h": "textrt/terminal/tones.cpp",
    "textrt/probe/folder_watch_probe.h": "textrt/dosnames/folder_watch.cpp",
}


def layer_of(path):
    """The layer of a path relative to the source root, None when the rules
    do not cover it (tests, documents), "unknown:..." for a folder of textrt/
    or dos/ that has no rule."""
    parts = path.split("/")
    top = parts[0]
    if top in PROGRAM_TOPS:
        return "program:" + top
    if top == "include":
        return "public" if len(parts) == 3 and parts[1] == "textrt" else "unknown:include/" + "/".join(parts[1:-1])
    if top == "textrt":
        if len(parts) == 2:
            return "library"
        sub = parts[1]
        if sub in ("terminal", "dosnames", "system"):
            return sub
        if sub in ("internal", "files"):
            return "library"
        if sub == "probe":
            return "probe"
        return "unknown:textrt/" + sub
    if top == "dos":
        if len(parts) >= 3 and parts[1] in DOS_RANKS:
            return "dos/" + parts[1]
        return "unknown:dos/" + ("/".join(parts[1:-1]) or "(top)")
    return None


def source_files(root):
    for top in CHECKED_TOPS:
        base = os.path.join(root, top)
        for folder, dirs, files in os.walk(base):
            dirs.sort()
            for name in sorted(files):
                if name.endswith(SOURCE_SUFFIXES):
                    yield os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/")


def generated_public(root, name):
    """textrt/X made by the build from textrt/X.in, or from cmake/X.in
    beside the tree's other templates, into include/textrt/X."""
    if not name.startswith("textrt/"):
        return None
    templates = (name + ".in", "cmake/" + os.path.basename(name) + ".in")
    if any(os.path.isfile(os.path.join(root, t)) for t in templates):
        return "include/" + name
    return None


def resolve(root, includer, name, quoted):
    """(path relative to the root, None) or (None, why it names no one file)."""
    def inside(candidate):
        rel = os.path.relpath(os.path.normpath(os.path.join(root, candidate)), root).replace(os.sep, "/")
        return None if rel.startswith("../") else rel

    if quoted:
        beside = inside(os.path.join(os.path.dirname(includer), name))
        if beside and os.path.isfile(os.path.join(root, beside)):
            return beside, None
    found = []
    for base in ("include", "."):
        candidate = inside(os.path.join(base, name))
        if candidate and os.path.isfile(os.path.join(root, candidate)):
            found.append(candidate)
    generated = generated_public(root, name)
    if generated and generated not in found:
        found.append(generated)
    if len(found) == 1:
        return found[0], None
    if found:
        return None, "names two files (" + " and ".join(found) + "): rename one"
    return None, "names no file of the tree"


def rule_broken(includer, layer, target, spelled):
    """Why including target from includer breaks a rule, or None."""
    to = layer_of(target)
    if HOOK_UNITS.get(target) == includer:
        return None
    if includer in HOOK_UNITS:
        layer = layer_of(HOOK_UNITS[includer])
    if target.startswith(("tests/",)) or (to and to.startswith("program:") and to != layer):
        return "nothing outside the tests includes a test or another program"
    if layer.startswith("program:"):
        if to == layer:
            return None
        if to == "public" and spelled.startswith("textrt/"):
            return None
        if to == "public":
            return "a program includes a public header as textrt/<name>.h"
        return "a program includes only textrt/<public>.h and its own folder's headers"
    if layer == "public":
        return None if to == "public" else "a public header includes only other public headers"
    if layer in ("terminal", "dosnames", "system"):
        if to == layer or target == CODES:
            return None
        if to == "system" and layer != "system":
            return None
        if {layer, to} == {"terminal", "dosnames"}:
            return "textrt/terminal and textrt/dosnames do not include each other"
        if layer == "system":
            return "textrt/system includes only textrt/system and textrt/codes.h"
        return "textrt/" + layer + " includes only its own folder, textrt/system and textrt/codes.h"
    if layer in ("library", "probe"):
        if to and to.startswith("dos/"):
            return "the library never includes dos/"
        if to == "probe" and layer != "probe":
            return "only the tests and textrt/probe include the test hooks"
        if to == "terminal" and layer == "library" and target != CONSOLE_FACE:
            return "the library's units reach textrt/terminal through textrt/terminal/console.h alone"
        return None
    if layer.startswith("dos/"):
        own = layer.split("/")[1]
        if own == "formats":
            if to == "dos/formats" or target in PURE_SYSTEM:
                return None
            return "dos/formats includes only dos/formats and the pure rules of textrt/system"
        if to and to.startswith("dos/"):
            theirs = to.split("/")[1]
            if theirs in DOS_RANKS and DOS_RANKS[theirs] <= DOS_RANKS[own]:
                return None
            return ("in dos/, a folder includes only its own and those below it "
                    "(programs > command > adapters > running > formats)")
        if to in ("dosnames", "system") or target == CODES:
            return None
        return "dos/ uses only textrt/dosnames, textrt/system and textrt/codes.h of textrt"
    return None


def crowded_folders(paths):
    """(folder, count) of each folder under textrt/ or dos/ holding more
    source files than MOST_SOURCES_IN_A_FOLDER."""
    counts = {}
    for path in paths:
        if path.startswith(("textrt/", "dos/")):
            folder = path.rsplit("/", 1)[0]
            counts[folder] = counts.get(folder, 0) + 1
    return [(folder, n) for folder, n in sorted(counts.items()) if n > MOST_SOURCES_IN_A_FOLDER]


def check(root):
    """Every broken rule under root, as (path, line, text) sorted, and the
    number of files and includes read."""
    broken = []
    files = includes = 0
    paths = list(source_files(root))
    for folder, n in crowded_folders(paths):
        broken.append((folder + "/", 0, f"{n} source files, more than {MOST_SOURCES_IN_A_FOLDER}: split the folder"))
    for path in paths:
        layer = layer_of(path)
        if layer is None:
            continue
        files += 1
        if layer.startswith("unknown:"):
            broken.append((path, 1, "a folder without a layering rule (" + layer[8:] + "): give it one"))
            continue
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                includes += 1
                quoted = match.group(1) is not None
                name = match.group(1) if quoted else match.group(2)
                shown = '#include "' + name + '"' if quoted else "#include <" + name + ">"
                target, unresolved = resolve(root, path, name, quoted)
                if target is None:
                    broken.append((path, number, shown + " " + unresolved))
                    continue
                why = rule_broken(path, layer, target, name)
                if why:
                    broken.append((path, number, shown + " (" + target + "): " + why))
    return broken, files, includes


def main(argv):
    root = os.path.abspath(argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(__file__), "..", ".."))
    broken, files, includes = check(root)
    if files == 0:
        print("include rules: no source file under " + root, file=sys.stderr)
        return 2
    for path, number, text in broken:
        print(f"{path}:{number}: {text}")
    print(f"include rules: {includes} includes in {files} files, {len(broken)} broken")
    return 1 if broken else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
