"""Checks share children when they pass there: a validate of a module that
keeps the contract loads it in one child per group and no more, as many
groups as there are checks the contract ends the process in (each ends its
own child) or as three checks to a child need. A module that prints a line
of its own in every process it is loaded in gets every check in a child of
its own, after a first look in one, and still passes; what it printed is
each check's own output in the JUnit report."""
import os
import re
import subprocess
import sys
import tempfile

modhost, module = sys.argv[1], sys.argv[2]
emulator = sys.argv[3:]
FAST = ["--seed", "1", "--cycles", "200", "--steps", "2000"]


def run(environment, *arguments):
    return subprocess.run(emulator + [modhost] + list(arguments), capture_output=True, text=True, timeout=300,
                          env=dict(os.environ, **environment))


names = [line.split()[0] for line in run({}, "validate", "--list").stdout.splitlines() if line.strip()]
ending = len([name for name in names if name.startswith("fatal-")])
groups = max(ending, -(-(len(names) - ending) // 3))
problems = []
with tempfile.TemporaryDirectory() as work:
    for prints, expected in ((False, groups), (True, groups + 1 + len(names))):
        notes = os.path.join(work, "prints" if prints else "quiet")
        os.mkdir(notes)
        environment = {"KX_LOAD_NOTES": notes}
        if prints:
            environment["KX_LOAD_PRINTS"] = "1"
        junit = os.path.join(work, "report.xml")
        done = run(environment, "validate", module, *FAST, "--junit", junit)
        what = "printing" if prints else "quiet"
        passed = re.findall(r"^  ([a-z0-9-]+) \.+ PASSED ", done.stdout, re.M)
        if done.returncode != 0 or passed != names:
            problems.append("%s: exit status %d, passed %s\n%s" % (what, done.returncode, passed, done.stdout))
        loads = len(os.listdir(notes))
        if loads != expected:
            problems.append("%s: the module was loaded in %d processes, not %d" % (what, loads, expected))
        with open(junit, encoding="utf-8") as report:
            text = report.read()
        outputs = text.count("a line of the module")
        if outputs != (len(names) if prints else 0):
            problems.append("%s: the module's line is the output of %d checks in the JUnit report" % (what, outputs))

for problem in problems:
    print(problem)
sys.exit(1 if problems else 0)
