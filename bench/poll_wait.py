"""Polling: the CPU a program takes while it polls the keyboard with nothing
typed, and the time from a key sent to the program's answer on the screen
(key read by poll_key, a few cells drawn, the next poll flushing them). The
program runs on a pseudo-terminal of 80 x 25."""
import os
import random
import sys
import time

from benchlib import BUILD_DIR, median, print_table
from ptyrun import PtyProgram

PROGRAM = os.path.join(BUILD_DIR, "bench", "poll_wait")


def cpu_while_idle(program, seconds):
    before = program.cpu_seconds()
    program.read_for(seconds)
    return (program.cpu_seconds() - before) / seconds


def key_latencies(program, count):
    latencies = []
    for i in range(count):
        # Let the program settle into its quiet polling between keys, the
        # slowest case: it then waits on the key queue rather than spinning.
        program.read_for(random.uniform(0.02, 0.06))
        before = len(program.received)
        sent = time.perf_counter()
        program.send(b"a")
        # The renderer sends only what changed: any byte is the answer.
        while len(program.received) == before:
            if time.perf_counter() - sent > 5 or not program.read_some(5):
                raise SystemExit(f"no answer to key {i + 1}")
        latencies.append(time.perf_counter() - sent)
    return latencies


def main():
    seconds = float(sys.argv[1]) if len(sys.argv) > 1 else 3.0
    keys = int(sys.argv[2]) if len(sys.argv) > 2 else 100
    program = PtyProgram([PROGRAM])
    if program.wait_for(b"polling") is None:
        raise SystemExit("the polling program did not start")
    load = cpu_while_idle(program, seconds)
    latencies = sorted(key_latencies(program, keys))
    program.send(b"q")
    program.finish()
    worst = latencies[-1]
    p95 = latencies[int(0.95 * (len(latencies) - 1))]
    print_table(f"Polling with nothing typed ({seconds:.0f} s) and {keys} keys on a pseudo-terminal",
                ["figure", "value", "goal"],
                [["CPU while polling (% of one core)", f"{100 * load:.2f}", "< 2"],
                 ["key sent to answer on screen, median (ms)", f"{1000 * median(latencies):.2f}", "< 10"],
                 ["key sent to answer on screen, 95th percentile (ms)", f"{1000 * p95:.2f}", "< 10"],
                 ["key sent to answer on screen, worst (ms)", f"{1000 * worst:.2f}", ""]])


if __name__ == "__main__":
    main()
