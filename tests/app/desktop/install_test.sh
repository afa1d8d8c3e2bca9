#!/bin/sh
# Installs the build into a temporary prefix and checks it as a desktop
# would: the application entry and the AppStream description validate, the
# binary and the icons are in place, and with the prefix in XDG_DATA_DIRS
# the mailto: handler is the program.   install_test.sh BUILD_DIR VERSION SOURCE_DIR
set -eu
build=$1
version=$2
source=$3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cmake --install "$build" --prefix "$tmp/usr" >/dev/null
share="$tmp/usr/share"
test -x "$tmp/usr/bin/kelvaran" || { echo "no binary"; exit 1; }
# The page renderer the program starts for each PDF page, where it looks for it.
test -x "$tmp/usr/libexec/kelvaran/kelvaran-pdf-page" || { echo "no page renderer"; exit 1; }
# The picture program the program starts for each SVG picture.
test -x "$tmp/usr/libexec/kelvaran/kelvaran-svg-picture" || { echo "no SVG picture program"; exit 1; }
# The entry validates without a warning or a hint either.
remarks=$(desktop-file-validate "$share/applications/app.kelv.mails.desktop" 2>&1) || { echo "$remarks"; exit 1; }
[ -z "$remarks" ] || { echo "$remarks"; exit 1; }
# Pedantic, and not a single remark: a warning or a hint fails as an error does.
metainfo="$share/metainfo/app.kelv.mails.metainfo.xml"
remarks=$(appstreamcli validate --no-net --pedantic "$metainfo" 2>&1) || { echo "$remarks"; exit 1; }
if echo "$remarks" | grep -Eq '^[EWIP]: '; then echo "$remarks"; exit 1; fi
grep -q '<url type="homepage">https://' "$metainfo" || { echo "no homepage url"; exit 1; }
grep -q '<content_rating type="oars-1.1"' "$metainfo" || { echo "no content rating"; exit 1; }
# The newest release listed is the version being installed.
newest=$(sed -n 's/.*<release version="\([^"]*\)".*/\1/p' "$metainfo" | head -n 1)
[ "$newest" = "$version" ] || { echo "newest release '$newest', program $version"; exit 1; }
# Each screenshot the description names is one of docs/screenshots, at the
# size it gives (the homepage serves that folder).
shots=$(sed -n 's/.*<image type="source" width="\([0-9]*\)" height="\([0-9]*\)">[^<]*\/\([^/<]*\)<\/image>.*/\3 \1 \2/p' "$metainfo")
[ -n "$shots" ] || { echo "no screenshot"; exit 1; }
echo "$shots" | while read -r name w h; do
  file "$source/docs/screenshots/$name" | grep -q "PNG image data, $w x $h" || { echo "screenshot $name: $(file "$source/docs/screenshots/$name")"; exit 1; }
done
for size in 16 22 24 32 36 48 64 72 96 128 192 256 512; do
  f="$share/icons/hicolor/${size}x${size}/apps/kelvaran.png"
  file "$f" | grep -q "PNG image data, $size x $size" || { echo "icon $f: $(file "$f")"; exit 1; }
done
test -s "$share/icons/hicolor/scalable/apps/kelvaran.svg"
# Every fixed size of the theme's own index, where the theme is installed.
index=/usr/share/icons/hicolor/index.theme
if [ -r "$index" ]; then
  for dir in $(sed -n 's/^Directories=//p' "$index" | tr ',' '\n' | grep -E '^[0-9]+x[0-9]+/apps$'); do
    test -s "$share/icons/hicolor/$dir/kelvaran.png" || { echo "no icon in $dir"; exit 1; }
  done
fi
# The installation itself wrote the handler cache of the entries.
test -s "$share/applications/mimeinfo.cache" || { echo "no handler cache"; exit 1; }
mkdir -p "$tmp/home/.config"
handler=$(env -i PATH="$PATH" HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/home/.config" XDG_DATA_HOME="$tmp/home/.local/share" \
  XDG_DATA_DIRS="$share:/usr/share" xdg-mime query default x-scheme-handler/mailto)
[ "$handler" = app.kelv.mails.desktop ] || { echo "mailto: handler is '$handler'"; exit 1; }
handler=$(env -i PATH="$PATH" HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/home/.config" XDG_DATA_HOME="$tmp/home/.local/share" \
  XDG_DATA_DIRS="$share:/usr/share" xdg-mime query default message/rfc822)
[ "$handler" = app.kelv.mails.desktop ] || { echo "message/rfc822 handler is '$handler'"; exit 1; }
echo ok
