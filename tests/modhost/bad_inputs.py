#!/usr/bin/env python3
"""modhost's commands against bad inputs, one row per case.

Each row runs one modhost command line (through wine for the Windows build)
and checks its exit status, that a failure is answered in exactly one line
on stderr matching the row's pattern, and that it ends within the row's
limit. `--list` names the rows; `--row NAME` runs one (exit 77: skipped,
its fixture could not be built here).
"""
import atexit
import hashlib
import os
import re
import select
import shutil
import subprocess
import sys
import time

import row_table

MODULE_COMMANDS = ["info", "sweep", "plot", "validate"]
RUNNING_COMMANDS = ["info", "sweep", "plot"]  # validate's children are the validator's own
OUT = "{work}/out.svg"


def extra(command):
    """What a command needs besides its file."""
    return ["-o", OUT] if command == "plot" else (["--seed", "1", "--cycles", "20", "--steps", "50"]
                                                  if command == "validate" else [])


ROWS = {}


def row(name, args, status, pattern, stream="err", limit=30, setup=None, cwd=None, check=None, needs=None, env=None,
        signal=None, runs=1, only=None, out=None, folder=None, err=None):
    """`env`: variables for the run ({work} filled in); `signal`: (sign, number) sent to modhost alone once the
    run shows the sign (wait_for_sign); `runs`: that many at once, each judged; `only`: "native" or "windows"
    when the row cannot be built on the other (its reason as a second item); `out`: stdout is "full"
    (/dev/full) or "closed" (a pipe whose reader has gone) instead of read; `folder`: the run's temporary folder a small file system of its
    own, ("full", KiB left free) or ("read-only",); `err`: stderr is "full" (nothing of it is judged)."""
    ROWS[name] = dict(args=args, status=status, pattern=pattern, stream=stream, limit=limit, setup=setup,
                      cwd=cwd, check=check, needs=needs, env=env, signal=signal, runs=runs, only=only, out=out,
                      folder=folder, err=err)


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
# Loading that goes wrong is a file that does not load, in one wording
# whichever command loads it.
for command in MODULE_COMMANDS:
    row(f"{command}.hangs_while_loading", [command, "{fx}/hang_while_loading.sem", "--timeout", "2"] + extra(command),
        2, r"^modhost: cannot load .*hang_while_loading\.sem: loading it did not finish within 2 s$", limit=20)
    # The Windows loader catches a fault in a library's initialisation and
    # refuses the file with its own words.
    row(f"{command}.crashes_while_loading", [command, "{fx}/crash_while_loading.sem"] + extra(command), 2,
        {"native": r"^modhost: cannot load .*crash_while_loading\.sem: the process crashed while loading it "
                   r"\(signal 11 \(Segmentation fault\)( in [^)]*)?\)$",
         "windows": r"^modhost: cannot load .*crash_while_loading\.sem: No access to memory location \(error 998\)"})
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
        r"cannot load [^ ]*[/\\](libm\.so\.6|kernel32\.dll): No such file or directory", cwd="{work}")

# Letters beyond ASCII, in any script: Windows programs read their
# arguments in UTF-16 and print UTF-8, as native ones do.
ACCENTED = "{work}/dossier été/kx_Tolvar ü.sem"
OTHER_SCRIPT = "{work}/日本語/kx_Tolvar.sem"
UNICODE = "{work}/été/ünï модуль.sem"
for command in MODULE_COMMANDS:
    row(f"{command}.path_with_accented_letters", [command, ACCENTED] + extra(command), 0,
        r"dossier été.kx_Tolvar ü\.sem", stream="out", setup="copy:" + ACCENTED, check=same_file_named(ACCENTED))
    row(f"{command}.path_in_other_scripts", [command, UNICODE] + extra(command), 0, r"été.ünï модуль\.sem",
        stream="out", setup="copy:" + UNICODE, check=same_file_named(UNICODE))
row("sweep.path_in_another_script", ["sweep", OTHER_SCRIPT], 0, r"日本語.kx_Tolvar\.sem", stream="out",
    setup="copy:" + OTHER_SCRIPT, check=same_file_named(OTHER_SCRIPT))
