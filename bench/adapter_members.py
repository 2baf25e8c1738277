"""pkunzip ARCHIVE with no member list, as a user at the interpreter may ask
it: every member of archives of 5,000 to 40,000 deflated members extracted
into an empty folder. What the adapter does per member must not grow with
the members: the time per member at each size against the smallest is the
figure (1.00x is linear; the folder's own growth in the file system adds a
little). Median of RUNS runs, with the range of the ratios.
Usage: adapter_members.py [RUNS]   (default 3)"""
import os
import shutil
import sys
import tempfile
import zipfile

from benchlib import LIBEXEC, median, print_table, run_timed

SIZES = (5000, 10000, 20000, 40000)


def make_archive(path, count):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
        for i in range(count):
            archive.writestr(f"F{i:05d}.TXT", f"member {i}\r\n")


def main():
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 3
    with tempfile.TemporaryDirectory(prefix="adapter-members-") as work:
        per_member = {}
        for count in SIZES:
            archive = os.path.join(work, f"M{count}.ZIP")
            make_archive(archive, count)
            per_member[count] = []
            for _ in range(runs):
                folder = os.path.join(work, "run")
                os.mkdir(folder)
                shutil.copy(archive, os.path.join(folder, "BIG.ZIP"))
                wall, _, _, status = run_timed([os.path.join(LIBEXEC, "pkunzip"), "BIG"], cwd=folder)
                made = len(os.listdir(folder)) - 1
                shutil.rmtree(folder)
                if status != 0 or made != count:
                    raise SystemExit(f"{count} members: status {status}, {made} extracted")
                per_member[count].append(wall / count)
        base = per_member[SIZES[0]]
        rows = []
        for count in SIZES:
            ratios = [t / b for t, b in zip(per_member[count], base)]
            rows.append([str(count), f"{median(per_member[count]) * count:.2f}",
                         f"{1e6 * median(per_member[count]):.1f}",
                         f"{median(ratios):.2f}x ({min(ratios):.2f}x to {max(ratios):.2f}x)"])
        print_table(f"pkunzip with no member list, median of {runs} runs",
                    ["members", "seconds", "us per member", f"per member against {SIZES[0]}"], rows)


if __name__ == "__main__":
    main()
