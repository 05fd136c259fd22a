// The glyph window: the pixel grid, the lit pixels (or their coverage, in
// grey or in subpixels), the unhinted and hinted outlines and the points
// with their numbers, drawn in SVG in 26.6 units (64 to the pixel, y up as
// in the font).

const svgNS = 'http://www.w3.org/2000/svg';

function element(name, attributes, parent) {
  const e = document.createElementNS(svgNS, name);
  for (const [k, v] of Object.entries(attributes)) e.setAttribute(k, v);
  if (parent) parent.appendChild(e);
  return e;
}

// A TrueType contour as a path: off-curve points are quadratic controls,
// with implied on-curve points between two of them.
function outlinePath(points, contours) {
  let d = '';
  let start = 0;
  for (const end of contours) {
    const c = points.slice(start, end + 1);
    start = end + 1;
    if (!c.length) continue;
    const n = c.length;
    let first = c.findIndex(p => p.on);
    let from;
    if (first < 0) { from = [(c[0].x + c[1 % n].x) / 2, (c[0].y + c[1 % n].y) / 2]; first = 0; }
    else from = [c[first].x, c[first].y];
    d += `M${from[0]} ${-from[1]}`;
    let control = null;
    for (let k = 1; k <= n; k++) {
      const p = c[(first + k) % n];
      if (p.on) {
        d += control ? `Q${control[0]} ${-control[1]} ${p.x} ${-p.y}` : `L${p.x} ${-p.y}`;
        control = null;
      } else if (control) {
        const mid = [(control[0] + p.x) / 2, (control[1] + p.y) / 2];
        d += `Q${control[0]} ${-control[1]} ${mid[0]} ${-mid[1]}`;
        control = [p.x, p.y];
      } else control = [p.x, p.y];
    }
    if (control) d += `Q${control[0]} ${-control[1]} ${from[0]} ${-from[1]}`;
    d += 'Z';
  }
  return d;
}

function hexByte(text, i) { return parseInt(text.substr(2 * i, 2), 16); }

// Pixels with any coverage as [column, row, values] with row counted up
// from the baseline, as the rasteriser counts them; values holds one
// coverage (mono: 0 or 255; gray: 0 to 255) or, in lcd, three (red, green,
// blue).
export function pixelsOf(bitmap) {
  const list = [];
  const ch = bitmap.channels;
  for (let r = 0; r < bitmap.rows; r++)
    for (let c = 0; c < bitmap.width; c++) {
      const values = [];
      for (let k = 0; k < ch; k++) values.push(hexByte(bitmap.coverage, (r * bitmap.width + c) * ch + k));
      if (values.some(v => v)) list.push([bitmap.left + c, bitmap.top - 1 - r, values]);
    }
  return list;
}

const subpixelColours = ['#e53935', '#43a047', '#1e88e5'];

