"""tarven on generated directories of archives (ZIP, ARJ and LZH mixed, each
with a FILE_ID.DIZ) against a bare shell loop that does the same work with
the same archivers: extract the member, rename it to the archive's base
name. tarven runs with Y on piped standard input and its output redirected.

Each round runs, back to back and in an order that alternates between
rounds, tarven and the loop on the large directory and tarven on the small
one, so that each round gives paired ratios of runs made moments apart:
  - tarven against the loop on the large directory (goal <= 0.6x);
  - tarven's time per archive on the large directory against the small one
    (goal <= 1.15x: what a run costs per archive does not grow with the
    folder).
  - tarven against the loop on the large directory described before (a
    re-run: every archive has its description from a first run of tarven;
    goal <= 0.1x, as tarven opens none of them).
The table gives each ratio's median with its minimum and maximum over the
rounds, the machine's noise.
Usage: tarven_archives.py [ROUNDS] [LARGE] [SMALL]   (defaults 5, 2000, 200)"""
import os
import shutil
import subprocess
import sys
import tempfile

from benchlib import BIN, SOURCE_DIR, median, print_table, run_timed

sys.path.insert(0, os.path.join(SOURCE_DIR, "tests", "fixtures"))
from make_lzh import build_lzh  # noqa: E402

SHELL_LOOP = r"""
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

GOAL_AGAINST_LOOP = 0.6
GOAL_LARGE_AGAINST_SMALL = 1.15
GOAL_RERUN_AGAINST_LOOP = 0.1


def make_archives(folder, count):
    os.makedirs(folder)
    staging = os.path.join(folder, "..", "staging")
    os.makedirs(staging, exist_ok=True)
    for i in range(count):
        kind = ("ZIP", "ARJ", "LZH")[i % 3]
        name = f"A{i:05d}"
        text = f"Archive {i}: a description of what it holds.\r\n".encode()
        diz = os.path.join(staging, "FILE_ID.DIZ")
        with open(diz, "wb") as f:
            f.write(text)
        target = os.path.join(folder, f"{name}.{kind}")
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
    with tempfile.TemporaryDirectory(prefix="tarven-bench-") as work:
        masters = {}
        for count in (large, small):
            masters[count] = os.path.join(work, f"master{count}")
            make_archives(masters[count], count)
        masters["described"] = described(masters[large], work)
        runs = [("tarven", large), ("loop", large), ("tarven", small), ("tarven", "described"), ("loop", "described")]
        times = {run: [] for run in runs}
        for number in range(rounds):
            for run in runs if number % 2 == 0 else reversed(runs):
                times[run].append(timed_run(run[0], masters[run[1]], work))
        rerun_loop = [t / s for t, s in zip(times[("tarven", "described")], times[("loop", "described")])]
        against_loop = [t / s for t, s in zip(times[("tarven", large)], times[("loop", large)])]
        large_small = [(t / large) / (s / small) for t, s in zip(times[("tarven", large)], times[("tarven", small)])]
        rows = []
        for (label, count), values in times.items():
            what = f"{label} on {count}" if count != "described" else f"{label} on {large} described before"
            per = large if count == "described" else count
            rows.append([what, f"{median(values):.2f}", f"{min(values):.2f} to {max(values):.2f}",
                         f"{1000 * median(values) / per:.2f}"])
        print_table(f"tarven and a shell loop on {large} and {small} archives, {rounds} rounds",
                    ["run", "median s", "range s", "ms per archive"], rows)
        print_table("paired ratios, median (min to max)",
                    ["figure", "ratio", "goal"],
                    [[f"tarven / loop on {large}", spread(against_loop), f"<= {GOAL_AGAINST_LOOP}x"],
                     [f"tarven per archive, {large} / {small}", spread(large_small),
                      f"<= {GOAL_LARGE_AGAINST_SMALL}x"],
                     [f"tarven re-run / loop on {large} described before", spread(rerun_loop),
                      f"<= {GOAL_RERUN_AGAINST_LOOP}x"]])


if __name__ == "__main__":
    main()
