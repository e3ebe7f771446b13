#!/usr/bin/python3
"""The JSON API of `modhost serve`, on a server started for the run.

  api_test.py --program modhost --module kx_Tolvar.sem [--emulator wine]

Expected values are the module's own numbers, computed here in double
precision and rounded once to single precision, as the module does.
"""
import argparse
import http.client
import json
import math
import os
import random
import socket
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from detent_model import animation_mapping, f32, handle_mapping  # noqa: E402
from serve_harness import Server, server_command  # noqa: E402

ARGS = None
SERVER = None
FIRST_STATE = None
TIMEOUT = 30.0


def wire(x):
    """A float as the API sends it."""
    if math.isnan(x):
        return "nan"
    if math.isinf(x):
        return "inf" if x > 0 else "-inf"
    return x


P0, S0 = 0.5, f32(0.1)  # the module's defaults


class Client:
    def __init__(self, port=None):
        self.port = port or SERVER.port
        self.connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=TIMEOUT)

    def close(self):
        self.connection.close()

    def request(self, method, path, body=None, headers=None, raw=False):
        headers = dict(headers or {})
        if body is not None and not raw:
            body = json.dumps(body).encode()
            headers.setdefault("Content-Type", "application/json")
        self.connection.request(method, path, body=body, headers=headers)
        response = self.connection.getresponse()
        data = response.read()
        if response.getheader("Connection", "").lower() == "close":
            self.connection.close()
        return response.status, response.getheader("Content-Type"), data

    def json(self, method, path, body=None, expect=200, headers=None):
        status, kind, data = self.request(method, path, body, headers)
        if status != expect:
            raise AssertionError("%s %s answered %d, not %d: %s" % (method, path, status, expect, data[:300]))
        assert kind == "application/json", kind
        return json.loads(data)


def call(method, path, body=None, expect=200, headers=None):
    client = Client()
    try:
        return client.json(method, path, body, expect, headers)
    finally:
        client.close()


def state():
    return call("GET", "/api/state")


def reset(mode="now"):
    call("POST", "/api/report", {"mode": mode})
    call("POST", "/api/detent", {"position": P0, "strength": S0})
    call("POST", "/api/handle", {"value": 0})


def pins(body):
    return [f32(v) if isinstance(v, str) else v for v in body["pins"]]


def same(a, b):
    return (math.isnan(a) and math.isnan(b)) or a == b


class Start(unittest.TestCase):
    def test_fresh_object_holds_the_module_defaults(self):
        # Initialised on zero pins: the module wrote its own P and S, nothing else.
        self.assertEqual(FIRST_STATE["pins"], [0, 0, 0, 0, P0, S0])
        self.assertEqual((FIRST_STATE["position"], FIRST_STATE["strength"]), (P0, S0))
        self.assertEqual(FIRST_STATE["report"], "now")
        self.assertEqual((FIRST_STATE["running"], FIRST_STATE["ending"]), (True, None))
        self.assertEqual(FIRST_STATE["defaults"], {"position": P0, "strength": S0})

    def test_state_names_the_module_by_absolute_path_and_hash(self):
        import hashlib
        self.assertTrue(os.path.isabs(ARGS.module), ARGS.module)
        with open(ARGS.module, "rb") as module:
            digest = hashlib.sha256(module.read()).hexdigest()
        self.assertEqual(FIRST_STATE["sha256"], digest)
        # Under wine the path is the Windows one the program sees: Z: maps /.
        wanted = os.path.realpath(ARGS.module)
        if ARGS.emulator:
            wanted = "Z:" + wanted.replace("/", "\\")
        self.assertEqual(FIRST_STATE["module"], wanted)

    def test_report_option_sets_the_starting_mode(self):
        for mode in ("later", "never", "now"):
            with Server(COMMAND, ARGS.startup_timeout, ["--report", mode]) as other:
                client = Client(other.port)
                try:
                    self.assertEqual(client.json("GET", "/api/state")["report"], mode)
                finally:
                    client.close()
                self.assertEqual(other.interrupt(), 0, other.stderr())

    def test_listens_on_loopback_only(self):
        # Any address of this machine's but the loopback one is refused.
        probe = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        try:
            probe.connect(("192.0.2.1", 9))  # no packet is sent
            address = probe.getsockname()[0]
        except OSError:
            address = None
        finally:
            probe.close()
        if not address or address.startswith("127."):
            self.skipTest("this machine has no address besides the loopback one")
        with self.assertRaises(OSError):
            socket.create_connection((address, SERVER.port), timeout=5).close()


