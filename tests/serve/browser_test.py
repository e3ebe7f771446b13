#!/usr/bin/python3
"""The explorer's page in headless Chromium, on a server started for it.

Input reaches the page as a browser delivers it: mouse, touch and wheel
events dispatched through the DevTools protocol, keys through WebDriver.

The knob: a vertical drag (200 px for the whole travel, from wherever the
press began) that stops at 0 and 1 and stays there until the pointer comes
back, a press that changes nothing, Shift at a tenth, double-click, double
tap and Ctrl/Cmd-click to P, the circular mode without a jump through the
gap, touch, a wheel that counts pixels, keys on the decimal grid; into the
zone (the lamp lights, the animation reads exactly P) and out of it, with
how fast the module answers each move. The words: the sentences at the
top, the legend, the lamp's "held at P", the text the knob and the curve
give a screen reader, the lamp's change announced, the "Host details" that
open on a click with their words exact, the line for "later". Automation,
bad values, an out-of-range P and a reset. Contrast, the dark scheme and
forced colours; a phone's width with the curve's labels apart, and the
control and P and S at once at 1280x900. A server that goes away and comes
back on its port. On a module that crashes while the curve is drawn: the
banner, the curve's note, Restart, a reload and Restart that leave the
curve undrawn, the frozen readouts, the banner's share of a phone's screen.
On one that hangs: the page waits in words, one curve request at a time.

  browser_test.py --program modhost --module kx_Tolvar.sem --fault-crash crash.sem
                  --fault-hang hang.sem [--emulator wine] [--screenshot out.png]
"""
import argparse
import contextlib
import http.client
import json
import os
import re
import shutil
import signal
import sys
import tempfile
import time
import traceback

from selenium import webdriver
from selenium.common.exceptions import TimeoutException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import WebDriverWait

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from detent_model import animation_mapping, f32, handle_mapping  # noqa: E402
from serve_harness import Server, server_command  # noqa: E402

# The DevTools protocol's modifier bits.
ALT, CTRL, META, SHIFT = 1, 2, 4, 8

# Every request the page makes, with its body and when it began, recorded
# before the page's own scripts run.
RECORDER = """
performance.setResourceTimingBufferSize(100000);
window.__requests = [];
const pageFetch = window.fetch.bind(window);
window.fetch = (path, options) => {
  window.__requests.push({ path: String(path), method: (options && options.method) || 'GET',
                           body: options && options.body ? JSON.parse(options.body) : null,
                           at: performance.now() });
  return pageFetch(path, options);
};
document.addEventListener('DOMContentLoaded', () => {
  const waiting = document.getElementById('waiting');
  new MutationObserver(() => {
    if (waiting.textContent && window.__waitingShown === undefined) window.__waitingShown = performance.now();
  }).observe(waiting, { childList: true, characterData: true, subtree: true });
});
"""

# Colour contrast as WCAG 2 defines it, on computed colours.
CONTRAST = """
const rgb = (c) => c.match(/[\\d.]+/g).slice(0, 3).map(Number);
const lum = (c) => {
  const [r, g, b] = rgb(c).map((v) => { v /= 255; return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4; });
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
};
const ratio = (a, b) => { const [x, y] = [lum(a), lum(b)].sort((p, q) => q - p); return (x + 0.05) / (y + 0.05); };
const css = (el, prop) => getComputedStyle(el)[prop];
"""


def g9(x):
    return "%.9g" % x


def readable(x):
    """A single-precision value as the page shows it: the fewest digits
    that name the same number."""
    if isinstance(x, str):
        return x
    for digits in range(1, 10):
        text = "%.*g" % (digits, x)
        if f32(float(text)) == f32(x):
            return text
    return g9(x)


