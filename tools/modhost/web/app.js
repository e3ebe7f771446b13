// The explorer's page. It shows what the server answers and sends what the
// user does; every value comes from the module through the simulated host,
// and nothing here computes a mapping of its own.
"use strict";

const $ = (id) => document.getElementById(id);
const SVG = "http://www.w3.org/2000/svg";

let state = null;         // the last state the server sent
let curve = null;         // the last curve the server sent
let drag = null;          // the knob held: where the press began and what it sent
let activeSlider = null;  // a slider the user holds: not moved under the pointer
let keyTarget = null;     // the handle the keys aim at, in thousandths: the page's own count
let waitingMove = false;  // P or S changed since the handle last moved
let curveHeld = false;    // drawing the curve met a fault: it is drawn again only when asked
let lost = false;         // the server stopped answering
let stopped = false;      // the module is not running
let restarting = false;   // a restart is on its way

// ---- values ---------------------------------------------------------------

// A value from the server: a number, or "nan", "inf", "-inf".
function isNumber(v) { return typeof v === "number" && Number.isFinite(v); }

// Nine significant digits, trailing zeros dropped, as C's %.9g.
function g9(v) {
  if (typeof v === "string") return v;
  if (typeof v !== "number") return "–";
  if (v === 0) return Object.is(v, -0) ? "-0" : "0";
  const exponent = Math.floor(Math.log10(Math.abs(v)));
  let text;
  if (exponent < -4 || exponent >= 9) {
    const [mantissa, power] = v.toExponential(8).split("e");
    const sign = power[0] === "-" ? "-" : "+";
    const digits = power.replace(/^[+-]/, "").padStart(2, "0");
    text = trimZeros(mantissa) + "e" + sign + digits;
  } else {
    text = trimZeros(v.toPrecision(9));
  }
  return text;
}

// A value as a person reads it: the fewest digits that still name the same
// single-precision number (0.3, not 0.300000012). The exact value is g9's.
function readable(v) {
  if (typeof v !== "number" || !Number.isFinite(v)) return g9(v);
  const single = Math.fround(v);
  for (let digits = 1; digits <= 9; digits++) {
    const text = String(Number(v.toPrecision(digits)));
    if (Math.fround(Number(text)) === single) return text;
  }
  return g9(v);
}

// Shows a value readably, with the exact one on hover.
function showValue(element, v) {
  element.textContent = readable(v);
  element.title = "exactly " + g9(v);
}

function trimZeros(text) {
  return text.includes(".") ? text.replace(/0+$/, "").replace(/\.$/, "") : text;
}

// What a field sends: a number when the text is one, else the text itself,
// which the server takes only as "nan", "inf" or "-inf" and answers 400 otherwise.
function fieldValue(text) {
  const trimmed = text.trim();
  if (trimmed !== "" && /^[+-]?(\d+\.?\d*|\.\d+)(e[+-]?\d+)?$/i.test(trimmed)) return Number(trimmed);
  return trimmed;
}

// ---- the server -----------------------------------------------------------

// Requests to the module still unanswered, with when each began: one that
// takes longer than WAIT_SHOWN is said on the page, counted against the
// server's time limit, and marks the knob busy.
const inflight = new Map();
let nextRequest = 0;
const WAIT_SHOWN = 300;  // ms

async function call(method, path, body, limit) {
  const options = { method, headers: {} };
  if (body !== undefined) {
    options.headers["Content-Type"] = "application/json";
    options.body = JSON.stringify(body);
  }
  // The state never waits on the module: one that does not come in time
  // means the server has stopped answering.
  let timer = null;
  if (limit) {
    const abort = new AbortController();
    options.signal = abort.signal;
    timer = setTimeout(() => abort.abort(), limit);
  }
  const id = ++nextRequest;
  if (path !== "/api/state") inflight.set(id, performance.now());
  let response, data = null;
  try {
    response = await fetch(path, options);
    try { data = await response.json(); } catch (e) { data = null; }
  } catch (e) {
    connection(false);
    return { ok: false, error: "the server does not answer" };
  } finally {
    if (timer) clearTimeout(timer);
    inflight.delete(id);
    showWaiting();
  }
  connection(true);
  if (!response.ok) {
    // The module failed (502, 504) or is not running (503): the state says
    // how, and the page shows it at once.
    if (response.status >= 502 && response.status <= 504) refreshNow();
    return { ok: false, status: response.status, error: data && data.error ? data.error : "HTTP " + response.status };
  }
  return { ok: true, data };
}