# Under wine in the C locale the letters never reach the program: the line
# says so (natively the name arrives as it is, and is simply missing).
row("info.missing_name_in_the_c_locale", ["info", "{work}/été/absent.sem"], 2,
    {"native": r"cannot load .*absent\.sem: No such file or directory$",
     "windows": r"cannot load .*absent\.sem: No such file or directory \(the locale is C, .*UTF-8 locale"},
    env={"LC_ALL": "C", "LC_CTYPE": "C", "LANG": "C"})

# A name whose bytes are not UTF-8 works everywhere, and the reports carry
# it: natively byte for byte (JSON's \udcXX, as Python's surrogateescape
# reads it; the JUnit file's text "\xe9"), under wine as Windows names it.
NOT_UTF8 = "{work}/caf\udce9.sem"  # the byte 0xe9 alone, as Python passes it on


def reports_carry_the_name(work, out, json_key, junit=False):
    import json
    import xml.dom.minidom
    path = NOT_UTF8.format(work=work)
    try:
        report = json.load(open(os.path.join(work, "r.json"), encoding="utf-8", errors="surrogateescape"))
        if junit:
            xml.dom.minidom.parse(os.path.join(work, "r.xml"))
    except Exception as error:  # noqa: BLE001 - any fault in a report is the finding
        return f"a report is not whole: {error}"
    named = report["module"] if json_key == "module" else report["files"][0]["path"]
    if not re.search(r"caf.\.sem$", named) or (not named.startswith("Z:") and named != path):
        return f"the JSON report names {named!r}, not {path!r}"
    if junit and not named.startswith("Z:") and "caf\\xe9.sem" not in open(os.path.join(work, "r.xml")).read():
        return "the JUnit report does not name caf\\xe9.sem"
    return None


for command in RUNNING_COMMANDS:
    row(f"{command}.path_not_utf8", [command, NOT_UTF8] + extra(command), 0, r"caf.\.sem", stream="out",
        setup="copy:" + NOT_UTF8)
row("validate.path_not_utf8", ["validate", NOT_UTF8, "--only", "exports", "--json", "{work}/r.json", "--junit",
    "{work}/r.xml"], 0, r"SUCCESS", stream="out", setup="copy:" + NOT_UTF8,
    check=lambda work, out: reports_carry_the_name(work, out, "module", junit=True))
row("compare.path_not_utf8", ["compare", NOT_UTF8, "{module}", "--steps", "20", "--json", "{work}/r.json"], 0,
    r"^same: ", stream="out", setup="copy:" + NOT_UTF8,
    check=lambda work, out: reports_carry_the_name(work, out, "files"))

# What the module path names: only a regular file is opened, and nothing is
# read from anything else.
SPECIAL_FILES = {
    "fifo": ("{work}/pipe.sem", "fifo:{work}/pipe.sem", r"cannot load .*pipe\.sem: not a regular file"),
    "device_zero": ("/dev/zero", None, r"cannot load .*zero: not a regular file"),
    "device_null": ("/dev/null", None, r"cannot load .*null: not a regular file"),
    "socket": ("{work}/socket.sem", "socket:{work}/socket.sem", r"cannot load .*socket\.sem: not a regular file"),
    "control_characters_in_name": ("{work}/two\nlines\x1b.sem", None,
                                   r"cannot load .*two\\nlines\\x1b\.sem: No such file or directory"),
}
for command in MODULE_COMMANDS:
    for name, (path, setup, pattern) in SPECIAL_FILES.items():
        row(f"{command}.{name}", [command, path] + extra(command), 2, pattern, setup=setup, limit=10)
    # A link is shown as the path given, on both builds.
    row(f"{command}.path_through_a_link", [command, "{work}/link.sem"] + extra(command), 0, r"link\.sem",
        stream="out", setup="link:{work}/link.sem", check=same_file_named("{work}/link.sem"))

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
    ("sweep", "steps_with_a_space", ["--steps", " 2"], r'--steps: " 2" is not a whole number'),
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
    # Leading zeros are not octal: read as octal, each of these would be
    # within its bounds.
    ("validate", "cycles_with_leading_zero", ["--cycles", "0200000"], r"--cycles: 200000 is outside 1 to 100000"),
    ("serve", "port_with_leading_zero", ["--port", "0100000"], r"--port: 100000 is outside 0 to 65535"),
    # Empty names are refused before anything runs.
    ("plot", "output_empty", ["-o", ""], r"--output: the file name is empty"),
    ("validate", "json_empty", ["--json", ""], r"--json: the file name is empty"),
    ("validate", "junit_empty", ["--junit", ""], r"--junit: the file name is empty"),
    ("compare", "json_empty", ["--json", ""], r"--json: the file name is empty"),
    ("compare", "only_steps_empty", ["--only-steps", ""], r"--only-steps: the list is empty"),
]
# One wording for one mistake, on every command that takes it.
for command in ("sweep", "serve", "compare"):
    OPTIONS.append((command, "report_unknown", ["--report", "bogus"], r'--report: "bogus" is not now, later or never '
                                                                     r'\(see'))
