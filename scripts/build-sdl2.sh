#!/usr/bin/env bash
# Builds SDL 2 from Debian's source of the installed libsdl2-dev as a static library that loads its
# window-system and sound back ends (X11, Wayland, PulseAudio, ALSA, ...) with dlopen when a window
# or sound device first needs them, and installs it in $GORVAX_SDL2_PREFIX (default
# /usr/local/lib/gorvax-sdl2), where the build finds it. Debian's shared SDL links all of them at
# start: 48 libraries that the dynamic loader maps and relocates before main(), most of a title's
# start-up. Same source, patches and version as the package; skipped when that version is built.
set -euo pipefail

prefix=${GORVAX_SDL2_PREFIX:-/usr/local/lib/gorvax-sdl2}
version=$(dpkg-query -W -f='${Version}' libsdl2-dev)
if [ -f "$prefix/debian-version" ] && [ "$(cat "$prefix/debian-version")" = "$version" ]; then
  exit 0
fi
echo "Building SDL $version (static, back ends loaded on use) into $prefix"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work" # apt downloads as its own user
# The machine's own Debian archives, as source archives, in a private list: the system's apt
# configuration is left as it is.
mkdir -p "$work/sources.list.d" "$work/lists/partial" "$work/source"
touch "$work/sources.list"
for f in /etc/apt/sources.list.d/*.sources; do
  [ -f "$f" ] || continue
  sed 's/^Types: deb$/Types: deb-src/' "$f" >"$work/sources.list.d/$(basename "$f")"
done
if [ -f /etc/apt/sources.list ]; then
  sed -n 's/^deb /deb-src /p' /etc/apt/sources.list >"$work/sources.list"
fi
apt_private=(-o "Dir::Etc::SourceList=$work/sources.list" -o "Dir::Etc::SourceParts=$work/sources.list.d"
  -o "Dir::State::Lists=$work/lists")
apt-get "${apt_private[@]}" update >/dev/null
(cd "$work/source" && apt-get "${apt_private[@]}" source --download-only "libsdl2=$version" >/dev/null 2>&1)
# apt has checked the files against the archive's signed lists; dpkg-source has no keyring for the
# uploader's own signature, and says so.
dpkg-source -x "$work"/source/libsdl2_*.dsc "$work/sdl" >/dev/null 2>&1

cmake -S "$work/sdl" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
  -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_STATIC_PIC=ON -DSDL_TEST=OFF >/dev/null
cmake --build "$work/build" -j "${JOBS:-$(nproc)}" >/dev/null
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo cmake --install "$work/build" >/dev/null
echo "$version" | $sudo tee "$prefix/debian-version" >/dev/null