function showWaiting() {
  let oldest = null;
  for (const began of inflight.values()) if (oldest === null || began < oldest) oldest = began;
  const waited = oldest === null ? 0 : performance.now() - oldest;
  const waiting = waited >= WAIT_SHOWN;
  const limit = state && isNumber(state.timeout) ? ` of ${readable(state.timeout)} s` : " s";
  const text = waiting ? `waiting for the module (${Math.max(1, Math.ceil(waited / 1000))}${limit})` : "";
  if ($("waiting").textContent !== text) $("waiting").textContent = text;
  $("knob").setAttribute("aria-busy", waiting ? "true" : "false");
  document.body.classList.toggle("waiting", waiting);
}

// A lost server disables the controls and says so over them; when it
// answers again the page takes its state and says so too.
let reconnectedTimer = null;
function connection(ok) {
  const line = $("connection");
  line.textContent = ok ? "connected to " + location.host : "server not answering";
  line.className = "connection " + (ok ? "ok" : "lost");
  if (ok === !lost) return;
  lost = !ok;
  $("lost").hidden = ok;
  document.body.classList.toggle("lost", lost);
  clearTimeout(reconnectedTimer);
  $("reconnected").hidden = !ok;
  if (ok) reconnectedTimer = setTimeout(() => { $("reconnected").hidden = true; }, 6000);
  if (lost) { endDrag(); pending.clear(); keyTarget = null; }
  enableControls();
}

function enableControls() {
  const off = stopped || lost;
  $("knob").setAttribute("aria-disabled", off ? "true" : "false");
  for (const input of document.querySelectorAll(".controls-panel input, .host-details input, #circular"))
    input.disabled = off;
  $("reset-detent").disabled = off || !state || !state.defaults || state.defaults.position === undefined;
  $("curve-retry").disabled = off;
  $("restart").disabled = lost || restarting;
}

// One change at a time, and only the latest per kind: a drag sends as fast
// as the server answers, never a backlog.
const pending = new Map();
let sending = false;

function send(path, body, errorField) {
  if (lost) return;
  pending.delete(path);
  pending.set(path, { body, errorField });
  pump();
}

async function pump() {
  if (sending) return;
  sending = true;
  while (pending.size) {
    const [path, item] = pending.entries().next().value;
    pending.delete(path);
    const answer = await call("POST", path, item.body);
    if (answer.ok) {
      showError(item.errorField, "");
      // A change of P or S shows from the next move of the control only.
      if (path === "/api/detent") waitingMove = true;
      else if (path === "/api/handle" || path === "/api/animation") waitingMove = false;
      render(answer.data);
      if (answer.data.trace) renderTrace(answer.data.trace);
    } else if (answer.status >= 502 && answer.status <= 504) {
      pending.clear();
      keyTarget = null;
    } else if (answer.status) {
      showError(item.errorField, answer.error);
    }
  }
  sending = false;
}

function showError(field, message) {
  if (!field) return;
  $(field + "-error").textContent = message;
  const input = $(field + "-field");
  if (input) input.classList.toggle("invalid", message !== "");
}

// ---- the state ------------------------------------------------------------

let lampWas = null;  // the lamp as last shown: its change is announced

