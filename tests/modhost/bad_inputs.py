#!/usr/bin/env python3
"""modhost's commands against bad inputs, one row per case.

Each row runs one modhost command line (through wine for the Windows build)
and checks its exit status, that a failure is answered in exactly one line
on stderr matching the row's pattern, and that it ends within the row's
limit. `--list` names the rows; `--row NAME` runs one (exit 77: skipped,
its fixture could not be built here).
"""
import argparse
import hashlib
import os
import re
import shutil
import subprocess
import sys
import time

MODULE_COMMANDS = ["info", "sweep", "plot", "validate"]
RUNNING_COMMANDS = ["info", "sweep", "plot"]  # validate's children are the validator's own
OUT = "{work}/out.svg"


def extra(command):
    """What a command needs besides its file."""
    return ["-o", OUT] if command == "plot" else (["--seed", "1", "--cycles", "20", "--steps", "50"]
                                                  if command == "validate" else [])


ROWS = {}


def row(name, args, status, pattern, stream="err", limit=30, setup=None, cwd=None, check=None, needs=None):
    ROWS[name] = dict(args=args, status=status, pattern=pattern, stream=stream, limit=limit, setup=setup,
                      cwd=cwd, check=check, needs=needs)


# Files that are not module files, for every command.
BAD_FILES = {
    "missing": ("{work}/no-such.sem", None, r"cannot load .*no-such\.sem: No such file or directory"),
    "folder": ("{work}", None, r"cannot load .*: it is a folder, not a module file"),
    "empty": ("{work}/empty.sem", "empty", r"cannot load .*the file is empty"),
    "text": ("{work}/notes.sem", "text", r"cannot load .*it is a text file"),
    "random_bytes": ("{work}/random.sem", "random", r"cannot load .*not an executable format \(its first bytes are "
                                                    r"[0-9a-f]{2} [0-9a-f]{2}"),
    "truncated_16_bytes": ("{work}/cut.sem", "cut:16", r"cannot load "),
    "truncated_300_bytes": ("{work}/cut.sem", "cut:300", r"cannot load .*truncated: 300 bytes, where its headers need"),
    "truncated_half": ("{work}/cut.sem", "cut:half", r"cannot load .*truncated: \d+ bytes, where its headers need"),
    "truncated_last_byte": ("{work}/cut.sem", "cut:-1", r"cannot load .*truncated: \d+ bytes, where its headers need"),
    "no_exports": ("{fx}/no_exports.sem", None, r"cannot load .*it has no export named getModuleProperties"),
    "windows_64_bit_dll": ("{fx}/win64.dll", None, r"cannot load .*it is a 64-bit Windows DLL \(PE32\+, x86-64\); "
                                                   r"this modhost loads "),
    "other_platform": ("{fx}/other_platform.sem", None, r"cannot load .*(it is a 32-bit Windows DLL \(PE32, x86\).*run "
                                                        r"the Windows build|it is a 64-bit ELF shared object \(x86-64\)"
                                                        r".*run the native build)"),
}
for command in MODULE_COMMANDS:
    for name, (path, setup, pattern) in BAD_FILES.items():
        needs = path if path.startswith("{fx}/win64") or path.startswith("{fx}/other") else None
        row(f"{command}.{name}", [command, path] + extra(command), 2, pattern, setup=setup, needs=needs)

# Modules whose exports misbehave, run in a child with a time limit.
for command in RUNNING_COMMANDS:
    row(f"{command}.export_crashes", [command, "{fx}/crash.sem"] + extra(command), 4,
        r"crashed \((signal 11 \(Segmentation fault\)|exception 0xc0000005, access violation) in crash\.sem\+0x[0-9a-f]+"
        r"( \([A-Za-z]+\+0x[0-9a-f]+\))?\) at: makeModule")
    row(f"{command}.export_hangs", [command, "{fx}/hang.sem", "--timeout", "2"] + extra(command), 5,
        r"did not finish within 2 s \(--timeout\) at: makeModule", limit=20)
    row(f"{command}.export_ends_the_process", [command, "{fx}/exit.sem"] + extra(command), 6,
        rf"ended the process \(exit status 0\) before {command} finished at: makeModule")
    row(f"{command}.export_aborts", [command, "{fx}/abort.sem"] + extra(command), 6,
        r"ended the process \((abort|exit status 3)\).* at: makeModule")
    row(f"{command}.hangs_while_loading", [command, "{fx}/hang_while_loading.sem", "--timeout", "2"] + extra(command),
        2, r"cannot load .*loading it did not finish within 2 s", limit=20)
