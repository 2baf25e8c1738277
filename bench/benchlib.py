"""Shared helpers of the benchmarks: where the programs are, timing runs,
medians, and a table printer."""
import os
import statistics
import time

SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD_DIR = os.environ.get("TEXTRT_BUILD_DIR", os.path.join(SOURCE_DIR, "build"))
BIN = os.path.join(BUILD_DIR, "bin")
LIBEXEC = os.path.join(BUILD_DIR, "libexec", "textrt")

# sound(f, 6) plays 198 timer periods of 2048 / 1193180 s. Of quendar's seven
# tones the seventh starts when the sixth is in its last period and is then
# cut off by the end of the run, so the run spends 5 x 198 + 197 periods in
# tone waits whatever it copies.
TIMER_PERIOD = 2048 / 1193180
QUENDAR_TONE_SECONDS = (5 * 198 + 197) * TIMER_PERIOD


def run_timed(argv, cwd=None, stdin_bytes=None, env=None, stdout=None, stdin_file=None, detach=True):
    """Runs argv to its end; returns (wall seconds, cpu seconds, peak RSS KiB, exit status).
    The child is started with posix_spawn, so that its peak memory is its own
    and not the forked copy of this interpreter. detach starts it in a new
    session, without a controlling terminal. stdout is a file object or None
    (discarded); stdin comes from stdin_bytes, from stdin_file, or is empty."""
    actions = []
    read_end = write_end = None
    if stdin_bytes is not None:
        read_end, write_end = os.pipe()
        actions.append((os.POSIX_SPAWN_DUP2, read_end, 0))
    elif stdin_file is not None:
        actions.append((os.POSIX_SPAWN_OPEN, 0, stdin_file, os.O_RDONLY, 0))
    else:
        actions.append((os.POSIX_SPAWN_OPEN, 0, "/dev/null", os.O_RDONLY, 0))
    if stdout is not None:
        actions.append((os.POSIX_SPAWN_DUP2, stdout.fileno(), 1))
    else:
        actions.append((os.POSIX_SPAWN_OPEN, 1, "/dev/null", os.O_WRONLY, 0))
    actions.append((os.POSIX_SPAWN_OPEN, 2, "/dev/null", os.O_WRONLY, 0))
    # The peak memory comes from a small helper that starts the program itself.
    peak_file = os.path.join(BUILD_DIR, "bench", f"peak.{os.getpid()}")
    argv = [os.path.join(BUILD_DIR, "bench", "peak_rss"), peak_file] + list(argv)
    old_cwd = os.getcwd()
    if cwd:
        os.chdir(cwd)
    try:
        start = time.perf_counter()
        pid = os.posix_spawnp(argv[0], argv, env if env is not None else os.environ,
                              file_actions=actions, setsid=detach)
    finally:
        os.chdir(old_cwd)
    if read_end is not None:
        os.close(read_end)
        os.write(write_end, stdin_bytes)
        os.close(write_end)
    _, status, usage = os.wait4(pid, 0)
    wall = time.perf_counter() - start
    with open(peak_file) as f:
        peak = int(f.read())
    os.unlink(peak_file)
    return wall, usage.ru_utime + usage.ru_stime, peak, os.waitstatus_to_exitcode(status)


def median(values):
    return statistics.median(values)


def print_table(title, header, rows):
    widths = [max(len(str(x)) for x in col) for col in zip(header, *rows)]
    print(title)
    line = "  ".join(str(h).ljust(w) for h, w in zip(header, widths))
    print(line)
    print("  ".join("-" * w for w in widths))
    for row in rows:
        print("  ".join(str(c).ljust(w) for c, w in zip(row, widths)))
    print()