for command in MODULE_COMMANDS:
    OPTIONS += [(command, "timeout_zero", ["--timeout", "0"], r"--timeout: 0 is outside 0.1 to 3600"),
                (command, "timeout_word", ["--timeout", "soon"], r'--timeout: "soon" is not a number'),
                (command, "timeout_nan", ["--timeout", "nan"], r"--timeout: nan is not a finite"),
                # What strtod would take and --steps refuses.
                (command, "timeout_hex", ["--timeout", "0x10"], r'--timeout: "0x10" is not a number in decimal'),
                (command, "timeout_with_a_space", ["--timeout", " 2"], r'--timeout: " 2" is not a number in decimal')]
for command, name, options, pattern in OPTIONS:
    base = [a for a in extra(command) if command != "plot"] + (["{module}"] if command == "compare" else [])
    row(f"{command}.{name}", [command, "{module}"] + base + options, 2, rf"^modhost {command}: {pattern}")

# Whole numbers are decimal, whatever zeros lead them.
row("sweep.steps_with_leading_zero", ["sweep", "{module}", "--steps", "08"], 0, r"^0\.875 ", stream="out")
row("validate.seed_with_leading_zero", ["validate", "{module}", "--only", "exports", "--seed", "010"], 0,
    r"^seed +10$", stream="out")
# Every float the tools print reads back, and the child reads what the
# parent read: FLT_MAX in its shortest form, written out in full, and a
# value that rounds to it.
for name, value in (("shortest", "3.4028235e38"), ("in_full", "340282346638528859811704183484516925440"),
                    ("rounded", "3.4028234e38"), ("negative", "-3.4028235e38")):
    row(f"sweep.position_largest_float_{name}", ["sweep", "{module}", "--steps", "2", "--position", value], 0,
        r"^# Tolvar Position -?3\.4028235e\+38,", stream="out")
row("sweep.position_beyond_the_largest_float", ["sweep", "{module}", "--position", "3.4028236e38"], 2,
    r"^modhost sweep: --position: 3\.4028236e38 is not a finite single-precision number")

# Standard output is an output like any report, on every command: a full
# device is status 3 naming the stream, a reader that went away 141 at the
# next line, as SIGPIPE does natively (validate stops there, without running
# its other checks).
STREAM_COMMANDS = {
    "info": ["info", "{module}"],
    # Enough lines to pass any pipe's or stream's buffer, few enough to finish
    # well within the time limit on a loaded machine under the sanitizers.
    "sweep": ["sweep", "{module}", "--steps", "20000"],
    "plot": ["plot", "{module}", "-o", OUT, "--steps", "50"],
    "validate": ["validate", "{module}"],
    "compare": ["compare", "{module}", "{module}", "--steps", "20"],
    "help": ["--help"],
    "serve": ["serve", "{module}", "--port", "0"],
}
for command, args in STREAM_COMMANDS.items():
    row(f"{command}.standard_output_full", args, 3, r"^modhost: cannot write standard output: No space left on device$",
        out="full", limit=60, check=lambda work, out: nothing_left(work, wait=2))
    # Before a run starts (--help) natively the signal itself ends modhost,
    # which a shell shows as 141 too.
    closed = {"native": -13, "windows": 141} if command == "help" else 141
    row(f"{command}.standard_output_closed", args, closed, r"", out="closed",
        check=lambda work, out: nothing_left(work, wait=2))

