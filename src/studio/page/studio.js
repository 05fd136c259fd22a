// The studio's page: what the address asks for, the controls, the live
// updates from the server, and the four panels (glyph window, trace,
// ORV source, waterfall and text).
import {drawGlyph, drawBitmaps} from './glyph.js';
import {zoneAfter, stackAfter, stateAfter, formatState, runOf} from './trace.js';
import {parseMessages, findFunctions, glyphFunction, functionsOfGlyph} from './source.js';

const $ = id => document.getElementById(id);
const params = new URLSearchParams(location.search);
const studio = window.studio = {
  state: null, view: null, done: 0, generation: 0,
  timings: {redraws: [], updates: []},
  settings: {
    glyph: params.get('glyph') || 'H',
    size: clampSize(+params.get('size') || 12),
    interpreter: params.get('interpreter') === '35' ? '35' : '40',
    render: ['mono', 'gray', 'lcd'].includes(params.get('render')) ? params.get('render') : 'mono',
  },
};

function clampSize(n) { return Math.min(72, Math.max(6, Math.round(n) || 12)); }

function showProblem(text) {
  const p = $('problem');
  p.hidden = !text;
  p.textContent = text || '';
}

async function getJson(url, options) {
  const response = await fetch(url, options);
  let body;
  try { body = await response.json(); } catch { body = {error: `The server answered ${response.status}.`}; }
  if (!response.ok || body.error) throw new Error(body.error || `The server answered ${response.status}.`);
  return body;
}

// Keeps the view in the address, so that it can be bookmarked or sent.
function keepAddress() {
  const s = studio.settings;
  const p = new URLSearchParams(location.search);
  p.set('glyph', s.glyph); p.set('size', s.size); p.set('interpreter', s.interpreter); p.set('render', s.render);
  history.replaceState(null, '', '?' + p.toString());
}

// A glyph as the user gives it: a name, an index, or one character.
function glyphArgument(text) {
  const state = studio.state;
  if (!state) return text;
  if (state.glyphs.includes(text) || /^\d+$/.test(text)) return text;
  const chars = [...text];
  if (chars.length === 1) {
    const found = state.characters.find(([code]) => code === chars[0].codePointAt(0));
    if (found) return state.glyphs[found[1]] || String(found[1]);
  }
  return text;
}

async function loadState() {
  const state = await getJson('/api/state');
  studio.state = state;
  studio.functions = findFunctions(state.source || '');
  studio.messages = parseMessages(state.output || '');
  studio.byCode = new Map(state.characters.map(([code, glyph]) => [code, glyph]));
  $('file').textContent = state.file + (state.isFont ? ' (a font, with its own hints)' : '');
  const errors = studio.messages.filter(m => m.kind === 'error').length;
  const status = $('status');
  status.textContent = state.succeeded ? `compiled (${studio.messages.filter(m => m.kind === 'warning').length} warnings)`
    : `${errors || 'the'} error${errors === 1 ? '' : 's'}: the pictures are the last good compile's`;
  status.className = 'status ' + (state.succeeded ? 'good' : 'bad');
  document.body.dataset.succeeded = state.succeeded;
  const list = $('glyphlist');
  if (list.childElementCount !== state.glyphs.length) {
    const hinted = new Set([...studio.functions.keys()]);
    list.replaceChildren(...state.glyphs.map((name, i) => {
      const o = document.createElement('option');
      const code = state.characters.find(([, g]) => g === i);
      o.value = name;
      o.label = (hinted.has(name.replaceAll('.', '')) ? '\u2605 hinted ' : '') + (code ? String.fromCodePoint(code[0]) + ' ' : '') + '#' + i;
      return o;
    }));
  }
  studio.generation = state.generation;
}

function drawnPoints(view, done) {
  const zone = zoneAfter(view, done);
  if (!zone) return view.points.map(p => ({x: p[2], y: p[3], zx: null, zy: null}));
  const origin = zone[view.points.length][0];
  return view.points.map((p, i) => ({x: zone[i][0] - origin, y: zone[i][1], zx: zone[i][0], zy: zone[i][1]}));
}

