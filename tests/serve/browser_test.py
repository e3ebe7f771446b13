#!/usr/bin/python3
"""The explorer's page in headless Chromium, on a server started for it.

Drags the knob into the capture zone (the lamp lights, the animation reads
exactly P), out of it (the stretched value), works the knob by keyboard,
sets the automation input (the knob moves by the inverse mapping), switches
the host to reporting later (a handle dragged into the zone snaps to P),
and types a bad value (the page says so; the module keeps its value).
Steps the knob by keys on the decimal grid, fast keys included, with Shift
and the wheel; resets P and S; shows an out-of-range P and the point that
waits for the next move; fits a phone's width and, at 1280x900, shows the
control and P and S at once. On a module that crashes (at a handle of 0.95,
which the curve reaches as the page loads), the banner and Restart.

  browser_test.py --program modhost --module kx_Tolvar.sem --fault-crash crash.sem
                  [--emulator wine] [--screenshot out.png]
"""
import argparse
import http.client
import json
import os
import shutil
import sys
import tempfile
import time

from selenium import webdriver
from selenium.common.exceptions import TimeoutException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.actions.action_builder import ActionBuilder
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import WebDriverWait

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from detent_model import animation_mapping, f32, handle_mapping  # noqa: E402
from serve_harness import Server, server_command  # noqa: E402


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

    def text(self, element_id):
        return self.driver.find_element(By.ID, element_id).text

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

    # The knob's centre and a point on the dial for a handle value, in the
    # window's coordinates, from the SVG's own transform.
    def dial_point(self, value, radius=100):
        return self.driver.execute_script(
            """
            const svg = document.getElementById('knob');
            const a = (-135 + 270 * arguments[0]) * Math.PI / 180;
            const p = new DOMPoint(arguments[1] * Math.sin(a), -arguments[1] * Math.cos(a))
                .matrixTransform(svg.getScreenCTM());
            return [Math.round(p.x), Math.round(p.y)];
            """, value, radius)

    # Presses the knob at the first value, moves through the others, lets go.
    def drag(self, *values):
        self.driver.execute_script("document.getElementById('knob').scrollIntoView({block: 'center'})")
        builder = ActionBuilder(self.driver, duration=20)
        for i, value in enumerate(values):
            x, y = self.dial_point(value)
            builder.pointer_action.move_to_location(x, y)
            if i == 0:
                builder.pointer_action.pointer_down()
        builder.pointer_action.pointer_up()
        builder.perform()

    @staticmethod
    def path(start, end, steps=10):
        return [start + (end - start) * i / steps for i in range(steps + 1)]

    def settled(self):
        # Nothing in flight and the readouts match the server's state.
        state = self.api_state()
        return state if self.text("value-handle") == readable(state["pins"][2]) and \
            self.text("value-animation") == readable(state["pins"][0]) else None

    def pointer_angle(self):
        transform = self.driver.find_element(By.ID, "knob-pointer").get_attribute("transform") or ""
        if not transform.startswith("rotate("):
            return None
        return float(transform[len("rotate("):-1])

    def lamp_on(self):
        return "on" in self.driver.find_element(By.ID, "lamp").get_attribute("class").split()


def viewport(driver, width, height, mobile=False):
    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                           {"width": width, "height": height, "deviceScaleFactor": 3 if mobile else 1,
                            "mobile": mobile})
    driver.execute_script("window.scrollTo(0, 0)")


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
    return driver


def run(args):
    command = server_command(args.program, args.module, args.emulator)
    profile = tempfile.mkdtemp(prefix="serve-browser-")
    driver = None
    with Server(command, startup_timeout=args.startup_timeout) as server:
        try:
            driver = start_driver(profile, args.timeout)
            page = Page(driver, server, args.timeout)
            check(page, server, args)
            # The one bad value typed shows as the server's 400; nothing else
            # may go wrong on the page.
            errors = [entry["message"] for entry in driver.get_log("browser") if entry.get("level") == "SEVERE"]
            refused = [e for e in errors if "/api/detent" in e and "400" in e]
            assert len(refused) == 2 and len(errors) == 2, "the page logged errors: %r" % errors
            check_layout(page)
        finally:
            if driver is not None:
                driver.quit()
            shutil.rmtree(profile, ignore_errors=True)
        status = server.interrupt()
        assert status == 0, "the server did not stop cleanly on Ctrl-C (status %r): %s" % (status, server.stderr())
    check_crash(args)
    print("browser test passed")


