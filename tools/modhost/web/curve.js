// The explorer's transfer curve and the trace of the last change, drawn from
// what the server sent (app.js holds the state they read).
"use strict";

// ---- the curve ------------------------------------------------------------

// Room at the left for the labels and the rotated title, drawn larger on
// a phone (style.css), without one touching the other.
const FRAME = { left: 90, right: 540, top: 20, bottom: 380 };
const cx = (v) => FRAME.left + v * (FRAME.right - FRAME.left);
const cy = (v) => FRAME.bottom - v * (FRAME.bottom - FRAME.top);

function drawCurveGrid() {
  const grid = $("curve-grid");
  for (let i = 0; i <= 4; i++) {
    const v = i / 4;
    for (const [x1, y1, x2, y2] of [[cx(v), FRAME.top, cx(v), FRAME.bottom], [FRAME.left, cy(v), FRAME.right, cy(v)]]) {
      const line = document.createElementNS(SVG, "line");
      line.setAttribute("x1", x1); line.setAttribute("y1", y1);
      line.setAttribute("x2", x2); line.setAttribute("y2", y2);
      if (i === 0) line.setAttribute("class", "axis");
      grid.appendChild(line);
    }
    const label = String(v);
    const below = document.createElementNS(SVG, "text");
    below.setAttribute("x", cx(v)); below.setAttribute("y", FRAME.bottom + 22);
    below.setAttribute("text-anchor", "middle"); below.textContent = label;
    grid.appendChild(below);
    const left = document.createElementNS(SVG, "text");
    left.setAttribute("x", FRAME.left - 10); left.setAttribute("y", cy(v) + 5);
    left.setAttribute("text-anchor", "end"); left.textContent = label;
    grid.appendChild(left);
  }
}

function pathOf(xs, ys) {
  let d = "";
  let open = false;
  for (let i = 0; i < xs.length; i++) {
    const x = xs[i], y = ys[i];
    if (!isNumber(x) || !isNumber(y) || Math.abs(x) > 1e3 || Math.abs(y) > 1e3) { open = false; continue; }
    d += (open ? "L" : "M") + cx(x).toFixed(2) + " " + cy(y).toFixed(2) + " ";
    open = true;
  }
  return d;
}

// Stretches of the handle sweep where the indicator read 1, as [from, to].
function zoneRuns(sweep) {
  const runs = [];
  const grid = sweep.handle;
  const n = grid.length;
  const mid = (i, j) => (grid[i] + grid[j]) / 2;
  for (let i = 0; i < n; i++) {
    if (sweep.indicator[i] !== 1) continue;
    let j = i;
    while (j + 1 < n && sweep.indicator[j + 1] === 1) j++;
    runs.push([i > 0 ? mid(i - 1, i) : grid[0], j + 1 < n ? mid(j, j + 1) : grid[n - 1]]);
    i = j;
  }
  return runs;
}

// One curve request at a time: while one is out (a module that hangs
// holds it for the whole time limit), a change of P or S asks for one more
// once it is back, never for a queue of them.
let curveLoading = false;
let curveAgain = false;
async function loadCurve() {
  if (curveLoading) { curveAgain = true; return; }
  curveLoading = true;
  curveAgain = false;
  const answer = await call("GET", "/api/curve?points=481");
  curveLoading = false;
  if (!answer.ok) {
    // The module failed while the curve was drawn: the page goes on
    // without it, and draws it again only when asked.
    if (answer.status >= 502 && answer.status <= 504) { curveHeld = true; showCurveNote(); }
    return;
  }
  curve = answer.data;
  drawCurve();
  if (curveAgain && state && state.running && !curveHeld &&
      (curve.position !== state.position || curve.strength !== state.strength)) loadCurve();
}

// In the page's words: the banner gives the module's ending as the server
// says it. The fault's note goes once the module runs again; the offer to
// draw the curve stays until taken.
function showCurveNote() {
  const fault = curveHeld && stopped;
  $("curve-fault").hidden = !fault;
  $("curve-fault").textContent = fault ? "The curve was not drawn: the module stopped while drawing it. " +
                                         "To go on, press Restart." : "";
  $("curve-offer").hidden = !curveHeld || stopped;
}

// The curve in words, for who does not see it: P and S, the zone they
// name, and the stretches of the handle where the module's sweep lit the
// lamp (to three decimals: the sweep's grid is finer than a reader needs).
function describeCurve(forward) {
  const runs = [];
  const grid = forward.handle;
  const near = (v) => (isNumber(v) ? String(Number(v.toFixed(3))) : g9(v));
  for (let i = 0; i < grid.length; i++) {
    if (forward.indicator[i] !== 1) continue;
    let j = i;
    while (j + 1 < grid.length && forward.indicator[j + 1] === 1) j++;
    runs.push(`from ${near(grid[i])} to ${near(grid[j])}, held at ${readable(forward.animation[i])}`);
    i = j;
  }
  const [position, strength] = [curve.position, curve.strength];
  const bounds = isNumber(position) && isNumber(strength)
    ? ` runs from ${readable(Math.fround(position - strength))} to ${readable(Math.fround(position + strength))}`
    : " has no bounds";
  const lit = runs.length ? "the lamp lit for handles " + runs.join(" and ") : "the lamp lit for no handle";
  return `P ${readable(position)}, S ${readable(strength)}: the zone P ± S${bounds}; in the module's sweep ${lit}.`;
}

