// The trace as the page steps through it: after `done` steps of a glyph's
// load, where the points stand, which the last step moved and from where,
// the stack and the graphics state as the run so far set them.

export function runOf(view, done) {
  // The run the next step belongs to (or the last one, at the end).
  let run = null;
  for (const r of view.runs) if (r.firstStep <= Math.max(0, done - 1)) run = r;
  return run;
}

function runEnd(view, run) {
  const i = view.runs.indexOf(run);
  return i + 1 < view.runs.length ? view.runs[i + 1].firstStep : view.steps.length;
}

// Zone points (26.6, as the machine holds them) after `done` steps, or null
// when the trace cannot place this glyph's points (no run of its own).
export function zoneAfter(view, done) {
  const run = runOf(view, done);
  if (!run || run.program !== 'glyf' || run.start.length !== view.points.length + 4) return null;
  const zone = run.start.map(p => [p[0], p[1]]);
  const end = Math.min(done, runEnd(view, run));
  for (let s = run.firstStep; s < end; s++)
    for (const [zoneNumber, point, , , toX, toY] of view.steps[s].moved)
      if (zoneNumber === 1 && point < zone.length) zone[point] = [toX, toY];
  return zone;
}

export function stackAfter(view, done) {
  const run = runOf(view, done);
  const stack = [];
  if (!run) return stack;
  const end = Math.min(done, runEnd(view, run));
  for (let s = run.firstStep; s < end; s++) {
    const step = view.steps[s];
    stack.splice(Math.max(0, stack.length - step.popped.length));
    stack.push(...step.pushed);
  }
  return stack;
}

export const stateNames = ['projection_vector', 'freedom_vector', 'dual_projection_vector', 'reference_point_0',
  'reference_point_1', 'reference_point_2', 'zone_pointer_0', 'zone_pointer_1', 'zone_pointer_2', 'loop',
  'round_state', 'minimum_distance', 'control_value_cut_in', 'single_width_cut_in', 'single_width',
  'delta_base', 'delta_shift', 'auto_flip', 'instruct_control', 'scan_control', 'scan_type'];

// The fields the run has set so far, with their values, and those the last step set.
export function stateAfter(view, done) {
  const run = runOf(view, done);
  const state = new Map();
  const last = new Set();
  if (!run) return {state, last};
  const end = Math.min(done, runEnd(view, run));
  for (let s = run.firstStep; s < end; s++)
    for (const [field, values] of Object.entries(view.steps[s].state)) {
      state.set(field, values);
      if (s === end - 1) last.add(field);
    }
  return {state, last};
}

export function formatState(field, v) {
  if (field.endsWith('vector')) return `(${(v[0] / 16384).toFixed(4)}, ${(v[1] / 16384).toFixed(4)})`;
  if (field === 'round_state') {
    const named = {'64,0,32': 'RTG', '64,32,32': 'RTHG', '32,0,16': 'RTDG', '64,0,0': 'RDTG', '64,0,63': 'RUTG', '1,0,0': 'ROFF'};
    return named[v.join(',')] || `period ${v[0]} phase ${v[1]} threshold ${v[2]}`;
  }
  if (field === 'auto_flip') return v[0] ? 'on' : 'off';
  return String(v[0]);
}
