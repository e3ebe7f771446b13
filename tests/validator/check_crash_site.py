"""A crash is placed in every report of it: the console line, the JSON
detail and the JUnit message name the faulting code as FILE+0xOFFSET inside
the module. The report files are written in a folder of the run's own under
TMPDIR and removed with it."""
import json
import os
import re
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree

modhost, module = sys.argv[1], sys.argv[2]
emulator = sys.argv[3:]
name = os.path.basename(module)
site = re.compile(r"(signal 11 \(Segmentation fault\)|exception 0xc0000005, access violation) in " + re.escape(name) + r"\+0x[0-9a-f]+")

problems = []
with tempfile.TemporaryDirectory(prefix="kx_crash_site_") as scratch:
    json_path = os.path.join(scratch, "run.json")
    junit_path = os.path.join(scratch, "run.xml")
    run = subprocess.run(emulator + [modhost, "validate", module, "--only", "lifecycle", "--seed", "1",
                                     "--json", json_path, "--junit", junit_path],
                         capture_output=True, text=True, timeout=120)
    if run.returncode != 1:
        problems.append("exit status %d, not 1" % run.returncode)
    line = next((l for l in run.stdout.splitlines() if l.strip().startswith("lifecycle ")), "")
    if "CRASHED" not in line or not site.search(line):
        problems.append("the console line does not place the crash: %r" % line)
    with open(json_path, encoding="utf-8") as handle:
        detail = json.load(handle)["checks"][0]["detail"]
    if not site.search(detail):
        problems.append("the JSON detail does not place the crash: %r" % detail)
    error = ElementTree.parse(junit_path).getroot().find("testsuite/testcase/error")
    if error is None or not site.search(error.get("message", "")):
        problems.append("the JUnit error does not place the crash")

for problem in problems:
    print(problem)
sys.exit(1 if problems else 0)