# Standard error too: serve, which says where it listens there and then
# serves, ends with status 3 however well it served.
row("serve.standard_error_full", ["serve", "{module}", "--port", "0"], 3, r"", err="full", signal=("listening", 2),
    limit=30, check=lambda work, out: nothing_left(work, wait=2))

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



def unchanged(path_template, digest_of):
    """The file at the path still holds what `digest_of` names ("module": the module's bytes, "old": the
    words an earlier run left)."""
    def check(work, out):
        path = path_template.format(work=work)
        data = open(path, "rb").read()
        if digest_of == "old" and data != OLD_REPORT:
            return f"{path} was changed: {data[:80]!r}"
        if digest_of == "module" and not data.startswith((b"\x7fELF", b"MZ")):
            return f"{path} is no longer the module file: {data[:80]!r}"
        return None
    return check


OLD_REPORT = b"the report of an earlier run\n"
# An output that is an input, by any name, is a bad command line: the
# module file is never written.
for command, options in (("validate", ["--json", "{work}/m.sem"]), ("validate", ["--junit", "{work}/link.xml"]),
                         ("plot", ["-o", "{work}/link.xml"])):
    name = "output_is_the_module" if options[1].endswith("m.sem") else "output_links_to_the_module"
    row(f"{command}.{name}", [command, "{work}/m.sem"] + options + extra(command)[2 * (command == "plot"):], 2,
        r"cannot write .*: it is the module file .*m\.sem, which is read, not written", setup="module-and-link",
        check=unchanged("{work}/m.sem", "module"))
# A name may take 255 bytes, and the temporary file beside it still fits.
for name, file_name in (("ascii", "r" * 250 + ".json"), ("accented", "é" * 125 + ".json")):
    row(f"validate.json_named_with_255_bytes_{name}", ["validate", "{module}", "--only", "exports", "--json",
        "{work}/" + file_name] + extra("validate"), 0, r"SUCCESS", stream="out",
        check=lambda work, out, file_name=file_name: reports_whole(work, json_name=file_name, junit_name=None))
row("validate.json_and_junit_name_one_file", ["validate", "{module}", "--json", "{work}/r", "--junit", "{work}/./r"]
    + extra("validate"), 2, r"cannot write .*r: another output of this command names the same file")
# Every write is checked, and a device is written in place.
row("validate.json_to_a_full_device", ["validate", "{module}", "--json", "/dev/full", "--only", "exports"]
    + extra("validate"), 3, r"cannot write .*full: No space left on device")
# A report is replaced whole, and eight runs writing the same reports at
# once all succeed.
row("validate.eight_runs_share_their_reports", ["validate", "{module}", "--only", "exports,description", "--json",
    "{work}/r.json", "--junit", "{work}/r.xml"] + extra("validate"), 0, r"SUCCESS", stream="out", runs=8,
    limit=60, check=lambda work, out: reports_whole(work))


def reports_whole(work, json_name="r.json", junit_name="r.xml"):
    import json
    import xml.dom.minidom
    try:
        json.load(open(os.path.join(work, json_name)))
        if junit_name:
            xml.dom.minidom.parse(os.path.join(work, junit_name))
    except Exception as error:  # noqa: BLE001 - any fault in a report is the finding
        return f"a report is not whole: {error}"
    left = [name for name in os.listdir(work) if "modhost" in name]
    return f"temporary files left beside the reports: {left}" if left else None


# What a module prints is kept to its start and its end: 64 KiB of each,
# and a line between, in each check's <system-err> (docs/modhost.md).
def bounded_report(work, out):
    size = os.path.getsize(os.path.join(work, "r.xml"))
    checks = open(os.path.join(work, "r.xml"), encoding="utf-8").read().count("<testcase ")
    if size > checks * (130 << 10) + (8 << 10):
        return f"the JUnit report is {size} bytes, more than 130 KiB for each of its {checks} checks"
    if "bytes cut ...]" not in open(os.path.join(work, "r.xml"), encoding="utf-8").read():
        return "the JUnit report does not say how much was cut"
    return None