function render(next) {
  showEnding(next);
  if (!next.pins) return;  // the module never got as far as its first values
  state = next;
  const [animation, copy, handle, indicator, position, strength] = next.pins;
  // The key grid holds while the handle is where the keys put it.
  if (keyTarget !== null && !pending.has("/api/handle") && Math.fround(keyTarget / 1000) !== handle) keyTarget = null;

  showValue($("value-handle"), handle);
  showValue($("value-animation"), animation);
  next.pins.forEach((v, i) => showValue($("pin-" + i), v));
  const lit = indicator === 1;
  $("lamp").classList.toggle("on", lit);
  $("lamp").setAttribute("aria-label", lit ? "lamp lit" : "lamp off");
  $("lamp-text").textContent = lit ? "held at P" : "not held";
  if (lampWas !== null && lampWas !== lit)
    $("lamp-news").textContent = lit ? `Lamp lit: held at P, ${readable(animation)}.`
                                     : `Lamp off: output ${readable(animation)}.`;
  lampWas = lit;

  placeOnDial($("knob-pointer"), handle);
  placeOnDial($("animation-needle"), animation);
  $("knob").setAttribute("aria-valuenow", isNumber(handle) ? String(handle) : "0");
  $("knob").setAttribute("aria-valuetext",
                         readable(handle) + (lit ? ", held at " : ", output ") + readable(animation));
  $("animation-bar").style.width = (isNumber(animation) ? clamp(animation, 0, 1) * 100 : 0) + "%";

  setField("position", position);
  setField("strength", strength);
  setField("automation", animation);
  setField("handle", handle);

  for (const radio of document.querySelectorAll('input[name="report"]')) {
    radio.checked = radio.value === next.report;
    radio.parentElement.classList.toggle("checked", radio.checked);
  }
  $("report-note").textContent = REPORT_NOTES[next.report] || "";
  $("later-line").hidden = next.report !== "later";
  $("detent-warning").textContent = detentWarning(position, strength);
  const defaults = next.defaults || {};
  $("reset-detent").title = defaults.position === undefined ? "" :
    `P ${readable(defaults.position)}, S ${readable(defaults.strength)}, as the module set them when it was made`;

  showCurveNote();
  if (next.running && !curveHeld && (!curve || curve.position !== position || curve.strength !== strength)) loadCurve();
  else placeCurvePoint();
}

// The header names the module by its absolute path and the start of its
// SHA-256; the banner says at once when the module has stopped, and the
// readouts freeze at the last values it gave.
function showEnding(next) {
  if (next.module) {
    $("module").textContent = next.module;
    $("module").title = next.module;
  }
  // No hash is shown for a file that could not be read, and a file that
  // changed on disk since it was loaded is said, with both hashes.
  if ("sha256" in next) {
    $("sha256").textContent = next.sha256 ? "sha256 " + next.sha256.slice(0, 12) + "…" : "";
    $("sha256").title = next.sha256 ? "sha256 " + next.sha256 : "";
  }
  if ("file_changed" in next) {
    $("file-changed").hidden = !next.file_changed;
    $("file-changed").textContent = next.file_changed ? "The file changed on disk: Restart loads it." : "";
    $("file-changed").title = next.file_changed || "";
  }
  stopped = next.running === false;
  document.body.classList.toggle("stopped", stopped);
  $("banner").hidden = !stopped;
  if (!restarting) $("banner-text").textContent = stopped ? "The module " + (next.ending || "stopped") + "." : "";
  // A page loaded after drawing the curve stopped the module leaves it
  // undrawn: a restart would otherwise meet the same fault at once.
  if (stopped && next.ending_request === "/api/curve") curveHeld = true;
  if (stopped) { endDrag(); keyTarget = null; }
  enableControls();
}

// P and S outside 0 to 1 are the module's to take: it does, as given.
function detentWarning(position, strength) {
  const notes = [];
  if (isNumber(position) && (position < 0 || position > 1))
    notes.push(`P ${readable(position)} lies outside 0 to 1: the module takes it as given, the capture zone ` +
               "lies beyond the handle's travel and cannot be reached, and the animation position can leave 0 to 1.");
  if (isNumber(strength) && strength < 0)
    notes.push(`S ${readable(strength)} is below 0: the module takes it as given, and the capture zone is ` +
               "empty: no handle is held at P.");
  if (isNumber(strength) && strength > 1)
    notes.push(`S ${readable(strength)} is above 1: the module takes it as given, and the capture zone ` +
               "covers the whole travel: every handle from 0 to 1 is held at P.");
  return notes.join(" ");
}

const REPORT_NOTES = {
  now: "Each write is reported from inside the write; the module ignores reports of its own writes while it maps.",
  later: "Writes are reported once the request returns: a handle dragged into the zone comes back as a change " +
         "of the animation position, and the module re-centres it on P.",
  never: "Writes are only stored: automation moves the handle, but nothing reports that back to recompute the indicator.",
};

function setField(name, value) {
  const field = $(name + "-field");
  // A field being typed in keeps its text; once sent, it shows the
  // module's value again, focused or not.
  if (!field.classList.contains("editing") && !field.classList.contains("invalid")) {
    field.value = readable(value);
    field.title = "exactly " + g9(value);
  }
  const slider = $(name + "-slider");
  if (slider && slider !== activeSlider && isNumber(value)) slider.value = String(value);
}

function clamp(v, low, high) { return Math.min(high, Math.max(low, v)); }

// ---- the knob -------------------------------------------------------------

