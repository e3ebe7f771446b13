// The explorer's page. It shows what the server answers and sends what the
// user does; every value comes from the module through the simulated host,
// and nothing here computes a mapping of its own.
"use strict";

const $ = (id) => document.getElementById(id);
const SVG = "http://www.w3.org/2000/svg";

let state = null;        // the last state the server sent
let curve = null;        // the last curve the server sent
let dragging = false;    // the knob is held
let activeSlider = null; // a slider the user holds: not moved under the pointer
let keyTarget = null;    // the handle the keys aim at, in thousandths: the page's own count
let waitingMove = false; // P or S changed since the handle last moved
let curveFault = null;   // why the last curve was not drawn (the module failed drawing it)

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

async function call(method, path, body) {
  const options = { method, headers: {} };
  if (body !== undefined) {
    options.headers["Content-Type"] = "application/json";
    options.body = JSON.stringify(body);
  }
  let response;
  try {
    response = await fetch(path, options);
  } catch (e) {
    connection(false);
    return { ok: false, error: "the server does not answer" };
  }
  connection(true);
  let data = null;
  try { data = await response.json(); } catch (e) { data = null; }
  if (!response.ok) {
    // The module failed (502, 504) or is not running (503): the state says
    // how, and the page shows it at once.
    if (response.status >= 502 && response.status <= 504) refreshNow();
    return { ok: false, status: response.status, error: data && data.error ? data.error : "HTTP " + response.status };
  }
  return { ok: true, data };
}

function connection(ok) {
  const line = $("connection");
  line.textContent = ok ? "connected to " + location.host : "server not answering";
  line.className = "connection " + (ok ? "ok" : "lost");
}

// One change at a time, and only the latest per kind: a drag sends as fast
// as the server answers, never a backlog.
const pending = new Map();
let sending = false;

