#!/bin/sh
# Installs the build into a temporary prefix and checks it as a desktop
# would: the application entry and the AppStream description validate, the
# binary and the icons are in place, and with the prefix in XDG_DATA_DIRS
# the mailto: handler is the program.   install_test.sh BUILD_DIR
set -eu
build=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cmake --install "$build" --prefix "$tmp/usr" >/dev/null
share="$tmp/usr/share"
test -x "$tmp/usr/bin/kelvaran" || { echo "no binary"; exit 1; }
desktop-file-validate "$share/applications/app.kelv.mails.desktop"
appstreamcli validate --no-net "$share/metainfo/app.kelv.mails.metainfo.xml" >/dev/null ||
  { appstreamcli validate --no-net "$share/metainfo/app.kelv.mails.metainfo.xml"; exit 1; }
for size in 16 22 24 32 48 64 128 256 512; do
  f="$share/icons/hicolor/${size}x${size}/apps/kelvaran.png"
  file "$f" | grep -q "PNG image data, $size x $size" || { echo "icon $f: $(file "$f")"; exit 1; }
done
test -s "$share/icons/hicolor/scalable/apps/kelvaran.svg"
# What a package's installation does: the handler cache of the entries.
update-desktop-database "$share/applications"
mkdir -p "$tmp/home/.config"
handler=$(env -i PATH="$PATH" HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/home/.config" XDG_DATA_HOME="$tmp/home/.local/share" \
  XDG_DATA_DIRS="$share:/usr/share" xdg-mime query default x-scheme-handler/mailto)
[ "$handler" = app.kelv.mails.desktop ] || { echo "mailto: handler is '$handler'"; exit 1; }
handler=$(env -i PATH="$PATH" HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/home/.config" XDG_DATA_HOME="$tmp/home/.local/share" \
  XDG_DATA_DIRS="$share:/usr/share" xdg-mime query default message/rfc822)
[ "$handler" = app.kelv.mails.desktop ] || { echo "message/rfc822 handler is '$handler'"; exit 1; }
echo ok