class Changes(unittest.TestCase):
    def setUp(self):
        reset("now")

    def check_handle(self, sent, animation, indicator):
        body = call("POST", "/api/handle", {"value": sent})
        got = pins(body)
        self.assertTrue(same(got[2], f32(sent)), (sent, got))
        self.assertTrue(same(got[0], animation), (sent, got))
        self.assertTrue(same(got[1], got[0]), (sent, got))
        self.assertEqual(got[3], indicator, (sent, got))
        self.assertEqual(body["pins"][0], wire(animation))
        return body

    def test_handle_into_and_out_of_the_zone(self):
        rows = [
            # handle, animation position, indicator (P = 0.5, S = 0.1)
            (0.45, 0.5, 1.0),
            (0.4, 0.5, 1.0),          # 0.4 in single precision lies just inside
            (0.6, 0.5, 0.0),          # 0.6 lies just outside; the excess rounds away
            (0.2, 0.25, 0.0),
            (0.9, f32(0.87499994), 0.0),
            (0.0, 0.0, 0.0),
            (1.0, 1.0, 0.0),
            ("nan", 0.5, 1.0),        # NaN counts as captured
            ("inf", math.inf, 0.0),
            ("-inf", -math.inf, 0.0),
        ]
        for sent, animation, indicator in rows:
            with self.subTest(handle=sent):
                self.check_handle(sent, animation, indicator)
                if not isinstance(sent, str):
                    self.assertEqual((animation, indicator), handle_mapping(f32(sent), P0, S0))

    def test_handle_trace_nests_each_report_in_its_write(self):
        body = self.check_handle(0.2, 0.25, 0.0)
        trace = body["trace"]
        self.assertFalse(trace["truncated"])
        self.assertEqual(len(trace["requests"]), 1)
        change = trace["requests"][0]
        self.assertEqual((change["to"], change["request"], change["code"], change["index"]),
                         ("object", "GUI_PIN_VALUE_CHANGED", 7, 2))
        calls = [(c["to"], c["request"], c["index"], c.get("value")) for c in change["nested"]]
        reads = [("host", "GUIHOST_GET_PIN_VALUE", pin, value) for pin, value in
                 ((2, f32(0.2)), (0, 0), (4, P0), (5, S0))]
        self.assertEqual(calls[:4], reads)
        writes = [c for c in change["nested"] if c["to"] == "host" and c["code"] == 15]
        self.assertEqual([(w["index"], w["value"]) for w in writes], [(0, 0.25), (1, 0.25), (3, 0.0)])
        # Reported at once: each write is followed by its report, which
        # reads the four pins and, the module being busy, writes nothing.
        reports = [c for c in change["nested"] if c["to"] == "object"]
        self.assertEqual([r["index"] for r in reports], [0, 1, 3])
        for report in reports:
            self.assertEqual([c["code"] for c in report["nested"]], [14, 14, 14, 14])
        self.assertEqual(trace["count"], 1 + 4 + 3 * (1 + 1 + 4))

    def test_animation_moves_the_handle_by_the_inverse_mapping(self):
        rows = [
            # animation position, handle, then pins 0 and 3 after the report of the handle write
            (0.8, f32(0.84000003), 0.8, 0.0),
            (0.2, f32(0.16), f32(0.2), 0.0),
            (0.5, 0.5, 0.5, 1.0),
        ]
        for sent, handle, animation, indicator in rows:
            with self.subTest(animation=sent):
                got = pins(call("POST", "/api/animation", {"value": sent}))
                self.assertEqual(got[2], handle)
                self.assertEqual(handle, animation_mapping(f32(sent), P0, S0))
                self.assertEqual((got[0], got[1], got[3]), (f32(animation), f32(animation), indicator))

    def test_later_reports_recentre_a_handle_entering_the_zone(self):
        call("POST", "/api/handle", {"value": 0.2})
        self.assertEqual(call("POST", "/api/report", {"mode": "later"})["report"], "later")
        body = call("POST", "/api/handle", {"value": 0.45})
        self.assertEqual(pins(body)[:4], [0.5, 0.5, 0.5, 1.0])
        # The reports came after the change returned, each at the top.
        top = [(r["request"], r["index"]) for r in body["trace"]["requests"]]
        self.assertEqual(top[0], ("GUI_PIN_VALUE_CHANGED", 2))
        self.assertIn(("GUI_PIN_VALUE_CHANGED", 0), top[1:])
        self.assertEqual(top[-1], ("GUI_PIN_VALUE_CHANGED", 2))
        # Reported at once, the same drag keeps its place.
        call("POST", "/api/report", {"mode": "now"})
        call("POST", "/api/handle", {"value": 0.2})
        self.assertEqual(pins(call("POST", "/api/handle", {"value": 0.45}))[:4], [0.5, 0.5, f32(0.45), 1.0])

    def test_never_reported_automation_leaves_the_indicator(self):
        call("POST", "/api/handle", {"value": 0.45})  # indicator 1
        call("POST", "/api/report", {"mode": "never"})
        got = pins(call("POST", "/api/animation", {"value": 0.8}))
        self.assertEqual(got[2], f32(0.84000003))
        self.assertEqual(got[1], f32(0.8))
        self.assertEqual(got[3], 1.0)  # nothing reported the handle write

    def test_detent_change_counts_from_the_next_move(self):
        call("POST", "/api/handle", {"value": 0.2})
        before = pins(state())
        body = call("POST", "/api/detent", {"position": 0.5, "strength": 0.125})
        got = pins(body)
        self.assertEqual(got[4:], [0.5, 0.125])
        self.assertEqual((body["position"], body["strength"]), (0.5, 0.125))
        self.assertEqual(got[:4], before[:4])  # nothing recomputed
        rows = [(f32(0.37499997), f32(0.49999997), 0.0), (0.375, 0.5, 1.0), (0.625, 0.5, 1.0),
                (f32(0.62500006), f32(0.50000006), 0.0)]
        for handle, animation, indicator in rows:
            with self.subTest(handle=handle):
                self.check_handle(handle, animation, indicator)
        body = call("POST", "/api/detent", {"position": 0.5, "strength": "nan"})
        self.assertEqual(body["strength"], "nan")
        self.check_handle(0.9, 0.5, 1.0)  # any handle counts as captured

    def test_the_largest_float_as_the_page_shows_it_is_taken(self):
        # 3.4028235e38, FLT_MAX's shortest form, lies above it as a double.
        largest = 3.4028234663852886e38
        body = call("POST", "/api/detent", {"position": 3.4028235e38, "strength": -3.4028235e38})
        self.assertEqual((body["position"], body["strength"]), (largest, -largest))

    def test_curve_is_the_mapping_on_a_grid(self):
        call("POST", "/api/detent", {"position": 0.3, "strength": 0.05})
        call("POST", "/api/handle", {"value": 0.7})
        before = state()
        curve = call("GET", "/api/curve?points=11")
        self.assertEqual(state(), before)  # drawn on an object of its own
        P, S = f32(0.3), f32(0.05)
        self.assertEqual((curve["position"], curve["strength"], curve["points"]), (P, S, 11))
        grid = [f32(i / 10) for i in range(11)]
        sweep = curve["handle_sweep"]
        self.assertEqual(sweep["handle"], grid)
        self.assertEqual(list(zip(sweep["animation"], sweep["indicator"])),
                         [handle_mapping(h, P, S) for h in grid])
        self.assertEqual(curve["animation_sweep"]["animation"], grid)
        self.assertEqual(curve["animation_sweep"]["handle"], [animation_mapping(a, P, S) for a in grid])
        self.assertEqual(call("GET", "/api/curve")["points"], 201)

    def test_curve_of_a_zero_detent_keeps_it(self):
        # Initialising replaces a zero detent with the defaults; the curve
        # of a detent set to zero must not.
        call("POST", "/api/detent", {"position": 0, "strength": 0})
        curve = call("GET", "/api/curve?points=5")
        self.assertEqual((curve["position"], curve["strength"]), (0, 0))
        grid = [0, 0.25, 0.5, 0.75, 1]
        sweep = curve["handle_sweep"]
        self.assertEqual(list(zip(sweep["animation"], sweep["indicator"])), [handle_mapping(h, 0, 0) for h in grid])
        self.assertEqual(sweep["indicator"], [1, 0, 0, 0, 0])  # the zone is the point 0