function movedBy(view, done) {
  if (done === 0 || done > view.steps.length) return [];
  const zone = zoneAfter(view, done);
  if (!zone) return [];
  const origin = zone[view.points.length][0];
  return view.steps[done - 1].moved.filter(m => m[0] === 1).map(m => ({point: m[1], fromX: m[2] - origin, fromY: m[3]}));
}

function hoverText(i) {
  const view = studio.view;
  if (i < 0 || !view) { $('hover').textContent = 'Hover over a point.'; return; }
  const p = view.points[i];
  const d = drawnPoints(view, studio.done)[i];
  const px = v => (v / 64).toFixed(2);
  $('hover').textContent =
    `point ${i} ${p[4] ? 'on' : 'off'} the curve   font units (${p[7]}, ${p[8]})\n` +
    `26.6 before (${p[0]}, ${p[1]}) = (${px(p[0])}, ${px(p[1])}) px   after (${d.x}, ${d.y}) = (${px(d.x)}, ${px(d.y)}) px\n` +
    `touched: ${[p[5] ? 'x' : '', p[6] ? 'y' : ''].join(' ').trim() || 'neither axis'}`;
}

function drawWindow() {
  const view = studio.view;
  if (!view) return;
  const options = {zoom: +$('zoom').value, pixels: $('showPixels').checked, unhinted: $('showUnhinted').checked,
    hinted: $('showHinted').checked, numbers: $('numbers').value};
  drawGlyph($('canvas'), view, drawnPoints(view, studio.done), movedBy(view, studio.done), options, hoverText);
  const notes = [];
  if (view.backwardCompatibility) notes.push('version 40 ran in backward compatibility');
  if (!view.loaded) notes.push('the glyph could not be hinted');
  notes.push(...view.warnings);
  $('note').textContent = notes.join('; ');
}

function drawTrace() {
  const view = studio.view;
  if (!view) return;
  const done = studio.done, steps = view.steps;
  $('stepInfo').textContent = `after ${done} of ${steps.length} instructions`;
  document.body.dataset.step = done;
  const step = done > 0 ? steps[done - 1] : null;
  const run = runOf(view, done);
  $('instruction').textContent = step
    ? `${step.program}${step.function !== null ? ' function ' + step.function : ''} @${step.offset}  ${'  '.repeat(step.depth)}${step.mnemonic}  ` +
      `${step.popped.join(' ')} -> ${step.pushed.join(' ')}` + (step.warning ? `\n! ${step.warning}` : '') +
      (run && run.failure && done === steps.length ? `\nStopped: ${run.failure}` : '')
    : (steps.length ? 'Before the first instruction.' : 'No instructions ran for this glyph.');
  const stack = stackAfter(view, done);
  $('stack').replaceChildren(...stack.slice().reverse().map(v => { const li = document.createElement('li'); li.textContent = v; return li; }));
  const {state, last} = stateAfter(view, done);
  $('state').replaceChildren(...[...state.entries()].map(([field, values]) => {
    const tr = document.createElement('tr');
    if (last.has(field)) tr.className = 'changed';
    tr.innerHTML = '<td></td><td></td>';
    tr.children[0].textContent = field.replaceAll('_', ' ');
    tr.children[1].textContent = formatState(field, values);
    return tr;
  }));
  if (!state.size) $('state').innerHTML = '<tr><td>as the control value program left it</td></tr>';
  // The listing, the current instruction marked.
  const listing = $('listing');
  let current = null;
  listing.replaceChildren(...view.listing.map(([program, offset, text]) => {
    const span = document.createElement('span');
    span.textContent = text;
    if (step && offset === step.offset && program === step.program) { span.className = 'current'; current = span; }
    return span;
  }));
  if (current) current.scrollIntoView({block: 'nearest'});
  drawSource();
}

