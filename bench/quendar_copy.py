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

    def quendar_once(buffer):
        env = dict(os.environ, TEXTRT_SOUND="off")
        if buffer:
            env["TEXTRT_FILE_BUFFER"] = str(buffer)
        if os.path.exists(output):
            os.unlink(output)
        os.sync()  # no run pays for the writeback of the one before
        with open(os.path.join(work, "screen.out"), "wb") as out:
            wall, cpu, peak, status = run_timed([os.path.join(BIN, "quendar")], cwd=work,
                                                stdin_bytes=b"input.txt\r", env=env, stdout=out)
        if status != 0 or os.path.getsize(output) != os.path.getsize(source):
            raise SystemExit(f"quendar failed (status {status})")
        return wall - QUENDAR_TONE_SECONDS, cpu, peak

    def tool_once(argv):
        os.sync()
        with open(os.path.join(work, "tool.out"), "wb") as out:
            wall, cpu, peak, _ = run_timed(argv, stdin_file=source, stdout=out, env=dict(os.environ, LC_ALL="C"))
        return wall, cpu, peak

    commands = {
        "cat": lambda: tool_once(["cat"]),
        "tr a-z A-Z": lambda: tool_once(["tr", "a-z", "A-Z"]),
        "quendar": lambda: quendar_once(None),
        "quendar, 512-byte buffers": lambda: quendar_once(512),
    }
    # Warm the page cache once before measuring anything; then each round
    # runs every command once, so that a slower spell of the machine falls
    # on all of them alike.
    tool_once(["cat"])
    samples = {name: [] for name in commands}
    for _ in range(runs):
        for name, command in commands.items():
            samples[name].append(command())
    for name, taken in samples.items():
        results[name] = (median([t[0] for t in taken]), median([t[1] for t in taken]), max(t[2] for t in taken))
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
    runs = 5
    if "--runs" in sys.argv:
        runs = int(sys.argv[sys.argv.index("--runs") + 1])
        args = [a for a in args if a != str(runs)]
    sizes = [int(a) for a in args] or [100, 1024]
    with tempfile.TemporaryDirectory(prefix="quendar-bench-") as work:
        for size in sizes:
            bench_size(work, size, runs)


if __name__ == "__main__":
    main()
