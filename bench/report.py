#!/usr/bin/env python3
"""Prints the figures of one scripts/bench run: every path beside its floor
measured in the same run, the ratio and its goal. Reads the benchmark's JSON
output, the callgrind output files and the two 32-bit DLLs."""

import argparse
import json
import os
import re
import statistics
import subprocess
import sys


def parse_args():
    parser = argparse.ArgumentParser()
    parser.add_argument("--json", required=True, help="kx_bench --benchmark_out file")
    parser.add_argument("--callgrind", required=True, help="folder with callgrind.<function> files")
    parser.add_argument("--count-events", type=int, required=True, help="events per path in kx_count")
    parser.add_argument("--module", help="stripped 32-bit kx_Tolvar.sem")
    parser.add_argument("--floor", help="stripped 32-bit floor DLL")
    parser.add_argument("--module-map", help="link map of kx_Tolvar.sem")
    parser.add_argument("--floor-map", help="link map of the floor DLL")
    parser.add_argument("--objdump", default="i686-w64-mingw32-objdump")
    parser.add_argument("--time", action="append", default=[], metavar="LABEL=FILE",
                        help="kx_time's output for one build, as 'native=FILE' or 'win32 under wine=FILE'")
    parser.add_argument("--machine", action="append", default=[], help="a line describing the machine")
    return parser.parse_args()


def medians(path):
    """Median real time in nanoseconds of every benchmark, by name."""
    with open(path) as f:
        data = json.load(f)
    times = {}
    errors = {}
    for run in data["benchmarks"]:
        name = run.get("run_name", run["name"])
        if run.get("error_occurred"):
            errors[name] = run.get("error_message", "error")
            continue
        if run.get("run_type") == "aggregate" and run.get("aggregate_name") == "median":
            scale = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}[run.get("time_unit", "ns")]
            times[name] = run["real_time"] * scale
    if not times:
        # A single repetition has no aggregates: take the runs themselves.
        for run in data["benchmarks"]:
            if run.get("run_type", "iteration") == "iteration" and not run.get("error_occurred"):
                scale = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}[run.get("time_unit", "ns")]
                times.setdefault(run["name"], run["real_time"] * scale)
    return times, errors, data.get("context", {})


def callgrind_total(folder, function):
    path = os.path.join(folder, "callgrind." + function)
    with open(path) as f:
        for line in f:
            if line.startswith("totals:"):
                return int(line.split()[1])
    raise SystemExit("no totals in " + path)


def verdict(ratio, goal):
    return "met" if ratio <= goal else "MISSED"


def pe_tables(objdump, path):
    text = subprocess.run([objdump, "-p", path], check=True, capture_output=True, text=True).stdout
    imports = {}
    current = None
    for line in text.splitlines():
        m = re.match(r"\s*DLL Name: (\S+)", line)
        if m:
            current = m.group(1)
            imports[current] = []
            continue
        if current:
            m = re.match(r"\s+[0-9a-f]+\s+[0-9]+\s+(\S+)$", line)
            if m:
                imports[current].append(m.group(1))
            elif not line.strip():
                current = None
    name = re.search(r"^Name\s+[0-9a-f]+ (\S+)", text, re.M)
    exports = re.findall(r"^\s+\[\s*\d+\] (\S+)$", text, re.M)
    base = re.search(r"^Ordinal Base\s+(\d+)", text, re.M)
    return imports, exports, name.group(1) if name else "?", int(base.group(1)) if base else 0


def archive_members(map_path):
    """The archive members that a link pulled in, as 'library(member)'."""
    members = set()
    with open(map_path) as f:
        text = f.read()
    head = text.split("Discarded input sections")[0]
    for line in head.splitlines():
        m = re.match(r"^(\S+\.a)\(([^)]+)\)", line)
        if m:
            members.add(os.path.basename(m.group(1)) + "(" + m.group(2) + ")")
    return members


