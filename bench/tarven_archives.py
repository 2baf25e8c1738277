"""tarven on generated directories of archives, each with a FILE_ID.DIZ of
a few lines, against a bare shell loop that does the same work with the
same archivers: extract the member, rename it to the archive's base name.
tarven runs with Y on piped standard input and its output redirected.

The directories: ZIP, ARJ and LZH mixed (LARGE archives, and SMALL of the
same mix); ZIP alone and ARJ alone (LARGE each); 1,600 ZIP and 400 ARJ mixed.
Each round runs, back to back and in an order that alternates between
rounds, tarven and the loop on each directory and tarven on the small one,
so that each round gives paired ratios of runs made moments apart:
  - tarven against the loop on each directory (goal: <= 0.3x on the large
    mixed one, ZIP alone and ARJ alone);
  - tarven on a terminal (a pseudo-terminal of 80 x 25, its Y typed when
    the question shows, each command on a terminal of its own) against the
    loop on one, on the large mixed directory (goal <= 0.3x);
  - tarven's time per archive on the large mixed directory against the
    small one (goal <= 1.15x: what a run costs per archive does not grow
    with the folder), and the loop's alike (what the file system's own
    growth is, with the same archivers);
  - tarven against the loop on the large mixed directory described before
    (a re-run: every archive has its description from a first run of
    tarven; goal <= 0.1x, as tarven opens none of them).
The table gives each ratio's median with its minimum and maximum over the
rounds, the machine's noise.
Usage: tarven_archives.py [ROUNDS] [LARGE] [SMALL]   (defaults 5, 2000, 200)"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

from benchlib import BIN, SOURCE_DIR, median, print_table, run_timed
from ptyrun import PtyProgram

sys.path.insert(0, os.path.join(SOURCE_DIR, "tests", "fixtures"))
from make_lzh import build_lzh  # noqa: E402

SHELL_LOOP = r"""
shopt -s nullglob
for f in *.ZIP *.ARJ *.LZH; do
  b=${f%.*}
  case $f in
    *.ZIP) unzip -qq -o "$f" FILE_ID.DIZ ;;
    *.ARJ) arj e -y "$f" FILE_ID.DIZ >/dev/null ;;
    *.LZH) lha eq "$f" FILE_ID.DIZ ;;
  esac
  mv FILE_ID.DIZ "$b.DIZ"
