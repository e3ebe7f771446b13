#!/usr/bin/env python3
"""modhost compare on pairs of files, one row per case.

Files that behave alike (the module built again, with other optimisation
levels, and written once more) must compare the same over several seeds;
each fixture that differs from the module in one behaviour must be found,
shrunk, and its repro line must show the same difference again; a file that
crashes, hangs or ends the process part-way is named. `--list` names the rows; `--row NAME` runs one.
"""
import json
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import row_table  # noqa: E402

SEEDS = [1, 2, 3, 4]

# Files that a host cannot tell from the module.
ALIKE = ["rebuilt_again", "rebuilt_O0", "rebuilt_O2", "faithful"]

# Each fixture's one difference: where compare must find it first, and how
# many steps the shrunk repro may keep at most.
DIFFERS = {
    "single_precision_bound": (r"GUI, report \w+, (step|edge) \d+", 4),
    "inclusive_edge": (r"GUI, report \w+, (step|edge) \d+", 4),
    "read_order": (r"GUI, report \w+, ((step|edge) \d+|(edges, )?opening)", 3),
    "extra_write": (r"GUI, report \w+, ((step|edge) \d+|(edges, )?opening)", 3),
    "pin_flag": (r"pin table", None),
    "second_process_call": (r"audio, step \d+", 1),
}

# Fixtures that differ from the module at one edge each, which compare's
# fixed opening steps reach whatever the seed: each must be found, in those
# steps, on every seed of the table.
EDGE_SEEDS = [1, 2, 3, 7, 42, 4294967295]
EDGES = {
    "default_strength": "the default strength one ulp above 0.1",
    "negative_strength_at_p": "a handle at P takes the lower stretch when S is negative",
    "zero_strength_at_p": "a handle at P lies outside the zone when S is zero",
    "nan_strength": "a NaN strength gives indicator 0",
    "nan_handle": "a NaN handle gives indicator 0",
    "subnormal_handle": "a subnormal handle is flushed to zero",
    "largest_handle": "the largest finite handle is taken for 1",
    "infinite_handle": "an infinite handle is taken for 1 or 0",
    "negative_zero": "an animation mapping's -0 becomes +0",
    "below_one": "the float below one is written as one",
    "nan_sign": "a NaN the animation mapping makes carries the other sign",
    # The zone's bounds as the module computes them: also in DIFFERS, where
    # their shrinking is shown.
    "inclusive_edge": "a handle at P+S lies outside the zone",
    "single_precision_bound": "P+S rounded to single precision",
}
EDGE_WHERE = r"GUI, report \w+, (edge \d+|edges, opening)"
NAN_ONLY = ", only in the bits of NaNs (--any-nan takes any two NaNs as equal)"

# Command lines refused before anything runs: status 2 and this one line.
BAD_COMMAND_LINES = [
    (["{module}"], r"^modhost compare: B is required \(see modhost compare --help\)$"),
    (["{module}", "{module}", "--steps", "0"], r"^modhost compare: --steps: 0 is outside 1 to 5000 "),
    (["{module}", "{module}", "--seed", "4294967296"], r"^modhost compare: --seed: 4294967296 is outside "),
    (["{module}", "{module}", "--report", "now,soon"], r"^modhost compare: --report: \"soon\" is not now, later or never "),
    (["{module}", "{module}", "--report", "now,now"], r"^modhost compare: --report: \"now\" is given twice "),
    (["{module}", "{module}", "--only-steps", "7-3"], r"^modhost compare: --only-steps: \"7-3\" is not a step number "),
    (["{module}", "{module}", "--steps", "10", "--only-steps", "10"],
     r"^modhost compare: --only-steps: step 10 is beyond the 10 steps \(--steps\) "),
    (["{module}", "{missing}"], r"^modhost: cannot load .*missing\.sem"),
    (["{module}", "{module}", "extra"], r"^modhost compare: unexpected argument \"extra\" "),
    (["{module}", "{module}", "--trace-file", "{missing}"],
     r"^modhost compare: unknown option \"--trace-file\" \(see modhost compare --help\)$"),
]

ROWS = [f"alike.{name}" for name in ALIKE] + [f"differs.{name}" for name in DIFFERS] + [
    f"edge.{name}" for name in EDGES] + [
    "ends_part_way.crash_later", "ends_part_way.hang_later", "ends_part_way.exit_later", "does_not_load", "bad_command_lines", "help_and_version", "json_different", "json_same", "json_over_an_input"]


# Both builds print the same bytes: "\n" ends every line.
CARRIAGE_RETURNS = []


