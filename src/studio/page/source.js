// The ORV side of the page: the compile's messages, the functions of the
// program, and which of them a glyph's program runs.

// "file(l.12 c.5): error: text" as the compiler prints it.
export function parseMessages(output) {
  const messages = [];
  for (const line of output.split('\n')) {
    const m = /\(l\.(\d+) c\.(\d+)\): (error|warning|note): (.*)$/.exec(line);
    if (m) messages.push({line: +m[1], column: +m[2], kind: m[3], text: m[4], whole: line});
    else if (/^(Error|Fatal error|Warning)/.test(line)) messages.push({line: 0, column: 0, kind: line.startsWith('Warning') ? 'warning' : 'error', text: line, whole: line});
  }
  return messages;
}

// The text with comments and strings blanked, line breaks kept, so that
// braces and names are found only in code.
function codeOnly(text) {
  let out = '';
  for (let i = 0; i < text.length; i++) {
    const c = text[i], n = text[i + 1];
    if (c === '/' && n === '/') { while (i < text.length && text[i] !== '\n') { out += ' '; i++; } out += text[i] ?? ''; continue; }
    if (c === '/' && n === '*') {
      out += '  '; i += 2;
      while (i < text.length && !(text[i] === '*' && text[i + 1] === '/')) { out += text[i] === '\n' ? '\n' : ' '; i++; }
      out += '  '; i++; continue;
    }
    if (c === '"') { out += ' '; i++; while (i < text.length && text[i] !== '"' && text[i] !== '\n') { out += ' '; i++; } out += ' '; continue; }
    out += c;
  }
  return out;
}

// Every function defined: name, first and last line (from 1), the names it calls.
export function findFunctions(text) {
  const code = codeOnly(text);
  const lineOf = [];
  let line = 1;
  for (let i = 0; i < code.length; i++) { lineOf.push(line); if (code[i] === '\n') line++; }
  const functions = new Map();
  const head = /(^|\n)[ \t]*(?:[A-Za-z_]\w*[ \t]+)+([A-Za-z_]\w*)[ \t]*\(([^)]*)\)\s*\{/g;
  let m;
  while ((m = head.exec(code))) {
    const name = m[2];
    const open = head.lastIndex - 1;
    let depth = 0, end = open;
    for (; end < code.length; end++) {
      if (code[end] === '{') depth++;
      else if (code[end] === '}' && --depth === 0) break;
    }
    const body = code.slice(open, end);
    const calls = new Set();
    for (const call of body.matchAll(/([A-Za-z_]\w*)\s*\(/g)) calls.add(call[1]);
    const start = m.index + (m[1] ? 1 : 0);
    // Comments just above belong to the function.
    let first = lineOf[start];
    const lines = text.split('\n');
    while (first > 1 && /^\s*\/\//.test(lines[first - 2])) first--;
    functions.set(name, {name, first, last: lineOf[Math.min(end, code.length - 1)], calls});
    head.lastIndex = end;
  }
  return functions;
}

// The function a glyph's program comes from: its name without dots, or glyphN.
export function glyphFunction(functions, glyphName, index) {
  const name = (glyphName || '').replaceAll('.', '');
  if (name && functions.has(name)) return functions.get(name);
  return functions.get('glyph' + index) || null;
}

// The glyph's function and every function it calls, directly or not, in source order.
export function functionsOfGlyph(functions, start) {
  if (!start) return [];
  const found = new Map([[start.name, start]]);
  const todo = [start];
  while (todo.length) {
    for (const name of todo.pop().calls) {
      const f = functions.get(name);
      if (f && !found.has(name)) { found.set(name, f); todo.push(f); }
    }
  }
  return [...found.values()].sort((a, b) => a.first - b.first);
}
