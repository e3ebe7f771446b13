#!/usr/bin/env python3
"""A process that runs the module and runs out of memory is the host's
failure, not the module's crash: every command ends with status 7 and one
line saying what ran out. The module takes all the memory the process may
have (under an address-space limit set here) as its audio object is made.

    check_out_of_memory.py MODHOST FIXTURE
"""
import resource
import subprocess
import sys

LIMIT = 1 << 30
RUNS = [["info"], ["validate", "--seed", "1"]]
LINE = "modhost: the process that runs the module ran out of memory\n"


def limited():
    resource.setrlimit(resource.RLIMIT_AS, (LIMIT, LIMIT))


def main():
    modhost, fixture = sys.argv[1:3]
    problems = []
    for words in RUNS:
        command = [modhost, words[0], fixture] + words[1:]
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