def main():
    args = parse_args()
    times, errors, context = medians(args.json)
    for name, message in sorted(errors.items()):
        print("benchmark %s failed: %s" % (name, message), file=sys.stderr)
    if errors:
        sys.exit(1)

    def t(name):
        if name not in times:
            raise SystemExit("benchmark %s did not run" % name)
        return times[name]

    lines = []
    out = lines.append
    out("kx_Tolvar: each path against its floor, measured in this run")
    for line in args.machine:
        out("  " + line)
    if context:
        out("  google benchmark: %s repetitions' median, %s CPUs at %s MHz (as reported), library build %s"
            % (context.get("repetitions", "?") if "repetitions" in context else "the",
               context.get("num_cpus", "?"), context.get("mhz_per_cpu", "?"), context.get("library_build_type", "?")))
    out("")
    header = "%-3s %-44s %12s %12s %8s %7s  %s" % ("#", "path", "module", "floor", "ratio", "goal", "")
    out(header)
    out("-" * len(header))

    misses = 0

    def row(number, label, module, floor, goal, unit="ns"):
        nonlocal misses
        ratio = module / floor
        status = ""
        goal_text = ""
        if goal is not None:
            status = verdict(ratio, goal)
            goal_text = "<=%.2f" % goal
            misses += status != "met"
        fmt = "%10.2f " + unit if unit == "ns" else "%11.1f "
        out("%-3s %-44s %s %s %8.2f %7s  %s" % (number, label, (fmt % module).rjust(12), (fmt % floor).rjust(12),
                                                ratio, goal_text, status))

    row("1", "handle change, outside the zone (stretched)", t("handle_change/outside"),
        t("handle_change/outside/floor"), 1.25)
    row("1", "handle change, inside the zone (held)", t("handle_change/inside"), t("handle_change/inside/floor"), 1.25)
    row("2", "animation change, below P", t("animation_change/below"), t("animation_change/below/floor"), 1.25)
    row("2", "animation change, above P", t("animation_change/above"), t("animation_change/above/floor"), 1.25)
    row("3", "process call through process_entry", t("process"), t("process/floor"), 1.10)
    out("")
    out("    what the interface costs before any host request (lower bounds of the ratios above):")
    dispatch = t("gui_dispatch_only")
    entry = t("process_entry_only")
    out("    %-52s %10.2f ns   bound for 1: %.2f, for 2: %.2f"
        % ("GUI record -> Dispatch -> empty handler (request 6)", dispatch,
           (t("handle_change/outside/floor") + dispatch) / t("handle_change/outside/floor"),
           (t("animation_change/below/floor") + dispatch) / t("animation_change/below/floor")))
    out("    %-52s %10.2f ns   bound for 3: %.2f"
        % ("process_entry -> routine that does nothing", entry, (t("process/floor") + entry) / t("process/floor")))
    out("")
    out("%-3s %-44s %12s %12s %8s   %s" % ("#", "object lifetime through the exports", "module", "new/delete",
                                          "ratio", "malloc/free"))
    for label, name in (("GUI: create, close", "gui_create_close"),
                        ("audio: create, open (0 pins), close", "audio_create_open_close")):
        module = t(name)
        pair = t(name + "/new_delete")
        out("%-3s %-44s %9.2f ns %9.2f ns %8.2f   %.2f ns" % ("4", label, module, pair, module / pair,
                                                            t(name + "/malloc_free")))
    out("")
    out("%-3s %-44s %12s %12s %8s" % ("#", "instructions per event (callgrind)", "module", "floor", "ratio"))
    for label, function in (("handle change (outside and inside, alternating)", "kx_count_handle_change"),
                            ("animation change (below and above, alternating)", "kx_count_animation_change"),
                            ("process call", "kx_count_process")):
        module = callgrind_total(args.callgrind, function) / args.count_events
        floor = callgrind_total(args.callgrind, function + "_floor") / args.count_events
        out("%-3s %-44s %12.1f %12.1f %8.2f" % ("5" if function == "kx_count_handle_change" else "",
                                                label, module, floor, module / floor))

    if args.time:
        out("")
        out("%-3s %-44s %12s %12s %12s %19s %19s" % ("#", "each path against both floors (kx_time)", "module", "raw",
                                                     "structural", "raw", "structural"))
        for item in args.time:
            label, _, files = item.partition("=")
            runs = []
            for path in files.split(","):
                with open(path) as f:
                    runs.append(json.load(f))
            wine = "wine" in label
            out("    %s: %d run%s of %d repetitions; a time is the median of its run's repetitions, a ratio the"
                % (label, len(runs), "" if len(runs) == 1 else "s", runs[0]["repetitions"]))
            out("    median of the ratios within each repetition; both the median over the runs, [the smallest"
                " and largest run]")
            out("    goals: %s" % ("raw <=1.50, structural <=1.10 (the GUI paths)" if wine
                                   else "none (rows 1 to 3 hold the native build's)"))
            for name, text in (("handle_change/outside", "handle change, outside the zone"),
                               ("handle_change/inside", "handle change, inside the zone"),
                               ("animation_change/below", "animation change, below P"),
                               ("animation_change/above", "animation change, above P"),
                               ("process", "process call")):
                def over_runs(values):
                    values = sorted(values)
                    return statistics.median(values), values[0], values[-1]

                module = over_runs(run["paths"][name]["median"] for run in runs)[0]
                raw = over_runs(run["paths"][name + "/raw"]["median"] for run in runs)[0]
                structural = over_runs(run["paths"][name + "/structural"]["median"] for run in runs)[0]
                to_raw = over_runs(statistics.median(run["ratios"][name]["raw"]) for run in runs)
                to_structural = over_runs(statistics.median(run["ratios"][name]["structural"]) for run in runs)
                status = ""
                # The goals are the GUI paths' under wine: the process call's
                # floor is a single call, which no entry point comes near.
                if wine and name != "process":
                    # Judged on the figures as printed, to three places.
                    met = round(to_raw[0], 3) <= 1.5 and round(to_structural[0], 3) <= 1.10
                    status = "met" if met else "MISSED"
                    misses += not met
                out("%-3s %-44s %9.2f ns %9.2f ns %9.2f ns %19s %19s  %s" % (
                    "7", text, module, raw, structural, "%.3f [%.3f-%.3f]" % to_raw,
                    "%.3f [%.3f-%.3f]" % to_structural, status))

    if args.module and args.floor:
        out("")
        module_size = os.path.getsize(args.module)
        floor_size = os.path.getsize(args.floor)
        ratio = module_size / floor_size
        status = verdict(ratio, 1.4)
        misses += status != "met"
        out("%-3s %-44s %12s %12s %8s %7s" % ("#", "footprint (win32, stripped)", "module", "floor", "ratio", "goal"))
        out("%-3s %-44s %8d B %10d B %8.2f %7s  %s" % ("6", "kx_Tolvar.sem against two empty exports",
                                                     module_size, floor_size, ratio, "<=1.40", status))
        imports, exports, name, base = pe_tables(args.objdump, args.module)
        floor_imports, _, _, _ = pe_tables(args.objdump, args.floor)
        out("    export directory: %s, ordinal base %d, exports %s" % (name, base, ", ".join(exports)))
        system = all(re.match(r"(?i)^(kernel32|msvcrt)\.dll$", dll) for dll in imports)
        out("    imports (%s):" % ("system DLLs only" if system else "NOT ONLY SYSTEM DLLs"))
        misses += not system
        for dll, functions in imports.items():
            extra = sorted(set(functions) - set(floor_imports.get(dll, [])))
            out("      %-12s %2d functions, beyond the floor's: %s" % (dll, len(functions), ", ".join(extra) or "none"))
        if args.module_map and args.floor_map:
            members = archive_members(args.module_map)
            extra = sorted(m for m in members - archive_members(args.floor_map)
                           if not m.startswith(("libtolvar_core.a", "libse_sdk2.a")))
            runtime = sorted(m for m in members if re.match(r"lib(stdc\+\+|supc\+\+)\.a", m))
            out("    runtime archive members beyond the floor's: %s" % (", ".join(extra) or "none"))
            out("    from libstdc++/libsupc++: %s" % (", ".join(runtime) or "none"))

    print("\n".join(lines))
    out_goals = "every goal met" if misses == 0 else "%d goal(s) missed" % misses
    print("\n" + out_goals)


if __name__ == "__main__":
    main()