def check(page, server, args):
    driver = page.driver
    started = time.monotonic()
    driver.get(server.url)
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
        driver.get(server.url)
        page.until("the page to show the module's detent again",
                   lambda: page.text("curve-detent") == "P = 0.5, S = 0.1")
        loaded = min(loaded, driver.execute_script(script))
        print("loaded again in %.3f s" % loaded)
    assert loaded < args.load_limit, "the page took %.3f s to load" % loaded
    assert driver.find_element(By.ID, "position-field").get_attribute("value") == "0.5"
    assert not page.lamp_on()

    state = page.api_state()
    position, strength = state["position"], state["strength"]

    # Into the zone: the lamp lights and the animation reads exactly P.
    started = time.monotonic()
    page.drag(*page.path(0.2, 0.47))
    page.until("the lamp to light", page.lamp_on)
    responded = time.monotonic() - started
    print("drag into the zone answered in %.3f s" % responded)
    state = page.until("the page to settle", page.settled)
    assert state["pins"][0] == position and state["pins"][3] == 1, state
    assert page.text("value-animation") == readable(position) == "0.5"
    handle = state["pins"][2]
    assert abs(handle - 0.47) < 0.02 and handle != position, handle
    if args.screenshot:
        # The whole page, not just the window's first screen.
        size = driver.get_window_size()
        height = driver.execute_script("return document.documentElement.scrollHeight")
        driver.set_window_size(size["width"], height + size["height"] - driver.execute_script("return innerHeight"))
        driver.save_screenshot(args.screenshot)
        driver.set_window_size(size["width"], size["height"])
        print("screenshot written to", args.screenshot)

    # Out again: the stretched value, lamp off.
    page.drag(*page.path(0.47, 0.8))
    page.until("the lamp to go out", lambda: not page.lamp_on())
    state = page.until("the page to settle", page.settled)
    handle, animation = state["pins"][2], state["pins"][0]
    assert abs(handle - 0.8) < 0.02, handle
    assert animation == handle_mapping(handle, position, strength)[0], (handle, animation)
    assert animation != handle
    assert page.text("value-animation") == readable(handle_mapping(handle, position, strength)[0])
    # Read as a person reads it, exact on hover.
    exact = driver.find_element(By.ID, "value-animation").get_attribute("title")
    assert exact == "exactly " + g9(handle_mapping(handle, position, strength)[0]), exact
    assert abs(page.pointer_angle() - (-135 + 270 * handle)) < 0.01
    knob = driver.find_element(By.ID, "knob")
    assert knob.get_attribute("role") == "slider"
    assert float(knob.get_attribute("aria-valuenow")) == handle

    # The keyboard moves the knob.
    knob = driver.find_element(By.ID, "knob")
    knob.send_keys(Keys.HOME)
    page.until("Home to set the handle to 0", lambda: page.text("value-handle") == "0")
    knob.send_keys(Keys.END)
    page.until("End to set the handle to 1", lambda: page.text("value-handle") == "1")
    knob.send_keys(Keys.PAGE_DOWN)
    page.until("Page Down to step 0.1 down", lambda: page.text("value-handle") == "0.9")
    knob.send_keys(Keys.ARROW_DOWN)
    page.until("the down arrow to step 0.01 down", lambda: page.text("value-handle") == "0.89")
    state = page.until("the page to settle", page.settled)
    assert state["pins"][2] == f32(0.89)
    assert state["pins"][0] == handle_mapping(state["pins"][2], position, strength)[0]
    check_key_grid(page)

    # Automation: the inverse mapping moves the knob.
    before = page.pointer_angle()
    page.type_into("automation-field", "0.2")
    want = animation_mapping(f32(0.2), position, strength)
    page.until("the knob to follow the automation", lambda: page.text("value-handle") == readable(want))
    assert g9(want) == "0.159999996"  # 0.16 in single precision
    angle = page.pointer_angle()
    assert abs(angle - (-135 + 270 * want)) < 0.01 and abs(angle - before) > 10, (before, angle)
    state = page.until("the page to settle", page.settled)
    assert state["pins"][2] == want

    # A host that reports later: a handle dragged into the zone snaps to P.
    driver.find_element(By.CSS_SELECTOR, 'input[name="report"][value="later"]').click()
    page.until("the host to report later", lambda: page.api_state()["report"] == "later")
    # The report of pin 0 that re-centres the handle comes when the
    # animation position changes: as the handle enters the zone.
    page.drag(*page.path(0.2, 0.35, 5), 0.44)
    page.until("the handle to snap to P", lambda: page.text("value-handle") == g9(position))
    state = page.until("the page to settle", page.settled)
    assert state["pins"][2] == position and state["pins"][0] == position and state["pins"][3] == 1, state
    assert page.lamp_on()
    assert abs(page.pointer_angle() - 0.0) < 0.01
    trace = page.text("trace")
    assert trace.count("GUI_PIN_VALUE_CHANGED") >= 3, trace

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
    waiting = driver.find_element(By.ID, "curve-waiting")
    page.until("the point to wait for the next move", waiting.is_displayed)
    assert "hidden" not in driver.find_element(By.ID, "curve-point-label").get_attribute("class").split()
    knob = driver.find_element(By.ID, "knob")
    knob.send_keys(Keys.ARROW_UP)
    page.until("the move to end the wait", lambda: not waiting.is_displayed())

    # P outside 0 to 1: accepted as the module accepts it, with a warning.
    page.type_into("position-field", "1.2")
    page.until("the warning", lambda: "outside 0 to 1" in page.text("detent-warning"))
    assert page.api_state()["position"] == f32(1.2)
    # Reset: the module's own defaults, as it set them when it was made.
    driver.find_element(By.ID, "reset-detent").click()
    page.until("P and S back at the defaults", lambda: (page.api_state()["position"], page.api_state()["strength"])
               == (position, strength))
    page.until("the warning to go", lambda: page.text("detent-warning") == "")
    page.until("the fields to show the defaults",
               lambda: driver.find_element(By.ID, "position-field").get_attribute("value") == "0.5")

    # A request the page could not have sent is the one refusal above; a
    # second, of the same kind, to keep the count of logged errors honest.
    page.type_into("strength-field", "xyz")
    page.until("the page to say the value is bad", lambda: "not a number" in page.text("strength-error"))

    # The header names the module and the start of its hash; the inverse
    # curve lies apart from the forward one, with the diagonal for comparison.
    state = page.api_state()
    assert page.text("module") == state["module"], page.text("module")
    assert page.text("sha256") == "sha256 " + state["sha256"][:12] + "…", page.text("sha256")
    forward = driver.find_element(By.ID, "curve-forward").get_attribute("d")
    inverse = driver.find_element(By.ID, "curve-inverse").get_attribute("d")
    assert inverse and forward and inverse != forward
    assert driver.find_element(By.ID, "curve-diagonal").get_attribute("d").startswith("M")


