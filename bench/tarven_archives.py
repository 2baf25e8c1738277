"""tarven on a generated directory of 2000 archives (ZIP, ARJ and LZH mixed,
each with a FILE_ID.DIZ) against a bare shell loop that does the same work with
the same archivers: extract the member, rename it to the archive's base name.
tarven runs with Y on piped standard input and its output redirected.
Usage: tarven_archives.py [ARCHIVES] [RUNS]"""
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


def main():
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 2000
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    with tempfile.TemporaryDirectory(prefix="tarven-bench-") as work:
        master = os.path.join(work, "master")
        make_archives(master, count)
        tarven_times, loop_times = [], []
        for _ in range(runs):
            for label, times in (("tarven", tarven_times), ("loop", loop_times)):
                folder = os.path.join(work, label)
                shutil.copytree(master, folder)
                if label == "tarven":
                    with open(os.path.join(work, "tarven.out"), "wb") as out:
                        wall, _, _, status = run_timed([os.path.join(BIN, "tarven")], cwd=folder,
                                                       stdin_bytes=b"y", stdout=out)
                else:
                    wall, _, _, status = run_timed(["bash", "-c", SHELL_LOOP], cwd=folder)
                made = count_descriptions(folder)
                if status != 0 or made != count:
                    raise SystemExit(f"{label}: status {status}, {made} of {count} descriptions")
                times.append(wall)
                shutil.rmtree(folder)
        t, s = median(tarven_times), median(loop_times)
        print_table(f"tarven on {count} archives against a shell loop, median of {runs} runs",
                    ["command", "seconds", "ms per archive", "ratio"],
                    [["tarven", f"{t:.2f}", f"{1000 * t / count:.2f}", f"{t / s:.2f}x (goal <= 1.3x)"],
                     ["shell loop", f"{s:.2f}", f"{1000 * s / count:.2f}", "1.00x"]])


if __name__ == "__main__":
    main()
