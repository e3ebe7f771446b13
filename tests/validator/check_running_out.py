#!/usr/bin/env python3
"""A process that runs the module and runs out of memory or file handles is
the host's failure, not the module's crash: every command ends with status 7
and one line saying what ran out. The fixture takes all there is of it under
a limit set here: memory as its audio object is made (info and validate then
meet the failed allocation), file handles as it is loaded (compare's child
then opens the trace file it writes).

    check_running_out.py memory|handles MODHOST FIXTURE
"""
import resource
import subprocess
import sys

# What runs out: the limit set on the process, how much of it there is, the
# commands that meet it (the module named once for info and validate, twice
# for compare) and the one line each must end with.
RESOURCES = {
    "memory": (resource.RLIMIT_AS, 1 << 30, [["info"], ["validate", "--seed", "1"]], "memory"),
    "handles": (resource.RLIMIT_NOFILE, 64, [["compare", "--steps", "5"]], "file handles"),
}


def main():
    what, modhost, fixture = sys.argv[1:4]
    kind, limit, runs, named = RESOURCES[what]
    line = f"modhost: the process that runs the module ran out of {named}\n"
    problems = []
    for words in runs:
        modules = [fixture, fixture] if words[0] == "compare" else [fixture]
        command = [modhost, words[0]] + modules + words[1:]
        done = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True, timeout=120,
                              preexec_fn=lambda: resource.setrlimit(kind, (limit, limit)))
        err = done.stderr.decode("utf-8", "replace")
        print(f"{' '.join(words)}: status {done.returncode}\n--- stderr\n{err}---")
        if done.returncode != 7 or err != line:
            problems.append(f"{' '.join(words)}: status {done.returncode}, stderr {err!r}")
    for problem in problems:
        print("FAILED:", problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
