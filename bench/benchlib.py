"""Shared helpers of the benchmarks: where the programs are, timing runs,
medians, and a table printer."""
import os
import resource
import statistics
import subprocess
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


def run_timed(argv, cwd=None, stdin_bytes=None, env=None, stdout=subprocess.DEVNULL, detach=True):
    """Runs argv to its end; returns (wall seconds, cpu seconds, peak RSS KiB, exit status).
    detach starts it in a new session, without a controlling terminal."""
    start = time.perf_counter()
    proc = subprocess.Popen(argv, cwd=cwd, stdin=subprocess.PIPE if stdin_bytes is not None else subprocess.DEVNULL,
                            stdout=stdout, stderr=subprocess.DEVNULL, env=env, start_new_session=detach)
    if stdin_bytes is not None:
        proc.stdin.write(stdin_bytes)
        proc.stdin.close()
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.perf_counter() - start
    proc.returncode = os.waitstatus_to_exitcode(status)
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss, proc.returncode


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