// The dial runs from 0 at the lower left to 1 at the lower right, over 270°.
const SWEEP = 270;
const START = -135;
function dialAngle(v) { return START + SWEEP * clamp(v, 0, 1); }
function dialPoint(v, r) {
  const a = dialAngle(v) * Math.PI / 180;
  return [r * Math.sin(a), -r * Math.cos(a)];
}
function dialArc(from, to, r) {
  const [x0, y0] = dialPoint(from, r);
  const [x1, y1] = dialPoint(to, r);
  const large = (dialAngle(to) - dialAngle(from)) > 180 ? 1 : 0;
  return `M ${x0.toFixed(2)} ${y0.toFixed(2)} A ${r} ${r} 0 ${large} 1 ${x1.toFixed(2)} ${y1.toFixed(2)}`;
}

function placeOnDial(element, v) {
  element.classList.toggle("hidden", !isNumber(v));
  if (isNumber(v)) element.setAttribute("transform", `rotate(${dialAngle(v).toFixed(3)})`);
}

function drawDial() {
  $("dial-track").setAttribute("d", dialArc(0, 1, 122));
  const ticks = $("dial-ticks");
  for (let i = 0; i <= 20; i++) {
    const v = i / 20;
    const major = i % 10 === 0;
    const [x0, y0] = dialPoint(v, 133);
    const [x1, y1] = dialPoint(v, major ? 146 : 139);
    const line = document.createElementNS(SVG, "line");
    line.setAttribute("x1", x0); line.setAttribute("y1", y0);
    line.setAttribute("x2", x1); line.setAttribute("y2", y1);
    if (major) line.setAttribute("class", "major");
    ticks.appendChild(line);
  }
  for (const [v, label] of [[0, "0"], [1, "1"]]) {
    const [x, y] = dialPoint(v, 122);
    const text = document.createElementNS(SVG, "text");
    text.setAttribute("x", x.toFixed(1));
    text.setAttribute("y", (y + 26).toFixed(1));
    text.setAttribute("text-anchor", "middle");
    text.textContent = label;
    ticks.appendChild(text);
  }
}

// A drag moves the handle by the pointer's travel, never to where the
// pointer is: pressing sends nothing, the whole travel is TRAVEL pixels up
// (or, turning in a circle, the dial's 270°), and a drag that passes an end
// stays there until the pointer comes back. Shift moves at a tenth.
const TRAVEL = 200;  // px
const FINE = 0.1;
const TAP_SLOP = 4;    // px: a press that moved less is a click
const DOUBLE_TAP = 400;  // ms between two clicks that make a double click

let lastTap = null;  // the last click that did not move: {time, x, y}

// The pointer around the knob's centre: its angle in degrees from the top,
// and its distance in the dial's units (the knob's face has a radius of 84).
function pointerPolar(event) {
  const svg = $("knob");
  const point = new DOMPoint(event.clientX, event.clientY).matrixTransform(svg.getScreenCTM().inverse());
  return { angle: Math.atan2(point.x, -point.y) * 180 / Math.PI, radius: Math.hypot(point.x, point.y) };
}
// Near the centre a pixel is many degrees: a turn there counts nothing.
const STILL_RADIUS = 30;

function handleNow() {
  const handle = state && state.pins ? state.pins[2] : 0;
  return isNumber(handle) ? clamp(handle, 0, 1) : 0;
}

function canMove() { return !lost && !stopped && !!state; }

function sendHandle(v) {
  if (!canMove()) return;
  send("/api/handle", { value: v }, "handle");
}

// The detent itself: the handle at P, as the module holds it.
function toDetent() {
  if (!canMove()) return;
  keyTarget = null;
  send("/api/handle", { value: state.position }, "handle");
}

// From here the drag counts again, at the speed the Shift key gives: from
// the value it has reached, with the pointer where it was then.
function anchor(shift) {
  drag.base = drag.reached;
  drag.y = drag.lastY;
  drag.turned = 0;
  drag.fine = shift;
}

