"""The peers and the desktop an end-to-end run of the program needs, all
private to the run and on loopback: a virtual X server, a session bus with
the accessibility bus and an unlocked keyring, a Dovecot with one user, and
the SMTP sink. The program is driven through its accessibility tree (AT-SPI)
and the keyboard (xdotool); every wait is on a condition, with a limit.
"""

import contextlib
import ctypes
import os
import pwd
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

MAIL_USER = 'kelvmail'
USER = 'alice@example.test'
PASSWORD = 'e2e-pass-1'


class Failure(Exception):
    pass


def free_port():
    with socket.socket() as s:
        s.bind(('127.0.0.1', 0))
        return s.getsockname()[1]


def port_open(port):
    with socket.socket() as s:
        s.settimeout(0.5)
        return s.connect_ex(('127.0.0.1', port)) == 0


def wait_until(what, check, limit=30.0, step=0.1):
    """Calls check() until it gives a true value, which is returned; after
    `limit` seconds the step fails with `what`."""
    end = time.monotonic() + limit
    last_error = None
    while True:
        try:
            got = check()
            if got:
                return got
        except Failure:
            raise
        except Exception as e:  # the tree changes under us while it loads
            last_error = e
        if time.monotonic() > end:
            raise Failure('timed out waiting for ' + what + (f' (last error: {last_error})' if last_error else ''))
        time.sleep(step)


def missing_tools():
    tools = ['Xvfb', 'dbus-daemon', 'gnome-keyring-daemon', 'dovecot', 'doveadm', 'openssl', 'xdotool', 'import',
             'convert', 'gpg', 'gpgconf', 'cmake', 'xdg-open', 'xdg-mime', 'desktop-file-validate', 'appstreamcli']
    out = [t for t in tools if shutil.which(t) is None]
    try:
        import gi  # noqa: F401
        gi.require_version('Atspi', '2.0')
        from gi.repository import Atspi  # noqa: F401
    except Exception:
        out.append('python3-gi with Atspi 2.0')
    if not os.path.exists('/usr/libexec/at-spi-bus-launcher'):
        out.append('at-spi2-core')
    try:
        import aiosmtpd  # noqa: F401
    except Exception:
        out.append('python3-aiosmtpd')
    try:
        ctypes.CDLL('libX11.so.6')
    except OSError:
        out.append('libx11-6')
    return out


