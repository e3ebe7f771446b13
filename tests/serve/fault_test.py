#!/usr/bin/python3
"""`modhost serve` outlives a module that crashes, hangs or ends the process.

  fault_test.py --program modhost --module kx_Tolvar.sem [--emulator wine]
                --fault-crash crash.sem --fault-hang hang.sem --fault-exit exit.sem
                --fault-exit-in-make exit.sem

The fault modules' object copies the handle to pin 0 and misbehaves once the
handle reaches 0.95; each test starts a server of its own on one of them.
"""
import argparse
import http.client
import json
import os
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from serve_harness import Server, server_command  # noqa: E402

ARGS = None
TIMEOUT = 60.0
LIMIT = 2  # --timeout of the servers here, seconds
DEFAULTS = [0, 0, 0, 0, 0.5, 0.25]  # the fault module's pins once initialised


def call(server, method, path, body=None):
    connection = http.client.HTTPConnection("127.0.0.1", server.port, timeout=TIMEOUT)
    try:
        headers = {}
        data = None
        if body is not None:
            data = json.dumps(body).encode()
            headers["Content-Type"] = "application/json"
        connection.request(method, path, body=data, headers=headers)
        response = connection.getresponse()
        raw = response.read()
        return response.status, json.loads(raw) if response.getheader("Content-Type") == "application/json" else raw
    finally:
        connection.close()


def crash_words():
    # As every command says it.
    if ARGS.emulator:
        return "crashed (exception 0xc0000005, access violation)"
    return "crashed (signal 11 (Segmentation fault))"


def session_children_unavailable():
    return bool(ARGS.emulator) or not os.path.isdir("/proc/self")


def processes():
    """(pid, the stat fields after the name) of each process, from /proc."""
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open("/proc/%s/stat" % entry) as stat:
                    yield int(entry), stat.read().rsplit(")", 1)[1].split()
            except OSError:
                continue


def session_children(server):
    """The server's child processes, natively on Linux; None elsewhere."""
    if ARGS.emulator or not os.path.isdir("/proc/%d" % server.process.pid):
        return None
    return [pid for pid, fields in processes() if int(fields[1]) == server.process.pid]


