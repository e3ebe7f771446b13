#!/usr/bin/env python3
"""validate's memory stays flat in --steps and --cycles: what it checks is
judged as it goes, and only what a report needs is kept. Runs pin-fuzz at a
million steps and lifecycle at a hundred thousand rounds and reads the peak
resident size of the largest process modhost ran (its check child), as the
kernel counts it for waited-for descendants.

    check_memory.py MODHOST MODULE
"""
import subprocess
import sys

LIMIT_MB = 64
RUNS = [
    ["--only", "pin-fuzz", "--steps", "1000000"],
    ["--only", "pin-fuzz", "--steps", "1000000", "--out-of-range"],
    ["--only", "lifecycle", "--cycles", "100000"],
]


def main():
    modhost, module = sys.argv[1:3]
    problems = []
    for options in RUNS:
        command = [modhost, "validate", module, "--seed", "1"] + options
        # Each run in a process of its own, so that each peak is its own.
        measured = ("import resource, subprocess, sys\n"
                 "done = subprocess.run(sys.argv[1:], stdin=subprocess.DEVNULL, capture_output=True)\n"
                 "print(done.returncode, resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)\n"
                 "sys.stdout.write(done.stdout.decode('utf-8', 'replace'))\n")
        done = subprocess.run([sys.executable, "-c", measured] + command, capture_output=True, timeout=600)
        first, _, report = done.stdout.decode("utf-8", "replace").partition("\n")
        status, peak_kb = (int(word) for word in first.split())
        print(f"{' '.join(options)}: status {status}, peak {peak_kb / 1024:.1f} MB")
        if status != 0:
            problems.append(f"{' '.join(options)}: status {status}\n{report}")
        if peak_kb > LIMIT_MB * 1024:
            problems.append(f"{' '.join(options)}: peak {peak_kb / 1024:.1f} MB, over {LIMIT_MB} MB")
    for problem in problems:
        print("FAILED:", problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
