"""quendar's copy against `LC_ALL=C tr a-z A-Z` and `cat` on the same
generated CR LF text (mixed case, lines of 0 to 200 bytes).

quendar runs as a user would run it with redirected streams: the file name on
piped standard input, standard output to a file, no controlling terminal. Its
run also holds the fixed tone waits of the done screen (about 2.04 s whatever
it copied); the copy time is the run's wall time less that fixed part.
Usage: quendar_copy.py [MiB ...] (default 100 1024) [--runs N]"""
import os
import random
import sys
import tempfile

from benchlib import BIN, QUENDAR_TONE_SECONDS, median, print_table, run_timed


def make_text(path, mebibytes):
    rng = random.Random(1995)
    letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ,.;:!?-()"
    block = bytearray()
    while len(block) < (1 << 20):
        n = rng.randint(0, 200)
        block += "".join(rng.choice(letters) for _ in range(n)).encode() + b"\r\n"
    block = bytes(block)
    # Whole blocks only, so that the text ends on a line end.
    with open(path, "wb") as f:
        for _ in range(max(1, (mebibytes << 20) // len(block))):
            f.write(block)


def bench_size(work, mebibytes, runs):
    source = os.path.join(work, "INPUT.TXT")
    make_text(source, mebibytes)
    output = os.path.join(work, "QUENDAR.TXT")
    results = {}

    def quendar(buffer):
        env = dict(os.environ, TEXTRT_SOUND="off")
        if buffer:
            env["TEXTRT_FILE_BUFFER"] = str(buffer)
        times, cpus, peaks = [], [], []
        for _ in range(runs):
            if os.path.exists(output):
                os.unlink(output)
            os.sync()  # no run pays for the writeback of the one before
            with open(os.path.join(work, "screen.out"), "wb") as out:
                wall, cpu, peak, status = run_timed([os.path.join(BIN, "quendar")], cwd=work,
                                                    stdin_bytes=b"input.txt\r", env=env, stdout=out)
            if status != 0 or os.path.getsize(output) != os.path.getsize(source):
                raise SystemExit(f"quendar failed (status {status})")
            times.append(wall - QUENDAR_TONE_SECONDS)
            cpus.append(cpu)
            peaks.append(peak)
        return median(times), median(cpus), max(peaks)

    def tool(argv):
        times, cpus, peaks = [], [], []
        for _ in range(runs):
            os.sync()
            with open(os.path.join(work, "tool.out"), "wb") as out:
                wall, cpu, peak, _ = run_timed(argv, stdin_file=source, stdout=out,
                                               env=dict(os.environ, LC_ALL="C"))
            times.append(wall)
            cpus.append(cpu)
            peaks.append(peak)
        return median(times), median(cpus), max(peaks)

    # Warm the page cache once before measuring anything.
    tool(["cat"])
    results["cat"] = tool(["cat"])
    results["tr a-z A-Z"] = tool(["tr", "a-z", "A-Z"])
    results["quendar"] = quendar(None)
    results["quendar, 512-byte buffers"] = quendar(512)
    os.unlink(source)
    if os.path.exists(output):
        os.unlink(output)
    tr_time = results["tr a-z A-Z"][0]
    cat_time = results["cat"][0]
    rows = []
    for name, (seconds, cpu, peak) in results.items():
        rows.append([name, f"{seconds:.3f}", f"{cpu:.3f}",
                     f"{seconds / tr_time:.2f}x", f"{seconds / cat_time:.2f}x", f"{peak / 1024:.1f}"])
    print_table(f"quendar copy, {mebibytes} MiB, median of {runs} runs (quendar: wall time less "
                f"{QUENDAR_TONE_SECONDS:.3f} s of tone waits)",
                ["command", "seconds", "cpu s", "vs tr", "vs cat", "peak MiB"], rows)
    return results


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    runs = 3
    if "--runs" in sys.argv:
        runs = int(sys.argv[sys.argv.index("--runs") + 1])
        args = [a for a in args if a != str(runs)]
    sizes = [int(a) for a in args] or [100, 1024]
    with tempfile.TemporaryDirectory(prefix="quendar-bench-") as work:
        for size in sizes:
            bench_size(work, size, runs)


if __name__ == "__main__":
    main()