class Refusals(unittest.TestCase):
    def setUp(self):
        reset("now")
        call("POST", "/api/handle", {"value": 0.2})
        self.before = state()

    def tearDown(self):
        self.assertEqual(state(), self.before, "a refused request changed the state")

    def assert_error(self, status, kind, data, expect):
        self.assertEqual(status, expect, data)
        self.assertEqual(kind, "application/json")
        text = data.decode()
        self.assertEqual(text.count("\n"), 1, text)  # one line
        self.assertTrue(text.endswith("\n"))
        error = json.loads(text)
        self.assertEqual(list(error), ["error"])
        return error["error"]

    def send(self, method, path, body, headers=None):
        client = Client()
        try:
            return client.request(method, path, body, headers, raw=True)
        finally:
            client.close()

    def test_host_must_be_this_server(self):
        port = SERVER.port
        rows = [
            ({"Host": "evil.example"}, 403),
            ({"Host": "evil.example:%d" % port}, 403),
            ({"Host": "127.0.0.1:%d" % (port + 1 if port < 65535 else 1)}, 403),
            ({"Host": "127.0.0.1"}, 403 if port != 80 else 200),
            ({"Host": "127.0.0.1:%d.evil.example" % port}, 403),
            ({"Host": "[::1]:%d" % port}, 403),
            (None, 403),  # no Host at all
            ({"Host": "localhost:%d" % port}, 200),
            ({"Host": "LocalHost:%d" % port}, 200),
            ({"Host": "127.0.0.1:%d" % port, "Origin": "http://evil.example"}, 403),
            ({"Host": "127.0.0.1:%d" % port, "Origin": "null"}, 403),
            ({"Host": "127.0.0.1:%d" % port, "Origin": "http://localhost:%d" % port}, 200),
        ]
        for headers, expect in rows:
            for method, path, body in (("GET", "/", None), ("GET", "/api/state", None),
                                       ("POST", "/api/handle", b'{"value": 0.3}')):
                with self.subTest(headers=headers, path=path):
                    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=TIMEOUT)
                    try:
                        connection.putrequest(method, path, skip_host=True)
                        for name, value in (headers or {}).items():
                            connection.putheader(name, value)
                        if body is not None:
                            connection.putheader("Content-Type", "application/json")
                            connection.putheader("Content-Length", str(len(body)))
                        connection.endheaders(body)
                        response = connection.getresponse()
                        data = response.read()
                    finally:
                        connection.close()
                    if expect == 403:
                        self.assert_error(response.status, response.getheader("Content-Type"), data, 403)
                    else:
                        self.assertEqual(response.status, 200, data)
                        if body is not None:  # let tearDown see the state as it should be
                            call("POST", "/api/handle", {"value": 0.2})

    def test_two_hosts_are_refused_and_nothing_grants_other_origins(self):
        port = SERVER.port
        for second in ("127.0.0.1:%d" % port, "evil.example"):
            with self.subTest(second=second):
                connection = http.client.HTTPConnection("127.0.0.1", port, timeout=TIMEOUT)
                try:
                    connection.putrequest("GET", "/api/state", skip_host=True)
                    connection.putheader("Host", "127.0.0.1:%d" % port)
                    connection.putheader("Host", second)
                    connection.endheaders()
                    response = connection.getresponse()
                    data = response.read()
                finally:
                    connection.close()
                self.assertIn("names its Host 2 times",
                              self.assert_error(response.status, response.getheader("Content-Type"), data, 400))
        connection = http.client.HTTPConnection("127.0.0.1", port, timeout=TIMEOUT)
        try:
            connection.request("OPTIONS", "/api/handle", headers={"Origin": "http://localhost:%d" % port,
                                                                  "Access-Control-Request-Method": "POST"})
            response = connection.getresponse()
            response.read()
        finally:
            connection.close()
        self.assertNotEqual(response.status, 200)
        self.assertEqual([h for h, _ in response.getheaders() if h.lower().startswith("access-control-")], [])

    def test_post_takes_only_json(self):
        for kind in (None, "text/plain", "application/x-www-form-urlencoded", "multipart/form-data; boundary=x",
                     "application/jsonp", "text/json"):
            with self.subTest(content_type=kind):
                headers = {"Content-Type": kind} if kind else {}
                status, got, data = self.send("POST", "/api/handle", b'{"value": 0.3}', headers)
                self.assertIn("JSON body", self.assert_error(status, got, data, 415))
        for kind in ("application/json; charset=utf-8", "Application/JSON"):
            with self.subTest(content_type=kind):
                status, _, data = self.send("POST", "/api/handle", b'{"value": 0.2}', {"Content-Type": kind})
                self.assertEqual(status, 200, data)

    def test_bad_bodies(self):
        pad = '"' + "x" * 1100 + '"'
        rows = [
            ("/api/handle", b'{"value": ', "malformed JSON"),
            ("/api/handle", b"", "malformed JSON"),
            ("/api/handle", b'{"value": 0.3} x', "malformed JSON"),
            ("/api/handle", b'{"value": 1e400}', "malformed JSON"),
            ("/api/handle", b"[0.3]", "not an object"),
            ("/api/handle", b"0.3", "not an object"),
            ("/api/handle", b"{}", 'missing field "value"'),
            ("/api/handle", b'{"valeu": 0.3}', 'unknown field "valeu"'),
            ("/api/handle", b'{"value": 0.3, "extra": 1}', 'unknown field "extra"'),
            ("/api/handle", b'{"value": "0.3"}', "is not a number"),
            ("/api/handle", b'{"value": "NaN"}', "is not a number"),
            ("/api/handle", b'{"value": true}', "is a boolean"),
            ("/api/handle", b'{"value": null}', "is null, not a number"),
            ("/api/handle", b'{"value": [0.3]}', "is an array, not a number"),
            # The library's own words never reach the page.
            ("/api/handle", b'{"value": 0.3', "malformed JSON: the body ends before its value does"),
            ("/api/handle", b'{"value": 0.3} x', "malformed JSON at byte 16 of 16"),
            ("/api/handle", b"", "malformed JSON: the body is empty"),
            ("/api/handle", b'{"value": 0.3, "value": 0.4}', 'the field "value" is given twice'),
            ("/api/detent", b'{"position": 0.3, "strength": 0.1, "position": 0.5}', 'the field "position" is given '
             'twice'),
            ("/api/handle", b'{"value": 3.4028236e38}', "outside single precision"),
            ("/api/handle", b'{"value": 1e39}', "outside single precision"),
            ("/api/handle", ('{"value": 0.3, "pad": %s}' % pad).encode(), "at most 1024"),
            ("/api/animation", b'{"value": "abc"}', "is not a number"),
            ("/api/animation", b'{"position": 0.3}', 'unknown field "position"'),
            ("/api/detent", b'{"position": 0.3}', 'missing field "strength"'),
            ("/api/detent", b'{"strength": 0.3}', 'missing field "position"'),
            ("/api/detent", b'{"position": "abc", "strength": 0.1}', "is not a number"),
            ("/api/detent", b'{"position": 0.3, "strength": {}}', "is an object"),
            ("/api/report", b'{"mode": "sometimes"}', "not a report mode"),
            ("/api/report", b'{"mode": 1}', "not a report mode"),
            ("/api/report", b'{"mode": "NOW"}', "not a report mode"),
            ("/api/report", b"{}", 'missing field "mode"'),
            ("/api/report", b'{"mode": "later", "now": 1}', 'unknown field "now"'),
        ]
        for path, body, message in rows:
            with self.subTest(path=path, body=body[:40]):
                status, kind, data = self.send("POST", path, body, {"Content-Type": "application/json"})
                self.assertIn(message, self.assert_error(status, kind, data, 400))

    def test_a_huge_body_is_refused_and_the_server_goes_on(self):
        body = b'{"value": 0.3, "pad": "' + b"x" * (1 << 20) + b'"}'
        status, kind, data = self.send("POST", "/api/handle", body, {"Content-Type": "application/json"})
        self.assertIn("at most 1024", self.assert_error(status, kind, data, 400))
        self.assertEqual(state(), self.before)

    def test_a_garbled_request_is_refused(self):
        with socket.create_connection(("127.0.0.1", SERVER.port), timeout=TIMEOUT) as raw:
            raw.sendall(b"BLURB\x01 / HTTP/9\r\n\r\n")
            answer = b""
            while True:
                chunk = raw.recv(4096)
                if not chunk:
                    break
                answer += chunk
        self.assertTrue(answer.startswith(b"HTTP/1.1 400 "), answer[:100])

    def test_paths_methods_and_parameters(self):
        rows = [
            ("GET", "/api/handle", 405, "use POST"),
            ("POST", "/api/state", 405, "use GET"),
            ("POST", "/", 405, "use GET"),
            ("GET", "/api/nothing", 404, "no API request"),
            ("GET", "/nothing.html", 404, "no page"),
            ("DELETE", "/api/state", 405, "use GET"),
            ("GET", "/api/curve?points=1", 400, "from 2 to 10001"),
            ("GET", "/api/curve?points=10002", 400, "from 2 to 10001"),
            ("GET", "/api/curve?points=abc", 400, "from 2 to 10001"),
            ("GET", "/api/curve?points=", 400, "from 2 to 10001"),
            ("GET", "/api/curve?points=-5", 400, "from 2 to 10001"),
            ("GET", "/api/curve?steps=5", 400, 'unknown parameter "steps"'),
            ("GET", "/api/curve?points=5&points=7", 400, '"points" is given twice'),
        ]
        for method, path, expect, message in rows:
            with self.subTest(method=method, path=path):
                body = b'{"value": 0.3}' if method == "POST" else None
                status, kind, data = self.send(method, path, body, {"Content-Type": "application/json"})
                self.assertIn(message, self.assert_error(status, kind, data, expect))