class Page:
    def __init__(self, driver, server, timeout):
        self.driver = driver
        self.server = server
        self.wait = WebDriverWait(driver, timeout, poll_frequency=0.05)

    def load(self):
        self.driver.get(self.server.url)

    def type_into(self, field_id, text):
        """Replaces a field's text and presses Enter, as a user does. The
        field keeps the focus throughout: the page refreshes every field
        that does not hold it, so an emptied field that lost the focus could
        take the module's value back before the keys arrive."""
        field = self.driver.find_element(By.ID, field_id)
        field.click()
        field.send_keys(Keys.CONTROL, "a")
        field.send_keys(text, Keys.ENTER)
        return field

    def element(self, element_id):
        return self.driver.find_element(By.ID, element_id)

    def text(self, element_id):
        return self.element(element_id).text

    def content(self, element_id):
        """The text of an element, shown or not (a live region is not)."""
        return self.element(element_id).get_attribute("textContent")

    def attribute(self, element_id, name):
        return self.element(element_id).get_attribute(name)

    def until(self, what, condition):
        try:
            return self.wait.until(lambda d: condition())
        except TimeoutException:
            raise AssertionError("timed out waiting for " + what) from None

    def api_state(self):
        connection = http.client.HTTPConnection("127.0.0.1", self.server.port, timeout=30)
        try:
            connection.request("GET", "/api/state")
            return json.loads(connection.getresponse().read())
        finally:
            connection.close()

    def settled(self):
        # Nothing in flight and the readouts match the server's state.
        state = self.api_state()
        return state if self.text("value-handle") == readable(state["pins"][2]) and \
            self.text("value-animation") == readable(state["pins"][0]) else None

    def handle_at(self, value):
        """Types the handle in and waits until the page shows it."""
        self.type_into("handle-field", str(value))
        self.until("the handle at %s" % value, lambda: self.api_state()["pins"][2] == f32(value))
        return self.until("the page to settle", self.settled)

    def requests(self, path=None, since=0):
        found = self.driver.execute_script("return window.__requests")[since:]
        return [r for r in found if path is None or r["path"].startswith(path)]

    def request_count(self):
        return len(self.driver.execute_script("return window.__requests"))

    def sent_handles(self, since):
        return [r["body"]["value"] for r in self.requests("/api/handle", since)]

    # Input as the browser delivers it.
    def knob_point(self, fx=0.5, fy=0.5):
        """A point on the knob's box, as fractions of its width and height."""
        return self.driver.execute_script(
            """
            const knob = document.getElementById('knob');
            knob.scrollIntoView({block: 'center'});
            const r = knob.getBoundingClientRect();
            return [r.left + r.width * arguments[0], r.top + r.height * arguments[1]];
            """, fx, fy)

    def dial_point(self, value, radius=100):
        """Where a handle value lies on the dial, in the window."""
        return self.driver.execute_script(
            """
            const svg = document.getElementById('knob');
            svg.scrollIntoView({block: 'center'});
            const a = (-135 + 270 * arguments[0]) * Math.PI / 180;
            const p = new DOMPoint(arguments[1] * Math.sin(a), -arguments[1] * Math.cos(a))
                .matrixTransform(svg.getScreenCTM());
            return [p.x, p.y];
            """, value, radius)

    def mouse(self, kind, x, y, buttons=0, clicks=1, modifiers=0):
        button = "left" if kind != "mouseMoved" or buttons else "none"
        self.driver.execute_cdp_cmd("Input.dispatchMouseEvent", {
            "type": kind, "x": x, "y": y, "button": button, "buttons": buttons, "clickCount": clicks,
            "modifiers": modifiers})

    def mouse_drag(self, points, modifiers=0, hold=None):
        """Presses at the first point, moves through the others, lets go;
        `modifiers` is one for all, or one per point. `hold` is (n, what,
        condition): the button stays down at point n until the condition
        holds, as a hand would pause there."""
        each = modifiers if isinstance(modifiers, list) else [modifiers] * len(points)
        x, y = points[0]
        self.mouse("mouseMoved", x, y, modifiers=each[0])
        self.mouse("mousePressed", x, y, buttons=1, modifiers=each[0])
        for n, ((x, y), held) in enumerate(zip(points[1:], each[1:]), start=1):
            self.mouse("mouseMoved", x, y, buttons=1, modifiers=held)
            if hold and hold[0] == n:
                self.until(hold[1], hold[2])
        self.mouse("mouseReleased", x, y, modifiers=each[-1])

    def click(self, x, y, clicks=1, modifiers=0):
        for n in range(1, clicks + 1):
            self.mouse("mousePressed", x, y, buttons=1, clicks=n, modifiers=modifiers)
            self.mouse("mouseReleased", x, y, clicks=n, modifiers=modifiers)

    def touch(self, points):
        """One finger down at the first point, along the others, lifted."""
        x, y = points[0]
        self.driver.execute_cdp_cmd("Input.dispatchTouchEvent",
                                    {"type": "touchStart", "touchPoints": [{"x": x, "y": y, "id": 1}]})
        for x, y in points[1:]:
            self.driver.execute_cdp_cmd("Input.dispatchTouchEvent",
                                        {"type": "touchMove", "touchPoints": [{"x": x, "y": y, "id": 1}]})
        self.driver.execute_cdp_cmd("Input.dispatchTouchEvent", {"type": "touchEnd", "touchPoints": []})

    def wheel(self, deltas, modifiers=0):
        x, y = self.knob_point()
        for delta in deltas:
            self.driver.execute_cdp_cmd("Input.dispatchMouseEvent", {
                "type": "mouseWheel", "x": x, "y": y, "deltaX": 0, "deltaY": delta, "modifiers": modifiers})

    def pointer_angle(self):
        transform = self.attribute("knob-pointer", "transform") or ""
        if not transform.startswith("rotate("):
            return None
        return float(transform[len("rotate("):-1])

    def lamp_on(self):
        return "on" in self.attribute("lamp", "class").split()

    def shown(self, element_id):
        # The browser's own answer: WebDriver's takes the inside of a
        # closed <details> for shown.
        return self.driver.execute_script(
            "const e = document.getElementById(arguments[0]);"
            "return e.checkVisibility({visibilityProperty: true}) && e.getClientRects().length > 0", element_id)


def vertical(start, moves, steps=8):
    """Points from `start`, by each (dx, dy) of `moves` in turn, in steps."""
    x, y = start
    points = [(x, y)]
    for dx, dy in moves:
        for i in range(1, steps + 1):
            points.append((x + dx * i / steps, y + dy * i / steps))
        x, y = x + dx, y + dy
    return points


def viewport(driver, width, height, mobile=False):
    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                           {"width": width, "height": height, "deviceScaleFactor": 3 if mobile else 1,
                            "mobile": mobile})
    driver.execute_script("window.scrollTo(0, 0)")


def media(driver, **features):
    driver.execute_cdp_cmd("Emulation.setEmulatedMedia",
                           {"features": [{"name": k.replace("_", "-"), "value": v} for k, v in features.items()]})


def start_driver(profile, timeout):
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for flag in ("--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync", "--disable-dev-shm-usage",
                 "--window-size=1280,1000", "--user-data-dir=" + profile):
        options.add_argument(flag)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    driver.set_page_load_timeout(timeout)
    driver.set_script_timeout(timeout)
    driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": RECORDER})
    return driver


@contextlib.contextmanager
def page_on(args, module, extra=()):
    """A server on `module` and a browser on its page, as (server, page);
    afterwards the server must stop cleanly on Ctrl-C."""
    command = server_command(args.program, module, args.emulator)
    profile = tempfile.mkdtemp(prefix="serve-browser-")
    driver = None
    with Server(command, startup_timeout=args.startup_timeout, extra=extra) as server:
        try:
            driver = start_driver(profile, args.timeout)
            yield server, Page(driver, server, args.timeout)
        finally:
            if driver is not None:
                driver.quit()
            shutil.rmtree(profile, ignore_errors=True)
        status = server.interrupt()
        assert status == 0, "the server did not stop cleanly on Ctrl-C (status %r): %s" % (status, server.stderr())