row("validate.module_prints_50_mb", ["validate", "{fx}/print.sem", "--only", "creation", "--junit", "{work}/r.xml"]
    + extra("validate"), None, r"creation \.+ FAILED", stream="out", limit=90,
    check=lambda work, out: bounded_report(work, out) or memory_within(96))
row("validate.module_prints_50_mb_in_every_check", ["validate", "{fx}/print.sem", "--junit", "{work}/r.xml"]
    + extra("validate"), None, r"creation \.+ FAILED", stream="out", limit=90,
    check=lambda work, out: bounded_report(work, out))
row("info.module_prints_50_mb", ["info", "{fx}/print.sem"], 0, r"makeModule\(0, 2\) answered null", stream="out",
    limit=90, check=lambda work, out: memory_within(96))


def memory_within(megabytes):
    import resource
    peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss // 1024
    print(f"the largest process of the run took {peak} MB")
    return f"a process of the run took {peak} MB, more than {megabytes} MB" if peak > megabytes else None


# Every process a module starts ends with its child: nothing of the run is
# left, and nothing holds modhost's output open (the row reads it to its end).
for command in MODULE_COMMANDS:
    options = ["--only", "creation"] if command == "validate" else []
    row(f"{command}.module_starts_processes", [command, "{fx}/fork.sem"] + options + extra(command), None, r"",
        stream="out", limit=20, check=lambda work, out: nothing_left(work, wait=2))

# Interrupted: the children end, the temporary files go, the old report
# stays, one line, 128 + the signal.
for number, status in ((2, 130), (15, 143), (1, 129)):
    for command in ("validate", "info"):
        options = ["--json", "{work}/r.json", "--timeout", "60"] if command == "validate" else ["--timeout", "60"]
        # Wine turns SIGINT into the console's Ctrl-C event; SIGTERM and
        # SIGHUP end the Windows program at once, as the signal does, and
        # its job object ends the children.
        windows = (status, r"^modhost: interrupted$") if number == 2 else (-number, r"")
        row(f"{command}.interrupted_by_signal_{number}", [command, "{fx}/hang.sem"] + options + extra(command),
            {"native": status, "windows": windows[0]}, {"native": r"^modhost: interrupted$", "windows": windows[1]},
            signal=("running", number), setup="old-report", limit=20,
            check=lambda work, out: nothing_left(work, wait=2) or unchanged("{work}/r.json", "old")(work, out))
# Killed alone, modhost leaves no child running: the child notices. (What
# the run had in its temporary folder stays: nothing is left to remove it.)
row("validate.killed_alone", ["validate", "{fx}/hang.sem", "--timeout", "60"] + extra("validate"), -9, r"",
    signal=("running", 9), limit=20, check=lambda work, out: nothing_left(work, wait=5))

# However modhost ends while its child runs the module, what the module
# started ends too: killed outright, crashed, or hung up on while serving.
# (Under wine every child is in a job object that ends with modhost.)
NATIVE_GROUPS = ("native", "wine ends every process of a child's job with modhost")
# Under AddressSanitizer (its preset sets ASAN_OPTIONS) a SIGSEGV sent to
# modhost is the sanitizer's, which reports it and exits: no crash to judge.
SEGV_ROWS = (("sanitizer-free", "AddressSanitizer takes modhost's SIGSEGV and exits") if "ASAN_OPTIONS" in os.environ
             else NATIVE_GROUPS)
for command in MODULE_COMMANDS:
    for number in (9, 11, 6):
        row(f"{command}.signal_{number}_while_the_module_runs_processes",
            [command, "{fx}/fork_hang.sem", "--timeout", "60"] + extra(command), -number, r"",
            signal=("running", number), limit=20, only=SEGV_ROWS if number == 11 else NATIVE_GROUPS,
            check=lambda work, out: nothing_left(work, wait=5))
for number, status in ((1, 129), (9, -9), (11, -11), (6, -6)):
    row(f"serve.signal_{number}_while_the_module_runs_processes",
        ["serve", "{fx}/fork_hang.sem", "--port", "0", "--timeout", "60"], status, r"",
        signal=("running", number), limit=20, only=SEGV_ROWS if number == 11 else NATIVE_GROUPS,
        check=lambda work, out: nothing_left(work, wait=5))