class Page(unittest.TestCase):
    def test_page_and_its_files_are_built_in_and_self_contained(self):
        client = Client()
        try:
            files = {}
            for path, kind in (("/", "text/html"), ("/index.html", "text/html"), ("/app.js", "text/javascript"),
                               ("/curve.js", "text/javascript"), ("/style.css", "text/css")):
                status, got, data = client.request("GET", path)
                self.assertEqual(status, 200, path)
                self.assertTrue(got.startswith(kind), (path, got))
                files[path] = data.decode()
        finally:
            client.close()
        page = files["/"]
        self.assertIn('src="/app.js"', page)
        self.assertIn('src="/curve.js"', page)
        self.assertIn('href="/style.css"', page)
        # Nothing from elsewhere: no script, style, font or image by URL.
        for path, text in files.items():
            for needle in ('src="http', "src='http", 'href="http', "url(http", "@import", "//cdn", "fonts.g"):
                self.assertNotIn(needle, text, path)

    def test_answers_quickly(self):
        client = Client()
        try:
            started = time.monotonic()
            for _ in range(20):
                client.json("POST", "/api/handle", {"value": 0.3})
            each = (time.monotonic() - started) / 20
        finally:
            client.close()
        self.assertLess(each, 0.25, "%.3f s a change" % each)


