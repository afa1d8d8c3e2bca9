#!/usr/bin/env bash
# Makes the peer's side of bench_search once: the seed corpus replicated to
# N messages in DIR/maildir and indexed by notmuch with its own config
# (DIR/notmuch-config). Writes IDENTITY (the bench's name for the seeds,
# the replicating script and N) to DIR/ready when done, so a later bench run
# with the same corpus reuses it and one with another makes it again.
# Usage: notmuch_corpus.sh CORPUS_DIR N DIR IDENTITY
set -euo pipefail
corpus=$1 n=$2 dir=$3 identity=$4
mkdir -p "$(dirname "$dir")"
# One maker at a time: a second run waits for the first and reuses its work.
exec 9>"$dir.lock"
flock 9
[ "$(head -n 1 "$dir/ready" 2>/dev/null)" = "$identity" ] && exit 0
rm -rf "$dir"
mkdir -p "$dir"
python3 "$corpus/replicate.py" "$dir/maildir" "$n"
cat >"$dir/notmuch-config" <<CONF
[database]
path=$dir/maildir
[user]
name=Bench
primary_email=bench@example.org
[new]
tags=
[search]
exclude_tags=
[maildir]
synchronize_flags=false
CONF
NOTMUCH_CONFIG="$dir/notmuch-config" notmuch new --quiet
echo "$identity" >"$dir/ready"