done
"""

GOAL_LARGE_AGAINST_SMALL = 1.15
GOAL_RERUN_AGAINST_LOOP = 0.1
GOAL_AGAINST_LOOP = 0.3


def three_kinds(count):
    return [("ZIP", "ARJ", "LZH")[i % 3] for i in range(count)]


def zip_and_arj(zips, arjs):
    """zips ZIP archives and arjs ARJ archives, the ARJ ones spread evenly."""
    total = zips + arjs
    return ["ARJ" if (i * arjs) // total != ((i + 1) * arjs) // total else "ZIP" for i in range(total)]


# name, the kinds of its archives in order, goal of tarven against the loop
def directories(large, small):
    return [
        (f"mixed {large}", three_kinds(large), GOAL_AGAINST_LOOP),
        (f"mixed {small}", three_kinds(small), None),
        (f"ZIP alone {large}", ["ZIP"] * large, GOAL_AGAINST_LOOP),
        (f"ARJ alone {large}", ["ARJ"] * large, GOAL_AGAINST_LOOP),
        ("1600 ZIP + 400 ARJ", zip_and_arj(1600, 400), None),
    ]


def description(i):
    """A FILE_ID.DIZ as archives carried them: a few short lines."""
    lines = [f"ARCHIVE {i:05d} - a tool of the BBS years", "", "Unpacks, lists and tests the archives of",
             "a file area, and keeps their descriptions", "beside them, as the sysop wants them.",
             f"Version 1.{i % 10}, freeware. Runs on any PC", "with 256 KB of memory and a hard disk."]
    return ("\r\n".join(lines) + "\r\n").encode()


def make_archives(folder, kinds):
    os.makedirs(folder)
    staging = os.path.join(folder, "..", "staging")
    os.makedirs(staging, exist_ok=True)
    for i, kind in enumerate(kinds):
        text = description(i)
        diz = os.path.join(staging, "FILE_ID.DIZ")
        with open(diz, "wb") as f:
            f.write(text)
        target = os.path.join(folder, f"A{i:05d}.{kind}")
        if kind == "ZIP":
            subprocess.run(["zip", "-q", "-j", target, diz], check=True)
        elif kind == "ARJ":
            subprocess.run(["arj", "a", "-e", "-y", target, diz], check=True, stdout=subprocess.DEVNULL)
        else:
            with open(target, "wb") as f:
                f.write(build_lzh([{"name": "FILE_ID.DIZ", "data": text}]))
    shutil.rmtree(staging)


def count_descriptions(folder):
    return sum(1 for n in os.listdir(folder) if n.upper().endswith(".DIZ"))


def count_archives(folder):
    return sum(1 for n in os.listdir(folder) if n.upper().endswith((".ZIP", ".ARJ", ".LZH")))


def described(master, work):
    """A copy of master that a run of tarven has described."""
    folder = master + "-described"
    shutil.copytree(master, folder, copy_function=shutil.copy2)
    with open(os.path.join(work, "tarven.out"), "wb") as out:
        _, _, _, status = run_timed([os.path.join(BIN, "tarven")], cwd=folder, stdin_bytes=b"y", stdout=out)
    if status != 0 or count_descriptions(folder) != count_archives(folder):
        raise SystemExit(f"the first run of tarven on {folder}: status {status}")
    return folder


def on_terminal(argv, folder, answer):
    """Seconds and exit status of argv run on a pseudo-terminal of 80 x 25 in
    folder, answer typed once its question shows."""
    start = time.perf_counter()
    program = PtyProgram(argv, cwd=folder)
    if answer is not None and program.wait_for(b"Continue (Y/N)", timeout=60) is None:
        raise SystemExit("tarven on a terminal showed no question")
    if answer is not None:
        program.send(answer)
    status = program.finish(timeout=600)
    return time.perf_counter() - start, status


def timed_run(label, master, work):
    """Seconds of one run of tarven or the loop on a fresh copy of master
    (its times kept, so that the descriptions of a described one stay as new
    as their archives)."""
    folder = os.path.join(work, "run")
    shutil.copytree(master, folder, copy_function=shutil.copy2)
    try:
        if label == "tarven":
            with open(os.path.join(work, "tarven.out"), "wb") as out:
                wall, _, _, status = run_timed([os.path.join(BIN, "tarven")], cwd=folder, stdin_bytes=b"y",
                                               stdout=out)
        elif label == "tarven on a terminal":
            wall, status = on_terminal([os.path.join(BIN, "tarven")], folder, b"y")
        elif label == "loop on a terminal":
            wall, status = on_terminal(["/bin/bash", "-c", SHELL_LOOP], folder, None)
        else:
            wall, _, _, status = run_timed(["bash", "-c", SHELL_LOOP], cwd=folder)
        count = count_archives(master)
        made = count_descriptions(folder)
        if status != 0 or made != count:
            raise SystemExit(f"{label}: status {status}, {made} of {count} descriptions")
        return wall
    finally:
        shutil.rmtree(folder)


def spread(values):
    return f"{median(values):.2f}x ({min(values):.2f}x to {max(values):.2f}x)"


def main():
    rounds = int(sys.argv[1]) if len(sys.argv) > 1 else 5
    large = int(sys.argv[2]) if len(sys.argv) > 2 else 2000
    small = int(sys.argv[3]) if len(sys.argv) > 3 else 200
    sets = directories(large, small)
    with tempfile.TemporaryDirectory(prefix="tarven-bench-") as work:
        masters = {}
        for name, kinds, _ in sets:
            masters[name] = os.path.join(work, "master " + name)
            make_archives(masters[name], kinds)
        large_name, small_name = sets[0][0], sets[1][0]
        masters["described"] = described(masters[large_name], work)
        runs = []
        for name, _, goal in sets:
            runs.append(("tarven", name))
            runs.append(("loop", name))
        runs += [("tarven", "described"), ("loop", "described"),
                 ("tarven on a terminal", large_name), ("loop on a terminal", large_name)]
        times = {run: [] for run in runs}
        for number in range(rounds):
            for run in runs if number % 2 == 0 else reversed(runs):
                times[run].append(timed_run(run[0], masters[run[1]], work))
        counts = {name: len(kinds) for name, kinds, _ in sets}
        counts["described"] = large
        rows = []
        for (label, name), values in times.items():
            rows.append([f"{label}, {name}", f"{median(values):.2f}", f"{min(values):.2f} to {max(values):.2f}",
                         f"{1000 * median(values) / counts[name]:.3f}",
                         f"{1000 * min(values) / counts[name]:.3f} to {1000 * max(values) / counts[name]:.3f}"])
        print_table(f"tarven and a shell loop on directories of archives, {rounds} rounds",
                    ["run", "median s", "range s", "ms per archive", "range ms per archive"], rows)
        ratios = []
        for name, _, goal in sets:
            if name == small_name:  # the small mixed one is for the per-archive figures alone
                continue
            against_loop = [t / s for t, s in zip(times[("tarven", name)], times[("loop", name)])]
            ratios.append([f"tarven / loop on {name}", spread(against_loop), f"<= {goal}x" if goal else "-"])
        large_small = [(t / large) / (s / small)
                       for t, s in zip(times[("tarven", large_name)], times[("tarven", small_name)])]
        ratios.append([f"tarven per archive, {large} / {small} mixed", spread(large_small),
                       f"<= {GOAL_LARGE_AGAINST_SMALL}x"])
        loop_large_small = [(t / large) / (s / small)
                            for t, s in zip(times[("loop", large_name)], times[("loop", small_name)])]
        ratios.append([f"loop per archive, {large} / {small} mixed", spread(loop_large_small), "-"])
        rerun_loop = [t / s for t, s in zip(times[("tarven", "described")], times[("loop", "described")])]
        ratios.append([f"tarven re-run / loop on {large_name} described before", spread(rerun_loop),
                       f"<= {GOAL_RERUN_AGAINST_LOOP}x"])
        terminal = [t / s for t, s in zip(times[("tarven on a terminal", large_name)],
                                          times[("loop on a terminal", large_name)])]
        ratios.append([f"tarven / loop on {large_name}, both on a terminal (first run)", spread(terminal),
                       f"<= {GOAL_AGAINST_LOOP}x"])
        print_table("paired ratios, median (min to max)", ["figure", "ratio", "goal"], ratios)


if __name__ == "__main__":
    main()
