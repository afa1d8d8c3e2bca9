"""Sealed messages for the end-to-end run, made fresh by each run with the
system's own tools: an S/MIME enveloped and an S/MIME opaque-signed message
(openssl), and an OpenPGP encrypted one (gpg, in a key ring of its own).
Their bodies are no text a list could show as is: the list must not preview
their bytes."""

import os
import subprocess

ENVELOPED_SUBJECT = 'Sealed salary review'
OPAQUE_SIGNED_SUBJECT = 'Signed purchase order'
OPENPGP_SUBJECT = 'Encrypted travel plans'

_SENDER = 'Hana Ito <hana@example.net>'
# The short last line of the sealed messages' text, which a reply may
# name again.
SIGN_OFF = 'Hana'
# The user's certificate and key, as a file the settings import.
CERTIFICATE_FILE = 'alice.p12'
CERTIFICATE_PASSWORD = 'e2e-certificate'
_RECIPIENT = 'Alice <alice@example.test>'


def _run(args, **kw):
    return subprocess.run(args, check=True, capture_output=True, timeout=60, **kw)


def _crlf(data):
    return data.replace(b'\r\n', b'\n').replace(b'\n', b'\r\n')


def _headers(n, subject):
    # Older than the rest of the INBOX: listed below it.
    return (f'Date: Mon, 1{n} Nov 2025 08:0{n}:00 +0100\r\n'
            f'Message-ID: <e2e-sealed-{n}@example.net>\r\n').encode()


def _smime(folder, n, subject, operation, recipients=()):
    """openssl smime's own message (its From, To, Subject and MIME
    headers), with a date and a Message-ID put before them; an encryption's
    recipients' certificates come last."""
    body = os.path.join(folder, f'body-{n}.txt')
    with open(body, 'wb') as f:
        f.write(b'Content-Type: text/plain; charset=utf-8\r\n\r\nThe figures are in the attached sheet.\r\n\r\n'
                + SIGN_OFF.encode() + b'\r\n')
    out = os.path.join(folder, f'smime-{n}.eml')
    _run(['openssl', 'smime', *operation, '-in', body, '-out', out, '-from', _SENDER, '-to', _RECIPIENT,
          '-subject', subject, *recipients])
    with open(out, 'rb') as f:
        return _headers(n, subject) + _crlf(f.read())


def _openpgp(folder, n, subject):
    home = os.path.join(folder, 'gnupg')
    os.makedirs(home, mode=0o700)
    gpg = ['gpg', '--homedir', home, '--batch', '--pinentry-mode', 'loopback', '--passphrase', '']
    try:
        _run([*gpg, '--quick-generate-key', 'Alice <alice@example.test>', 'future-default', 'default', 'never'])
        armored = _run([*gpg, '--trust-model', 'always', '--armor', '--encrypt', '--recipient', 'alice@example.test'],
                       input=b'Content-Type: text/plain; charset=utf-8\r\n\r\nThe train leaves at 7.\r\n').stdout
    finally:
        subprocess.run(['gpgconf', '--homedir', home, '--kill', 'all'], capture_output=True, timeout=30)
    return (f'From: {_SENDER}\r\nTo: {_RECIPIENT}\r\nSubject: {subject}\r\n').encode() + _headers(n, subject) + (
        b'MIME-Version: 1.0\r\n'
        b'Content-Type: multipart/encrypted; protocol="application/pgp-encrypted"; boundary="pgp1"\r\n\r\n'
        b'--pgp1\r\nContent-Type: application/pgp-encrypted\r\nContent-Description: PGP/MIME version identification'
        b'\r\n\r\nVersion: 1\r\n\r\n'
        b'--pgp1\r\nContent-Type: application/octet-stream; name="encrypted.asc"\r\n'
        b'Content-Disposition: inline; filename="encrypted.asc"\r\n\r\n'
        + _crlf(armored) + b'\r\n--pgp1--\r\n')


def messages(folder):
    """(name, raw message) of the three, made in `folder`."""
    os.makedirs(folder, exist_ok=True)
    key = os.path.join(folder, 'alice-key.pem')
    cert = os.path.join(folder, 'alice-cert.pem')
    # RSA: an S/MIME envelope (PKCS #7) takes no other key.
    _run(['openssl', 'req', '-x509', '-newkey', 'rsa:2048', '-nodes',
          '-days', '2', '-subj', '/CN=Alice/emailAddress=alice@example.test',
          '-addext', 'subjectAltName=email:alice@example.test', '-keyout', key, '-out', cert])
    _run(['openssl', 'pkcs12', '-export', '-in', cert, '-inkey', key, '-out', os.path.join(folder, CERTIFICATE_FILE),
          '-passout', 'pass:' + CERTIFICATE_PASSWORD])
    return [
        ('enveloped', _smime(folder, 1, ENVELOPED_SUBJECT, ['-encrypt', '-aes256'], [cert])),
        ('opaque-signed', _smime(folder, 2, OPAQUE_SIGNED_SUBJECT, ['-sign', '-nodetach', '-signer', cert,
                                                                   '-inkey', key])),
        ('openpgp', _openpgp(folder, 3, OPENPGP_SUBJECT)),
    ]
