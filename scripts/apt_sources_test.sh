#!/usr/bin/env bash
# apt_source_archives (lib.sh) on sources files of both formats: the source
# archives of this release's suites, with their keys; disabled entries and
# other suites left out.
source "$(dirname "$0")/lib.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
codename="$(. /etc/os-release && echo "$VERSION_CODENAME")"
cat >"$work/a.list" <<LIST
# a comment
deb http://mirror.example/debian $codename main contrib
deb [arch=amd64 signed-by=/k.gpg] http://mirror.example/debian-security $codename-security main
deb https://vendor.example/apt vendor-$codename main
LIST
cat >"$work/b.sources" <<SOURCES
Types: deb deb-src
URIs: http://one.example/debian
Suites: $codename $codename-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb
URIs: http://off.example/debian
Suites: $codename
Components: main
Enabled: no

Types: deb
URIs: https://vendor.example/node
Suites: nodistro
Components: main
SOURCES
expected="deb-src [arch=amd64 signed-by=/k.gpg] http://mirror.example/debian-security $codename-security main
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://one.example/debian $codename main
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://one.example/debian $codename-updates main
deb-src http://mirror.example/debian $codename main contrib"
got="$(apt_source_archives "$work/a.list" "$work/b.sources")"
if [ "$got" != "$expected" ]; then
  diff <(echo "$expected") <(echo "$got") >&2 || true
  exit 1
fi
