"""modhost validate on files that do not load: each ends with exit status 2
and one line naming the file, within the time limit, natively and under
wine. The files are written in a folder of the run's own under TMPDIR,
removed at the end. Usage: check_bad_files.py MODHOST MODULE [EMULATOR...]"""
import os
import subprocess
import sys
import tempfile

modhost, module = sys.argv[1], sys.argv[2]
emulator = sys.argv[3:]
scratch = tempfile.TemporaryDirectory(prefix="kx_bad_files_")
folder = scratch.name
with open(module, "rb") as handle:
    whole = handle.read()

cases = {
    "empty.sem": b"",
    "text.sem": b"not a module at all\n",
    "random.sem": bytes((i * 7919 + 13) % 256 for i in range(8192)),
}
for length in (2, 64, 512, 4096, len(whole) // 3, len(whole) // 2):
    cases["truncated-%d.sem" % length] = whole[:length]

problems = []
for name, content in sorted(cases.items()):
    path = os.path.join(os.path.abspath(folder), name)
    with open(path, "wb") as handle:
        handle.write(content)
    try:
        run = subprocess.run(emulator + [modhost, "validate", path, "--seed", "1", "--timeout", "10"],
                             capture_output=True, timeout=60)
    except subprocess.TimeoutExpired:
        problems.append("%s: still running after 60 s" % name)
        continue
    lines = (run.stdout + run.stderr).decode("utf-8", "replace").splitlines()
    if run.returncode != 2:
        problems.append("%s: exit status %d, not 2" % (name, run.returncode))
    if len(lines) != 1 or name not in lines[0]:
        problems.append("%s: %d lines, not one naming the file: %r" % (name, len(lines), lines[:3]))
    else:
        print("%s: %s" % (name, lines[0]))

scratch.cleanup()
for problem in problems:
    print(problem)
sys.exit(1 if problems else 0)