function send(path, body, errorField) {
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
    } else {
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

function render(next) {
  showEnding(next);
  if (!next.pins) return;  // the module never got as far as its first values
  state = next;
  const [animation, copy, handle, indicator, position, strength] = next.pins;
  // The key grid holds while the handle is where the keys put it.
  if (keyTarget !== null && !pending.has("/api/handle") && Math.fround(keyTarget / 1000) !== handle) keyTarget = null;

  showValue($("value-handle"), handle);
  showValue($("value-animation"), animation);
  showValue($("value-copy"), copy);
  showValue($("value-indicator"), indicator);
  const lit = indicator === 1;
  $("lamp").classList.toggle("on", lit);
  $("lamp").setAttribute("aria-label", lit ? "indicator on" : "indicator off");

  placeOnDial($("knob-pointer"), handle);
  placeOnDial($("animation-needle"), animation);
  $("knob").setAttribute("aria-valuenow", isNumber(handle) ? String(handle) : "0");
  $("knob").setAttribute("aria-valuetext", readable(handle));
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
  $("detent-warning").textContent = detentWarning(position, strength);
  const defaults = next.defaults || {};
  $("reset-detent").disabled = !next.running || defaults.position === undefined;
  $("reset-detent").title = defaults.position === undefined ? "" :
    `P ${readable(defaults.position)}, S ${readable(defaults.strength)}, as the module set them when it was made`;

  if (next.running && !curveFault && (!curve || curve.position !== position || curve.strength !== strength)) loadCurve();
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
  if (next.sha256) {
    $("sha256").textContent = "sha256 " + next.sha256.slice(0, 12) + "…";
    $("sha256").title = "sha256 " + next.sha256;
  }
  const stopped = next.running === false;
  document.body.classList.toggle("stopped", stopped);
  $("banner").hidden = !stopped;
  $("banner-text").textContent = stopped ? "The module " + (next.ending || "stopped") + "." : "";
  $("knob").setAttribute("aria-disabled", stopped ? "true" : "false");
  for (const input of document.querySelectorAll(".controls-panel input")) input.disabled = stopped;
  if (stopped) { dragging = false; keyTarget = null; }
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
  if (document.activeElement !== field && !field.classList.contains("invalid")) {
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

// The handle position under the pointer: its angle around the knob's centre.
function pointerValue(event) {
  const svg = $("knob");
  const point = new DOMPoint(event.clientX, event.clientY).matrixTransform(svg.getScreenCTM().inverse());
  const angle = Math.atan2(point.x, -point.y) * 180 / Math.PI;
  if (angle < START) return 0;
  if (angle > -START) return 1;
  return (angle - START) / SWEEP;
}

function sendHandle(v) {
  if (state && state.running === false) return;
  send("/api/handle", { value: v }, "handle");
}

// The keys and the wheel step on the decimal grid, counted here in
// thousandths from the handle rounded onto it: ten steps up from 0.3 send
// 0.4, not 0.3 plus ten single-precision steps. A key pressed before the
// last answer came adds to the count; only the latest aim is sent.
function stepHandle(thousandths, to) {
  if (!state || state.running === false) return;
  if (keyTarget === null) {
    const handle = isNumber(state.pins[2]) ? state.pins[2] : 0;
    keyTarget = Math.round(clamp(handle, 0, 1) * 1000);
  }
  keyTarget = to !== undefined ? to : clamp(keyTarget + thousandths, 0, 1000);
  send("/api/handle", { value: keyTarget / 1000 }, "handle");
}

function setUpKnob() {
  const knob = $("knob");
  knob.addEventListener("pointerdown", (event) => {
    event.preventDefault();
    knob.focus();
    knob.setPointerCapture(event.pointerId);
    if (state && state.running === false) return;
    dragging = true;
    keyTarget = null;
    knob.classList.add("dragging");
    sendHandle(pointerValue(event));
  });
  knob.addEventListener("pointermove", (event) => {
    if (dragging) sendHandle(pointerValue(event));
  });
  const release = (event) => {
    if (!dragging) return;
    dragging = false;
    knob.classList.remove("dragging");
    if (knob.hasPointerCapture(event.pointerId)) knob.releasePointerCapture(event.pointerId);
  };
  knob.addEventListener("pointerup", release);
  knob.addEventListener("pointercancel", release);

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
  // The wheel: a notch is a key's step (with Shift the fine one).
  knob.addEventListener("wheel", (event) => {
    const delta = event.deltaY || event.deltaX;
    if (!delta) return;
    event.preventDefault();
    stepHandle((delta < 0 ? 1 : -1) * (event.shiftKey ? 1 : 10));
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
    field.addEventListener("change", () => {
      // An emptied field is no value: it shows the module's again.
      if (field.value.trim() === "") {
        showError(name, "");
        if (state) setField(name, name === "automation" ? state.pins[0] : name === "handle" ? state.pins[2] : state[name]);
        return;
      }
      route(fieldValue(field.value));
    });
    field.addEventListener("input", () => { if (field.classList.contains("invalid")) showError(name, ""); });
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
  $("curve-retry").addEventListener("click", () => { curveFault = null; showCurveFault(); loadCurve(); });
}

async function restart() {
  $("restart").disabled = true;
  $("banner-text").textContent = "Restarting the module…";
  pending.clear();
  keyTarget = null;
  waitingMove = false;
  const answer = await call("POST", "/api/restart", {});
  $("restart").disabled = false;
  if (answer.ok) {
    curve = null;
    render(answer.data);
  } else {
    refreshNow();
  }
}

// ---- start ----------------------------------------------------------------

async function refresh() {
  if (dragging || sending || document.hidden) return;
  const answer = await call("GET", "/api/state");
  if (answer.ok && !dragging && !sending) render(answer.data);
}

// The state at once, whatever is in flight: the module has just failed.
async function refreshNow() {
  const answer = await call("GET", "/api/state");
  if (answer.ok) render(answer.data);
}

drawDial();
drawCurveGrid();
setUpKnob();
setUpFields();
refresh();
// Another client (a script on the API) may move the control too.
setInterval(refresh, 1500);
