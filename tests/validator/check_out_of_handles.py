#!/usr/bin/env python3
"""A process that runs the module and runs out of file handles is the
host's failure, not the module's crash: every command ends with status 7
and one line saying what ran out. The module opens descriptors until none
are left (under a limit set here) as it is loaded; compare's child then
opens the trace file it writes.

    check_out_of_handles.py MODHOST FIXTURE
"""
import resource
import subprocess
import sys

LIMIT = 64
RUNS = [["compare", "--steps", "5"]]
LINE = "modhost: the process that runs the module ran out of file handles\n"


def limited():
    resource.setrlimit(resource.RLIMIT_NOFILE, (LIMIT, LIMIT))


def main():
    modhost, fixture = sys.argv[1:3]
    problems = []
    for words in RUNS:
        command = [modhost, words[0], fixture, fixture] + words[1:]
        done = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True, timeout=120,
                              preexec_fn=limited)
        err = done.stderr.decode("utf-8", "replace")
        print(f"{' '.join(words)}: status {done.returncode}\n--- stderr\n{err}---")
        if done.returncode != 7 or err != LINE:
            problems.append(f"{' '.join(words)}: status {done.returncode}, stderr {err!r}")
    for problem in problems:
        print("FAILED:", problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
