#!/bin/sh
# Two starts of the program on one new data folder, 50 ms apart, inside the
# private session bus and unlocked keyring that `dbus-run-session` and
# gnome-keyring-daemon give (run as: dbus-run-session -- sh two_starts.sh
# BINARY DIR). Passes when one start hands over and ends with status 0, the
# other opens the one store and runs, neither writes an error, and SIGTERM
# ends the runner through its orderly shutdown with status 0. Prints what
# went wrong otherwise.
set -u
bin=$1
d=$2
export HOME="$d" XDG_RUNTIME_DIR="$d/run" QT_QPA_PLATFORM=offscreen
unset XDG_DATA_HOME DISPLAY WAYLAND_DISPLAY KELV_LOG
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
printf pw | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1

"$bin" >"$d/a.log" 2>&1 &
a=$!
sleep 0.05
"$bin" >"$d/b.log" 2>&1 &
b=$!

alive() { kill -0 "$1" 2>/dev/null; }
# The starts not yet waited for: a number once waited for may already be
# another process's.
ours="$a $b"
fail() {
  echo "$1"
  for l in a b; do echo "--- $l.log"; tail -n 30 "$d/$l.log"; done
  [ -z "$ours" ] || kill -9 $ours 2>/dev/null
  exit 1
}

ended=
for _ in $(seq 300); do
  if ! alive "$a"; then ended=a; break; fi
  if ! alive "$b"; then ended=b; break; fi
  sleep 0.1
done
[ -n "$ended" ] || fail "both starts still run after 30 s"
if [ "$ended" = a ]; then gone=$a runner=$b run_log=b; else gone=$b runner=$a run_log=a; fi
wait "$gone"
st=$?
ours=$runner
[ "$st" -eq 0 ] || fail "the start that handed over ended with status $st"
alive "$runner" || fail "no program runs"

for _ in $(seq 300); do
  grep -q "base prête" "$d/$run_log.log" && break
  alive "$runner" || break
  sleep 0.1
done
grep -q "base prête" "$d/$run_log.log" || fail "the running program never opened its store"

kill -TERM "$runner"
for _ in $(seq 300); do alive "$runner" || break; sleep 0.1; done
alive "$runner" && fail "SIGTERM did not end the program within 30 s"
wait "$runner"
st=$?
ours=
[ "$st" -eq 0 ] || fail "after SIGTERM the program ended with status $st"
grep -q "signal 15 reçu : arrêt" "$d/$run_log.log" || fail "SIGTERM skipped the orderly shutdown"

# The program's own error lines ("Error: " on exit, log lines at error
# level) and the store's raw words; the session bus writes lines of its own.
if grep -E '^Error: |duplicate column| (error|critical) \[' "$d/a.log" "$d/b.log"; then fail "an error was written"; fi
data="$d/.local/share/app.kelv.mails"
n=$(ls "$data" | grep -c '\.sqlite$')
[ "$n" -eq 1 ] || fail "$n stores in the data folder"
[ "$(stat -c %a "$data")" = 700 ] || fail "data folder mode $(stat -c %a "$data")"
for f in "$data"/kelv-mails.sqlite*; do
  [ "$(stat -c %a "$f")" = 600 ] || fail "$f mode $(stat -c %a "$f")"
done
exit 0