def check_key_grid(page):
    """Keys count on the decimal grid, queued when pressed fast."""
    driver = page.driver
    knob = driver.find_element(By.ID, "knob")
    rows = [
        # start, keys, end
        ("0.3", [Keys.ARROW_UP] * 10, 0.4),
        ("0.3", [Keys.ARROW_UP] * 30, 0.6),  # faster than the answers come
        ("0.6", [Keys.SHIFT, Keys.ARROW_UP, Keys.ARROW_UP, Keys.ARROW_UP, Keys.SHIFT], 0.603),
        ("0.05", [Keys.ARROW_DOWN] * 8, 0.0),  # stops at 0
    ]
    for start, keys, end in rows:
        page.type_into("handle-field", start)
        page.until("the handle at " + start, lambda: page.api_state()["pins"][2] == f32(float(start)))
        page.until("the page to settle", page.settled)
        knob.send_keys(*keys)
        page.until("the keys to reach %r" % end, lambda: page.api_state()["pins"][2] == f32(end))
        time.sleep(0.3)  # nothing more comes after
        state = page.until("the page to settle", page.settled)
        assert state["pins"][2] == f32(end), (start, end, state["pins"])
        assert page.text("value-handle") == readable(end)
    # 0.4 lies inside the default zone: the lamp lights.
    page.type_into("handle-field", "0.3")
    page.until("the page to settle", lambda: page.api_state()["pins"][2] == f32(0.3) and page.settled())
    knob.send_keys(*[Keys.ARROW_UP] * 10)
    page.until("the lamp at 0.4", page.lamp_on)
    # The wheel: a notch up is a step up.
    driver.execute_script(
        "document.getElementById('knob').dispatchEvent(new WheelEvent('wheel', "
        "{deltaY: -100, bubbles: true, cancelable: true}))")
    page.until("the wheel to step up", lambda: page.api_state()["pins"][2] == f32(0.41))