def run(args):
    with page_on(args, args.module) as (server, page):
        check_load(page, args)
        check_zone(page, args)
        check_drags(page)
        check_touch(page)
        check_wheel(page)
        check_keys(page)
        check_words(page)
        check_fields(page)
        # The bad values typed show as the server's 400s; nothing else may
        # go wrong on the page.
        errors = [entry["message"] for entry in page.driver.get_log("browser") if entry.get("level") == "SEVERE"]
        refused = [e for e in errors if "/api/detent" in e and "400" in e]
        assert len(refused) == 2 and len(errors) == 2, "the page logged errors: %r" % errors
        check_looks(page)
        check_layout(page)
        check_lost_server(page, args)
    check_crash(args)
    check_hang(args)
    print("browser test passed")


def check_load(page, args):
    driver = page.driver
    started = time.monotonic()
    page.load()
    page.until("the page to show the module's detent", lambda: page.text("curve-detent") == "P = 0.5, S = 0.1")
    # From the start of the navigation to the last answer the first screen
    # needs (the state and the curve), as the browser timed them. A machine
    # busy with other tests can stall one navigation, so a slow first load
    # is timed once more; the faster of the two must be within the limit.
    script = """
        const first = (path) => performance.getEntriesByType('resource')
            .find((e) => new URL(e.name).pathname === path).responseEnd;
        return Math.max(performance.getEntriesByType('navigation')[0].loadEventEnd,
                        first('/api/state'), first('/api/curve')) / 1000;
        """
    loaded = driver.execute_script(script)
    print("page loaded and filled in %.3f s (%.3f s with the browser's start)" % (loaded, time.monotonic() - started))
    if loaded >= args.load_limit:
        page.load()
        page.until("the page to show the module's detent again",
                   lambda: page.text("curve-detent") == "P = 0.5, S = 0.1")
        loaded = min(loaded, driver.execute_script(script))
        print("loaded again in %.3f s" % loaded)
    assert loaded < args.load_limit, "the page took %.3f s to load" % loaded
    assert page.attribute("position-field", "value") == "0.5"
    assert not page.lamp_on()
    assert page.text("lamp-text") == "not held"
    # Waiting for nothing, nothing is said.
    assert page.text("waiting") == "" and page.attribute("knob", "aria-busy") == "false"


def check_zone(page, args):
    """Into the zone and out by a drag: the lamp, its words, what the knob
    tells a screen reader and how fast each move is answered."""
    driver = page.driver
    state = page.api_state()
    position, strength = state["position"], state["strength"]
    page.handle_at(0.2)
    since = page.request_count()
    # Up 54 px from 0.2: 0.47, inside the zone.
    page.mouse_drag(vertical(page.knob_point(), [(0, -54)], steps=12))
    page.until("the lamp to light", page.lamp_on)
    state = page.until("the page to settle", page.settled)
    assert state["pins"][0] == position and state["pins"][3] == 1, state
    handle = state["pins"][2]
    assert abs(handle - 0.47) < 1e-6, handle
    assert page.text("value-animation") == readable(position) == "0.5"
    assert page.text("lamp-text") == "held at P"
    assert page.attribute("knob", "aria-valuetext") == "0.47, held at 0.5", page.attribute("knob", "aria-valuetext")
    assert page.element("lamp-news").get_attribute("aria-live") == "polite"
    page.until("the lamp's change to be announced", lambda: page.content("lamp-news") == "Lamp lit: held at P, 0.5.")
    if args.screenshot:
        screenshot(driver, args.screenshot)

    # Out again: the stretched value, lamp off.
    page.mouse_drag(vertical(page.knob_point(), [(0, -66)], steps=12))
    page.until("the lamp to go out", lambda: not page.lamp_on())
    state = page.until("the page to settle", page.settled)
    handle, animation = state["pins"][2], state["pins"][0]
    assert abs(handle - 0.8) < 1e-6, handle
    assert animation == handle_mapping(handle, position, strength)[0], (handle, animation)
    assert page.text("value-animation") == readable(animation)
    assert page.attribute("knob", "aria-valuetext") == "0.8, output " + readable(animation)
    # Said as the lamp went out, with the output then.
    page.until("the lamp's change to be announced",
               lambda: re.fullmatch(r"Lamp off: output 0\.[5-8]\d*\.", page.content("lamp-news")))
    # Read as a person reads it, exact on hover.
    assert page.attribute("value-animation", "title") == "exactly " + g9(animation)
    assert abs(page.pointer_angle() - (-135 + 270 * handle)) < 0.01
    assert page.attribute("knob", "role") == "slider"
    assert float(page.attribute("knob", "aria-valuenow")) == handle

    # Only the latest move is sent while one is out: at least one a drag.
    assert len(page.sent_handles(since)) >= 2, "the drags sent too few moves"
    # Each move answered as the browser timed it. A machine busy with other
    # tests can stall a stretch of moves, so slow ones are timed once more,
    # on a drag down and up again; the faster must be within the limit.
    median = move_median(driver)
    if median >= args.move_limit:
        page.mouse_drag(vertical(page.knob_point(), [(0, 60), (0, -60)], steps=12))
        page.until("the page to settle", page.settled)
        median = min(median, move_median(driver))
    assert median < args.move_limit, "moves answered in %.3f s at the median" % median

    # Values that lie in the zone and out of it, typed: what the knob says.
    for value, words in [(0.41, "0.41, held at 0.5"),
                         (0.62, "0.62, output " + readable(handle_mapping(f32(0.62), position, strength)[0]))]:
        page.handle_at(value)
        page.until("the knob's words for %s" % value, lambda: page.attribute("knob", "aria-valuetext") == words)


