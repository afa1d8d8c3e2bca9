// Reference side of the encoding differential test: decodes pseudo-random
// byte strings with Node's TextDecoder and prints one FNV-1a hash of the
// UTF-8 output per string. The byte strings come from the same generator as
// the C++ side (mulberry32), so only hashes cross the pipe.
//
// Input (stdin, JSON): {"count": N, "maxLen": L, "cases": [{"label": ..,
//   "nodeLabel": .., "seed": .., "alphabet": [[byte, ...], ...], "suffix": [byte, ...]},
//   ...]}
// A string is a pseudo-random number of tokens of the alphabet, each a short
// byte sequence, followed by the suffix.
// Output: one line per case: the label, then N hashes in hexadecimal.
'use strict';
const fs = require('fs');

function mulberry32(a) {
  return function () {
    a = (a + 0x6D2B79F5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0);
  };
}

function fnv1a(bytes) {
  let h = 0x811c9dc5;
  for (const b of bytes) {
    h ^= b;
    h = Math.imul(h, 0x01000193) >>> 0;
  }
  return h >>> 0;
}

const request = JSON.parse(fs.readFileSync(0, 'utf8'));
const out = [];
for (const c of request.cases) {
  const rnd = mulberry32(c.seed >>> 0);
  const dec = new TextDecoder(c.nodeLabel || c.label, { ignoreBOM: true });
  const hashes = [];
  for (let i = 0; i < request.count; i++) {
    const len = rnd() % (request.maxLen + 1);
    const parts = [];
    for (let k = 0; k < len; k++) parts.push(...c.alphabet[rnd() % c.alphabet.length]);
    parts.push(...(c.suffix || []));
    const bytes = Uint8Array.from(parts);
    const text = dec.decode(bytes);
    hashes.push(fnv1a(Buffer.from(text, 'utf8')).toString(16));
  }
  out.push(c.label + ' ' + hashes.join(' '));
}
process.stdout.write(out.join('\n') + '\n');
