#!/bin/sh
# Généré par NOLV : ajoute le dépôt APT Tellvane pour que `apt upgrade` mette
# kelvaran à jour. Ne modifie jamais une source configurée à la main.
set -e
trap 'rc=$?; [ "$rc" -eq 0 ] || exit 1' EXIT
SOURCES=/etc/apt/sources.list.d/tellvane.sources
KEYRING=/usr/share/keyrings/tellvane.gpg
MARK='# nolv: ajouté par le paquet kelvaran'
[ "$1" = configure ] || exit 0
[ -e /etc/apt/sources.list.d/tellvane.list ] && exit 0
if [ -e "$SOURCES" ]; then
  # Source d'une autre origine (à la main, autre app) : on n'y touche pas.
  head -n 1 "$SOURCES" | grep -qxF "$MARK" || exit 0
fi
install -d -m 0755 /usr/share/keyrings
printf '%s' 'Y2zDqSBwdWJsaXF1ZQ==' | base64 -d > "$KEYRING.nolv"
chmod 0644 "$KEYRING.nolv"
mv -f "$KEYRING.nolv" "$KEYRING"
cat > "$SOURCES.nolv" <<EOF
$MARK
Types: deb
URIs: https://maj.example/apt
Suites: stable
Components: main
Signed-By: $KEYRING
EOF
chmod 0644 "$SOURCES.nolv"
mv -f "$SOURCES.nolv" "$SOURCES"
exit 0