def move_median(driver):
    times = driver.execute_script(
        "return performance.getEntriesByType('resource').filter((e) => new URL(e.name).pathname === "
        "'/api/handle').slice(-24).map((e) => e.responseEnd - e.startTime)")
    times.sort()
    median = times[len(times) // 2] / 1000
    print("a move of the knob answered in %.1f ms at the median (%d moves)" % (median * 1000, len(times)))
    return median


def screenshot(driver, path):
    # The whole page, not just the window's first screen, with the host's
    # details open.
    driver.execute_script("document.getElementById('host-details').open = true")
    size = driver.get_window_size()
    driver.execute_script("window.scrollTo(0, 0)")
    height = driver.execute_script("return document.documentElement.scrollHeight")
    driver.set_window_size(size["width"], height + size["height"] - driver.execute_script("return innerHeight"))
    time.sleep(0.2)
    driver.save_screenshot(path)
    driver.set_window_size(size["width"], size["height"])
    driver.execute_script("document.getElementById('host-details').open = false")
    print("screenshot written to", path)


def check_drags(page):
    """Drags with the mouse: how far the handle moves and what is sent."""
    position = page.api_state()["position"]
    centre = page.knob_point()
    right = page.knob_point(0.9, 0.3)
    rows = [
        # what, start, points of the drag, modifiers, where the handle ends, what the sent values may be
        ("up 100 px is half the travel", 0.3, vertical(centre, [(0, -100)]), 0, 0.8, "rising"),
        ("from anywhere on the knob", 0.3, vertical(right, [(0, -40)]), 0, 0.5, "rising"),
        ("sideways is nothing", 0.3, vertical(centre, [(80, 0)]), 0, None, "none"),
        ("down past 0 stops there", 0.3, vertical(centre, [(0, 100)]), 0, 0.0, "falling"),
        ("past 1 and partly back stays at 1", 0.9, vertical(centre, [(0, -60), (0, 30)]), 0, 1.0, "rising"),
        ("past 1 and all the way back", 0.9, vertical(centre, [(0, -60), (0, 60)]), 0, 0.9, "in 0.9..1"),
        ("Shift moves at a tenth", 0.5, vertical(centre, [(0, -100)]), SHIFT, 0.55, "rising"),
    ]
    for what, start, points, modifiers, end, sent in rows:
        page.handle_at(start)
        since = page.request_count()
        page.mouse_drag(points, modifiers)
        want = f32(start) if end is None else end
        page.until(what, lambda: abs(page.api_state()["pins"][2] - want) < 1e-6)
        time.sleep(0.2)
        state = page.until("the page to settle", page.settled)
        values = page.sent_handles(since)
        assert abs(state["pins"][2] - want) < 1e-6, (what, state["pins"])
        assert all(0 <= v <= 1 for v in values), (what, values)
        if sent == "none":
            assert values == [], (what, values)
        elif sent == "rising":
            assert values == sorted(values) and values, (what, values)
        elif sent == "falling":
            assert values == sorted(values, reverse=True) and values, (what, values)
        else:
            assert min(values) >= 0.9 - 1e-6 and max(values) == 1, (what, values)

    # Shift pressed part way: the part before it at full speed, after it
    # at a tenth (up 40 px, then up 100 with Shift: 0.2 + 0.05).
    page.handle_at(0.3)
    points = vertical(centre, [(0, -40), (0, -100)])
    page.mouse_drag(points, [0] * 9 + [SHIFT] * 8)
    page.until("Shift part way", lambda: abs(page.api_state()["pins"][2] - 0.55) < 1e-6)

    # A press and a release where the handle is not: nothing is sent.
    page.handle_at(0.3)
    since = page.request_count()
    x, y = page.dial_point(0.8)
    page.click(x, y)
    time.sleep(0.3)
    assert page.sent_handles(since) == [], "a press sent a handle"
    assert page.api_state()["pins"][2] == f32(0.3)

    # Double-click, Ctrl-click and Cmd-click: the handle at P.
    for what, clicks, modifiers in [("double-click", 2, 0), ("Ctrl-click", 1, CTRL), ("Cmd-click", 1, META)]:
        page.handle_at(0.8)
        since = page.request_count()
        page.click(*page.knob_point(0.4, 0.6), clicks=clicks, modifiers=modifiers)
        page.until(what + " to put the handle at P", lambda: page.api_state()["pins"][2] == position)
        assert page.sent_handles(since) == [position], (what, page.sent_handles(since))
        page.until("the lamp at P", page.lamp_on)

    # Turning in a circle: no jump through the gap at the bottom, and the
    # press is not where the handle goes.
    page.element("circular").click()
    assert page.element("circular").is_selected()
    page.handle_at(0.9)
    since = page.request_count()
    # From 0.9 clockwise past the end at 1, on through the bottom to the
    # start's side, and back to 0.95.
    around = [page.dial_point(v) for v in (0.9, 0.93, 0.96, 0.99, 1.02, 1.06, 1.1, 1.16, 1.2, 1.16, 1.1, 1.02, 0.95)]
    # Held at the turn until the handle is at the end: while a request is
    # out the page sends only the latest place, so a quick turn back could
    # otherwise leave the end unsent.
    page.mouse_drag(around, hold=(8, "the handle held at 1 past the end", lambda: page.api_state()["pins"][2] == 1.0))
    page.until("the circle to come back to 0.95", lambda: abs(page.api_state()["pins"][2] - 0.95) < 1e-3)
    values = page.sent_handles(since)
    assert min(values) > 0.89 and max(values) == 1, values
    # A press at 0.2 with the handle at 0.5, then a turn of a tenth: 0.6.
    page.handle_at(0.5)
    page.mouse_drag([page.dial_point(v) for v in (0.2, 0.22, 0.25, 0.28, 0.3)])
    page.until("a tenth of a turn", lambda: abs(page.api_state()["pins"][2] - 0.6) < 1e-3)
    # A wiggle of 4 px beside the centre turns nothing.
    page.handle_at(0.5)
    since = page.request_count()
    x, y = page.knob_point()
    page.mouse_drag([(x + 2, y), (x, y + 2), (x - 2, y), (x, y - 2), (x + 2, y)])
    time.sleep(0.3)
    assert page.sent_handles(since) == [], page.sent_handles(since)
    page.element("circular").click()
    assert not page.element("circular").is_selected()


def check_touch(page):
    """A finger: a drag up as the mouse's, and a double tap to P."""
    position = page.api_state()["position"]
    page.handle_at(0.3)
    since = page.request_count()
    page.touch(vertical(page.knob_point(), [(0, -50)]))
    page.until("a touch drag of 50 px", lambda: abs(page.api_state()["pins"][2] - 0.55) < 1e-6)
    values = page.sent_handles(since)
    assert values == sorted(values) and values[0] > f32(0.3), values
    page.handle_at(0.8)
    x, y = page.knob_point(0.5, 0.6)
    since = page.request_count()
    page.touch([(x, y)])
    page.touch([(x, y)])
    page.until("a double tap to put the handle at P", lambda: page.api_state()["pins"][2] == position)
    assert page.sent_handles(since) == [position]


def check_wheel(page):
    """The wheel counts pixels: 100 px to a step, whatever the events."""
    rows = [
        # start, deltas (down is positive), modifiers, end
        (0.3, [-4] * 25, 0, 0.31),  # a trackpad's small events
        (0.3, [-4] * 24, 0, 0.3),  # short of a step: nothing
        (0.3, [-100], 0, 0.31),  # a mouse's notch
        (0.3, [-300], 0, 0.33),  # three at once
        (0.3, [100, 100], 0, 0.28),
        (0.3, [-100] * 2, SHIFT, 0.302),  # fine
    ]
    for start, deltas, modifiers, end in rows:
        page.handle_at(start)
        since = page.request_count()
        page.wheel(deltas, modifiers)
        page.until("the wheel from %s to %s" % (start, end), lambda: page.api_state()["pins"][2] == f32(end))
        time.sleep(0.3)
        state = page.until("the page to settle", page.settled)
        assert state["pins"][2] == f32(end), (start, deltas, state["pins"])
        if end == start:
            assert page.sent_handles(since) == []


def check_keys(page):
    """Keys count on the decimal grid, queued when pressed fast."""
    state = page.api_state()
    position, strength = state["position"], state["strength"]
    knob = page.element("knob")
    for key, words in [(Keys.HOME, "0"), (Keys.END, "1"), (Keys.PAGE_DOWN, "0.9"), (Keys.ARROW_DOWN, "0.89")]:
        knob.send_keys(key)
        page.until("the key to set %s" % words, lambda: page.text("value-handle") == words)
    state = page.until("the page to settle", page.settled)
    assert state["pins"][2] == f32(0.89)
    assert state["pins"][0] == handle_mapping(state["pins"][2], position, strength)[0]
    rows = [
        # start, keys, end
        ("0.3", [Keys.ARROW_UP] * 10, 0.4),
        ("0.3", [Keys.ARROW_UP] * 30, 0.6),  # faster than the answers come
        ("0.6", [Keys.SHIFT, Keys.ARROW_UP, Keys.ARROW_UP, Keys.ARROW_UP, Keys.SHIFT], 0.603),
        ("0.05", [Keys.ARROW_DOWN] * 8, 0.0),  # stops at 0
    ]
    for start, keys, end in rows:
        page.handle_at(float(start))
        knob.send_keys(*keys)
        page.until("the keys to reach %r" % end, lambda: page.api_state()["pins"][2] == f32(end))
        time.sleep(0.3)  # nothing more comes after
        state = page.until("the page to settle", page.settled)
        assert state["pins"][2] == f32(end), (start, end, state["pins"])
        assert page.text("value-handle") == readable(end)


def check_words(page):
    """The words at the top, the legend, and the host's details."""
    driver = page.driver
    intro = page.text("intro")
    sentences = [s for s in re.split(r"(?<=\.)\s+", intro) if s]
    assert len(sentences) == 2 and "detent" in sentences[0] and "P" in sentences[0], intro
    legend = [li.text for li in driver.find_elements(By.CSS_SELECTOR, ".knob-legend li")]
    assert legend == ["the handle: where you put it", "red needle: the animation position the module outputs",
                      "orange arc: the zone, P ± S"], legend

    # The host's details, closed until asked for, in their own words.
    details = page.element("host-details")
    assert details.get_attribute("open") is None and not page.shown("pin-0")
    driver.find_element(By.CSS_SELECTOR, "#host-details summary").click()
    page.until("the details to open", lambda: page.shown("pin-0"))
    state = page.until("the page to settle", page.settled)
    rows = [r.text for r in driver.find_elements(By.CSS_SELECTOR, ".pins tr")]
    names = ["Animation Position", "Animation Position, the copy", "Handle Image (AP)", "Indicator (AP)",
             "Tolvar Position", "Tolvar Strength"]
    for i, (row, name) in enumerate(zip(rows, names)):
        assert row == "pin %d %s %s" % (i, name, readable(state["pins"][i])), row
    assert "The host reports the module's own pin writes" in page.text("host-details")
    assert page.text("report-note") == ("Each write is reported from inside the write; the module ignores reports "
                                        "of its own writes while it maps.")

    # Automation: the inverse mapping moves the knob.
    position, strength = state["position"], state["strength"]
    before = page.pointer_angle()
    page.type_into("automation-field", "0.2")
    want = animation_mapping(f32(0.2), position, strength)
    page.until("the knob to follow the automation", lambda: page.text("value-handle") == readable(want))
    assert g9(want) == "0.159999996"  # 0.16 in single precision
    angle = page.pointer_angle()
    assert abs(angle - (-135 + 270 * want)) < 0.01 and abs(angle - before) > 10, (before, angle)

    # A host that reports later: a handle dragged into the zone snaps to
    # P, and a line near the knob says why.
    assert not page.shown("later-line")
    driver.find_element(By.CSS_SELECTOR, 'input[name="report"][value="later"]').click()
    page.until("the host to report later", lambda: page.api_state()["report"] == "later")
    page.until("the line for later", lambda: page.shown("later-line"))
    assert page.text("later-line").startswith("With “later”, a handle that enters the zone comes back at P"), \
        page.text("later-line")
    assert page.text("report-note") == ("Writes are reported once the request returns: a handle dragged into the "
                                        "zone comes back as a change of the animation position, and the module "
                                        "re-centres it on P.")
    page.handle_at(0.3)
    # The report of pin 0 that re-centres the handle comes when the
    # animation position changes: as the handle enters the zone, here on
    # the drag's last move (0.39 to 0.44).
    x, y = page.knob_point()
    page.mouse_drag(vertical((x, y), [(0, -18)], steps=6) + [(x, y - 28)])
    page.until("the handle to snap to P", lambda: page.text("value-handle") == g9(position))
    state = page.until("the page to settle", page.settled)
    assert state["pins"][2] == position and state["pins"][0] == position and state["pins"][3] == 1, state
    assert page.lamp_on() and abs(page.pointer_angle()) < 0.01
    trace = page.text("trace")
    assert trace.count("GUI_PIN_VALUE_CHANGED") >= 3, trace
    driver.find_element(By.CSS_SELECTOR, 'input[name="report"][value="now"]').click()
    page.until("the line for later to go", lambda: not page.shown("later-line"))
    driver.find_element(By.CSS_SELECTOR, "#host-details summary").click()
    page.until("the details to close", lambda: not page.shown("pin-0"))

    # The curve in words: P, S and the zone the module's sweep lit.
    text = page.text("curve-text")
    assert page.attribute("curve", "aria-describedby") == "curve-text" and page.attribute("curve", "role") == "img"
    assert text.startswith("P 0.5, S 0.1: the zone P ± S runs from 0.4 to 0.6;"), text


def check_fields(page):
    driver = page.driver
    state = page.api_state()
    position, strength = state["position"], state["strength"]
    # A bad value: the page says so and the module keeps P.
    field = page.type_into("position-field", "abc")
    page.until("the page to say the value is bad", lambda: "not a number" in page.text("position-error"))
    assert "invalid" in field.get_attribute("class").split()
    assert page.api_state()["position"] == position
    page.type_into("position-field", "0.4")
    page.until("the page to take a good value", lambda: page.text("position-error") == "")
    page.until("the curve to follow the detent", lambda: page.text("curve-detent").startswith("P = 0.4,"))
    assert page.api_state()["position"] == f32(0.4)
    # The output waits for the next move of the handle, and the page says so.
    page.until("the point to wait for the next move", lambda: page.shown("curve-waiting"))
    assert "hidden" not in page.attribute("curve-point-label", "class").split()
    page.element("knob").send_keys(Keys.ARROW_UP)
    page.until("the move to end the wait", lambda: not page.shown("curve-waiting"))
    # Double-click puts the handle at the new P.
    page.click(*page.knob_point(), clicks=2)
    page.until("the handle at the new P", lambda: page.api_state()["pins"][2] == f32(0.4))

    # P outside 0 to 1: accepted as the module accepts it, with a warning.
    page.type_into("position-field", "1.2")
    page.until("the warning", lambda: "outside 0 to 1" in page.text("detent-warning"))
    assert page.api_state()["position"] == f32(1.2)
    # Reset: the module's own defaults, as it set them when it was made.
    page.element("reset-detent").click()
    page.until("P and S back at the defaults", lambda: (page.api_state()["position"], page.api_state()["strength"])
               == (position, strength))
    page.until("the warning to go", lambda: page.text("detent-warning") == "")
    page.until("the fields to show the defaults", lambda: page.attribute("position-field", "value") == "0.5")

    # A second refusal of the same kind, to keep the count of logged
    # errors honest.
    page.type_into("strength-field", "xyz")
    page.until("the page to say the value is bad", lambda: "not a number" in page.text("strength-error"))

    # The header names the module and the start of its hash; the inverse
    # curve lies apart from the forward one, with the diagonal for comparison.
    state = page.api_state()
    assert page.text("module") == state["module"], page.text("module")
    assert page.text("sha256") == "sha256 " + state["sha256"][:12] + "…", page.text("sha256")
    forward = page.attribute("curve-forward", "d")
    inverse = page.attribute("curve-inverse", "d")
    assert inverse and forward and inverse != forward
    assert page.attribute("curve-diagonal", "d").startswith("M")


def contrasts(page):
    """The lit lamp against the panel and the unlit lamp, the zone's arc
    against the track, as the page's colours give them."""
    return page.driver.execute_script(CONTRAST + """
        const lamp = document.getElementById('lamp');
        const lit = document.createElement('span'), unlit = document.createElement('span');
        lit.className = 'lamp on'; unlit.className = 'lamp';
        lamp.parentElement.append(lit, unlit);
        const panel = css(document.querySelector('.knob-panel'), 'backgroundColor');
        const out = {
          page: ratio(css(lit, 'backgroundColor'), panel),
          unlit: ratio(css(lit, 'backgroundColor'), css(unlit, 'backgroundColor')),
          arc: ratio(css(document.getElementById('dial-zone'), 'stroke'),
                     css(document.getElementById('dial-track'), 'stroke')),
          background: lum(css(document.body, 'backgroundColor')),
          shapes: [css(lit, 'borderTopLeftRadius'), css(unlit, 'borderTopLeftRadius')],
        };
        lit.remove(); unlit.remove();
        return out;
        """)


def check_looks(page):
    """3:1 or more where it counts, light and dark; under forced colours
    the lamp's state as a shape."""
    driver = page.driver
    for scheme in ("light", "dark"):
        media(driver, prefers_color_scheme=scheme)
        seen = contrasts(page)
        print("%s: lit lamp %.2f:1 to the page, %.2f:1 to the unlit one; the zone's arc %.2f:1 to the track"
              % (scheme, seen["page"], seen["unlit"], seen["arc"]))
        assert min(seen["page"], seen["unlit"], seen["arc"]) >= 3, (scheme, seen)
        assert (seen["background"] < 0.05) == (scheme == "dark"), (scheme, seen)
    media(driver, forced_colors="active")
    lit, unlit = contrasts(page)["shapes"]
    assert lit != unlit, (lit, unlit)
    media(driver)


def text_boxes(driver):
    """The curve's texts as drawn, and the picture's own box."""
    return driver.execute_script("""
        const svg = document.getElementById('curve');
        const boxes = [...svg.querySelectorAll('text')]
            .filter((t) => t.textContent && getComputedStyle(t).visibility !== 'hidden' &&
                           !t.closest('.hidden'))
            .map((t) => { const r = t.getBoundingClientRect();
                          return [t.textContent, r.left, r.top, r.right, r.bottom]; });
        const r = svg.getBoundingClientRect();
        return [boxes, [r.left, r.top, r.right, r.bottom]];
        """)


def check_layout(page):
    """A phone scrolls nothing sideways and the curve's texts neither touch
    nor leave the picture; at 1280x900 the control and P and S are in view
    without scrolling."""
    driver = page.driver
    viewport(driver, 390, 844, mobile=True)
    time.sleep(0.3)
    width, inner = driver.execute_script("return [document.documentElement.scrollWidth, innerWidth]")
    assert width <= inner == 390, (width, inner)
    right = driver.execute_script("return document.getElementById('connection').getBoundingClientRect().right")
    assert right <= 390, right
    boxes, frame = text_boxes(driver)
    assert len(boxes) >= 12, boxes
    for i, (text, left, top, right, bottom) in enumerate(boxes):
        assert bottom - top >= 9, (text, bottom - top)  # still readable
        assert left >= frame[0] and top >= frame[1] and right <= frame[2] and bottom <= frame[3], (text, frame)
        for other in boxes[i + 1:]:
            apart = right <= other[1] or other[3] <= left or bottom <= other[2] or other[4] <= top
            assert apart, ("overlap", text, other[0])
    viewport(driver, 1280, 900)
    time.sleep(0.3)
    for element_id in ("knob", "position-field", "strength-field"):
        box = driver.execute_script(
            "const r = document.getElementById(arguments[0]).getBoundingClientRect();"
            "return [r.top, r.bottom, scrollY];", element_id)
        assert box[0] >= 0 and box[1] <= 900 and box[2] == 0, (element_id, box)


def controls_off(page):
    fields = [page.element(i).get_attribute("disabled") is not None for i in ("position-field", "handle-field")]
    return page.attribute("knob", "aria-disabled") == "true" and all(fields)


def check_lost_server(page, args):
    """The server stops: within 3 s a banner over the control says so and
    the controls are disabled; a server on the same port brings it back."""
    driver = page.driver
    page.handle_at(0.3)
    if not args.emulator:
        # A server that still takes connections but answers nothing (here
        # stopped by SIGSTOP; under wine the process is wine's): the state
        # that does not come in time is the sign.
        os.kill(page.server.process.pid, signal.SIGSTOP)
        try:
            frozen = time.monotonic()
            page.until("the banner for a server that does not answer", lambda: page.shown("lost"))
            noticed = time.monotonic() - frozen
            print("a server that does not answer shown in %.2f s" % noticed)
            assert noticed <= 3, noticed
            assert page.until("the controls to be disabled", lambda: controls_off(page))
        finally:
            os.kill(page.server.process.pid, signal.SIGCONT)
        page.until("the page to reconnect", lambda: not page.shown("lost") and page.shown("reconnected"))
        page.until("the controls to be enabled", lambda: not controls_off(page))
    command = server_command(args.program, args.module, args.emulator)
    port = page.server.port
    assert page.server.interrupt() == 0, page.server.stderr()
    stopped = time.monotonic()
    page.until("the banner for a lost server", lambda: page.shown("lost"))
    noticed = time.monotonic() - stopped
    print("a lost server shown in %.2f s" % noticed)
    assert noticed <= 3, noticed
    assert page.until("the controls to be disabled", lambda: controls_off(page))
    banner = driver.execute_script("return document.getElementById('lost').getBoundingClientRect().bottom")
    knob = driver.execute_script("return document.getElementById('knob').getBoundingClientRect().top")
    assert banner <= knob, (banner, knob)
    since = page.request_count()
    page.element("knob").send_keys(Keys.ARROW_UP)
    page.mouse_drag(vertical(page.knob_point(), [(0, -40)]))
    assert page.sent_handles(since) == [], "a disabled knob sent"
    with Server(command, startup_timeout=args.startup_timeout, port=port) as again:
        page.server = again
        page.until("the page to reconnect", lambda: not page.shown("lost") and page.shown("reconnected"))
        assert page.text("reconnected") == "Connected again: the server answers."
        page.until("the controls to be enabled", lambda: not controls_off(page))
        page.until("the page to show the new server's state", lambda: page.text("value-handle") == "0")
        page.element("knob").send_keys(Keys.ARROW_UP)
        page.until("the knob to move the module again", lambda: page.api_state()["pins"][2] == f32(0.01))
        assert again.interrupt() == 0, again.stderr()


def check_crash(args):
    """The module crashes as the page loads (the curve sweeps the handle to
    1): the page says so in a banner, and in the curve's note in its own
    words; Restart brings the module back without drawing the curve again,
    after a reload too; a crash from the knob shows at once, the readouts
    frozen and legible; on a phone the banner takes a quarter at most."""
    with page_on(args, args.fault_crash) as (server, page):
        driver = page.driver
        page.load()
        page.until("the banner", lambda: page.shown("banner"))
        words = "crashed (exception 0xc0000005" if args.emulator else "crashed (signal 11"
        assert words in page.text("banner-text") and "curve" in page.text("banner-text"), page.text("banner-text")
        page.until("the curve's note", lambda: page.shown("curve-fault"))
        note = page.text("curve-fault")
        assert "press Restart" in note and words not in note, note
        assert page.api_state()["ending_request"] == "/api/curve"

        # A phone: the sticky banner leaves three quarters of the screen.
        viewport(driver, 390, 844, mobile=True)
        time.sleep(0.3)
        height, screen = driver.execute_script(
            "return [document.getElementById('banner').getBoundingClientRect().height, innerHeight]")
        assert height <= screen / 4, (height, screen)
        viewport(driver, 1280, 1000)

        # Reloaded, the page knows the curve stopped the module: Restart
        # leaves it undrawn, and the module runs.
        page.load()
        page.until("the banner after a reload", lambda: page.shown("banner"))
        page.until("the curve's note after a reload", lambda: page.shown("curve-fault"))
        since = page.request_count()
        page.element("restart").click()
        page.until("the banner to go", lambda: not page.shown("banner"))
        time.sleep(1.5)
        assert page.requests("/api/curve", since) == [], "the curve was drawn again after the restart"
        state = page.api_state()
        assert state["running"] and state["pins"] == [0, 0, 0, 0, 0.5, 0.25], state
        assert not page.shown("curve-fault") and page.shown("curve-offer")

        # Usable: the knob works below the fault.
        knob = page.element("knob")
        knob.send_keys(Keys.ARROW_UP)
        page.until("the handle to move", lambda: page.api_state()["pins"][2] == f32(0.01))
        page.until("the readout", lambda: page.text("value-animation") == "0.01")
        # A crash from the knob: shown at once, the readouts frozen at
        # their last values, still legible.
        knob.send_keys(Keys.END)
        page.until("the banner again", lambda: page.shown("banner"))
        assert "GUI_PIN_VALUE_CHANGED pin 2, handle 1" in page.text("banner-text"), page.text("banner-text")
        assert "stopped" in driver.find_element(By.TAG_NAME, "body").get_attribute("class").split()
        assert page.text("value-animation") == "0.01"
        assert controls_off(page)
        frozen = driver.execute_script(CONTRAST + """
            const value = document.getElementById('value-animation');
            let faded = false;
            for (let e = value; e; e = e.parentElement)
              if (Number(css(e, 'opacity')) < 1 || css(e, 'filter') !== 'none') faded = true;
            return [ratio(css(value, 'color'), css(document.querySelector('.knob-panel'), 'backgroundColor')), faded];
            """)
        print("frozen readouts at %.2f:1" % frozen[0])
        assert frozen[0] >= 3 and not frozen[1], frozen
        page.element("restart").click()
        page.until("the module back", lambda: page.api_state()["running"] and not page.shown("banner"))


def check_hang(args):
    """The module hangs while the curve is drawn: after 300 ms the page says
    it waits, counting against the server's limit, with the knob busy; the
    curve is asked for once while the request is out."""
    with page_on(args, args.fault_hang, ["--timeout", "5"]) as (server, page):
        driver = page.driver
        page.load()
        page.until("the page to say it waits", lambda: page.text("waiting").startswith("waiting for the module"))
        assert page.attribute("knob", "aria-busy") == "true"
        seen = set()
        deadline = time.monotonic() + 4.5
        while time.monotonic() < deadline and not page.shown("banner"):
            match = re.fullmatch(r"waiting for the module \((\d) of 5 s\)", page.text("waiting"))
            if match:
                seen.add(int(match.group(1)))
            time.sleep(0.1)
        assert {1, 2, 3} <= seen, seen
        shown, began = driver.execute_script(
            "return [window.__waitingShown, window.__requests.find((r) => r.path.startsWith('/api/curve')).at]")
        assert 300 <= shown - began < 1000, (shown, began)
        page.until("the banner", lambda: page.shown("banner"))
        assert "ran past 5 s" in page.text("banner-text"), page.text("banner-text")
        page.until("the wait to end", lambda: page.text("waiting") == "")
        # The server answered all along: only the module hung.
        assert not page.shown("lost")
        assert page.attribute("knob", "aria-busy") == "false"
        assert len(page.requests("/api/curve")) == 1, page.requests("/api/curve")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", required=True)
    parser.add_argument("--module", required=True)
    parser.add_argument("--emulator")
    parser.add_argument("--fault-crash", required=True)
    parser.add_argument("--fault-hang", required=True)
    parser.add_argument("--screenshot")
    parser.add_argument("--startup-timeout", type=float, default=120.0)
    parser.add_argument("--timeout", type=float, default=20.0)
    parser.add_argument("--load-limit", type=float, default=1.0)
    parser.add_argument("--move-limit", type=float, default=0.05,
                        help="seconds a move of the knob may take to be answered, at the median")
    args = parser.parse_args()
    try:
        run(args)
    except AssertionError as e:
        # Where, as well as what: the steps are many.
        steps = ", ".join("%s line %d" % (s.name, s.lineno) for s in traceback.extract_tb(e.__traceback__)[1:])
        print("FAILED: %s (%s)" % (e, steps))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