class Faults(unittest.TestCase):
    def serve(self, module, env=None):
        command = server_command(ARGS.program, module, ARGS.emulator)
        return Server(command, ARGS.startup_timeout, ["--timeout", str(LIMIT)], env)

    def check_fault(self, module, status, ending):
        with self.serve(module) as server:
            code, state = call(server, "GET", "/api/state")
            self.assertEqual(code, 200)
            self.assertEqual((state["running"], state["ending"], state["pins"]), (True, None, DEFAULTS))
            self.assertEqual(call(server, "POST", "/api/handle", {"value": 0.5})[1]["pins"][0], 0.5)

            code, answer = call(server, "POST", "/api/handle", {"value": 0.96})
            self.assertEqual(code, status, answer)
            self.assertEqual(list(answer), ["error"])
            self.assertEqual(answer["error"], "the module " + ending)

            code, state = call(server, "GET", "/api/state")
            self.assertEqual(code, 200)
            self.assertEqual((state["running"], state["ending"]), (False, ending))
            self.assertEqual((state["ending_request"], state["timeout"]), ("/api/handle", LIMIT))
            self.assertEqual(state["pins"][0], 0.5, "the last values the module gave")
            self.assertEqual(call(server, "GET", "/")[0], 200)
            code, answer = call(server, "POST", "/api/handle", {"value": 0.2})
            self.assertEqual(code, 503, answer)
            self.assertIn("POST /api/restart", answer["error"])
            if session_children(server) is not None:
                self.assertEqual(session_children(server), [], "the ended session left a process")

            code, state = call(server, "POST", "/api/restart", {})
            self.assertEqual(code, 200, state)
            self.assertEqual((state["running"], state["ending"], state["pins"]), (True, None, DEFAULTS))
            self.assertIsNone(state["ending_request"])
            self.assertEqual(call(server, "POST", "/api/handle", {"value": 0.25})[1]["pins"][0], 0.25)
            children = session_children(server)
            if children is not None:
                self.assertEqual(len(children), 1, children)
            self.assertEqual(server.interrupt(), 0, server.stderr())
            return server.stderr()

    def test_a_crash_is_answered_502_and_restartable(self):
        self.check_fault(ARGS.fault_crash, 502, crash_words() + " during GUI_PIN_VALUE_CHANGED pin 2, handle 0.96")

    def test_a_hang_is_answered_504_and_restartable(self):
        started = time.monotonic()
        self.check_fault(ARGS.fault_hang, 504,
                         "ran past %d s (--timeout) during GUI_PIN_VALUE_CHANGED pin 2, handle 0.96" % LIMIT)
        self.assertLess(time.monotonic() - started, 60)

    def test_ending_the_process_is_answered_502_whatever_it_printed(self):
        log = self.check_fault(ARGS.fault_exit, 502,
                               "ended the process (exit status 3) during GUI_PIN_VALUE_CHANGED pin 2, handle 0.96")
        self.assertIn('"pins": [9, 9, 9, 9, 9, 9]', log, "the module's own print reaches the log, not the page")

    def test_state_and_page_answer_while_the_module_hangs(self):
        with self.serve(ARGS.fault_hang) as server:
            results = []
            hung = threading.Thread(target=lambda: results.append(
                call(server, "POST", "/api/handle", {"value": 0.99})))
            hung.start()
            time.sleep(0.3)
            started = time.monotonic()
            code, state = call(server, "GET", "/api/state")
            self.assertEqual(code, 200)
            self.assertEqual(call(server, "GET", "/app.js")[0], 200)
            self.assertLess(time.monotonic() - started, 1.0, "the state waited on the module")
            hung.join(TIMEOUT)
            self.assertEqual(results[0][0], 504)
            self.assertEqual(server.interrupt(), 0, server.stderr())

    def test_ctrl_c_stops_the_server_while_the_module_hangs(self):
        command = server_command(ARGS.program, ARGS.fault_hang, ARGS.emulator)
        with Server(command, ARGS.startup_timeout, ["--timeout", "600"]) as server:
            def hang():
                try:
                    call(server, "POST", "/api/handle", {"value": 0.99})
                except (OSError, http.client.HTTPException):
                    pass  # the server stops without answering it
            hung = threading.Thread(target=hang, daemon=True)
            hung.start()
            time.sleep(0.5)
            started = time.monotonic()
            self.assertEqual(server.interrupt(timeout=30), 0, server.stderr())
            self.assertLess(time.monotonic() - started, 10)
            self.assertTrue(server.stderr().endswith("modhost serve: stopped"), server.stderr())
            self.assertNotIn("crashed", server.stderr())

    def test_a_module_that_hangs_while_it_loads_does_not_load(self):
        # As for every command: status 2, one line.
        import subprocess
        command = server_command(ARGS.program, ARGS.fault_hang_in_load, ARGS.emulator)
        result = subprocess.run(command + ["--port", "0", "--timeout", str(LIMIT)], stdin=subprocess.DEVNULL,
                                capture_output=True, timeout=ARGS.startup_timeout)
        lines = result.stderr.decode().splitlines()
        self.assertEqual((result.returncode, result.stdout), (2, b""), lines)
        self.assertEqual(len(lines), 1, lines)
        self.assertTrue(lines[0].startswith("modhost serve: cannot load "), lines)
        self.assertTrue(lines[0].endswith(": loading it did not finish within %d s" % LIMIT), lines)

    def process_group(self, group):
        return [pid for pid, fields in processes() if int(fields[2]) == group and fields[0] != "Z"]

    def test_what_the_module_started_ends_with_it(self):
        if not os.path.isdir("/proc/self"):
            self.skipTest("looks at processes on Linux only")
        if ARGS.emulator:
            # Under wine the module's ping.exe shows by its command line.
            def started():
                found = []
                for entry in os.listdir("/proc"):
                    try:
                        with open("/proc/%s/cmdline" % entry, "rb") as cmdline:
                            if b"ping.exe\0-n\0" + b"987\0" in cmdline.read():
                                found.append(entry)
                    except OSError:
                        pass
                return found
            with self.serve(ARGS.fault_spawn) as server:
                self.assertEqual(started(), [])
                results = []
                request = threading.Thread(target=lambda: results.append(
                    call(server, "POST", "/api/handle", {"value": 0.96})))
                request.start()
                deadline = time.monotonic() + LIMIT
                while not started() and time.monotonic() < deadline:
                    time.sleep(0.05)
                self.assertNotEqual(started(), [], "the module started nothing")
                request.join(TIMEOUT)
                self.assertEqual(results[0][0], 504, results)
                deadline = time.monotonic() + 5
                while started() and time.monotonic() < deadline:
                    time.sleep(0.05)
                self.assertEqual(started(), [], "the module's own process outlived the session")
                self.assertEqual(server.interrupt(), 0, server.stderr())
            return
        with self.serve(ARGS.fault_spawn) as server:
            [child] = session_children(server)
            self.assertEqual(self.process_group(child), [child])
            code, answer = call(server, "POST", "/api/handle", {"value": 0.96})
            self.assertEqual(code, 504, answer)
            deadline = time.monotonic() + 5
            while self.process_group(child) and time.monotonic() < deadline:
                time.sleep(0.05)
            self.assertEqual(self.process_group(child), [], "the module's own process outlived the session")
            self.assertEqual(server.interrupt(), 0, server.stderr())

    def test_a_killed_server_takes_its_session_with_it(self):
        if session_children_unavailable():
            self.skipTest("looks at processes natively on Linux only")
        # A server killed outright cannot remove its temporary folder: it
        # gets one of the test's own, removed with it.
        with tempfile.TemporaryDirectory() as folder:
            server = self.serve(ARGS.fault_hang, dict(os.environ, TMPDIR=folder))
            server.start()
            try:
                [child] = session_children(server)
                server.process.kill()
                server.process.wait(TIMEOUT)
                deadline = time.monotonic() + 5
                while self.process_group(child) and time.monotonic() < deadline:
                    time.sleep(0.05)
                self.assertEqual(self.process_group(child), [])
            finally:
                server.stop()
                server.stderr_file.close()

    def test_a_crash_while_the_curve_is_drawn(self):
        # The curve sweeps the handle to 1 on an object of its own.
        with self.serve(ARGS.fault_crash) as server:
            code, answer = call(server, "GET", "/api/curve?points=21")
            self.assertEqual(code, 502, answer)
            code, state = call(server, "GET", "/api/state")
            self.assertFalse(state["running"])
            self.assertEqual(state["ending"],
                             crash_words() + " during drawing the curve: the handle sweep, handle 0.95 (step 19 of 20)")
            # A page loaded after the fault reads what met it.
            self.assertEqual(state["ending_request"], "/api/curve")
            code, state = call(server, "POST", "/api/restart", {})
            self.assertEqual((code, state["running"], state["pins"]), (200, True, DEFAULTS))
            self.assertIsNone(call(server, "GET", "/api/state")[1]["ending_request"])
            # The session's own object works below the fault.
            self.assertEqual(call(server, "POST", "/api/handle", {"value": 0.9})[1]["pins"][0], f32(0.9))
            self.assertEqual(server.interrupt(), 0, server.stderr())

    def copy_of(self, source, folder):
        """A module file of the test's own, replaced as a build replaces it: whole, by a rename."""
        path = os.path.join(folder, "served.sem")
        self.replace(path, source)
        return path

    @staticmethod
    def replace(path, source):
        with open(source, "rb") as given, open(path + ".new", "wb") as copy:
            copy.write(given.read())
        os.replace(path + ".new", path)

    @staticmethod
    def sha256(path):
        import hashlib
        with open(path, "rb") as file:
            return hashlib.sha256(file.read()).hexdigest()

    def test_a_changed_module_file_is_said_in_the_state_and_at_restart(self):
        with tempfile.TemporaryDirectory() as folder:
            path = self.copy_of(ARGS.module, folder)
            loaded = self.sha256(path)
            with self.serve(path) as server:
                state = call(server, "GET", "/api/state")[1]
                self.assertEqual((state["sha256"], state["file_changed"], state["loading"]), (loaded, None, False))
                self.replace(path, ARGS.fault_crash)
                rebuilt = self.sha256(path)
                change = "the module file changed since it was loaded: sha256 %s -> %s" % (loaded, rebuilt)
                self.assertEqual(call(server, "GET", "/api/state")[1]["file_changed"], change)
                code, state = call(server, "POST", "/api/restart", {})
                self.assertEqual(code, 200, state)
                self.assertEqual((state["sha256"], state["file_changed"]), (rebuilt, None))
                self.assertEqual(call(server, "GET", "/api/state")[1]["file_changed"], None)
                # Gone: the state says so, and a failed restart keeps no
                # old hash.
                os.remove(path)
                state = call(server, "GET", "/api/state")[1]
                self.assertTrue(state["file_changed"].startswith(
                    "the module file changed since it was loaded: sha256 %s -> none (" % rebuilt), state)
                code, answer = call(server, "POST", "/api/restart", {})
                self.assertEqual(code, 502, answer)
                state = call(server, "GET", "/api/state")[1]
                self.assertEqual((state["running"], state["sha256"], state["file_changed"]), (False, "", None))
                self.assertEqual(server.interrupt(), 0, server.stderr())
                self.assertEqual(server.stderr().count("modhost serve: " + change + "\n"), 1, server.stderr())

    def test_a_restart_that_loads_past_the_timeout_is_504_and_says_it_is_loading(self):
        with tempfile.TemporaryDirectory() as folder:
            path = self.copy_of(ARGS.module, folder)
            with self.serve(path) as server:
                self.replace(path, ARGS.fault_hang_in_load)
                answers = []
                restart = threading.Thread(target=lambda: answers.append(call(server, "POST", "/api/restart", {})))
                restart.start()
                seen = []
                while restart.is_alive():
                    state = call(server, "GET", "/api/state")[1]
                    seen.append((state["loading"], state["running"], state["ending"]))
                    time.sleep(0.05)
                restart.join()
                self.assertIn((True, False, None), seen, "the state never said it was loading")
                code, answer = answers[0]
                self.assertEqual(code, 504, answer)
                self.assertIn("loading it did not finish within %d s" % LIMIT, answer["error"])
                state = call(server, "GET", "/api/state")[1]
                self.assertEqual((state["loading"], state["running"]), (False, False))
                self.assertEqual(server.interrupt(), 0, server.stderr())

    def test_a_module_that_ends_the_process_while_made_leaves_the_server_up(self):
        with self.serve(ARGS.fault_exit_in_make) as server:
            code, state = call(server, "GET", "/api/state")
            self.assertEqual(code, 200)
            self.assertFalse(state["running"])
            self.assertEqual(state["ending"], "ended the process (exit status 0) during makeModule(0, 2) and GUI_INITIALISE")
            self.assertIsNone(state["ending_request"], "no request met it: the start did")
            self.assertEqual(call(server, "GET", "/")[0], 200)
            code, answer = call(server, "POST", "/api/restart", {})
            self.assertEqual(code, 502, answer)
            self.assertEqual(server.interrupt(), 0, server.stderr())


def f32(x):
    import struct
    return struct.unpack("f", struct.pack("f", x))[0]


def main():
    global ARGS
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", required=True)
    parser.add_argument("--module", required=True)
    parser.add_argument("--emulator")
    parser.add_argument("--startup-timeout", type=float, default=120.0)
    for fault in ("crash", "hang", "exit", "spawn", "exit-in-make", "hang-in-load"):
        parser.add_argument("--fault-" + fault, required=True)

    ARGS, rest = parser.parse_known_args()
    program = unittest.main(argv=[sys.argv[0]] + rest, exit=False, verbosity=2)
    return 0 if program.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