row("info.no_objects", ["info", "{fx}/none.sem"], 0, r'makeModule\(0, 2\) answered null', stream="out")
row("sweep.no_objects", ["sweep", "{fx}/none.sem"], 1, r"makeModule\(0, 2\) answered null: the module has no GUI side")
row("plot.no_objects", ["plot", "{fx}/none.sem", "-o", OUT], 1, r"makeModule\(0, 2\) answered null")


def same_file_named(path_template):
    def check(work, out):
        path = path_template.format(work=work)
        digest = hashlib.sha256(open(path, "rb").read()).hexdigest()
        if digest not in out:
            return f"the header lacks the SHA-256 of {path} ({digest})"
        return None
    return check


# Paths: the very file named, whatever its name and wherever modhost runs.
SPECIAL = "{work}/a folder/kx Tolvar (copy) #1 & 'q' $x;=.sem"
for command in MODULE_COMMANDS:
    row(f"{command}.path_with_spaces_and_signs", [command, SPECIAL] + extra(command), 0,
        r"kx Tolvar \(copy\) #1 & 'q' \$x;=\.sem", stream="out", setup="copy:" + SPECIAL,
        check=same_file_named(SPECIAL))
    # A bare name in a folder that holds another file of that name than
    # modhost's own folder does.
    row(f"{command}.bare_name_is_the_file_in_this_folder", [command, "kx_Tolvar.sem"] + extra(command), None,
        r"", stream="out", setup="fixture-as:none.sem:{work}/kx_Tolvar.sem", cwd="{work}",
        check=same_file_named("{work}/kx_Tolvar.sem"))
    # Windows adds ".dll" to a name without an extension unless told not to.
    row(f"{command}.file_without_extension", [command, "{work}/kx_Tolvar_copy"] + extra(command), 0, r"kx_Tolvar_copy",
        stream="out", setup="copy:{work}/kx_Tolvar_copy", check=same_file_named("{work}/kx_Tolvar_copy"))
    row(f"{command}.bare_system_library_name", [command, "{system_library}"] + extra(command), 2,
        r"cannot load (libm\.so\.6|kernel32\.dll): No such file or directory", cwd="{work}")

# Letters beyond ASCII: Windows passes arguments in the system's code page,
# which holds accented Latin letters but not every script; a name it cannot
# carry is refused by name there, and works natively.
ACCENTED = "{work}/dossier été/kx_Tolvar ü.sem"
OTHER_SCRIPT = "{work}/日本語/kx_Tolvar.sem"
for command in MODULE_COMMANDS:
    # validate's report names the file as the loader takes it, in the code
    # page under Windows: its row checks the digest only.
    shown = r"dossier été.kx_Tolvar ü\.sem" if command != "validate" else r"sha256"
    row(f"{command}.path_with_accented_letters", [command, ACCENTED] + extra(command), 0, shown, stream="out",
        setup="copy:" + ACCENTED, check=same_file_named(ACCENTED))
row("sweep.path_in_another_script", ["sweep", OTHER_SCRIPT], {"native": 0, "windows": 2},
    {"native": r"日本語.kx_Tolvar\.sem", "windows": r"the argument .*日本語/kx_Tolvar\.sem.* holds characters that "
                                                  r"this system's code page \(\d+\) cannot pass"},
    stream={"native": "out", "windows": "err"}, setup="copy:" + OTHER_SCRIPT)