# The temporary folder must be usable, for every command.
for command in MODULE_COMMANDS + ["serve"]:
    for name, folder, pattern in (("missing", "{work}/absent", r"No such file or directory"),
                                  ("a_file", "{work}/notes.sem", r"not a folder")):
        row(f"{command}.temporary_folder_{name}", [command, "{module}"] + extra(command), 7,
            rf"^modhost: cannot use the temporary folder .*(absent|notes\.sem) \(TMPDIR\): {pattern}$",
            env={"TMPDIR": folder}, setup="text", only=("native", "wine itself needs TMPDIR to start"))

# A temporary folder that fills up, or cannot be written, is the host's own
# failure, never the module's: status 7 naming the folder and the reason,
# whether the run's folder cannot be made, or a child cannot write its step,
# its result or its streams there. The folder is a small file system of the
# row's own (a 64 KiB tmpfs, which needs root: the row is skipped, saying
# so, where it cannot be mounted). serve's child writes nothing there, so
# only a folder it cannot make its own in stops it.
TEMPORARY = r"^modhost: cannot use the temporary folder .*full \((TMPDIR|TMP)\): "
for command in MODULE_COMMANDS + ["compare", "serve"]:
    args = [command, "{module}"] + (["{module}", "--seed", "1"] if command == "compare" else extra(command))
    # Windows names a read-only volume's refusal as access denied.
    row(f"{command}.temporary_folder_read_only", args, 7,
        {"native": TEMPORARY + r"Read-only file system$", "windows": TEMPORARY + r"Permission denied$"},
        folder=("read-only",))
    if command == "serve":
        continue
    row(f"{command}.temporary_folder_full", args, 7, TEMPORARY + r"No space left on device$", folder=("full", 0))
    if command in ("validate", "compare"):
        # Room for some of the children's files, not for all. Which call
        # meets the full volume first varies, and under wine so does the
        # error it gives (a file created, then refused its attributes).
        row(f"{command}.temporary_folder_nearly_full", args, 7,
            {"native": TEMPORARY + r"No space left on device$", "windows": TEMPORARY + r"[A-Za-z][^\n]*$"},
            folder=("full", 12))

# "--" ends the options; a word that looks like an option and is none is
# unknown, the same on every command.
for command in MODULE_COMMANDS:
    row(f"{command}.file_named_like_an_option", [command] + extra(command) + ["--", "-x.sem"], 0, r"-x\.sem",
        stream="out", setup="copy:{work}/-x.sem", cwd="{work}")
    if command == "validate":
        row(f"{command}.file_named_like_an_option_after_a_list", [command, "--only", "exports,description", "--",
            "-x.sem"], 0, r"module +\S*[/\\]-x\.sem\n", stream="out", setup="copy:{work}/-x.sem",
            cwd="{work}")
    row(f"{command}.bare_word_like_an_option", [command, "-x.sem"] + extra(command), 2,
        rf'^modhost {command}: unknown option "-x\.sem"', setup="copy:{work}/-x.sem", cwd="{work}")

# The command line itself.
row("unknown_command", ["frobnicate", "{module}"], 2, r'^modhost: unknown command "frobnicate" \(commands: info, '
    r'sweep, plot, validate, serve, compare; see modhost --help\)$')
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


KEEP = []  # what a row's files need alive while it runs (a listening socket)
MARK = "KX_BAD_INPUT_ROW"


# Wine's own processes, started with the first program of a prefix and
# carrying its environment: they are not the run's.
WINE_ITSELF = re.compile(rb"(^|[\\/])(wineserver\w*|services|winedevice|explorer|plugplay|svchost|rpcss|conhost|"
                         rb"wineboot|winemenubuilder)(\.exe)?$", re.IGNORECASE)


def wine_itself(pid):
    try:
        program = open(f"/proc/{pid}/cmdline", "rb").read().split(b"\0")[0]
    except OSError:
        return False
    return bool(WINE_ITSELF.search(program.strip()))


