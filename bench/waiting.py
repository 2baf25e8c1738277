"""Waiting: CPU used while tarven waits at its Y/N prompt, the time from a
key sent to the screen changing, and the time from the program's start to its
first screen. tarven runs on a pseudo-terminal of 80 x 25."""
import os
import sys
import tempfile
import time

from benchlib import BIN, median, print_table
from ptyrun import PtyProgram

PROMPT = b"Continue (Y/N)"


def one_run(work, wait_seconds):
    program = PtyProgram([os.path.join(BIN, "tarven")], cwd=work)
    first_screen = program.wait_for(PROMPT)
    if first_screen is None:
        raise SystemExit("tarven showed no prompt")
    cpu_before = program.cpu_seconds()
    program.read_for(wait_seconds)
    cpu_during = program.cpu_seconds() - cpu_before
    before = len(program.received)
    sent = time.perf_counter()
    program.send(b"n")
    while len(program.received) == before:
        if not program.read_some(5):
            break
    latency = time.perf_counter() - sent
    program.finish()
    return first_screen, cpu_during / wait_seconds, latency


def main():
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 5
    wait_seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 5.0
    starts, loads, latencies = [], [], []
    with tempfile.TemporaryDirectory(prefix="tarven-wait-") as work:
        for _ in range(runs):
            start, load, latency = one_run(work, wait_seconds)
            starts.append(start)
            loads.append(load)
            latencies.append(latency)
    print_table(f"tarven waiting on a pseudo-terminal, median of {runs} runs",
                ["figure", "median", "worst", "goal"],
                [["CPU while waiting at Y/N (% of one core)", f"{100 * median(loads):.2f}",
                  f"{100 * max(loads):.2f}", "< 1"],
                 ["key sent to screen changed (ms)", f"{1000 * median(latencies):.2f}",
                  f"{1000 * max(latencies):.2f}", "< 5"],
                 ["start to first screen (ms)", f"{1000 * median(starts):.2f}", f"{1000 * max(starts):.2f}",
                  "< 10"]])


if __name__ == "__main__":
    main()