class Dovecot:
    """One user's maildir server on free loopback ports (IMAP with STARTTLS),
    under its own configuration, base and state folders."""

    def __init__(self, root):
        self.dir = os.path.join(root, 'dovecot')
        os.makedirs(self.dir)
        os.chmod(self.dir, 0o755)
        if not _user_exists(MAIL_USER):
            subprocess.run(['useradd', '--system', '--no-create-home', '--shell', '/usr/sbin/nologin', MAIL_USER],
                           check=False, capture_output=True)
        pw = pwd.getpwnam(MAIL_USER)
        for sub in ('run', 'state', 'mail', 'home'):
            os.makedirs(os.path.join(self.dir, sub))
        self.cert = os.path.join(self.dir, 'cert.pem')
        self.key = key = os.path.join(self.dir, 'key.pem')
        subprocess.run(['openssl', 'req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1',
                        '-nodes', '-days', '2', '-subj', '/CN=localhost',
                        '-addext', 'subjectAltName=DNS:localhost,IP:127.0.0.1', '-keyout', key, '-out', self.cert],
                       check=True, capture_output=True)
        users = os.path.join(self.dir, 'users')
        with open(users, 'w') as f:
            f.write(f'{USER}:{{PLAIN}}{PASSWORD}:{pw.pw_uid}:{pw.pw_gid}::{self.dir}/home::\n')
        self.maildir = os.path.join(self.dir, 'mail', USER)
        for sub in ('cur', 'new', 'tmp'):
            os.makedirs(os.path.join(self.maildir, sub))
        self.conf = os.path.join(self.dir, 'dovecot.conf')
        self._uid, self._gid = pw.pw_uid, pw.pw_gid
        self._key = key
        self._users = users
        self.port = None

    def deliver(self, name, raw):
        """Puts one message into the INBOX before the server starts."""
        path = os.path.join(self.maildir, 'cur', f'{1700000000 + len(os.listdir(os.path.join(self.maildir, "cur")))}'
                                                 f'.{name}.e2e:2,')
        with open(path, 'wb') as f:
            f.write(raw)

    def start(self):
        subprocess.run(['chown', '-R', f'{self._uid}:{self._gid}', os.path.join(self.dir, 'mail'),
                        os.path.join(self.dir, 'home')], check=True)
        for attempt in range(5):
            self.port = free_port()
            d = self.dir
            with open(self.conf, 'w') as c:
                c.write(f"""protocols = imap
listen = 127.0.0.1
base_dir = {d}/run
state_dir = {d}/state
log_path = {d}/dovecot.log
default_login_user = {MAIL_USER}
default_internal_user = {MAIL_USER}
default_internal_group = {MAIL_USER}
first_valid_uid = {self._uid}
first_valid_gid = {self._gid}
ssl = yes
ssl_cert = <{self.cert}
ssl_key = <{self._key}
ssl_min_protocol = TLSv1.2
auth_mechanisms = plain login
auth_failure_delay = 0
mail_location = maildir:{d}/mail/%u
namespace inbox {{
  inbox = yes
  separator = /
  mailbox Sent {{
    special_use = \\Sent
    auto = subscribe
  }}
  mailbox Trash {{
    special_use = \\Trash
    auto = subscribe
  }}
  mailbox Archive {{
    special_use = \\Archive
    auto = subscribe
  }}
  mailbox Drafts {{
    special_use = \\Drafts
    auto = subscribe
  }}
}}
passdb {{
  driver = passwd-file
  args = scheme=PLAIN username_format=%u {self._users}
}}
userdb {{
  driver = passwd-file
  args = username_format=%u {self._users}
}}
service imap-login {{
  inet_listener imap {{
    address = 127.0.0.1
    port = {self.port}
  }}
  inet_listener imaps {{
    port = 0
  }}
}}
service stats {{
  unix_listener stats-reader {{
    mode = 0600
  }}
  unix_listener stats-writer {{
    mode = 0666
  }}
}}
""")
            # The daemon's processes keep what they inherit: a file, not a pipe.
            start_log = os.path.join(self.dir, 'start.log')
            with open(start_log, 'w') as out:
                r = subprocess.run(['dovecot', '-c', self.conf], stdin=subprocess.DEVNULL, stdout=out,
                                   stderr=subprocess.STDOUT)
            with open(start_log) as f:
                said = f.read()
            if r.returncode == 0:
                wait_until('Dovecot listening', lambda: port_open(self.port), limit=20)
                return
            if 'Address already in use' not in said:
                raise Failure('dovecot did not start: ' + said + self.log_tail())
        raise Failure('dovecot did not start: no free port')

    def create_mailbox(self, mailbox):
        """A new mailbox of the running server, subscribed."""
        self.doveadm('mailbox', 'create', '-s', '-u', USER, mailbox)

    def save(self, mailbox, raw):
        """Delivers one message into that mailbox of the running server."""
        r = subprocess.run(['doveadm', '-c', self.conf, 'save', '-u', USER, '-m', mailbox], input=raw,
                           capture_output=True, timeout=30)
        if r.returncode != 0:
            raise Failure(f'doveadm save into {mailbox}: ' + r.stderr.decode(errors='replace'))

    def stop_server(self):
        """Stops the server; `start_again` brings it back on the same port."""
        self.doveadm('stop')
        wait_until('Dovecot stopped', lambda: not port_open(self.port), limit=20)

    def start_again(self):
        start_log = os.path.join(self.dir, 'start.log')
        with open(start_log, 'w') as out:
            r = subprocess.run(['dovecot', '-c', self.conf], stdin=subprocess.DEVNULL, stdout=out,
                               stderr=subprocess.STDOUT)
        if r.returncode != 0:
            with open(start_log) as f:
                raise Failure('dovecot did not start again: ' + f.read() + self.log_tail())
        wait_until('Dovecot listening again', lambda: port_open(self.port), limit=20)

    def log_tail(self):
        try:
            with open(os.path.join(self.dir, 'dovecot.log')) as f:
                return f.read()[-2000:]
        except OSError:
            return ''

    def doveadm(self, *args):
        r = subprocess.run(['doveadm', '-c', self.conf, *args], capture_output=True, text=True, timeout=30)
        if r.returncode != 0:
            raise Failure('doveadm ' + ' '.join(args) + ': ' + r.stderr)
        return r.stdout

    def flags(self, mailbox, subject):
        """The flags of the message of that subject in that mailbox, none when it is not there."""
        out = self.doveadm('fetch', '-u', USER, 'flags', 'mailbox', mailbox, 'subject', subject)
        for line in out.splitlines():
            if line.startswith('flags:'):
                return line[len('flags:'):].split()
        return None

    def stop(self):
        subprocess.run(['doveadm', '-c', self.conf, 'stop'], capture_output=True)