def run(options, args, limit=120):
    command = row_table.command(options, args)
    print("running:", " ".join(shlex.quote(a) for a in command))
    done = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True, timeout=limit)
    out = done.stdout.decode("utf-8", "replace")
    err = done.stderr.decode("utf-8", "replace")
    print(f"status {done.returncode}\n--- stdout\n{out[:4000]}--- stderr\n{err[:2000]}---")
    if "\r" in out or "\r" in err:
        CARRIAGE_RETURNS.append(" ".join(args))
    return done.returncode, out, err


def fixture(options, name):
    return os.path.join(options.fixtures, name + ".sem")


def alike(options, name, problems):
    for seed in SEEDS:
        status, out, err = run(options, ["compare", options.module, fixture(options, name), "--seed", str(seed)])
        wanted = (f"same: 500 steps compared (GUI in report modes now, later and never; audio), "
                  f"seed {seed}\n")
        if status != 0 or out != wanted or err:
            problems.append(f"seed {seed}: status {status}, expected 0 and exactly {wanted!r}")


def difference_block(out):
    """The first difference as shown, without the header and repro."""
    start = out.find("first difference\n")
    end = out.find("repro: ")
    return out[start:end] if start >= 0 else ""


def differs(options, name, problems):
    where, most = DIFFERS[name]
    for seed in SEEDS[:3]:
        status, out, err = run(options, ["compare", options.module, fixture(options, name), "--seed", str(seed)])
        if status != 1:
            problems.append(f"seed {seed}: status {status}, expected 1")
            continue
        if not re.match(rf"different: {where}, seed {seed}, 500 steps", out):
            problems.append(f"seed {seed}: the first line does not name {where!r}")
        if err:
            problems.append(f"seed {seed}: stderr is not empty")
        shown = difference_block(out)
        sides = re.findall(r"^  A    (.*)\n  B    (.*)$", shown, re.MULTILINE)
        if not sides or sides[0][0] == sides[0][1]:
            problems.append(f"seed {seed}: the first lines shown for A and B do not differ")
        repro = re.search(r"^repro: modhost (.*)$", out, re.MULTILINE)
        if not repro:
            problems.append(f"seed {seed}: no repro line")
            continue
        args = shlex.split(repro.group(1))
        only = args[args.index("--only-steps") + 1] if "--only-steps" in args else None
        if most is not None:
            count = sum(int(b) - int(a) + 1 if b else 1
                        for a, b in re.findall(r"(\d+)(?:-(\d+))?", only or "")) if only else 500
            if count > most:
                problems.append(f"seed {seed}: the repro keeps {count} steps, more than {most}")
        again_status, again, _ = run(options, args)
        if again_status != 1 or difference_block(again) != shown:
            problems.append(f"seed {seed}: the repro line does not show the same difference")


def edge(options, name, problems):
    """Found in the fixed steps on every seed; the repro shows it again."""
    nan_only = name == "nan_sign"
    for seed in EDGE_SEEDS:
        status, out, err = run(options, ["compare", options.module, fixture(options, name), "--seed", str(seed)])
        first = out.splitlines()[0] if out else ""
        if status != 1 or err:
            problems.append(f"seed {seed}: status {status}, expected 1 and nothing on stderr ({EDGES[name]})")
            continue
        if not re.match(rf"different: {EDGE_WHERE}, seed {seed}, 500 steps, shrunk to 0 steps", first):
            problems.append(f"seed {seed}: not found in the fixed steps: {first!r}")
        if first.endswith(NAN_ONLY) != nan_only:
            problems.append(f"seed {seed}: the first line {'does not say' if nan_only else 'says'} "
                            f"the difference is only in NaN bits: {first!r}")
        if seed == EDGE_SEEDS[0]:
            repro = re.search(r"^repro: modhost (.*)$", out, re.MULTILINE)
            again_status, again, _ = run(options, shlex.split(repro.group(1)) if repro else ["compare"])
            if again_status != 1 or difference_block(again) != difference_block(out):
                problems.append(f"seed {seed}: the repro line does not show the same difference")
    if nan_only:
        # Any NaN equals any other: then nothing differs.
        for seed in EDGE_SEEDS[:2]:
            status, out, _ = run(options, ["compare", options.module, fixture(options, name), "--seed", str(seed),
                                           "--any-nan"])
            wanted = (f"same: 500 steps compared (GUI in report modes now, later and never; audio; any two NaNs "
                      f"taken as equal), seed {seed}\n")
            if status != 0 or out != wanted:
                problems.append(f"seed {seed} with --any-nan: status {status}, expected 0 and {wanted!r}")


# How each fixture that misbehaves part-way is named, natively and under
# Windows, and its word on stdout.
ENDINGS = {
    "crash_later": (r"crashed \((signal 11|exception 0xc0000005).*\)", "crashed"),
    "hang_later": (r"did not finish within 3 s \(--timeout\)", "did not finish"),
    "exit_later": (r"ended the process \(exit status 0\) before compare finished", "ended the process"),
}