function drawSource() {
  const state = studio.state;
  const code = $('code');
  if (!state) return;
  if (state.isFont) { $('functions').textContent = '(a font: no program)'; code.replaceChildren(); $('messages').textContent = state.output; return; }
  const view = studio.view;
  const lines = (state.source || '').split('\n');
  const start = view ? glyphFunction(studio.functions, view.glyph, view.index) : null;
  const shown = functionsOfGlyph(studio.functions, start);
  $('functions').textContent = shown.length ? shown.map(f => f.name).join(', ') : '(no function for this glyph)';
  const byLine = new Map();
  for (const m of studio.messages) if (m.line) (byLine.get(m.line) || byLine.set(m.line, []).get(m.line)).push(m);
  const step = view && studio.done > 0 ? view.steps[studio.done - 1] : null;
  const sourceLine = step && step.source ? step.source.line : 0;
  document.body.dataset.sourceLine = sourceLine;
  const spans = [];
  // The glyph's functions, and every line with a message even outside them.
  const wanted = new Set();
  for (const f of shown) for (let l = f.first; l <= f.last; l++) wanted.add(l);
  for (const l of byLine.keys()) wanted.add(l);
  let previous = 0;
  let current = null;
  for (const l of [...wanted].sort((a, b) => a - b)) {
    if (l > lines.length) continue;
    if (previous && l !== previous + 1) { const gap = document.createElement('span'); gap.textContent = '   \u22ee'; gap.className = 'name'; spans.push(gap); }
    previous = l;
    const span = document.createElement('span');
    span.textContent = String(l).padStart(4) + '  ' + lines[l - 1];
    span.dataset.line = l;
    const messages = byLine.get(l) || [];
    if (messages.some(m => m.kind === 'error')) span.classList.add('error');
    else if (messages.length) span.classList.add('warning');
    if (l === sourceLine) { span.classList.add('current'); current = span; }
    spans.push(span);
    for (const m of messages) {
      const note = document.createElement('span');
      note.className = 'message';
      note.dataset.messageLine = l;
      note.textContent = '      ' + ' '.repeat(Math.max(0, m.column - 1)) + '^ ' + m.kind + ': ' + m.text;
      spans.push(note);
    }
  }
  code.replaceChildren(...spans);
  // The ORV line of the step, or else the first error, in sight.
  const seen = current || code.querySelector('.error');
  if (seen) code.scrollTop = seen.offsetTop - code.offsetTop - code.clientHeight / 3;
  const messages = $('messages');
  messages.replaceChildren(...studio.messages.map(m => {
    const div = document.createElement('div');
    div.className = 'message ' + m.kind;
    div.dataset.line = m.line;
    div.textContent = m.whole;
    return div;
  }));
}

let viewRequest = 0;
async function loadView(reason) {
  const s = studio.settings;
  const began = performance.now();
  const mine = ++viewRequest;
  const q = new URLSearchParams({glyph: glyphArgument(s.glyph), size: s.size, interpreter: s.interpreter, render: s.render});
  try {
    const view = await getJson('/api/glyph?' + q);
    if (mine !== viewRequest) return;
    const sameTrace = studio.view && studio.view.index === view.index && studio.view.steps.length === view.steps.length;
    studio.view = view;
    if (!sameTrace || studio.done > view.steps.length) studio.done = view.steps.length;
    drawWindow();
    drawTrace();
    showProblem('');
    document.body.dataset.view = [view.glyph, view.ppem, view.interpreter, view.render, studio.generation].join('|');
    const took = performance.now() - began;
    studio.timings.redraws.push({reason, ms: took});
    loadWaterfall();
  } catch (e) {
    if (mine === viewRequest) showProblem(e.message);
  }
}