def _user_exists(name):
    try:
        pwd.getpwnam(name)
        return True
    except KeyError:
        return False


class SmtpSink:
    def __init__(self, root, sink_script, options=()):
        self.dir = os.path.join(root, 'smtp')
        os.makedirs(self.dir)
        self.proc = subprocess.Popen([sys.executable, sink_script, self.dir, *options], stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, text=True)
        self.port = int(self.proc.stdout.readline().strip())

    def messages(self):
        return sorted(n for n in os.listdir(self.dir) if n.endswith('.eml'))

    def stop(self):
        with contextlib.suppress(Exception):
            self.proc.stdin.close()
            self.proc.wait(timeout=10)


class ListsService:
    """The lists service of a maker account (the build's e2e_lists_service):
    `lists` as (id, name, subscribers), in the order the service gives them,
    answered only to `token`."""

    def __init__(self, binary, token, lists):
        self.proc = subprocess.Popen([binary, token, *(f'{i}:{name}:{n}' for i, name, n in lists)],
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.url = self.proc.stdout.readline().strip()
        if not self.url.startswith('http://127.0.0.1:'):
            self.stop()
            raise Failure(f'the lists service did not start ({self.url!r})')

    def stop(self):
        with contextlib.suppress(Exception):
            self.proc.stdin.close()
            self.proc.wait(timeout=10)
        if self.proc.poll() is None:
            self.proc.kill()


class Desktop:
    """Xvfb, a private session bus, the accessibility bus and an unlocked
    keyring, with HOME and the XDG folders in the run's folder."""

    def __init__(self, root):
        self.root = root
        self.procs = []
        self.env = dict(os.environ)
        for var in ('HOME', 'XDG_DATA_HOME', 'XDG_CONFIG_HOME', 'XDG_CACHE_HOME', 'XDG_RUNTIME_DIR'):
            # The data folder where a desktop has it, under HOME: what is
            # installed with the prefix HOME/.local is found there.
            path = (os.path.join(self.env['HOME'], '.local', 'share') if var == 'XDG_DATA_HOME'
                    else os.path.join(root, var.lower()))
            os.makedirs(path, exist_ok=True)
            os.chmod(path, 0o700)
            self.env[var] = path
        for var in ('WAYLAND_DISPLAY', 'QT_QPA_PLATFORM', 'DBUS_SESSION_BUS_ADDRESS', 'AT_SPI_BUS_ADDRESS'):
            self.env.pop(var, None)

    def start(self):
        # The display: the first number that no server holds, by its lock
        # file or its sockets (a server of another file-system namespace
        # shows only its abstract socket). It is ours once its lock names our
        # server and a client gets through; a server that lost the number to
        # another one starting at the same time ends, and the next is tried.
        xvfb_log = os.path.join(self.root, 'xvfb.log')
        tried = []
        for number in _free_display_numbers():
            display = f':{number}'
            with open(xvfb_log, 'w') as log:
                # Wide enough for a reader pane of 1,400 pixels beside the
                # sidebar and the list.
                xvfb = subprocess.Popen(['Xvfb', display, '-screen', '0', '2200x900x24', '-nolisten', 'tcp'],
                                        stdout=subprocess.DEVNULL, stderr=log)

            def settled():
                if xvfb.poll() is not None:
                    return 'ended'
                return _lock_pid(number) == xvfb.pid and _display_answers(display) and 'ours'

            with contextlib.suppress(Failure):
                if wait_until(f'the X server of {display} answering', settled, limit=20) == 'ours':
                    break
            with contextlib.suppress(Exception):
                xvfb.terminate()
                xvfb.wait(timeout=10)
            tried.append(display)
            if len(tried) == 5:
                raise Failure('no X server started on ' + ', '.join(tried) + ': ' + _read(xvfb_log))
        self.procs.append(xvfb)
        self.display = display
        self.env['DISPLAY'] = self.display
        bus = subprocess.Popen(['dbus-daemon', '--session', '--nofork', '--print-address=1'],
                               stdout=subprocess.PIPE, text=True, env=self.env)
        self.procs.append(bus)
        self.env['DBUS_SESSION_BUS_ADDRESS'] = bus.stdout.readline().strip()
        # The keyring in the foreground, so that the run can end it; it takes
        # its password on standard input.
        keyring = subprocess.Popen(['gnome-keyring-daemon', '--foreground', '--unlock', '--components=secrets'],
                                   stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                   env=self.env)
        keyring.stdin.write(b'e2e-keyring')
        keyring.stdin.close()
        self.procs.append(keyring)
        wait_until('the keyring on the session bus', lambda: self.bus_has('org.freedesktop.secrets'), limit=30)
        # The accessibility bus, and the program's bridge always on.
        launcher = subprocess.Popen(['/usr/libexec/at-spi-bus-launcher', '--launch-immediately'],
                                    env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.procs.append(launcher)
        self.env['QT_LINUX_ACCESSIBILITY_ALWAYS_ON'] = '1'
        self.env['QT_ACCESSIBILITY'] = '1'
        self.env['NO_AT_BRIDGE'] = '0'
        # This process's own AT-SPI client talks to the same buses.
        for k in ('DISPLAY', 'DBUS_SESSION_BUS_ADDRESS', 'HOME', 'XDG_RUNTIME_DIR'):
            os.environ[k] = self.env[k]

    def bus_has(self, name):
        r = subprocess.run(['dbus-send', '--session', '--print-reply', '--dest=org.freedesktop.DBus',
                            '/org/freedesktop/DBus', 'org.freedesktop.DBus.NameHasOwner', 'string:' + name],
                           env=self.env, capture_output=True, text=True, timeout=10)
        return 'boolean true' in r.stdout

    def stop(self):
        for p in reversed(self.procs):
            with contextlib.suppress(Exception):
                p.terminate()
                p.wait(timeout=10)

    def screenshot(self, path):
        subprocess.run(['import', '-display', self.display, '-window', 'root', path], capture_output=True, timeout=30)

    def pointer(self, x, y):
        subprocess.run(['xdotool', 'mousemove', str(x), str(y)], env=self.env, check=True, timeout=10)

    def click(self, x, y):
        subprocess.run(['xdotool', 'mousemove', str(x), str(y), 'click', '1'], env=self.env, check=True, timeout=10)

    def scroll(self, down=True):
        subprocess.run(['xdotool', 'click', '5' if down else '4'], env=self.env, check=True, timeout=10)

    def keys(self, *keys):
        subprocess.run(['xdotool', 'key', '--clearmodifiers', *keys], env=self.env, check=True, timeout=10)

    def right_click(self, x, y):
        subprocess.run(['xdotool', 'mousemove', str(x), str(y), 'click', '3'], env=self.env, check=True, timeout=10)

    def close_window(self, title):
        """Asks the shown window of that title to close, as a window manager's
        close button does: a WM_DELETE_WINDOW message (the display has no
        window manager)."""
        r = subprocess.run(['xdotool', 'search', '--onlyvisible', '--name', f'^{title}$'], env=self.env,
                           capture_output=True, text=True, timeout=10)
        ids = [int(w) for w in r.stdout.split()]
        if not ids:
            raise Failure(f'no window "{title}" on the display')
        x11 = _x11()
        display = x11.XOpenDisplay(self.display.encode())
        if not display:
            raise Failure('the display cannot be opened')
        try:
            protocols = x11.XInternAtom(display, b'WM_PROTOCOLS', 0)
            delete = x11.XInternAtom(display, b'WM_DELETE_WINDOW', 0)
            for window in ids:
                event = _XEvent()
                m = event.xclient
                m.type, m.send_event, m.display, m.window = _CLIENT_MESSAGE, 1, display, window
                m.message_type, m.format = protocols, 32
                m.data[0], m.data[1] = delete, 0  # CurrentTime
                if not x11.XSendEvent(display, window, 0, 0, ctypes.byref(event)):
                    raise Failure(f'the close message to window {window} was refused')
            x11.XFlush(display)
        finally:
            x11.XCloseDisplay(display)

    def resize_window(self, title, width, height):
        """Gives the shown window of that title a new size, as a person
        dragging its corner would (the display has no window manager)."""
        r = subprocess.run(['xdotool', 'search', '--onlyvisible', '--name', f'^{title}$'], env=self.env,
                           capture_output=True, text=True, timeout=10)
        ids = r.stdout.split()
        if not ids:
            raise Failure(f'no window "{title}" on the display')
        for window in ids:
            subprocess.run(['xdotool', 'windowsize', window, str(width), str(height)], env=self.env, check=True,
                           timeout=10)

    def type(self, text):
        subprocess.run(['xdotool', 'type', '--delay', '5', text], env=self.env, check=True, timeout=30)


def _free_display_numbers(start=20):
    """Display numbers from `start` on that no X server holds now."""
    for n in range(start, start + 500):
        if os.path.exists(f'/tmp/.X{n}-lock') or os.path.exists(f'/tmp/.X11-unix/X{n}'):
            continue
        try:
            with open('/proc/net/unix') as f:
                if f'@/tmp/.X11-unix/X{n}\n' in f.read():
                    continue
        except OSError:
            pass
        yield n


def _lock_pid(number):
    try:
        with open(f'/tmp/.X{number}-lock') as f:
            return int(f.read().strip() or 0)
    except (OSError, ValueError):
        return 0


def _read(path):
    with open(path, errors='replace') as f:
        return f.read()[-2000:]


def _x11():
    x11 = ctypes.CDLL('libX11.so.6')
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    return x11


def _display_answers(display):
    x11 = _x11()
    d = x11.XOpenDisplay(display.encode())
    if not d:
        return False
    x11.XCloseDisplay(d)
    return True


_CLIENT_MESSAGE = 33


class _XClientMessageEvent(ctypes.Structure):
    _fields_ = [('type', ctypes.c_int), ('serial', ctypes.c_ulong), ('send_event', ctypes.c_int),
                ('display', ctypes.c_void_p), ('window', ctypes.c_ulong), ('message_type', ctypes.c_ulong),
                ('format', ctypes.c_int), ('data', ctypes.c_long * 5)]


class _XEvent(ctypes.Union):
    _fields_ = [('xclient', _XClientMessageEvent), ('pad', ctypes.c_long * 24)]


class Program:
    """One run of the kelvaran binary on the desktop."""

    def __init__(self, desktop, binary, args=(), extra_env=None, log_name='kelvaran'):
        env = dict(desktop.env)
        env.update(extra_env or {})
        env.setdefault('KELV_LOG', 'info')
        env['NO_COLOR'] = '1'
        self.log_path = os.path.join(desktop.root, log_name + '.log')
        self.log = open(self.log_path, 'w')
        self.proc = subprocess.Popen([binary, *args], env=env, stdout=self.log, stderr=subprocess.STDOUT,
                                     start_new_session=True)

    def running(self):
        return self.proc.poll() is None

    def wait_exit(self, limit=30):
        try:
            return self.proc.wait(timeout=limit)
        except subprocess.TimeoutExpired:
            raise Failure('the program did not end')

    def log_text(self):
        with open(self.log_path, errors='replace') as f:
            return f.read()

    def stop(self):
        if self.running():
            with contextlib.suppress(Exception):
                os.killpg(self.proc.pid, signal.SIGTERM)
                self.proc.wait(timeout=15)
        if self.running():
            with contextlib.suppress(Exception):
                os.killpg(self.proc.pid, signal.SIGKILL)
        self.log.close()


def new_root():
    root = tempfile.mkdtemp(prefix='kelv-e2e-')
    # Dovecot's unprivileged processes read their files below it.
    os.chmod(root, 0o755)
    return root