function dragMove(event) {
  if (!drag || event.pointerId !== drag.id) return;
  if (Math.hypot(event.clientX - drag.x0, event.clientY - drag.y0) >= TAP_SLOP) drag.moved = true;
  if (event.shiftKey !== drag.fine) anchor(event.shiftKey);
  const speed = drag.fine ? FINE : 1;
  let travelled;
  if ($("circular").checked) {
    // Turned by the change of angle, unwrapped: passing the gap at the
    // bottom is a turn on past the end, not a jump to the other one.
    const { angle, radius } = pointerPolar(event);
    let step = angle - drag.angle;
    if (step > 180) step -= 360;
    if (step < -180) step += 360;
    drag.angle = angle;
    if (radius >= STILL_RADIUS) drag.turned += step;
    travelled = drag.turned / SWEEP;
  } else {
    travelled = (drag.y - event.clientY) / TRAVEL;
  }
  drag.lastY = event.clientY;
  const v = clamp(drag.base + travelled * speed, 0, 1);
  drag.reached = drag.base + travelled * speed;
  // What the drag has reached past an end is kept, so coming back starts
  // where the pointer passed the end; what is sent stops at 0 and 1.
  if (v !== drag.sent) {
    drag.sent = v;
    sendHandle(v);
  }
}

function endDrag(event) {
  if (!drag) return;
  const knob = $("knob");
  if (event) {
    if (!drag.moved && event.type === "pointerup") lastTap = { time: performance.now(), x: event.clientX, y: event.clientY };
    if (knob.hasPointerCapture(event.pointerId)) knob.releasePointerCapture(event.pointerId);
  }
  drag = null;
  knob.classList.remove("dragging");
}

// The keys and the wheel step on the decimal grid, counted here in
// thousandths from the handle rounded onto it: ten steps up from 0.3 send
// 0.4, not 0.3 plus ten single-precision steps. A key pressed before the
// last answer came adds to the count; only the latest aim is sent.
function stepHandle(thousandths, to) {
  if (!canMove()) return;
  if (keyTarget === null) keyTarget = Math.round(handleNow() * 1000);
  keyTarget = to !== undefined ? to : clamp(keyTarget + thousandths, 0, 1000);
  send("/api/handle", { value: keyTarget / 1000 }, "handle");
}

// The wheel counts distance: pixels add up, WHEEL_STEP of them to a key's
// step (with Shift the fine one), so a trackpad's many small events and a
// mouse's one notch each move by what they travelled.
const WHEEL_STEP = 100;  // px
let wheelRest = 0;
function wheelPixels(event, delta) {
  if (event.deltaMode === 1) return delta * WHEEL_STEP / 3;  // lines: three to a notch
  if (event.deltaMode === 2) return delta * WHEEL_STEP * 10;  // pages: a Page Up's step
  return delta;
}

function setUpKnob() {
  const knob = $("knob");
  knob.addEventListener("pointerdown", (event) => {
    event.preventDefault();
    knob.focus();
    if (!canMove() || (event.pointerType === "mouse" && event.button !== 0)) return;
    const now = performance.now();
    const double = lastTap && now - lastTap.time < DOUBLE_TAP &&
                   Math.hypot(event.clientX - lastTap.x, event.clientY - lastTap.y) < 3 * TAP_SLOP;
    lastTap = null;
    if (event.ctrlKey || event.metaKey || double) {
      toDetent();
      return;
    }
    knob.setPointerCapture(event.pointerId);
    keyTarget = null;
    const start = handleNow();
    drag = { id: event.pointerId, x0: event.clientX, y0: event.clientY, lastY: event.clientY,
             angle: pointerPolar(event).angle, reached: start, sent: start, moved: false };
    anchor(event.shiftKey);
    knob.classList.add("dragging");
  });
  knob.addEventListener("pointermove", dragMove);
  knob.addEventListener("pointerup", endDrag);
  knob.addEventListener("pointercancel", endDrag);
  knob.addEventListener("lostpointercapture", (event) => { if (drag && event.pointerId === drag.id) endDrag(); });

  knob.addEventListener("keydown", (event) => {
    const fine = event.shiftKey ? 1 : 10;
    const steps = {
      ArrowUp: fine, ArrowRight: fine, ArrowDown: -fine, ArrowLeft: -fine,
      PageUp: 100, PageDown: -100,
    };
    if (event.key in steps) stepHandle(steps[event.key]);
    else if (event.key === "Home") stepHandle(0, 0);
    else if (event.key === "End") stepHandle(0, 1000);
    else return;
    event.preventDefault();
  });
  knob.addEventListener("wheel", (event) => {
    // With Shift a browser may turn the wheel sideways.
    const delta = event.deltaY || event.deltaX;
    if (!delta) return;
    event.preventDefault();
    if (!canMove()) return;
    const pixels = -wheelPixels(event, delta);  // up, a negative delta, turns the handle up
    if (Math.sign(pixels) !== Math.sign(wheelRest)) wheelRest = 0;
    wheelRest += pixels;
    const steps = Math.trunc(wheelRest / WHEEL_STEP);
    if (!steps) return;
    wheelRest -= steps * WHEEL_STEP;
    stepHandle(steps * (event.shiftKey ? 1 : 10));
  }, { passive: false });
}