// options: zoom (screen pixels per pixel), pixels, unhinted, hinted, numbers
// ('all' | 'hover'); drawn: the points to draw ({x, y, zx, zy} per point:
// origin-relative and zone 26.6), moved: [{point, fromX, fromY}] in
// origin-relative 26.6; onHover(i or -1).
export function drawGlyph(container, view, drawn, moved, options, onHover) {
  const pts = view.points;
  const xs = [0, view.advance, view.unhintedAdvance, ...pts.map(p => p[0]), ...pts.map(p => p[2]), ...drawn.map(p => p.x)];
  const left = Math.floor(Math.min(...xs) / 64) - 1, right = Math.ceil(Math.max(...xs) / 64) + 1;
  const ys = [view.ascender, view.descender, ...pts.map(p => p[1]), ...pts.map(p => p[3]), ...drawn.map(p => p.y)];
  const bottom = Math.floor(Math.min(...ys) / 64) - 1, top = Math.ceil(Math.max(...ys) / 64) + 1;
  const width = (right - left) * 64, height = (top - bottom) * 64;
  const svg = element('svg', {viewBox: `${left * 64} ${-top * 64} ${width} ${height}`,
    width: (right - left) * options.zoom, height: (top - bottom) * options.zoom, id: 'glyphSvg'});
  const g = element('g', {}, svg);
  const b = view.bitmap;
  svg.dataset.box = [b.left, b.top, b.width, b.rows].join(',');
  if (options.pixels) {
    // A pixel's values are kept on it, as the renderer gave them; lcd
    // draws each of its three subpixels in its colour.
    for (const [c, r, values] of pixelsOf(b)) {
      const lcd = values.length === 3;
      element('rect', {class: lcd ? 'px lcd' : 'px', x: c * 64, y: -(r + 1) * 64, width: 64, height: 64, 'data-c': c,
        'data-r': r, 'data-v': values.join(','), 'fill-opacity': lcd ? 0 : (values[0] / 255).toFixed(3)}, g);
      if (lcd)
        values.forEach((v, k) => {
          if (v) element('rect', {class: 'sub', x: c * 64 + k * 64 / 3, y: -(r + 1) * 64, width: 64 / 3, height: 64,
            fill: subpixelColours[k], 'fill-opacity': (v / 255).toFixed(3)}, g);
        });
    }
  }
  let grid = '';
  for (let c = left; c <= right; c++) grid += `M${c * 64} ${-top * 64}V${-bottom * 64}`;
  for (let r = bottom; r <= top; r++) grid += `M${left * 64} ${-r * 64}H${right * 64}`;
  element('path', {class: 'grid', d: grid}, g);
  element('path', {class: 'axis', d: `M${left * 64} 0H${right * 64}M0 ${-top * 64}V${-bottom * 64}M${view.advance} ${-top * 64}V${-bottom * 64}`}, g);
  if (options.unhinted)
    element('path', {class: 'unhinted', d: outlinePath(pts.map(p => ({x: p[0], y: p[1], on: p[4]})), view.contours)}, g);
  if (options.hinted)
    element('path', {class: 'hinted', d: outlinePath(drawn.map((p, i) => ({x: p.x, y: p.y, on: pts[i][4]})), view.contours)}, g);
  const movedSet = new Map(moved.map(m => [m.point, m]));
  for (const m of moved) {
    if (m.point >= drawn.length) continue;
    const p = drawn[m.point];
    element('circle', {class: 'was', cx: m.fromX, cy: -m.fromY, r: 5 * 64 / options.zoom, 'data-was': m.point}, g);
    element('line', {class: 'trail', x1: m.fromX, y1: -m.fromY, x2: p.x, y2: -p.y}, g);
  }
  const radius = 4 * 64 / options.zoom;
  drawn.forEach((p, i) => {
    const cls = 'pt' + (pts[i][4] ? '' : ' off') + (movedSet.has(i) ? ' moved' : '');
    const dot = element('circle', {class: cls, cx: p.x, cy: -p.y, r: radius, 'data-i': i, 'data-x': p.x, 'data-y': p.y,
      'data-zx': p.zx, 'data-zy': p.zy}, g);
    const label = element('text', {class: 'num' + (options.numbers === 'all' ? '' : ' hidden'), x: p.x + radius * 1.3,
      y: -p.y - radius * 1.3, 'font-size': 11 * 64 / options.zoom}, g);
    label.textContent = i;
    dot.addEventListener('mouseenter', () => { label.classList.remove('hidden'); onHover(i); });
    dot.addEventListener('mouseleave', () => { if (options.numbers !== 'all') label.classList.add('hidden'); onHover(-1); });
  });
  container.replaceChildren(svg);
}

// A row of glyph bitmaps side by side on a canvas, `scale` screen pixels per pixel.
export function drawBitmaps(canvas, glyphs, ppem, scale) {
  let top = Math.ceil(ppem * 0.8) + 1, bottom = -Math.ceil(ppem * 0.25) - 1;
  for (const g of glyphs) { top = Math.max(top, g.bitmap.top + 1); bottom = Math.min(bottom, g.bitmap.top - g.bitmap.rows - 1); }
  let pen = 0;
  const placed = [];
  for (const g of glyphs) { placed.push([pen, g]); pen += Math.round(g.advance / 64); }
  const width = Math.max(1, pen + 2), height = top - bottom;
  canvas.width = width * scale; canvas.height = height * scale;
  const ctx = canvas.getContext('2d');
  ctx.fillStyle = '#fff'; ctx.fillRect(0, 0, canvas.width, canvas.height);
  // Black on white as a screen shows it: lcd's three values darken their
  // own subpixels.
  for (const [x, g] of placed)
    for (const [c, r, values] of pixelsOf(g.bitmap)) {
      ctx.fillStyle = values.length === 3 ? `rgb(${values.map(v => 255 - v).join(',')})` : `rgba(0,0,0,${values[0] / 255})`;
      ctx.fillRect((x + 1 + c) * scale, (top - 1 - r) * scale, scale, scale);
    }
}