# Option values, each refused by name.
OPTIONS = [
    ("sweep", "steps_zero", ["--steps", "0"], r"--steps: 0 is outside 1 to 100000"),
    ("sweep", "steps_negative", ["--steps", "-1"], r"--steps: -1 is outside 1 to 100000"),
    ("sweep", "steps_word", ["--steps", "abc"], r'--steps: "abc" is not a whole number'),
    ("sweep", "steps_exponent", ["--steps", "1e9"], r'--steps: "1e9" is not a whole number'),
    ("sweep", "steps_trailing_letters", ["--steps", "10abc"], r'--steps: "10abc" is not a whole number'),
    ("sweep", "steps_fraction", ["--steps", "3.7"], r'--steps: "3.7" is not a whole number'),
    ("sweep", "steps_hex", ["--steps", "0x10"], r'--steps: "0x10" is not a whole number'),
    ("sweep", "steps_over_bound", ["--steps", "100001"], r"--steps: 100001 is outside 1 to 100000"),
    ("sweep", "steps_missing_value", ["--steps"], r"--steps: the value is missing"),
    ("sweep", "steps_twice", ["--steps", "2", "--steps", "3"], r"--steps: given more than once"),
    ("sweep", "report_unknown", ["--report", "bogus"], r"--report: bogus not in \{never,now,later\}"),
    ("sweep", "position_nan", ["--position", "nan"], r"--position: nan is not a finite single-precision number"),
    ("sweep", "position_minus_infinity", ["--position", "-inf"], r"--position: -inf is not a finite"),
    ("sweep", "strength_infinity", ["--strength", "inf"], r"--strength: inf is not a finite"),
    ("sweep", "strength_beyond_float", ["--strength", "1e39"], r"--strength: 1e39 is not a finite"),
    ("sweep", "position_word", ["--position", "half"], r'--position: "half" is not a number'),
    ("sweep", "unknown_option", ["--frobnicate", "1"], r'unknown option "--frobnicate"'),
    ("info", "pins_word", ["--pins", "abc"], r'--pins: "abc" is not a whole number'),
    ("info", "pins_negative", ["--pins", "-5"], r"--pins: -5 is outside 0 to 4096"),
    ("info", "pins_over_bound", ["--pins", "4097"], r"--pins: 4097 is outside 0 to 4096"),
    ("info", "extra_argument", ["again.sem"], r'unexpected argument "again.sem"'),
    ("plot", "steps_over_bound", ["-o", OUT, "--steps", "100001"], r"--steps: 100001 is outside 1 to 100000"),
    ("plot", "strength_nan", ["-o", OUT, "--strength", "nan"], r"--strength: nan is not a finite"),
    ("validate", "seed_word", ["--seed", "abc"], r'--seed: "abc" is not a whole number'),
    ("validate", "seed_negative", ["--seed", "-1"], r"--seed: -1 is outside 0 to 4294967295"),
    ("validate", "seed_over_bound", ["--seed", "4294967296"], r"--seed: 4294967296 is outside 0 to 4294967295"),
    ("validate", "only_unknown_check", ["--only", "exports,bogus"], r'--only: no check named "bogus"'),
    ("validate", "cycles_zero", ["--cycles", "0"], r"--cycles: 0 is outside 1 to 100000"),
    ("validate", "steps_exponent", ["--steps", "1e8"], r'--steps: "1e8" is not a whole number'),
    ("validate", "steps_over_bound", ["--steps", "1000001"], r"--steps: 1000001 is outside 1 to 1000000"),
]
for command in MODULE_COMMANDS:
    OPTIONS += [(command, "timeout_zero", ["--timeout", "0"], r"--timeout: 0 is outside 0.1 to 3600"),
                (command, "timeout_word", ["--timeout", "soon"], r'--timeout: "soon" is not a number'),
                (command, "timeout_nan", ["--timeout", "nan"], r"--timeout: nan is not a finite")]
for command, name, options, pattern in OPTIONS:
    base = [a for a in extra(command) if command != "plot"]
    row(f"{command}.{name}", [command, "{module}"] + base + options, 2, rf"^modhost {command}: {pattern}")

# Output files, checked before anything runs.
OUTPUTS = [
    ("plot", "output_in_missing_folder", ["-o", "{work}/no-such-folder/curve.svg"],
     r"cannot write .*curve\.svg: No such file or directory"),
    ("plot", "output_is_a_folder", ["-o", "{work}"], r"cannot write .*: it is a folder"),
    ("plot", "output_missing", [], r"--output is required"),
    ("validate", "json_in_missing_folder", ["--json", "{work}/no-such-folder/r.json"],
     r"cannot write .*r\.json: No such file or directory"),
    ("validate", "junit_is_a_folder", ["--junit", "{work}"], r"cannot write .*: it is a folder"),
]
for command, name, options, pattern in OUTPUTS:
    status = 2 if name == "output_missing" else 3
    base = extra(command) if command == "validate" else []
    row(f"{command}.{name}", [command, "{module}"] + base + options, status, pattern)

# The command line itself.
row("unknown_command", ["frobnicate", "{module}"], 2, r'^modhost: unknown command "frobnicate"')
row("no_command", [], 2, r"^modhost: a command is required")
row("unknown_top_option", ["--frobnicate"], 2, r'^modhost: unknown option "--frobnicate"')
row("version", ["--version"], 0, r"^modhost \d+\.\d+", stream="out")
row("help", ["--help"], 0, r"Usage: modhost", stream="out")
for command in MODULE_COMMANDS:
    row(f"{command}.help", [command, "--help"], 0, rf"Usage: modhost {command} ", stream="out")
    row(f"{command}.version", [command, "--version"], 0, r"^modhost \d+\.\d+", stream="out")
    row(f"{command}.file_missing_from_command_line", [command] + ([] if command == "validate" else extra(command)),
        2, rf"^modhost {command}: FILE is required")