// ---- the fields -----------------------------------------------------------

function detentBody(changed, value) {
  return {
    position: changed === "position" ? value : state.position,
    strength: changed === "strength" ? value : state.strength,
  };
}

function setUpFields() {
  const routes = {
    position: (v) => send("/api/detent", detentBody("position", v), "position"),
    strength: (v) => send("/api/detent", detentBody("strength", v), "strength"),
    automation: (v) => send("/api/animation", { value: v }, "automation"),
    handle: (v) => send("/api/handle", { value: v }, "handle"),
  };
  for (const [name, route] of Object.entries(routes)) {
    const field = $(name + "-field");
    // Sent on Enter, or when the field is left after typing; not by the
    // browser's change alone, which stays quiet for a text typed again
    // after the page had shown the module's value in between.
    const commit = () => {
      if (!field.classList.contains("editing")) return;
      field.classList.remove("editing");
      // An emptied field is no value: it shows the module's again.
      if (field.value.trim() === "") {
        showError(name, "");
        if (state) setField(name, name === "automation" ? state.pins[0] : name === "handle" ? state.pins[2] : state[name]);
        return;
      }
      route(fieldValue(field.value));
    };
    field.addEventListener("change", commit);
    field.addEventListener("keydown", (event) => { if (event.key === "Enter") commit(); });
    field.addEventListener("input", () => {
      field.classList.add("editing");
      if (field.classList.contains("invalid")) showError(name, "");
    });
    field.addEventListener("blur", () => field.classList.remove("editing"));
    const slider = $(name + "-slider");
    if (!slider) continue;
    slider.addEventListener("pointerdown", () => { activeSlider = slider; });
    slider.addEventListener("pointerup", () => { activeSlider = null; });
    slider.addEventListener("input", () => {
      showError(name, "");
      field.value = slider.value;
      route(Number(slider.value));
    });
  }
  for (const radio of document.querySelectorAll('input[name="report"]')) {
    radio.addEventListener("change", () => send("/api/report", { mode: radio.value }, "report"));
  }
  $("reset-detent").addEventListener("click", () => {
    if (state && state.defaults) send("/api/detent", { ...state.defaults }, "position");
  });
  $("restart").addEventListener("click", restart);
  $("curve-retry").addEventListener("click", () => {
    curveHeld = false;
    showCurveNote();
    loadCurve();
  });
}

async function restart() {
  restarting = true;
  $("restart").disabled = true;
  $("banner-text").textContent = "Restarting the module…";
  pending.clear();
  keyTarget = null;
  waitingMove = false;
  const answer = await call("POST", "/api/restart", {});
  restarting = false;
  $("restart").disabled = lost;
  if (answer.ok) {
    // The curve is drawn again unless drawing it was what stopped the
    // module: then only when asked.
    curve = null;
    render(answer.data);
  } else {
    refreshNow();
  }
}

// ---- start ----------------------------------------------------------------

// The state every second: another client (a script on the API) may move
// the control too, and a server that stops answering is noticed within
// POLL + STATE_LIMIT. The state is answered at once whatever the module
// does, so one that takes longer than STATE_LIMIT is a server gone.
const POLL = 1000;       // ms
const STATE_LIMIT = 1200;  // ms
let polling = false;

async function refresh() {
  if (polling) return;
  polling = true;
  const answer = await call("GET", "/api/state", undefined, STATE_LIMIT);
  polling = false;
  if (answer.ok && !drag && !sending) render(answer.data);
}

// The state at once, whatever is in flight: the module has just failed.
async function refreshNow() {
  const answer = await call("GET", "/api/state", undefined, STATE_LIMIT);
  if (answer.ok) render(answer.data);
}

drawDial();
drawCurveGrid();
setUpKnob();
setUpFields();
refresh();
setInterval(refresh, POLL);
setInterval(showWaiting, 250);
// The curve's labels change size with the screen.
window.addEventListener("resize", () => placeCurvePoint());