let waterfallRequest = 0;
async function loadWaterfall() {
  const view = studio.view;
  if (!view || !studio.state) return;
  const sizes = $('sizes').value.split(/[ ,]+/).map(Number).filter(n => n >= 6 && n <= 72).slice(0, 24);
  const text = [...$('text').value].slice(0, 60);
  const glyphs = text.map(ch => studio.byCode.get(ch.codePointAt(0)) ?? 0);
  const unique = [...new Set([view.index, ...glyphs])].slice(0, 64);
  if (!sizes.length) return;
  const mine = ++waterfallRequest;
  const s = studio.settings;
  try {
    const doc = await getJson('/api/bitmaps?' + new URLSearchParams({glyphs: unique.join(','), sizes: sizes.join(','), interpreter: s.interpreter, render: s.render}));
    if (mine !== waterfallRequest) return;
    const rows = doc.sizes.map(size => {
      const byIndex = new Map(size.glyphs.map(g => [g.index, g]));
      const row = document.createElement('div');
      row.className = 'row';
      const label = document.createElement('b');
      label.textContent = size.ppem;
      const alone = document.createElement('canvas');
      drawBitmaps(alone, [byIndex.get(view.index)], size.ppem, 2);
      const line = document.createElement('canvas');
      drawBitmaps(line, glyphs.map(g => byIndex.get(g)).filter(Boolean), size.ppem, 2);
      row.append(label, alone, line);
      return row;
    });
    $('rows').replaceChildren(...rows);
  } catch (e) {
    showProblem(e.message);
  }
}

function step(to) {
  if (!studio.view) return;
  studio.done = Math.max(0, Math.min(studio.view.steps.length, to));
  drawWindow();
  drawTrace();
}

function settingsChanged(reason) {
  keepAddress();
  loadView(reason);
}

async function compiled() {
  const began = performance.now();
  try {
    await loadState();
    const stated = performance.now();
    await loadView('compile');
    studio.timings.updates.push({generation: studio.generation, at: performance.timeOrigin + performance.now(),
      event: performance.timeOrigin + began, state: stated - began, ms: performance.now() - began});
    document.body.dataset.generation = studio.generation;
  } catch (e) {
    showProblem(e.message);
  }
}

function wire() {
  const s = studio.settings;
  $('glyph').value = s.glyph; $('size').value = s.size; $('interpreter').value = s.interpreter; $('render').value = s.render;
  $('glyph').addEventListener('change', () => { s.glyph = $('glyph').value.trim() || 'H'; settingsChanged('glyph'); });
  $('size').addEventListener('change', () => { s.size = clampSize(+$('size').value); $('size').value = s.size; settingsChanged('size'); });
  $('interpreter').addEventListener('change', () => { s.interpreter = $('interpreter').value; settingsChanged('interpreter'); });
  $('render').addEventListener('change', () => { s.render = $('render').value; settingsChanged('render'); });
  for (const n of [9, 10, 11, 12, 14, 16, 20, 24, 36, 48, 72]) {
    const b = document.createElement('button');
    b.textContent = n;
    b.addEventListener('click', () => { s.size = n; $('size').value = n; settingsChanged('size'); });
    $('presets').append(b);
  }
  for (const id of ['zoom', 'showPixels', 'showUnhinted', 'showHinted', 'numbers']) $(id).addEventListener('input', drawWindow);
  for (const id of ['sizes', 'text']) $(id).addEventListener('change', loadWaterfall);
  $('first').addEventListener('click', () => step(0));
  $('back').addEventListener('click', () => step(studio.done - 1));
  $('forward').addEventListener('click', () => step(studio.done + 1));
  $('last').addEventListener('click', () => step(Infinity));
  document.addEventListener('keydown', e => {
    if (e.target instanceof HTMLInputElement || e.target instanceof HTMLSelectElement) return;
    const moves = {ArrowRight: studio.done + 1, ArrowLeft: studio.done - 1, Home: 0, End: Infinity};
    if (e.key in moves) { e.preventDefault(); step(moves[e.key]); }
  });
  $('write').addEventListener('click', async () => {
    try {
      const result = await getJson('/api/write', {method: 'POST'});
      showProblem(result.written ? '' : result.output);
      $('status').textContent = result.written ? 'font written: ' + result.output.trim().split('\n').pop() : 'not written';
    } catch (e) { showProblem(e.message); }
  });
  $('zoom').value = Math.max(4, Math.min(64, Math.floor(560 / (s.size * 1.4))));
}

wire();
const events = new EventSource('/api/events');
events.addEventListener('compiled', compiled);
events.addEventListener('hello', () => document.body.dataset.live = 'yes');
events.onerror = () => { document.body.dataset.live = 'no'; };
compiled();
