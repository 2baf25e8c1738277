"""quendar's copy against `LC_ALL=C tr a-z A-Z`, `dd conv=ucase bs=64k` and
`cat` on the same generated CR LF text (mixed case, lines of 0 to 200 bytes),
and the floor: quendar's steps for each line with no library (copy_floor).

quendar runs as a user would run it with redirected streams: the file name on
piped standard input, standard output to a file, no controlling terminal. Its
run also holds the fixed tone waits of the done screen (about 2.04 s whatever
it copied); the copy time is the run's wall time less that fixed part.

The runs are paired: each round runs every command once, one after the other
(in the opposite order every other round), so that a slower spell of the
machine falls on all of them alike, and every ratio is taken between runs of
the same round. The tables give the median of
each figure and, for the ratios, the lowest and highest of the rounds: the
machine's noise. Peak memory is the largest of the rounds.
Usage: quendar_copy.py [MiB ...] (default 256 1024) [--rounds N] (default 5)"""
import os
import random
import statistics
import sys
import tempfile

from benchlib import BIN, BUILD_DIR, QUENDAR_TONE_SECONDS, print_table, run_timed

# quendar's per-line steps with no library (bench/copy_floor.cpp): the floor.
FLOOR = os.path.join(BUILD_DIR, "bench", "copy_floor")

# quendar ahead of dd, and at most this share of tr's time.
GOAL_VS_TR = 0.35
GOAL_PEAK_MIB = 8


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


def ratio_text(values):
    """median (lowest-highest)"""
    return f"{statistics.median(values):.2f}x ({min(values):.2f}-{max(values):.2f})"


def bench_size(work, mebibytes, rounds):
    source = os.path.join(work, "INPUT.TXT")
    make_text(source, mebibytes)
    size = os.path.getsize(source)
    output = os.path.join(work, "QUENDAR.TXT")
    expected_tail = None
    with open(source, "rb") as f:
        f.seek(max(0, size - 4096))
        expected_tail = f.read().upper()

    def quendar_once(buffer):
        env = dict(os.environ, TEXTRT_SOUND="off")
        env.pop("TEXTRT_FILE_BUFFER", None)
        if buffer:
            env["TEXTRT_FILE_BUFFER"] = str(buffer)
        if os.path.exists(output):
            os.unlink(output)
        os.sync()  # no run pays for the writeback of the one before
        with open(os.path.join(work, "screen.out"), "wb") as out:
            wall, cpu, peak, status = run_timed([os.path.join(BIN, "quendar")], cwd=work,
                                                stdin_bytes=b"input.txt\r", env=env, stdout=out)
        if status != 0 or os.path.getsize(output) != size:
            raise SystemExit(f"quendar failed (status {status})")
        with open(output, "rb") as f:
            f.seek(max(0, size - 4096))
            if f.read() != expected_tail:
                raise SystemExit("quendar's copy differs from the upper-cased input")
        return wall - QUENDAR_TONE_SECONDS, cpu, peak

    def tool_once(argv):
        os.sync()
        with open(os.path.join(work, "tool.out"), "wb") as out:
            wall, cpu, peak, status = run_timed(argv, stdin_file=source, stdout=out,
                                                env=dict(os.environ, LC_ALL="C"))
        if status != 0:
            raise SystemExit(f"{argv[0]} failed (status {status})")
        return wall, cpu, peak

    commands = {
        "cat": lambda: tool_once(["cat"]),
        "tr a-z A-Z": lambda: tool_once(["tr", "a-z", "A-Z"]),
        "dd conv=ucase bs=64k": lambda: tool_once(["dd", "conv=ucase", "bs=64k", "status=none"]),
        "quendar": lambda: quendar_once(None),
        "quendar, 512-byte buffers": lambda: quendar_once(512),
    }
    if os.path.exists(FLOOR):
        commands["the same loop, no library"] = lambda: tool_once([FLOOR])
    # Warm the page cache once before measuring anything.
    tool_once(["cat"])
    samples = {name: [] for name in commands}
    for round_number in range(rounds):
        order = list(commands.items())
        if round_number % 2:
            order.reverse()
        for name, command in order:
            samples[name].append(command())
    os.unlink(source)
    for leftover in (output, os.path.join(work, "tool.out")):
        if os.path.exists(leftover):
            os.unlink(leftover)

    def wall(name):
        return [s[0] for s in samples[name]]

    rows = []
    for name, taken in samples.items():
        versus_tr = [a / b for a, b in zip(wall(name), wall("tr a-z A-Z"))]
        versus_dd = [a / b for a, b in zip(wall(name), wall("dd conv=ucase bs=64k"))]
        peak = max(t[2] for t in taken) / 1024
        seconds = statistics.median(wall(name))
        rows.append([name, f"{seconds:.3f}", f"{min(wall(name)):.3f}-{max(wall(name)):.3f}",
                     f"{size / seconds / 1e9:.2f}", f"{statistics.median(t[1] for t in taken):.3f}",
                     ratio_text(versus_tr), ratio_text(versus_dd), f"{peak:.1f}"])
    print_table(f"quendar copy, {mebibytes} MiB ({size} bytes), {rounds} paired rounds (quendar: wall time "
                f"less {QUENDAR_TONE_SECONDS:.3f} s of tone waits); ratios: median (lowest-highest)",
                ["command", "seconds", "range s", "GB/s", "cpu s", "vs tr", "vs dd", "peak MiB"], rows)
    versus_tr = [a / b for a, b in zip(wall("quendar"), wall("tr a-z A-Z"))]
    versus_dd = [a / b for a, b in zip(wall("quendar"), wall("dd conv=ucase bs=64k"))]
    peak = max(t[2] for t in samples["quendar"]) / 1024
    print(f"quendar vs tr, {mebibytes} MiB: {ratio_text(versus_tr)} (goal <= {GOAL_VS_TR:.2f}x); "
          f"vs dd {ratio_text(versus_dd)} (goal < 1.00x); "
          f"peak memory {peak:.1f} MiB (goal <= {GOAL_PEAK_MIB} MiB)")
    print()


def main():
    args = sys.argv[1:]
    rounds = 5
    if "--rounds" in args:
        at = args.index("--rounds")
        rounds = int(args[at + 1])
        del args[at:at + 2]
    if rounds < 1:
        raise SystemExit("--rounds must be at least 1")
    sizes = [int(a) for a in args] or [256, 1024]
    with tempfile.TemporaryDirectory(prefix="quendar-bench-") as work:
        for size in sizes:
            bench_size(work, size, rounds)


if __name__ == "__main__":
    main()