def nothing_left(work, wait=0.0):
    """No process of the run is alive (every one carries the row's mark in its environment), and the run's
    temporary folder is empty."""
    deadline = time.monotonic() + wait
    while True:
        alive = []
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                environ = open(f"/proc/{pid}/environ", "rb").read()
                state = open(f"/proc/{pid}/stat", "rb").read().rsplit(b")", 1)[1].split()[0]
            except OSError:
                continue
            if f"{MARK}={work}".encode() in environ.split(b"\0") and state != b"Z" and not wine_itself(pid):
                alive.append(pid)
        if not alive or time.monotonic() > deadline:
            break
        time.sleep(0.1)
    if alive:
        return f"processes of the run still alive: {alive}"
    return None


# What a row waits for before it sends its signal, instead of a time that a
# loaded machine may not keep: "running", the module runs (the fixtures
# that hang note it in the run's notes folder as they start to spin, those
# that start processes once they have started them); "listening", serve
# has printed its address.
def wait_for_sign(sign, run, work, seconds):
    """Waits until the run shows `sign`, it ends, or `seconds` pass; what was read of its stdout meanwhile."""
    deadline = time.monotonic() + seconds
    read = b""
    while run.poll() is None and time.monotonic() < deadline:
        if sign == "listening":
            if select.select([run.stdout], [], [], 0.1)[0]:
                chunk = os.read(run.stdout.fileno(), 4096)
                read += chunk
                if b"\n" in read or not chunk:
                    break
        elif os.listdir(os.path.join(work, "notes")):
            break
        else:
            time.sleep(0.02)
    return read


