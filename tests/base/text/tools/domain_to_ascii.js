// Reference side of the UTS 46 differential test: reads a JSON array of
// domain texts on stdin and prints, one line each, the URL Standard's
// domain-to-ASCII result of Node's url.domainToASCII, or "!" when refused.
'use strict';
const fs = require('fs');
const url = require('url');
const domains = JSON.parse(fs.readFileSync(0, 'utf8'));
const out = domains.map((d) => {
  const a = url.domainToASCII(d);
  return a === '' ? '!' : a;
});
process.stdout.write(out.join('\n') + '\n');
