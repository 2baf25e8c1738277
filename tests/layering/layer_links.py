#!/usr/bin/env python3
"""The layering of the tree, checked on what the linker sees.

Each layer is a static library of its own. Its objects may need symbols of
its own library and of the layers it may use, and of libraries outside the
tree (the C and C++ libraries, libarchive); never a symbol that a layer
above it or beside it defines. The include rules (include_rules.py) see
what a source includes; this sees what an object calls, so that a forward
declaration of another layer's function is caught as well.

  system                          nothing of the tree
  terminal, dosnames              system; never each other
  units (the library's units)     terminal, dosnames, system
  probe (their test hooks)        units, terminal, dosnames, system
  dosnames_probe                  dosnames, system
  dos/formats                     of system, its pure rules alone: the
                                  objects dos_text, utf8 and crc
  dos/running                     dos/formats, dosnames, system
  dos/adapters                    dos/running and what it may use
  dos/command                     dos/adapters and what it may use

A symbol belongs to the layer whose archive defines it strongly (T, D, B,
R, C); the weak copies of inline functions and templates (W, V, u) that
many objects carry belong to none. Usage: layer_links.py [--nm NM] LIST,
where each line of LIST is a layer's name and its archive; prints one line
per symbol a layer must not need (the layer and object that need it, the
symbol, the layer and object that define it) and exits 1 when there is any.
"""
import os
import subprocess
import sys

SYSTEM_RULES = ("dos_text", "utf8", "crc")

# layer: {layer it may use: None for any of its objects, else their names}
ALLOWED = {
    "system": {},
    "terminal": {"system": None},
    "dosnames": {"system": None},
    "units": {"terminal": None, "dosnames": None, "system": None},
    "probe": {"units": None, "terminal": None, "dosnames": None, "system": None},
    "dosnames_probe": {"dosnames": None, "system": None},
    "dos/formats": {"system": SYSTEM_RULES},
    "dos/running": {"dos/formats": None, "dosnames": None, "system": None},
    "dos/adapters": {"dos/running": None, "dos/formats": None, "dosnames": None, "system": None},
    "dos/command": {"dos/adapters": None, "dos/running": None, "dos/formats": None, "dosnames": None,
                    "system": None},
}

STRONG = set("TDBRC")
WEAK = set("WVuvw")


def object_stem(member):
    """renderer.cpp.o -> renderer"""
    name = os.path.basename(member)
    for suffix in (".o", ".obj"):
        if name.endswith(suffix):
            name = name[: -len(suffix)]
    return os.path.splitext(name)[0]


def symbols(nm, archive):
    """(strong, weak, needed) of an archive: symbol -> object for those it
    defines strongly, the set it defines weakly, and symbol -> objects that
    need it."""
    out = subprocess.run([nm, "-A", "-P", "-g", archive], capture_output=True, text=True)
    if out.returncode != 0:
        raise RuntimeError(f"{nm} {archive}: {out.stderr.strip()}")
    strong, weak, needed = {}, set(), {}
    for line in out.stdout.splitlines():
        # "lib.a[obj.o]: symbol T 0 10" (the address and size may be missing)
        head, _, rest = line.partition(": ")
        fields = rest.split()
        if len(fields) < 2:
            continue
        symbol, kind = fields[0], fields[1]
        member = head[head.find("[") + 1: -1] if head.endswith("]") else os.path.basename(head)
        if kind == "U":
            needed.setdefault(symbol, set()).add(member)
        elif kind in STRONG or kind == "i":
            strong.setdefault(symbol, member)
        elif kind in WEAK:
            weak.add(symbol)
    return strong, weak, needed


def demangled(names):
    try:
        out = subprocess.run(["c++filt"], input="\n".join(names), capture_output=True, text=True)
        shown = out.stdout.splitlines()
        if out.returncode == 0 and len(shown) == len(names):
            return shown
    except OSError:
        pass
    return list(names)


def check(archives, nm="nm"):
    """Every symbol a layer needs and must not, as (layer, object, symbol,
    owner layer, owner object, why), sorted; archives maps layer -> path."""
    unknown = sorted(set(archives) - set(ALLOWED))
    if unknown:
        raise ValueError("no link rule for the layer(s) " + ", ".join(unknown) + ": give each one in ALLOWED")
    read = {layer: symbols(nm, path) for layer, path in archives.items()}
    owners = {}
    for layer, (strong, _, _) in read.items():
        for symbol, member in strong.items():
            owners.setdefault(symbol, []).append((layer, member))
    broken = []
    for layer, (strong, weak, needed) in sorted(read.items()):
        for symbol, members in needed.items():
            if symbol in strong or symbol in weak:
                continue
            for owner, owner_member in owners.get(symbol, []):
                if owner == layer:
                    continue
                allowed = ALLOWED[layer]
                if owner in allowed and (allowed[owner] is None or object_stem(owner_member) in allowed[owner]):
                    continue
                why = rule_text(layer)
                for member in sorted(members):
                    broken.append((layer, member, symbol, owner, owner_member, why))
    return sorted(broken)


def rule_text(layer):
    uses = ALLOWED[layer]
    if not uses:
        return layer + " uses nothing of the tree"
    parts = []
    for used, objects in uses.items():
        parts.append(used if objects is None else used + " (" + ", ".join(objects) + ")")
    return layer + " uses only " + ", ".join(parts)


def read_list(path):
    archives = {}
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            layer, _, archive = line.partition(" ")
            if not archive:
                raise ValueError(f"{path}:{number}: a layer and its archive, separated by a space")
            archives[layer] = archive.strip()
    return archives


def main(argv):
    nm = "nm"
    args = argv[1:]
    if len(args) >= 2 and args[0] == "--nm":
        nm, args = args[1], args[2:]
    if len(args) != 1:
        print("usage: layer_links.py [--nm NM] LIST", file=sys.stderr)
        return 2
    archives = read_list(args[0])
    missing = [path for path in archives.values() if not os.path.isfile(path)]
    if not archives or missing:
        print("layer links: no archive at " + ", ".join(missing or [args[0]]), file=sys.stderr)
        return 2
    broken = check(archives, nm)
    shown = demangled([b[2] for b in broken])
    for (layer, member, _, owner, owner_member, why), symbol in zip(broken, shown):
        print(f"{layer} ({member}) needs {symbol} of {owner} ({owner_member}): {why}")
    print(f"layer links: {len(archives)} layers, {len(broken)} symbols needed from above or beside")
    return 1 if broken else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
