#!/usr/bin/env bash
# Installs what building Orvane and running its tests need, through Debian's
# apt-get, and only what is missing, so that it costs nothing on a machine
# that has everything:
#   cmake g++ make libgtest-dev   the build and the test programs
#   pkg-config libfreetype-dev    the glyph-program checker on FreeType
#   python3-fonttools             the font checks with fontTools
#   opentype-sanitizer            the font checks with ots-sanitize
#   ttfautohint                   reference hints to compare with
#   libcpp-httplib-dev            the HTTP server of --studio (Orvane-studio)
#   chromium chromium-driver      the browser the studio's page is tested in,
#   python3-selenium              and what drives it
# Run as root it calls apt-get itself, otherwise through sudo. FreeType's
# viewers ftgrid and ftview come with freetype2-demos, which nothing here
# needs: tools/setup.sh --viewers adds it.
set -euo pipefail

packages=(cmake g++ make libgtest-dev pkg-config libfreetype-dev python3-fonttools opentype-sanitizer ttfautohint
          libcpp-httplib-dev chromium chromium-driver python3-selenium)
case "${1:-}" in
  "") ;;
  --viewers) packages+=(freetype2-demos) ;;
  *) echo "Usage: tools/setup.sh [--viewers]" >&2; exit 2 ;;
esac

if ! command -v dpkg-query >/dev/null 2>&1 || ! command -v apt-get >/dev/null 2>&1; then
  echo "tools/setup.sh: no apt-get here; install these Debian packages or their equivalents yourself:" >&2
  echo "  ${packages[*]}" >&2
  exit 1
fi

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  as_root=(env)
elif command -v sudo >/dev/null 2>&1; then
  as_root=(sudo env)
else
  echo "tools/setup.sh: missing packages, and no sudo to install them; as root, run:" >&2
  echo "  apt-get update && apt-get install -y --no-install-recommends ${missing[*]}" >&2
  exit 1
fi

echo "tools/setup.sh: installing ${missing[*]}"
"${as_root[@]}" DEBIAN_FRONTEND=noninteractive apt-get update
"${as_root[@]}" DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