def check_layout(page):
    """A phone scrolls nothing sideways; at 1280x900 the control and P and
    S are in view without scrolling."""
    driver = page.driver
    viewport(driver, 390, 844, mobile=True)
    time.sleep(0.3)
    width, inner = driver.execute_script("return [document.documentElement.scrollWidth, innerWidth]")
    assert width <= inner == 390, (width, inner)
    right = driver.execute_script("return document.getElementById('connection').getBoundingClientRect().right")
    assert right <= 390, right
    # The curve's labels, drawn smaller with the picture, stay readable.
    height = driver.execute_script(
        "return Math.min(...[...document.querySelectorAll('#curve-grid text')]"
        ".map((t) => t.getBoundingClientRect().height))")
    assert height >= 9, height
    viewport(driver, 1280, 900)
    time.sleep(0.3)
    for element_id in ("knob", "position-field", "strength-field"):
        box = driver.execute_script(
            "const r = document.getElementById(arguments[0]).getBoundingClientRect();"
            "return [r.top, r.bottom, scrollY];", element_id)
        assert box[0] >= 0 and box[1] <= 900 and box[2] == 0, (element_id, box)


def check_crash(args):
    """The module crashes as the page loads (the curve sweeps the handle to
    1): the page says so in a banner, stays usable, and Restart brings the
    module back; a crash from the knob shows at once."""
    command = server_command(args.program, args.fault_crash, args.emulator)
    profile = tempfile.mkdtemp(prefix="serve-browser-")
    driver = None
    with Server(command, startup_timeout=args.startup_timeout) as server:
        try:
            driver = start_driver(profile, args.timeout)
            page = Page(driver, server, args.timeout)
            driver.get(server.url)
            banner = driver.find_element(By.ID, "banner")
            page.until("the banner", banner.is_displayed)
            words = "crashed (exception 0xc0000005" if args.emulator else "crashed (signal 11"
            assert words in page.text("banner-text") and "curve" in page.text("banner-text"), page.text("banner-text")
            assert "not drawn" in page.text("curve-fault-text")
            driver.find_element(By.ID, "restart").click()
            page.until("the banner to go", lambda: not banner.is_displayed())
            state = page.api_state()
            assert state["running"] and state["pins"] == [0, 0, 0, 0, 0.5, 0.25], state
            # Usable: the knob works below the fault.
            knob = driver.find_element(By.ID, "knob")
            knob.send_keys(Keys.ARROW_UP)
            page.until("the handle to move", lambda: page.api_state()["pins"][2] == f32(0.01))
            page.until("the readout", lambda: page.text("value-animation") == "0.01")
            # A crash from the knob: shown at once, the readouts frozen.
            knob.send_keys(Keys.END)
            page.until("the banner again", banner.is_displayed)
            assert "GUI_PIN_VALUE_CHANGED pin 2, handle 1" in page.text("banner-text"), page.text("banner-text")
            assert "stopped" in driver.find_element(By.TAG_NAME, "body").get_attribute("class").split()
            assert page.text("value-animation") == "0.01"
            driver.find_element(By.ID, "restart").click()
            page.until("the module back", lambda: page.api_state()["running"] and not banner.is_displayed())
        finally:
            if driver is not None:
                driver.quit()
            shutil.rmtree(profile, ignore_errors=True)
        status = server.interrupt()
        assert status == 0, "the server did not stop cleanly (status %r): %s" % (status, server.stderr())


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", required=True)
    parser.add_argument("--module", required=True)
    parser.add_argument("--emulator")
    parser.add_argument("--fault-crash", required=True)
    parser.add_argument("--screenshot")
    parser.add_argument("--startup-timeout", type=float, default=120.0)
    parser.add_argument("--timeout", type=float, default=20.0)
    parser.add_argument("--load-limit", type=float, default=1.0)
    args = parser.parse_args()
    try:
        run(args)
    except AssertionError as e:
        print("FAILED:", e)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
