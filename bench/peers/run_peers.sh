#!/usr/bin/env bash
# Renders the same XM files with qz5m-render, openmpt123 and xmp, all at
# 44,100 Hz, 16-bit stereo, with linear interpolation, and prints for each
# the median wall-clock and processor time of several runs, the length of
# what it wrote, and how many times longer the peers take.
#
#   bench/peers/run_peers.sh [-n RUNS] [-b] [SONG.xm ...]
#
# -b keeps one core busy with another program (a loop pinned to the last
# core) while measuring: the default thread count must not lose to one
# thread then either.
#
# Without songs it renders the 22-channel song of the mixer's benchmarks and
# its 20-channel cut (written by make_peer_songs) and, when the build
# carries it, the built-in song (dumped with qz5m-render --dump-xm). Needs a release build
# (cmake --preset release && cmake --build --preset release) and the peers
# (apt-get install openmpt123 xmp).
set -euo pipefail
cd "$(dirname "$0")/../.."

runs=7
busy=false
while [ $# -gt 0 ]; do
  case $1 in
    -n) runs=$2; shift 2 ;;
    -b) busy=true; shift ;;
    *) break ;;
  esac
done

build=build/release
render=$build/tools/qz5m-render/qz5m-render
make_songs=$build/bench/peers/make_peer_songs
for tool in "$render" "$make_songs"; do
  [ -x "$tool" ] || { echo "run_peers: $tool is missing; build the release preset first" >&2; exit 1; }
done
for peer in openmpt123 xmp; do
  command -v "$peer" >/dev/null || { echo "run_peers: $peer is missing (apt-get install openmpt123 xmp)" >&2; exit 1; }
done

work=$(mktemp -d)
hog=
cleanup() {
  if [ -n "$hog" ]; then kill "$hog" 2>/dev/null || true; wait "$hog" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
if $busy; then
  last_core=$(( $(nproc) - 1 ))
  if command -v taskset >/dev/null; then
    taskset -c "$last_core" sh -c 'while :; do :; done' &
  else
    sh -c 'while :; do :; done' &
  fi
  hog=$!
fi
mkdir -p "$work/songs" "$work/out"

songs=()
if [ $# -gt 0 ]; then
  for song in "$@"; do cp "$song" "$work/songs/"; songs+=("$work/songs/$(basename "$song")"); done
else
  "$make_songs" "$work/songs" >/dev/null
  songs+=("$work/songs/realistic20.xm" "$work/songs/realistic22.xm")
  if "$render" -q --dump-xm "$work/songs/zerith.xm" 2>/dev/null; then songs+=("$work/songs/zerith.xm"); fi
fi

# One timed run: prints "wall cpu" in seconds.
timed() {
  local TIMEFORMAT='%R %U %S'
  { time "$@" >/dev/null 2>&1; } 2>&1 | awk '{ printf "%.4f %.4f\n", $1, $2 + $3 }'
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Seconds of sound in a 44,100 Hz 16-bit stereo WAV file (its size less the
# 44-byte header; close enough for a file with a longer header too).
seconds_of() { awk -v bytes="$(stat -c %s "$1")" 'BEGIN { printf "%.2f", (bytes - 44) / 176400 }'; }

declare -A wall cpu length walls cpus
tools=("qz5m-render -j1" "qz5m-render" "openmpt123" "xmp")
# One run of one tool on song $1, its output kept for the length.
run_tool() {  # tool song
  local song=$2 out=$work/out w c
  local output
  case $1 in
    "qz5m-render -j1") output=$out/q1.wav; rm -f "$output"
      read -r w c < <(timed "$render" -q -j 1 -o "$output" "$song") ;;
    "qz5m-render") output=$out/q.wav; rm -f "$output"
      read -r w c < <(timed "$render" -q -o "$output" "$song") ;;
    # openmpt123 writes SONG.xm.wav beside the song.
    openmpt123) output=$song.wav; rm -f "$output"
      read -r w c < <(timed openmpt123 --render --force -q --filter 2 --samplerate 44100 --no-float \
        --output-type wav "$song") ;;
    xmp) output=$out/x.wav; rm -f "$output"
      read -r w c < <(timed xmp -q --nocmd --norc -i linear -f 44100 -o "$output" "$song") ;;
  esac
  walls[$1]+="$w "; cpus[$1]+="$c "
  length[$1]=$(seconds_of "$output")
}
# The tools take turns, run after run, so that a machine whose speed drifts
# (other work, a host shared with others) weighs on all of them alike.
measure_all() {  # song
  local tool
  for tool in "${tools[@]}"; do walls[$tool]=; cpus[$tool]=; done
  for _ in $(seq "$runs"); do
    for tool in "${tools[@]}"; do run_tool "$tool" "$1"; done
  done
  for tool in "${tools[@]}"; do
    wall[$tool]=$(printf '%s\n' ${walls[$tool]} | median)
    cpu[$tool]=$(printf '%s\n' ${cpus[$tool]} | median)
  done
}

echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | xargs); load $(cut -d' ' -f1-3 /proc/loadavg)"
if $busy; then echo "one core kept busy by another program (pid $hog)"; fi
echo "median of $runs runs each, the tools taking turns; ratios are the peer's time over qz5m-render's"
for song in "${songs[@]}"; do
  name=$(basename "$song" .xm)
  measure_all "$song"

  echo
  echo "== $name ($(head -c 70 "$song" | tail -c +69 | od -An -tu2 | xargs) channels)"
  printf '%-16s %9s %9s %9s  %s\n' tool "wall s" "cpu s" "sound s" "peer time / qz5m-render time (wall, cpu)"
  for tool in "${tools[@]}"; do
    printf '%-16s %9.4f %9.4f %9s' "$tool" "${wall[$tool]}" "${cpu[$tool]}" "${length[$tool]}"
    case $tool in
      openmpt123|xmp)
        awk -v w="${wall[$tool]}" -v c="${cpu[$tool]}" -v w1="${wall[qz5m-render -j1]}" -v c1="${cpu[qz5m-render -j1]}" \
            -v w2="${wall[qz5m-render]}" -v c2="${cpu[qz5m-render]}" \
            'BEGIN { printf "  one thread %.2fx / %.2fx, all cores %.2fx / %.2fx", w / w1, c / c1, w / w2, c / c2 }' ;;
    esac
    echo
  done
  awk -v w1="${wall[qz5m-render -j1]}" -v w2="${wall[qz5m-render]}" \
    'BEGIN { printf "qz5m-render on all cores against one thread: %.2fx the speed (wall)\n", w1 / w2 }'
done