function drawCurve() {
  $("curve-detent").textContent = `P = ${readable(curve.position)}, S = ${readable(curve.strength)}`;
  $("curve-detent").title = `exactly P = ${g9(curve.position)}, S = ${g9(curve.strength)}`;
  const forward = curve.handle_sweep, inverse = curve.animation_sweep;
  $("curve-forward").setAttribute("d", pathOf(forward.handle, forward.animation));
  // The inverse, animation position across and handle up: the forward
  // curve's mirror image in the diagonal, which stays apart from it.
  $("curve-inverse").setAttribute("d", pathOf(inverse.animation, inverse.handle));
  $("curve-diagonal").setAttribute("d", pathOf([0, 1], [0, 1]));

  const zone = $("curve-zone"), strip = $("curve-strip");
  zone.replaceChildren();
  strip.replaceChildren();
  const stripTop = FRAME.bottom + 32;
  const off = document.createElementNS(SVG, "rect");
  off.setAttribute("x", FRAME.left); off.setAttribute("y", stripTop);
  off.setAttribute("width", FRAME.right - FRAME.left); off.setAttribute("height", 10);
  off.setAttribute("class", "off");
  strip.appendChild(off);
  const runs = zoneRuns(forward);
  let dialZone = "";
  for (const [from, to] of runs) {
    const width = Math.max(1, cx(to) - cx(from));
    const shade = document.createElementNS(SVG, "rect");
    shade.setAttribute("x", cx(from)); shade.setAttribute("y", FRAME.top);
    shade.setAttribute("width", width); shade.setAttribute("height", FRAME.bottom - FRAME.top);
    zone.appendChild(shade);
    const lit = document.createElementNS(SVG, "rect");
    lit.setAttribute("x", cx(from)); lit.setAttribute("y", stripTop);
    lit.setAttribute("width", width); lit.setAttribute("height", 10);
    lit.setAttribute("class", "on");
    strip.appendChild(lit);
    dialZone += dialArc(from, Math.max(to, from + 0.002), 122) + " ";
  }
  const label = document.createElementNS(SVG, "text");
  label.setAttribute("x", FRAME.left - 10); label.setAttribute("y", stripTop + 10);
  label.setAttribute("text-anchor", "end"); label.textContent = "lamp";
  strip.appendChild(label);
  $("dial-zone").setAttribute("d", dialZone);
  $("curve-text").textContent = describeCurve(forward);
  placeCurvePoint();
}

function placeCurvePoint() {
  if (!state || !curve) return;
  const handle = state.pins[2], animation = state.pins[0];
  const group = $("curve-point");
  const shown = isNumber(handle) && isNumber(animation);
  group.classList.toggle("hidden", !shown);
  if (!shown) return;
  const inside = handle >= 0 && handle <= 1 && animation >= 0 && animation <= 1;
  group.classList.toggle("outside", !inside);
  const x = cx(clamp(handle, 0, 1)), y = cy(clamp(animation, 0, 1));
  const set = (id, attrs) => { for (const [k, v] of Object.entries(attrs)) $(id).setAttribute(k, v); };
  set("curve-point-x", { x1: x, y1: FRAME.bottom, x2: x, y2: y });
  set("curve-point-y", { x1: FRAME.left, y1: y, x2: x, y2: y });
  set("curve-point-dot", { cx: x, cy: y });
  // After a change of P or S the output stays until the handle moves.
  group.classList.toggle("waiting", waitingMove);
  const label = $("curve-point-label");
  label.classList.toggle("hidden", !waitingMove);
  // Beside the point, and inside the frame however large a phone draws it.
  const right = x < (FRAME.left + FRAME.right) / 2;
  const width = waitingMove ? label.getComputedTextLength() : 0;
  const from = right ? Math.min(x + 12, FRAME.right - width) : Math.max(x - 12 - width, FRAME.left);
  set("curve-point-label", { x: Math.max(FRAME.left, from), y: y < FRAME.top + 40 ? y + 30 : y - 14,
                             "text-anchor": "start" });
  $("curve-waiting").hidden = !waitingMove;
}

// ---- the trace ------------------------------------------------------------

function traceLine(entry) {
  const li = document.createElement("li");
  const line = document.createElement("span");
  line.className = "line";
  const add = (cls, text) => {
    const span = document.createElement("span");
    if (cls) span.className = cls;
    span.textContent = text;
    line.appendChild(span);
  };
  if (entry.to === "object") {
    li.className = "to-object";
    add("tag", "host →");
    add("", ` ${entry.request} (${entry.code})`);
    add("pin", ` pin ${entry.index}`);
    add("answer", ` · answered ${entry.answer}`);
  } else {
    li.className = "to-host";
    add("tag", "← obj");
    add("", ` ${entry.request} (${entry.code})`);
    if (entry.code === 14 || entry.code === 15) {
      add("pin", ` pin ${entry.index}`);
      add("", entry.code === 14 ? " reads " : " writes ");
      add("number", g9(entry.value));
    }
  }
  li.appendChild(line);
  if (entry.nested && entry.nested.length) li.appendChild(traceList(entry.nested));
  return li;
}

function traceList(entries) {
  const ul = document.createElement("ul");
  for (const entry of entries) ul.appendChild(traceLine(entry));
  return ul;
}

function renderTrace(trace) {
  const box = $("trace");
  box.replaceChildren(traceList(trace.requests));
  let summary = `${trace.count} request${trace.count === 1 ? "" : "s"}`;
  if (trace.truncated) summary += ", the first shown";
  if (trace.dropped_reports) summary += `, ${trace.dropped_reports} reports withheld by the host`;
  $("trace-summary").textContent = summary;
}