def plot_has_no_carriage_returns(work, out):
    data = open(os.path.join(work, "out.svg"), "rb").read()
    return "the SVG has CR characters" if b"\r" in data else None


row("plot.svg_without_carriage_returns", ["plot", "{module}", "-o", OUT, "--steps", "50"], 0, r"wrote ",
    stream="out", check=plot_has_no_carriage_returns)


def make_files(setup, work, module, fixtures):
    if not setup:
        return
    kind, _, rest = setup.partition(":")
    if kind == "empty":
        open(os.path.join(work, "empty.sem"), "wb").close()
    elif kind == "text":
        with open(os.path.join(work, "notes.sem"), "w") as f:
            f.write("This is not a module file.\nJust some notes.\n")
    elif kind == "random":
        # Fixed bytes that are no executable format (not 0x7f 'E', not 'M' 'Z').
        data = bytes((i * 167 + 13) % 251 for i in range(4096))
        open(os.path.join(work, "random.sem"), "wb").write(b"\x91\x02" + data)
    elif kind == "cut":
        data = open(module, "rb").read()
        length = {"half": len(data) // 2, "-1": len(data) - 1}.get(rest) or int(rest)
        open(os.path.join(work, "cut.sem"), "wb").write(data[:length])
    elif kind == "copy":
        target = rest.format(work=work)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copyfile(module, target)
    elif kind == "fixture-as":
        name, _, target = rest.partition(":")
        shutil.copyfile(os.path.join(fixtures, name), target.format(work=work))


def run_row(name, options):
    entry = ROWS[name]
    work = os.path.join(options.work, name)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    windows = bool(options.emulator)
    values = dict(work=work, fx=options.fixtures, module=options.module,
                  system_library="kernel32.dll" if windows else "libm.so.6")
    platform = "windows" if windows else "native"
    for key in ("status", "pattern", "stream"):
        if isinstance(entry[key], dict):
            entry[key] = entry[key][platform]
    if entry["needs"] and not os.path.exists(entry["needs"].format(**values)):
        print(f"skipped: {entry['needs'].format(**values)} could not be built on this machine")
        return 77
    make_files(entry["setup"], work, options.module, options.fixtures)
    args = [a.format(**values) for a in entry["args"]]
    command = ([options.emulator] if options.emulator else []) + [options.modhost] + args
    cwd = entry["cwd"].format(**values) if entry["cwd"] else None
    print("running:", " ".join(repr(a) for a in command), f"(in {cwd})" if cwd else "")
    start = time.monotonic()
    try:
        done = subprocess.run(command, cwd=cwd, stdin=subprocess.DEVNULL, capture_output=True,
                              timeout=entry["limit"] * 3)
    except subprocess.TimeoutExpired:
        print(f"FAILED: still running after {entry['limit'] * 3} s")
        return 1
    seconds = time.monotonic() - start
    out = done.stdout.decode("utf-8", "replace")
    err = done.stderr.decode("utf-8", "replace")
    print(f"status {done.returncode} in {seconds:.2f} s\n--- stdout\n{out[:3000]}--- stderr\n{err[:3000]}---")
    problems = []
    expected = entry["status"]
    if expected is not None and done.returncode != expected:
        problems.append(f"exit status {done.returncode}, expected {expected}")
    if expected is None and done.returncode not in (0, 1):
        problems.append(f"exit status {done.returncode}, expected the module to run")
    if seconds > entry["limit"]:
        problems.append(f"took {seconds:.1f} s, more than its limit of {entry['limit']} s")
    text = out if entry["stream"] == "out" else err
    if entry["pattern"] and not re.search(entry["pattern"], text, re.MULTILINE):
        problems.append(f"the std{entry['stream']} lacks: {entry['pattern']}")
    if done.returncode not in (0, None) and expected not in (0, None):
        lines = [line for line in err.splitlines() if line.strip()]
        if len(lines) != 1:
            problems.append(f"{len(lines)} lines on stderr, expected one")
    # The same bytes on both builds: no "\r\n" from a stream in text mode.
    if "\r" in out or "\r" in err:
        problems.append("carriage returns in the output")
    if entry["check"]:
        problem = entry["check"](work, out)
        if problem:
            problems.append(problem)
    for problem in problems:
        print("FAILED:", problem)
    return 1 if problems else 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--list", action="store_true")
    parser.add_argument("--row")
    parser.add_argument("--modhost")
    parser.add_argument("--module")
    parser.add_argument("--fixtures")
    parser.add_argument("--work")
    parser.add_argument("--emulator", default="")
    options = parser.parse_args()
    if options.list:
        print("\n".join(ROWS))
        return 0
    return run_row(options.row, options)


if __name__ == "__main__":
    sys.exit(main())
