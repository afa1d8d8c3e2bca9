// A browser's side of the web session, written apart from the program with
// Node's own X25519, HKDF, SHA-256 and AES-GCM and npm's @noble/post-quantum
// ML-KEM-768. Usage:
//   node browser.mjs NOBLE_DIR hello STATE.json
//   node browser.mjs NOBLE_DIR finish STATE.json REPLY_HEX HOST_FRAME_HEX OUT.json
import { readFileSync, writeFileSync } from 'node:fs';
import { pathToFileURL } from 'node:url';
import crypto from 'node:crypto';

const [nobleDir, mode, statePath, replyHex, frameHex, outPath] = process.argv.slice(2);
const { ml_kem768 } = await import(pathToFileURL(`${nobleDir}/node_modules/@noble/post-quantum/ml-kem.js`).href);

const PREFIX = 'kelvaran-bridge-v1';
const SEP = ':';
const HOST_TO_WEB_TAG = 0x48;
const WEB_TO_HOST_TAG = 0x57;
const hex = (b) => Buffer.from(b).toString('hex');
const unhex = (h) => Buffer.from(h, 'hex');

function hkdf(ikm, salt, label, len) {
  return Buffer.from(crypto.hkdfSync('sha256', ikm, salt ?? Buffer.alloc(32), Buffer.from(PREFIX + SEP + label), len));
}

function nonce(tag, n) {
  const b = Buffer.alloc(12);
  b[0] = tag;
  b.writeBigUInt64BE(BigInt(n), 4);
  return b;
}

function seal(key, tag, n, message) {
  const header = Buffer.alloc(9);
  header[0] = 0x10;
  header.writeBigUInt64BE(BigInt(n), 1);
  const c = crypto.createCipheriv('aes-256-gcm', key, nonce(tag, n));
  c.setAAD(header);
  const body = Buffer.concat([c.update(Buffer.from(JSON.stringify(message))), c.final(), c.getAuthTag()]);
  return Buffer.concat([header, body]);
}

function open(key, tag, frame) {
  const n = Number(frame.readBigUInt64BE(1));
  const d = crypto.createDecipheriv('aes-256-gcm', key, nonce(tag, n));
  d.setAAD(frame.subarray(0, 9));
  d.setAuthTag(frame.subarray(frame.length - 16));
  const plain = Buffer.concat([d.update(frame.subarray(9, frame.length - 16)), d.final()]);
  return JSON.parse(plain.toString('utf8'));
}

if (mode === 'hello') {
  const x = crypto.generateKeyPairSync('x25519');
  const xPub = x.publicKey.export({ format: 'jwk' });
  const kem = ml_kem768.keygen();
  const hello = Buffer.concat([Buffer.from(xPub.x, 'base64url'), Buffer.from(kem.publicKey)]);
  writeFileSync(statePath, JSON.stringify({
    hello: hex(hello),
    xPrivate: x.privateKey.export({ format: 'der', type: 'pkcs8' }).toString('hex'),
    kemSecret: hex(kem.secretKey),
  }));
  process.stdout.write(hex(hello));
} else {
  const state = JSON.parse(readFileSync(statePath, 'utf8'));
  const hello = unhex(state.hello);
  const reply = unhex(replyHex);
  const hostPub = crypto.createPublicKey({ key: { kty: 'OKP', crv: 'X25519', x: reply.subarray(0, 32).toString('base64url') }, format: 'jwk' });
  const xPriv = crypto.createPrivateKey({ key: unhex(state.xPrivate), format: 'der', type: 'pkcs8' });
  const kdh = crypto.diffieHellman({ privateKey: xPriv, publicKey: hostPub });
  const kkem = Buffer.from(ml_kem768.decapsulate(reply.subarray(32), unhex(state.kemSecret)));
  const transcript = crypto.createHash('sha256').update(Buffer.concat([hello, reply])).digest();
  const ikm = Buffer.concat([kdh, kkem]);
  const w2h = hkdf(ikm, transcript, 'web-to-host', 32);
  const h2w = hkdf(ikm, transcript, 'host-to-web', 32);
  const v = hkdf(ikm, transcript, 'verification', 4).readUInt32BE(0) % 1000000;
  const digits = String(v).padStart(6, '0');
  const checkValue = BigInt('0x' + hkdf(ikm, transcript, 'check', 16).toString('hex')) % (10n ** 25n);
  const checkDigits = checkValue.toString().padStart(25, '0');
  const check = checkDigits.match(/.{5}/g).join(' ');
  const fingerprint = crypto.createHash('sha256').update(Buffer.from(PREFIX + SEP + 'fp')).update(hello).digest()
    .subarray(0, 16).toString('base64url');
  const opened = open(h2w, HOST_TO_WEB_TAG, unhex(frameHex));
  const answer = seal(w2h, WEB_TO_HOST_TAG, 0, { id: opened.id, result: 'pong' });
  writeFileSync(outPath, JSON.stringify({
    code: `${digits.slice(0, 3)} ${digits.slice(3)}`,
    check,
    fingerprint,
    opened,
    frame: hex(answer),
  }));
}
