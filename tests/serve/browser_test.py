#!/usr/bin/python3
"""The explorer's page in headless Chromium, on a server started for it.

Drags the knob into the capture zone (the lamp lights, the animation reads
exactly P), out of it (the stretched value), works the knob by keyboard,
sets the automation input (the knob moves by the inverse mapping), switches
the host to reporting later (a handle dragged into the zone snaps to P),
and types a bad value (the page says so; the module keeps its value).

  browser_test.py --program modhost --module kx_Tolvar.sem [--emulator wine] [--screenshot out.png]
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
        return state if self.text("value-handle") == shown(state["pins"][2]) and \
            self.text("value-animation") == shown(state["pins"][0]) else None

    def pointer_angle(self):
        transform = self.driver.find_element(By.ID, "knob-pointer").get_attribute("transform") or ""
        if not transform.startswith("rotate("):
            return None
        return float(transform[len("rotate("):-1])

    def lamp_on(self):
        return "on" in self.driver.find_element(By.ID, "lamp").get_attribute("class").split()


def shown(value):
    return value if isinstance(value, str) else g9(value)


def run(args):
    command = server_command(args.program, args.module, args.emulator)
    profile = tempfile.mkdtemp(prefix="serve-browser-")
    driver = None
    with Server(command, startup_timeout=args.startup_timeout) as server:
        try:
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
            driver.set_page_load_timeout(args.timeout)
            driver.set_script_timeout(args.timeout)
            page = Page(driver, server, args.timeout)
            check(page, server, args)
            # The one bad value typed shows as the server's 400; nothing else
            # may go wrong on the page.
            errors = [entry["message"] for entry in driver.get_log("browser") if entry.get("level") == "SEVERE"]
            refused = [e for e in errors if "/api/detent" in e and "400" in e]
            assert len(refused) == 1 and len(errors) == 1, "the page logged errors: %r" % errors
        finally:
            if driver is not None:
                driver.quit()
            shutil.rmtree(profile, ignore_errors=True)
        status = server.interrupt()
        assert status == 0, "the server did not stop cleanly on Ctrl-C (status %r): %s" % (status, server.stderr())
    print("browser test passed")


def check(page, server, args):
    driver = page.driver
    started = time.monotonic()
    driver.get(server.url)
    page.until("the page to show the module's detent", lambda: page.text("curve-detent") == "P = 0.5, S = 0.100000001")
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
                   lambda: page.text("curve-detent") == "P = 0.5, S = 0.100000001")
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
    assert page.text("value-animation") == g9(position) == "0.5"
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
    assert page.text("value-animation") == g9(handle_mapping(handle, position, strength)[0])
    assert abs(page.pointer_angle() - (-135 + 270 * handle)) < 0.01

    # The keyboard moves the knob.
    knob = driver.find_element(By.ID, "knob")
    knob.send_keys(Keys.HOME)
    page.until("Home to set the handle to 0", lambda: page.text("value-handle") == "0")
    knob.send_keys(Keys.END)
    page.until("End to set the handle to 1", lambda: page.text("value-handle") == "1")
    knob.send_keys(Keys.PAGE_DOWN)
    page.until("Page Down to step 0.1 down", lambda: page.text("value-handle") == g9(f32(0.9)))
    knob.send_keys(Keys.ARROW_DOWN)
    page.until("the down arrow to step 0.01 down", lambda: page.text("value-handle") == g9(f32(0.9 - 0.01)))
    state = page.until("the page to settle", page.settled)
    assert state["pins"][0] == handle_mapping(state["pins"][2], position, strength)[0]

    # Automation: the inverse mapping moves the knob.
    before = page.pointer_angle()
    page.type_into("automation-field", "0.2")
    want = animation_mapping(f32(0.2), position, strength)
    page.until("the knob to follow the automation", lambda: page.text("value-handle") == g9(want))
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
    page.until("the curve to follow the detent", lambda: page.text("curve-detent").startswith("P = 0.400000006"))
    assert page.api_state()["position"] == f32(0.4)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", required=True)
    parser.add_argument("--module", required=True)
    parser.add_argument("--emulator")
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
