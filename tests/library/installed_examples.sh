#!/usr/bin/env bash
# Installs the build into a fresh prefix, builds both examples against the
# installed library, once through its CMake package and once through
# pkg-config, and compares what they render with qz5m-render's bytes: the
# built-in song's first ten seconds, and one pass of a song from a file.
#   installed_examples.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/qz5m-examples.XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"

cmake --install "$build" --prefix "$prefix" >/dev/null
libdir=$(dirname "$(find "$prefix" -name 'libqz5m.so' | head -n 1)")
render="$prefix/bin/qz5m-render"
[ -x "$render" ] || { echo "qz5m-render was not installed" >&2; exit 1; }
"$render" -q -t 10 -o "$work/builtin.wav"
"$render" -q --dump-xm "$work/song.xm"
# The built-in song's image, played from a file: one whole pass.
"$render" -q -o "$work/song.wav" "$work/song.xm"

fail=0
compare() {  # compare EXPECTED GOT WHAT
  if cmp -s "$1" "$2"; then
    echo "same bytes: $3"
  else
    echo "DIFFERENT: $3" >&2
    fail=1
  fi
}

for way in package pkg-config; do
  for example in c cpp; do
    dir="$work/$example-$way"
    args=(-S "$source/examples/$example" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release)
    if [ "$way" = package ]; then
      args+=(-DCMAKE_PREFIX_PATH="$prefix")
    else
      args+=(-DQZ5M_WITH_PKG_CONFIG=ON)
    fi
    PKG_CONFIG_PATH="$libdir/pkgconfig" cmake "${args[@]}" >/dev/null
    cmake --build "$dir" >/dev/null
    program="$dir/qz5m-example-$example"
    # pkg-config gives no run path: the loader is told where the library is.
    export LD_LIBRARY_PATH="$libdir"
    if [ "$example" = c ]; then
      "$program" "$work/c10.wav" "" 10 2>/dev/null
      compare "$work/builtin.wav" "$work/c10.wav" "C example ($way), 10 s of the built-in song"
      "$program" "$work/c.wav" "$work/song.xm" 2>/dev/null
      compare "$work/song.wav" "$work/c.wav" "C example ($way), one pass from a file"
    else
      "$program" "$work/cpp.raw" "$work/song.xm" 2>/dev/null
      compare <(tail -c +45 "$work/song.wav") "$work/cpp.raw" "C++ example ($way), one pass from a file"
      # A seek to 4.5 s: what follows is what the render from the start has there.
      "$program" "$work/seek.raw" "" 2 4.5 2>/dev/null
      compare <(tail -c +$((44 + 1 + 44100 * 9 / 2 * 4)) "$work/builtin.wav" | head -c $((44100 * 2 * 4))) \
              "$work/seek.raw" "C++ example ($way), 2 s after a seek to 4.5 s"
    fi
    unset LD_LIBRARY_PATH
  done
done
# The README's SDL example, built as its text says (it needs a sound
# device to run, so it is only built).
if pkg-config --exists sdl2; then
  PKG_CONFIG_PATH="$libdir/pkgconfig" cc -std=c99 -pedantic -Wall -Wextra -Werror "$source/examples/sdl/play.c" \
    -o "$work/play-sdl" $(PKG_CONFIG_PATH="$libdir/pkgconfig" pkg-config --cflags --libs qz5m sdl2)
  echo "built: the SDL example"
fi
exit $fail
