// Independent ML-KEM-768 / ML-DSA-65 for the cross-check test and the
// benchmark. Usage:
//   node crosscheck.mjs check IN.json OUT.json
//   node crosscheck.mjs bench ITERATIONS
import { readFileSync, writeFileSync } from 'node:fs';
import { randomBytes } from 'node:crypto';
import { ml_kem768 } from '@noble/post-quantum/ml-kem.js';
import { ml_dsa65 } from '@noble/post-quantum/ml-dsa.js';

const hex = (b) => Buffer.from(b).toString('hex');
const unhex = (h) => new Uint8Array(Buffer.from(h, 'hex'));
const same = (a, b) => hex(a) === hex(b);

function check(input) {
  const out = { kem: [], dsa: [] };
  for (const item of input.kem) {
    // Keys, ciphertexts and secrets made by the other side.
    const keys = ml_kem768.keygen(unhex(item.seed));
    const r = {
      pkMatch: same(keys.publicKey, unhex(item.ek)),
      ssMatch: same(ml_kem768.decapsulate(unhex(item.ct), keys.secretKey), unhex(item.ss)),
    };
    // Implicit rejection agrees too: a damaged ciphertext gives the same
    // rejection key on both sides.
    r.rejectMatch = same(ml_kem768.decapsulate(unhex(item.badCt), keys.secretKey), unhex(item.badSs));
    // And the other way: encapsulate to the other side's key.
    const enc = ml_kem768.encapsulate(unhex(item.ek));
    r.nodeCt = hex(enc.cipherText);
    r.nodeSs = hex(enc.sharedSecret);
    out.kem.push(r);
  }
  for (const item of input.dsa) {
    const keys = ml_dsa65.keygen(unhex(item.seed));
    const msg = unhex(item.msg);
    const r = {
      pkMatch: same(keys.publicKey, unhex(item.pk)),
      verified: ml_dsa65.verify(unhex(item.sig), msg, keys.publicKey),
      tamperedVerified: ml_dsa65.verify(unhex(item.badSig), msg, keys.publicKey),
      sigMatch: same(ml_dsa65.sign(msg, keys.secretKey, { extraEntropy: false }), unhex(item.sig)),
    };
    // A key pair and a hedged (randomised) signature of node's own.
    const seed = randomBytes(32);
    const own = ml_dsa65.keygen(seed);
    const ownMsg = randomBytes(1 + (seed[0] % 200));
    r.nodeSeed = hex(seed);
    r.nodePk = hex(own.publicKey);
    r.nodeMsg = hex(ownMsg);
    r.nodeSig = hex(ml_dsa65.sign(ownMsg, own.secretKey));
    out.dsa.push(r);
  }
  return out;
}

function median(fn, n) {
  const t = [];
  for (let i = 0; i < n; i++) {
    const s = process.hrtime.bigint();
    fn();
    t.push(Number(process.hrtime.bigint() - s) / 1000);
  }
  t.sort((a, b) => a - b);
  return t[Math.floor(n / 2)];
}

function bench(n) {
  const kseed = randomBytes(64);
  const kk = ml_kem768.keygen(kseed);
  const enc = ml_kem768.encapsulate(kk.publicKey);
  const dseed = randomBytes(32);
  const dk = ml_dsa65.keygen(dseed);
  const msgs = Array.from({ length: 16 }, () => randomBytes(64));
  const msg = msgs[0];
  const sig = ml_dsa65.sign(msg, dk.secretKey, { extraEntropy: false });
  let next = 0;
  // Warm-up so that the JIT has compiled the hot paths.
  median(() => ml_dsa65.sign(msg, dk.secretKey, { extraEntropy: false }), 5);
  return {
    mlkem768_keygen: median(() => ml_kem768.keygen(kseed), n),
    mlkem768_encaps: median(() => ml_kem768.encapsulate(kk.publicKey), n),
    mlkem768_decaps: median(() => ml_kem768.decapsulate(enc.cipherText, kk.secretKey), n),
    mldsa65_keygen: median(() => ml_dsa65.keygen(dseed), n),
    mldsa65_sign: median(() => ml_dsa65.sign(msgs[next++ % msgs.length], dk.secretKey, { extraEntropy: false }), n),
    mldsa65_verify: median(() => ml_dsa65.verify(sig, msg, dk.publicKey), n),
  };
}

const [mode, a, b] = process.argv.slice(2);
if (mode === 'check') {
  writeFileSync(b, JSON.stringify(check(JSON.parse(readFileSync(a, 'utf8')))));
} else if (mode === 'bench') {
  process.stdout.write(JSON.stringify(bench(Number(a) || 50)) + '\n');
} else {
  process.stderr.write('usage: crosscheck.mjs check IN OUT | bench N\n');
  process.exit(2);
}
