#!/usr/bin/env python3
"""The control module under modhost, one row per case.

The control module is the detent written again from the format's
description, sharing no file with the shipped module: validate must find
no fault in it, and compare must find it the same as kx_Tolvar.sem on
every seed of the table. Built by the machine's other compiler, it is
compared with --any-nan, since the NaN that arithmetic makes is that
compiler's. `--list` names the rows; `--row NAME` runs one.
"""
import argparse
import re
import shlex
import subprocess
import sys

SEEDS = list(range(1, 21))
# Seeds per row, so that the rows run side by side.
GROUP = 5

# The one ending that only this project's binding makes: the format leaves
# the pin number to the host, and the control trusts it, so the check warns.
BINDING_ONLY = {"fatal-status-past-last-pin": r"^the module trusts the host's pin number: "}
VALIDATE_OPTIONS = ["--seed", "1", "--cycles", "200", "--steps", "2000"]


def run(options, args, limit=300):
    command = ([options.emulator] if options.emulator else []) + [options.modhost] + args
    print("running:", " ".join(shlex.quote(a) for a in command))
    done = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True, timeout=limit)
    out = done.stdout.decode("utf-8", "replace")
    err = done.stderr.decode("utf-8", "replace")
    print(f"status {done.returncode}\n--- stdout\n{out[:6000]}--- stderr\n{err[:2000]}---")
    return done.returncode, out, err


def validate(options, module, problems):
    status, out, err = run(options, ["validate", module] + VALIDATE_OPTIONS)
    rows = re.findall(r"^  (\S+) \.+ ([A-Z]+) +\S+s(?:  (.*))?$", out, re.MULTILINE)
    if not rows:
        problems.append(f"status {status}: no check rows in the report")
    for check, verdict, reason in rows:
        if check in BINDING_ONLY:
            if verdict not in ("PASSED", "WARNING") or (
                    verdict == "WARNING" and not re.search(BINDING_ONLY[check], reason or "")):
                problems.append(f"{check} {verdict}: {reason}")
            continue
        # The control ends through the runtime's own assert: every other
        # ending the format requires must pass.
        if check.startswith("fatal-") and verdict != "PASSED":
            problems.append(f"{check} {verdict}: {reason}")
            continue
        if verdict in ("PASSED", "WARNING", "SKIPPED"):
            continue
        problems.append(f"{check} {verdict}: {reason}")
    if err:
        problems.append("stderr is not empty")


def compare(options, other, seeds, extra, problems):
    for seed in seeds:
        status, out, err = run(options, ["compare", options.module, other, "--seed", str(seed)] + extra)
        nans = "; any two NaNs taken as equal" if "--any-nan" in extra else ""
        wanted = f"same: 500 steps compared (GUI in report modes now, later and never; audio{nans}), seed {seed}\n"
        if status != 0 or out != wanted or err:
            first = out.splitlines()[0] if out else err.strip()
            problems.append(f"seed {seed}: status {status}: {first}")


def rows(other_compiler):
    groups = [SEEDS[i:i + GROUP] for i in range(0, len(SEEDS), GROUP)]
    names = ["validate"] + [f"compare.seeds_{g[0]}_{g[-1]}" for g in groups]
    if other_compiler:
        names += ["validate_other_compiler"]
        names += [f"compare_other_compiler.seeds_{g[0]}_{g[-1]}" for g in groups]
    return names


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--list", action="store_true")
    for name in ("--row", "--modhost", "--module", "--control", "--other-compiler"):
        parser.add_argument(name)
    parser.add_argument("--emulator", default="")
    options = parser.parse_args()
    if options.list:
        print("\n".join(rows(options.other_compiler)))
        return 0
    problems = []
    kind, _, group = options.row.partition(".")
    if kind == "validate":
        validate(options, options.control, problems)
    elif kind == "validate_other_compiler":
        validate(options, options.other_compiler, problems)
    else:
        first, last = (int(n) for n in re.fullmatch(r"seeds_(\d+)_(\d+)", group).groups())
        seeds = [s for s in SEEDS if first <= s <= last]
        if kind == "compare":
            compare(options, options.control, seeds, [], problems)
        else:
            compare(options, options.other_compiler, seeds, ["--any-nan"], problems)
    for problem in problems:
        print("FAILED:", problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