def ends_part_way(options, name, problems):
    pattern, word = ENDINGS[name]
    bad = fixture(options, name)
    for files, which in (([options.module, bad], "B"), ([bad, options.module], "A")):
        status, out, err = run(options, ["compare"] + files + ["--seed", "1", "--timeout", "3"])
        lines = err.splitlines()
        if status != 1:
            problems.append(f"{which}: status {status}, expected 1")
        if len(lines) != 1 or not re.search(rf"{name}\.sem {pattern} at: GUI, report \w+, (step|edge) \d+: ", err):
            problems.append(f"{which}: stderr is not one line naming the file, what happened and the step")
        if not out.startswith(f"{which}: {word}, seed 1\nrepro: modhost compare "):
            problems.append(f"stdout does not name {which} and give a repro line")


def does_not_load(options, work, problems):
    notes = os.path.join(work, "notes.sem")
    with open(notes, "w") as f:
        f.write("not a module\n")
    for args in (["compare", options.module, notes], ["compare", notes, options.module]):
        status, out, err = run(options, args)
        if status != 2 or len(err.splitlines()) != 1 or "cannot load" not in err or out:
            problems.append(f"{args}: status {status}, expected 2 and one line saying it cannot load")


def bad_command_lines(options, work, problems):
    values = dict(module=options.module, missing=os.path.join(work, "missing.sem"))
    for args, pattern in BAD_COMMAND_LINES:
        status, out, err = run(options, ["compare"] + [a.format(**values) for a in args])
        if status != 2 or out or len(err.splitlines()) != 1 or not re.search(pattern, err):
            problems.append(f"{args}: status {status}, expected 2 and one line matching {pattern!r}")


def help_and_version(options, problems):
    status, out, err = run(options, ["compare", "--help"])
    if status != 0 or "Usage: modhost compare [OPTIONS] A B" not in out or err:
        problems.append(f"--help: status {status}, or no usage on stdout")
    status, out, err = run(options, ["compare", "--version"])
    if status != 0 or not out.startswith("modhost ") or err:
        problems.append(f"--version: status {status}, or no version on stdout")


def json_report(options, work, name, problems):
    report = os.path.join(work, "result.json")
    other = fixture(options, "read_order" if name == "different" else "rebuilt_again")
    status, out, _ = run(options, ["compare", options.module, other, "--seed", "5", "--json", report])
    try:
        result = json.load(open(report))
    except (OSError, ValueError) as error:
        problems.append(f"no JSON result: {error}")
        return
    if result.get("result") != name or result.get("seed") != 5 or len(result.get("files", [])) != 2:
        problems.append(f"the JSON says {result.get('result')!r}, seed {result.get('seed')!r}")
    if name == "different":
        difference = result.get("difference", {})
        if status != 1 or difference.get("a") == difference.get("b") or not difference.get("repro"):
            problems.append("the JSON difference lacks two answers that differ, or the repro")
        if difference.get("repro") not in out:
            problems.append("the JSON repro is not the one printed")
    elif status != 0:
        problems.append(f"status {status}, expected 0")


def json_over_an_input(options, work, problems):
    copy = os.path.join(work, "copy.sem")
    shutil.copyfile(options.module, copy)
    before = open(copy, "rb").read()
    status, _, err = run(options, ["compare", options.module, copy, "--json", copy])
    if status != 2 or len(err.splitlines()) != 1 or open(copy, "rb").read() != before:
        problems.append(f"status {status}: the JSON report over an input is not refused as a bad command line, or the input changed")


def run_row(name, options):
    problems = []
    work = tempfile.mkdtemp(prefix="kx_compare_")
    try:
        kind, _, case = name.partition(".")
        if kind == "alike":
            alike(options, case, problems)
        elif kind == "differs":
            differs(options, case, problems)
        elif kind == "edge":
            edge(options, case, problems)
        elif kind == "ends_part_way":
            ends_part_way(options, case, problems)
        elif kind == "does_not_load":
            does_not_load(options, work, problems)
        elif kind == "bad_command_lines":
            bad_command_lines(options, work, problems)
        elif kind == "help_and_version":
            help_and_version(options, problems)
        elif kind == "json_different":
            json_report(options, work, "different", problems)
        elif kind == "json_same":
            json_report(options, work, "same", problems)
        elif kind == "json_over_an_input":
            json_over_an_input(options, work, problems)
        else:
            problems.append(f"no row {name!r}")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    problems += [f"carriage returns in the output of: {args}" for args in CARRIAGE_RETURNS]
    for problem in problems:
        print("FAILED:", problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(row_table.main(ROWS, run_row))