def small_folder(work, kind):
    """A 64 KiB tmpfs at {work}/full, unmounted when the row ends: read-only, or full but for kind[1] KiB.
    (None, why) where it cannot be mounted."""
    folder = os.path.join(work, "full")
    os.makedirs(folder)
    options = "size=64k" + (",ro" if kind[0] == "read-only" else "")
    mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", options, "tmpfs", folder], capture_output=True)
    if mounted.returncode != 0:
        return None, ("a small file system cannot be mounted here (it needs root): " +
                      mounted.stderr.decode("utf-8", "replace").strip())
    atexit.register(subprocess.run, ["umount", folder])
    if kind[0] == "full":
        with open(os.path.join(folder, "fill"), "wb") as fill:
            fill.write(b"\0" * ((64 - kind[1]) * 1024))
    return folder, None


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
    elif kind == "fifo":
        os.mkfifo(rest.format(work=work))
    elif kind == "socket":
        import socket
        listener = socket.socket(socket.AF_UNIX)
        listener.bind(rest.format(work=work))
        KEEP.append(listener)
    elif kind == "link":
        shutil.copyfile(module, os.path.join(work, "target.sem"))
        os.symlink("target.sem", rest.format(work=work))
    elif kind == "module-and-link":
        shutil.copyfile(module, os.path.join(work, "m.sem"))
        os.symlink("m.sem", os.path.join(work, "link.xml"))
    elif kind == "old-report":
        open(os.path.join(work, "r.json"), "wb").write(OLD_REPORT)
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
    if entry["only"] and entry["only"][0] != platform:
        print(f"skipped: {entry['only'][1]}")
        return 77
    if entry["needs"] and not os.path.exists(entry["needs"].format(**values)):
        print(f"skipped: {entry['needs'].format(**values)} could not be built on this machine")
        return 77
    make_files(entry["setup"], work, options.module, options.fixtures)
    args = [a.format(**values) for a in entry["args"]]
    command = row_table.command(options, args)
    folder = None
    if entry["folder"]:
        folder, reason = small_folder(work, entry["folder"])
        if not folder:
            print(f"skipped: {reason}")
            return 77
        if windows:
            # wine takes TMP from its prefix, not from the environment: the
            # shell sets it for modhost alone.
            shown = "Z:" + folder.replace("/", "\\")
            command = [options.emulator, "cmd", "/c", f"set TMP={shown}&& " + " ".join(
                ["Z:" + options.modhost.replace("/", "\\")] + args)]
    cwd = entry["cwd"].format(**values) if entry["cwd"] else None
    # Every row in a UTF-8 locale unless it says otherwise; natively in a
    # temporary folder of its own, which the run must leave empty (wine
    # keeps its own server's folder in TMPDIR).
    env = dict(os.environ, LC_ALL="C.UTF-8", **{MARK: work})
    temporary = os.path.join(work, "tmp")
    if not windows:
        os.makedirs(temporary)
        env["TMPDIR"] = temporary
    env.update({key: value.format(**values) for key, value in (entry["env"] or {}).items()})
    if entry["signal"]:
        os.makedirs(os.path.join(work, "notes"))
        env["KX_FIXTURE_NOTES"] = os.path.join(work, "notes")
    if folder and not windows:
        env["TMPDIR"] = folder
    print("running:", " ".join(repr(a) for a in command), f"(in {cwd})" if cwd else "", f"{entry['runs']} at once"
          if entry["runs"] > 1 else "")
    start = time.monotonic()
    stdout = subprocess.PIPE
    if entry["out"] == "full":
        stdout = open("/dev/full", "wb")
    elif entry["out"] == "closed":
        reader, stdout = os.pipe()
        os.close(reader)
    stderr = open("/dev/full", "wb") if entry["err"] == "full" else subprocess.PIPE
    runs = [subprocess.Popen(command, cwd=cwd, env=env, stdin=subprocess.DEVNULL, stdout=stdout,
                             stderr=stderr) for _ in range(entry["runs"])]
    if entry["err"] == "full":
        stderr.close()
    if entry["out"] == "full":
        stdout.close()
    elif entry["out"] == "closed":
        os.close(stdout)
    already = b""
    if entry["signal"]:
        sign, number = entry["signal"]
        already = wait_for_sign(sign, runs[0], work, entry["limit"] * 2)
        for run in runs:
            run.send_signal(number)
    results = []
    for run in runs:
        try:
            out, err = run.communicate(timeout=max(1.0, entry["limit"] * 3 - (time.monotonic() - start)))
        except subprocess.TimeoutExpired:
            for other in runs:
                other.kill()
            print(f"FAILED: still running after {entry['limit'] * 3} s")
            return 1
        if run is runs[0]:
            out = already + (out or b"")
        results.append((run.returncode, (out or b"").decode("utf-8", "replace"),
                        (err or b"").decode("utf-8", "replace")))
    seconds = time.monotonic() - start
    problems = []
    for returncode, out, err in results:
        print(f"status {returncode} in {seconds:.2f} s\n--- stdout\n{out[:3000]}--- stderr\n{err[:3000]}---")
        problems += judge(entry, returncode, out, err, seconds, stderr_read=entry["err"] is None)
    if entry["check"]:
        problem = entry["check"](work, results[0][1])
        if problem:
            problems.append(problem)
    if not windows and not entry["env"] and not folder and (entry["status"] is None or entry["status"] >= 0):
        left = os.listdir(temporary)
        if left:
            problems.append(f"left in the temporary folder: {left}")
    for problem in problems:
        print("FAILED:", problem)
    return 1 if problems else 0


def judge(entry, returncode, out, err, seconds, stderr_read=True):
    problems = []
    expected = entry["status"]
    if expected is not None and returncode != expected:
        problems.append(f"exit status {returncode}, expected {expected}")
    if expected is None and returncode not in (0, 1):
        problems.append(f"exit status {returncode}, expected the module to run")
    if seconds > entry["limit"]:
        problems.append(f"took {seconds:.1f} s, more than its limit of {entry['limit']} s")
    text = out if entry["stream"] == "out" else err
    if entry["pattern"] and not re.search(entry["pattern"], text, re.MULTILINE):
        problems.append(f"the std{entry['stream']} lacks: {entry['pattern']}")
    lines = [line for line in err.splitlines() if line.strip()]
    if expected in (141, -13):
        if lines:
            problems.append(f"{len(lines)} lines on stderr, expected none (SIGPIPE's status says it)")
    elif returncode not in (0, None) and expected not in (0, None) and expected > 0 and stderr_read:
        if len(lines) != 1:
            problems.append(f"{len(lines)} lines on stderr, expected one")
    # The same bytes on both builds: no "\r\n" from a stream in text mode.
    if "\r" in out or "\r" in err:
        problems.append("carriage returns in the output")
    return problems


if __name__ == "__main__":
    sys.exit(row_table.main(ROWS, run_row, "--work"))