class Load(unittest.TestCase):
    THREADS = 8
    REQUESTS = 400  # each

    def test_parallel_clients_leave_the_pins_consistent(self):
        reset("now")
        failures = []
        done = [0]
        lock = threading.Lock()
        detents = [(P0, S0), (f32(0.4), f32(0.15))]

        def check(body, kind, value):
            got = pins(body)
            position, strength = got[4], got[5]
            trace = body.get("trace")
            if kind == "handle":
                animation, indicator = handle_mapping(got[2], position, strength)
                ok = got[2] == f32(value) and got[0] == animation and got[3] == indicator
            elif kind == "animation":
                handle = animation_mapping(f32(value), position, strength)
                animation, indicator = handle_mapping(handle, position, strength)
                ok = got[2] == handle and got[0] == animation and got[3] == indicator
            else:
                ok = (position, strength) in detents
            ok = ok and got[1] == got[0]
            if trace is not None:
                # Another client's requests never show inside this one's change.
                top = trace["requests"]
                wanted = {"handle": [2], "animation": [0], "detent": [4, 5]}.get(kind)
                ok = ok and wanted is not None and [r["index"] for r in top] == wanted
            if not ok:
                with lock:
                    failures.append((kind, value, body["pins"]))

        def client_thread(seed):
            rng = random.Random(seed)
            client = Client()
            try:
                for _ in range(self.REQUESTS):
                    roll = rng.random()
                    if roll < 0.4:
                        value = rng.random()
                        check(client.json("POST", "/api/handle", {"value": value}), "handle", value)
                    elif roll < 0.75:
                        value = rng.random()
                        check(client.json("POST", "/api/animation", {"value": value}), "animation", value)
                    elif roll < 0.8:
                        position, strength = rng.choice(detents)
                        check(client.json("POST", "/api/detent", {"position": position, "strength": strength}),
                              "detent", None)
                    elif roll < 0.83:
                        curve = client.json("GET", "/api/curve?points=21")
                        if len(curve["handle_sweep"]["animation"]) != 21:
                            with lock:
                                failures.append(("curve", None, curve["points"]))
                    else:
                        check(client.json("GET", "/api/state"), "state", None)
                    with lock:
                        done[0] += 1
            except Exception as e:  # a refused or broken connection fails the test
                with lock:
                    failures.append(("exception", seed, repr(e)))
            finally:
                client.close()

        started = time.monotonic()
        threads = [threading.Thread(target=client_thread, args=(seed,), daemon=True) for seed in range(self.THREADS)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join(timeout=ARGS.load_timeout)
        elapsed = time.monotonic() - started
        self.assertFalse(any(t.is_alive() for t in threads), "clients still running after %.0f s" % elapsed)
        print("\n  %d requests from %d clients in %.2f s" % (done[0], self.THREADS, elapsed), file=sys.stderr)
        self.assertEqual(failures, [])
        self.assertEqual(done[0], self.THREADS * self.REQUESTS)
        # Still answering, and a change still maps as it should.
        final = pins(call("POST", "/api/handle", {"value": 0.25}))
        self.assertEqual((final[0], final[3]), handle_mapping(f32(0.25), final[4], final[5]))
        self.assertEqual(final[1], final[0])


class Connections(unittest.TestCase):
    def open_files(self):
        return len(os.listdir("/proc/%d/fd" % SERVER.process.pid))

    def held_connections(self):
        """How many connections to its port the server holds a socket of."""
        sockets = set()
        for fd in os.listdir("/proc/%d/fd" % SERVER.process.pid):
            try:
                target = os.readlink("/proc/%d/fd/%s" % (SERVER.process.pid, fd))
            except OSError:
                continue
            if target.startswith("socket:["):
                sockets.add(target[len("socket:["):-1])
        held = 0
        for table in ("/proc/net/tcp", "/proc/net/tcp6"):
            if not os.path.exists(table):
                continue
            with open(table) as lines:
                for line in list(lines)[1:]:
                    fields = line.split()
                    # local address, state (0A: listening) and inode
                    if int(fields[1].rsplit(":", 1)[1], 16) == SERVER.port and fields[3] != "0A" and \
                            fields[9] in sockets:
                        held += 1
        return held

    def test_closed_clients_leave_nothing_open(self):
        if ARGS.emulator or not os.path.isdir("/proc/%d/fd" % SERVER.process.pid):
            self.skipTest("counts the server's open files natively on Linux only")
        call("GET", "/api/state")
        # The count starts once the server has closed that connection, and
        # every one before it: a busy machine may take a while.
        deadline = time.monotonic() + 10
        while self.held_connections() and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertEqual(self.held_connections(), 0, "the server still holds a closed client's connection")
        baseline = self.open_files()
        clients = [Client() for _ in range(50)]
        for client in clients:
            client.json("GET", "/api/state")
        self.assertGreaterEqual(self.open_files(), baseline + 50)
        for client in clients:
            client.close()
        deadline = time.monotonic() + 10
        while self.open_files() > baseline and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertLessEqual(self.open_files(), baseline)

    def session_children(self):
        children = set()
        for task in os.listdir("/proc/%d/task" % SERVER.process.pid):
            with open("/proc/%d/task/%s/children" % (SERVER.process.pid, task)) as listed:
                children.update(int(pid) for pid in listed.read().split())
        return children

    def test_the_session_child_runs_beside_the_thread_that_asks_it(self):
        # While most processors idle, the child is held to the processor of
        # the server's thread that sends it a request; under load it may run
        # on every processor the server may.
        if ARGS.emulator or not os.path.exists("/proc/%d/task" % SERVER.process.pid):
            self.skipTest("reads a native server's child in /proc")
        allowed = os.sched_getaffinity(SERVER.process.pid)
        for value in (0.3, 0.7) * 10:
            call("POST", "/api/handle", {"value": value})
        children = self.session_children()
        self.assertEqual(len(children), 1, "the server runs one session child")
        held = os.sched_getaffinity(children.pop())
        # The server reads the load once a second: near the line between
        # the two, which one it saw last is not known here.
        load = os.getloadavg()[0]
        if abs(load + 1 - len(allowed)) < 3:
            self.skipTest("the load (%.1f) is near the count of processors (%d)" % (load, len(allowed)))
        if load + 1 < len(allowed):
            self.assertEqual(len(held), 1, "the child may run on %s" % sorted(held))
            self.assertLessEqual(held, allowed)
        else:
            self.assertEqual(held, allowed)


class Pileup(unittest.TestCase):
    """Idle and slow connections do not keep a user's request waiting."""

    def open_idle(self, port, count):
        idle = []
        for _ in range(count):
            try:
                idle.append(socket.create_connection(("127.0.0.1", port), timeout=TIMEOUT))
            except OSError:
                break
        return idle

    def answered_within(self, port, seconds):
        started = time.monotonic()
        client = Client(port)
        try:
            client.connection.timeout = seconds
            client.json("GET", "/api/state")
        finally:
            client.close()
        return time.monotonic() - started

    def test_a_request_is_answered_past_the_connection_cap(self):
        idle = self.open_idle(SERVER.port, 300)
        try:
            self.assertEqual(len(idle), 300)
            # Under the bound a connection idles before the server closes
            # it (5 s): the answer came because the oldest idle one made
            # room, not because it timed out. A busy machine under wine
            # can take a few seconds to get there.
            self.assertLess(self.answered_within(SERVER.port, 10), 4.0)
            if not ARGS.emulator and os.path.isdir("/proc/%d/fd" % SERVER.process.pid):
                held = len(os.listdir("/proc/%d/fd" % SERVER.process.pid))
                self.assertLess(held, 256 + 40, "the server holds %d files" % held)
        finally:
            for connection in idle:
                connection.close()

    def test_a_slow_request_is_closed(self):
        with socket.create_connection(("127.0.0.1", SERVER.port), timeout=TIMEOUT) as slow:
            slow.sendall(b"GET /api/state HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n" % SERVER.port)
            started = time.monotonic()
            try:
                data = slow.recv(4096)
            except ConnectionResetError:
                data = b""
            self.assertEqual(data, b"")
            self.assertLess(time.monotonic() - started, 15)

    def test_out_of_files_the_server_backs_off_and_answers(self):
        if ARGS.emulator or not os.path.isdir("/proc/self/fd"):
            self.skipTest("limits the server's files natively on Linux only")
        with open(ARGS.program, "rb") as program:
            if b"__asan_init" in program.read():
                # The sanitizers' own checks open a pipe to look at memory:
                # out of files, they report errors that are not there.
                self.skipTest("the sanitizers need a free file of their own")
        import resource
        import subprocess

        def few_files():
            resource.setrlimit(resource.RLIMIT_NOFILE, (64, 64))

        real_popen = subprocess.Popen

        def limited(*args, **kwargs):
            kwargs["preexec_fn"] = few_files
            return real_popen(*args, **kwargs)

        subprocess.Popen = limited
        try:
            server = Server(COMMAND, ARGS.startup_timeout)
            server.start()
        finally:
            subprocess.Popen = real_popen
        try:
            idle = self.open_idle(server.port, 150)
            try:
                def cpu():
                    with open("/proc/%d/stat" % server.process.pid) as stat:
                        fields = stat.read().rsplit(")", 1)[1].split()
                    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
                before = cpu()
                time.sleep(1.5)
                self.assertLess(cpu() - before, 0.5, "the server spins while out of files")
                self.assertLess(self.answered_within(server.port, 10), 3.0)
            finally:
                for connection in idle:
                    connection.close()
        finally:
            self.assertEqual(server.stop(), 0, server.stderr())
            server.stderr_file.close()


class CommandLine(unittest.TestCase):
    def run_server(self, extra, module=None):
        import subprocess
        command = ([ARGS.emulator] if ARGS.emulator else []) + [ARGS.program, "serve"]
        command += ([module] if module else []) + extra
        result = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True,
                                timeout=ARGS.startup_timeout)
        return result.returncode, result.stdout.decode(), result.stderr.decode()

    def test_bad_command_lines_say_what_is_wrong(self):
        rows = [
            ([], None, 2, "FILE is required"),
            (["--port", "70000"], ARGS.module, 2, "--port: 70000 is outside 0 to 65535"),
            (["--port", "-1"], ARGS.module, 2, "--port: -1 is outside 0 to 65535"),
            (["--port", "http"], ARGS.module, 2, '--port: "http" is not a whole number'),
            (["--port", "1e3"], ARGS.module, 2, '--port: "1e3" is not a whole number'),
            (["--port", " 80"], ARGS.module, 2, '--port: " 80" is not a whole number'),
            (["--port", ""], ARGS.module, 2, '--port: "" is not a whole number'),
            (["--report", "sometimes"], ARGS.module, 2, '--report: "sometimes" is not now, later or never'),
            (["--colour", "red"], ARGS.module, 2, "--colour"),
            ([], os.path.join(os.path.dirname(os.path.abspath(__file__)), "no-such-module.sem"), 2, "cannot load"),
            # The system's words; wine has none for its socket errors, and
            # the server then says it as POSIX systems do.
            (["--port", str(SERVER.port)], ARGS.module, 1,
             "cannot listen on 127.0.0.1:%d: Address already in use" % SERVER.port),
        ]
        for extra, module, status, message in rows:
            with self.subTest(arguments=extra, module=module):
                code, out, err = self.run_server(extra, module)
                self.assertEqual(err.count("cannot load"), min(1, message.count("cannot load")), err)
                self.assertEqual(code, status, err)
                self.assertEqual(out, "")
                lines = [line for line in err.splitlines() if line.strip()]
                self.assertEqual(len(lines), 1, err)
                self.assertIn(message, lines[0])

    def test_version_as_every_command(self):
        code, out, err = self.run_server(["--version"], ARGS.module)
        self.assertEqual((code, err), (0, ""))
        self.assertTrue(out.startswith("modhost "), out)

    def test_ctrl_c_stops_with_a_client_connected(self):
        with Server(COMMAND, ARGS.startup_timeout) as other:
            client = Client(other.port)
            client.json("POST", "/api/handle", {"value": 0.45})  # the connection stays open
            status = other.interrupt(timeout=ARGS.startup_timeout)
            client.close()
            self.assertEqual(status, 0, other.stderr())
            self.assertTrue(other.stderr().endswith("modhost serve: stopped"), other.stderr())


def main():
    global ARGS, SERVER, FIRST_STATE, COMMAND
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", required=True)
    parser.add_argument("--module", required=True)
    parser.add_argument("--emulator")
    parser.add_argument("--startup-timeout", type=float, default=120.0)
    parser.add_argument("--load-timeout", type=float, default=240.0)
    ARGS, rest = parser.parse_known_args()
    COMMAND = server_command(ARGS.program, ARGS.module, ARGS.emulator)
    with Server(COMMAND, ARGS.startup_timeout) as server:
        SERVER = server
        FIRST_STATE = call("GET", "/api/state")
        program = unittest.main(argv=[sys.argv[0]] + rest, exit=False, verbosity=2)
        ok = program.result.wasSuccessful()
        status = server.interrupt()
        if status != 0:
            print("the server did not stop cleanly on Ctrl-C (status %r): %s" % (status, server.stderr()))
            ok = False
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
