"""dir and tarven in a folder of 4,000 entries of which half have aliases
(long names, spaces, several dots), against the same folder with 8.3 names
only. The archives among the entries (ZIP, ARJ and LZH, each holding a
FILE_ID.DIZ) are aliased in the same share as the other entries. dir runs
through the interpreter with its output redirected, as tarven runs it;
tarven runs with Y on piped standard input and its output redirected.
Usage: names_aliases.py [ENTRIES] [ARCHIVES] [RUNS]"""
import os
import shutil
import subprocess
import sys
import tempfile

from benchlib import BIN, LIBEXEC, SOURCE_DIR, median, print_table, run_timed

sys.path.insert(0, os.path.join(SOURCE_DIR, "tests", "fixtures"))
from make_lzh import build_lzh  # noqa: E402

KINDS = ("ZIP", "ARJ", "LZH")
DIZ = b"An archive of the benchmark: its description.\r\n"


def templates(work):
    """One archive of each kind holding FILE_ID.DIZ: {extension: bytes}."""
    staging = os.path.join(work, "staging")
    os.makedirs(staging)
    with open(os.path.join(staging, "FILE_ID.DIZ"), "wb") as f:
        f.write(DIZ)
    made = {}
    subprocess.run(["zip", "-q", "-j", os.path.join(staging, "t.zip"), os.path.join(staging, "FILE_ID.DIZ")],
                   check=True)
    subprocess.run(["arj", "a", "-e", "-y", os.path.join(staging, "t.arj"), os.path.join(staging, "FILE_ID.DIZ")],
                   check=True, stdout=subprocess.DEVNULL)
    for kind in ("zip", "arj"):
        with open(os.path.join(staging, "t." + kind), "rb") as f:
            made[kind.upper()] = f.read()
    made["LZH"] = build_lzh([{"name": "FILE_ID.DIZ", "data": DIZ}])
    shutil.rmtree(staging)
    return made


# Long names as a sysop keeps them: words, spaces, dots, versions.
WORDS = ("amber", "binary", "cosmic", "doom", "electric", "fractal", "galactic", "hyper", "iron", "jungle",
         "kinetic", "lunar", "mega", "neon", "orbital", "pixel", "quantum", "retro", "super", "turbo",
         "ultra", "vector", "wizard", "xenon", "yellow", "zero", "arcade", "bbs", "demo", "tools")


def entry_names(entries, archives, aliased):
    """(host name, extension or None) of each entry: archives first. Of the
    aliased folder every second entry has a long name."""
    names = []
    for i in range(entries):
        kind = KINDS[i % 3] if i < archives else None
        long_name = aliased and i % 2 == 1
        word = WORDS[(i // 2) % len(WORDS)]
        if kind:
            # The kind leads the name, so that a ZIP and an ARJ never share the
            # base of their aliases, and with it their description's name
            # (as GAME.ZIP and GAME.ARJ would).
            name = f"{kind.lower()}-{word} collection v{i}.{i % 7}.{kind.lower()}" if long_name else f"A{i:05d}.{kind}"
        else:
            name = f"{word}-notes from {1990 + i % 30} part {i}.text" if long_name else f"F{i:05d}.DAT"
        names.append((name, kind))
    return names


def make_folder(path, names, archive_bytes):
    os.makedirs(path)
    for name, kind in names:
        with open(os.path.join(path, name), "wb") as f:
            f.write(archive_bytes[kind] if kind else b"data\r\n")


def time_dir(folder, runs):
    command = os.path.join(LIBEXEC, "command")
    times = []
    for _ in range(runs):
        wall, _, _, status = run_timed([command, "/C", "dir > DM~TMP"], cwd=folder)
        if status != 0:
            raise SystemExit(f"dir: status {status}")
        times.append(wall)
        os.remove(os.path.join(folder, "DM~TMP"))
    return median(times)


def time_tarven(master, work, archives, runs):
    times = []
    for _ in range(runs):
        folder = os.path.join(work, "run")
        shutil.copytree(master, folder)
        with open(os.path.join(work, "tarven.out"), "wb") as out:
            wall, _, _, status = run_timed([os.path.join(BIN, "tarven")], cwd=folder, stdin_bytes=b"y", stdout=out)
        made = sum(1 for n in os.listdir(folder) if n.upper().endswith(".DIZ"))
        if status != 0 or made != archives:
            raise SystemExit(f"tarven: status {status}, {made} of {archives} descriptions")
        times.append(wall)
        shutil.rmtree(folder)
    return median(times)


def main():
    entries = int(sys.argv[1]) if len(sys.argv) > 1 else 4000
    archives = int(sys.argv[2]) if len(sys.argv) > 2 else 600
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    with tempfile.TemporaryDirectory(prefix="names-bench-") as work:
        archive_bytes = templates(work)
        rows = []
        figures = {}
        for label, aliased in (("8.3 names only", False), ("half aliased", True)):
            master = os.path.join(work, label.replace(" ", "-"))
            make_folder(master, entry_names(entries, archives, aliased), archive_bytes)
            figures[label] = (time_dir(master, 10 * runs), time_tarven(master, work, archives, runs))
        base_dir, base_tarven = figures["8.3 names only"]
        for label, (dir_time, tarven_time) in figures.items():
            rows.append([label, f"{1000 * dir_time:.1f}", f"{dir_time / base_dir:.2f}x",
                         f"{tarven_time:.2f}", f"{1000 * tarven_time / archives:.2f}",
                         f"{tarven_time / base_tarven:.2f}x (goal <= 1.2x)"])
        print_table(f"dir and tarven in {entries} entries ({archives} archives), median of {runs} tarven runs "
                    f"and {10 * runs} dir runs",
                    ["folder", "dir ms", "dir ratio", "tarven s", "ms per archive", "tarven ratio"], rows)


if __name__ == "__main__":
    main()
