"""Checks side by side report as checks one after another do: every check
once, in the order validate --list gives, with the same statuses, and
--jobs refuses what is not a count of jobs."""
import re
import subprocess
import sys

modhost, module = sys.argv[1], sys.argv[2]
emulator = sys.argv[3:]


def run(*arguments):
    return subprocess.run(emulator + [modhost] + list(arguments), capture_output=True, text=True, timeout=300)


names = [line.split()[0] for line in run("validate", "--list").stdout.splitlines() if line.strip()]
problems = []
if len(names) < 10:
    problems.append("validate --list names only %d checks" % len(names))
reports = {}
for jobs in ("1", "8"):
    done = run("validate", module, "--seed", "1", "--cycles", "200", "--steps", "2000", "--jobs", jobs)
    lines = re.findall(r"^  ([a-z0-9-]+) \.+ ([A-Z]+) ", done.stdout, re.M)
    if [name for name, _ in lines] != names:
        problems.append("--jobs %s: the checks reported in another order or not once each: %s"
                        % (jobs, [name for name, _ in lines]))
    reports[jobs] = (done.returncode, lines)
if reports["1"] != reports["8"]:
    problems.append("--jobs 8 reports other statuses than --jobs 1")
for bad in ("0", "-2", "two", "1.5", "1025"):
    refused = run("validate", module, "--jobs", bad)
    if refused.returncode != 2 or len(refused.stderr.strip().splitlines()) != 1:
        problems.append("--jobs %s: exit status %d, stderr %r" % (bad, refused.returncode, refused.stderr))

for problem in problems:
    print(problem)
sys.exit(1 if problems else 0)
