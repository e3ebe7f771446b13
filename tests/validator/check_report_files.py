"""The JSON and JUnit files of a validator run tell the same story as its
report: every check, its status, and the tally."""
import json
import sys
import xml.etree.ElementTree as ElementTree

json_path, junit_path = sys.argv[1], sys.argv[2]
with open(json_path, encoding="utf-8") as handle:
    report = json.load(handle)
suite = ElementTree.parse(junit_path).getroot().find("testsuite")

problems = []
checks = report["checks"]
if len(checks) < 10:
    problems.append("the JSON file names only %d checks" % len(checks))
if len(report["sha256"]) != 64 or set(report["sha256"]) - set("0123456789abcdef"):
    problems.append("the JSON file's sha256 is not a SHA-256 digest: %r" % report["sha256"])
failed = [c["name"] for c in checks if c["status"] in ("FAILED", "CRASHED", "TIMEOUT")]
if report["failed"] != len(failed) or report["result"] != ("FAILURE" if failed else "SUCCESS"):
    problems.append("the JSON tally does not match its checks")
cases = {case.get("name"): case for case in suite.findall("testcase")}
if sorted(cases) != sorted(c["name"] for c in checks):
    problems.append("the JUnit file names other checks than the JSON file")
failures = int(suite.get("failures")) + int(suite.get("errors"))
if failures != len(failed) or int(suite.get("tests")) != len(checks):
    problems.append("the JUnit counts do not match the JSON file")
for check in checks:
    case = cases.get(check["name"])
    flagged = case is not None and (case.find("failure") is not None or case.find("error") is not None)
    if flagged != (check["name"] in failed):
        problems.append("%s: JUnit and JSON disagree on its status" % check["name"])

for problem in problems:
    print(problem)
sys.exit(1 if problems else 0)
