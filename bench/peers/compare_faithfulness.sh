#!/usr/bin/env bash
# How faithfully we play MOD and S3M songs, measured against openmpt123 (and
# xmp against openmpt123 for a yardstick): each song rendered at 44,100 Hz,
# 16-bit, with linear interpolation, one pass; then the 10 ms RMS envelopes
# compared (envelope_compare: Pearson after alignment, mono, left, right).
#
#   bench/peers/compare_faithfulness.sh [-c CORPUS_DIR] [SONG ...]
#
# Without songs: the real songs from the Debian packages below (downloaded
# with apt-get download and unpacked into CORPUS_DIR, default
# $HOME/qz5m-corpus, never into the repository) and the behaviour songs
# written by make_peer_songs. Prints one line per song and, per format, the
# median and the worst correlation. Skipped (exit 0) where openmpt123 is
# missing. Needs a release build.
set -euo pipefail
cd "$(dirname "$0")/../.."

corpus="${HOME:-/tmp}/qz5m-corpus"
while [ $# -gt 0 ]; do
  case $1 in
    -c) corpus=$2; shift 2 ;;
    *) break ;;
  esac
done

if ! command -v openmpt123 >/dev/null; then
  echo "compare_faithfulness: openmpt123 is missing (apt-get install openmpt123); skipped" >&2
  exit 0
fi
build=build/release
render=$build/tools/qz5m-render/qz5m-render
compare=$build/bench/peers/envelope_compare
make_songs=$build/bench/peers/make_peer_songs
for tool in "$render" "$compare"; do
  [ -x "$tool" ] || { echo "compare_faithfulness: $tool is missing; build the release preset first" >&2; exit 1; }
done

# Game and demo data packages that ship MOD and S3M songs.
packages="tecnoballz-data freedroid-data bomberclone-data ri-li-data circuslinux-data gweled njam-data pingus-data monsterz-data pachi-data"

songs=("$@")
if [ ${#songs[@]} -eq 0 ]; then
  mkdir -p "$corpus/debs" "$corpus/files"
  for package in $packages; do
    if ! ls "$corpus/debs/${package}"_*.deb >/dev/null 2>&1; then
      (cd "$corpus/debs" && apt-get download "$package" >/dev/null 2>&1) ||
        echo "compare_faithfulness: cannot download $package" >&2
    fi
    for deb in "$corpus/debs/${package}"_*.deb; do
      [ -f "$deb" ] && dpkg-deb -x "$deb" "$corpus/files/$package"
    done
  done
  while IFS= read -r -d '' file; do songs+=("$file"); done < <(
    find "$corpus/files" -type f \( -iname '*.mod' -o -iname '*.s3m' \) -print0 | sort -z)
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '%-44s %-6s %7s %7s %7s %7s\n' song format ours_m ours_L ours_R xmp_m
results="$work/results"
: >"$results"
for song in "${songs[@]}"; do
  name=$(basename "$song")
  ext=$(echo "${name##*.}" | tr 'A-Z' 'a-z')
  # openmpt123 writes its render beside the song: render a copy.
  cp "$song" "$work/song.$ext"
  openmpt123 --render --samplerate 44100 --no-float --filter 2 --force --quiet "$work/song.$ext" >/dev/null 2>&1 || true
  if [ ! -f "$work/song.$ext.wav" ]; then
    echo "compare_faithfulness: openmpt123 does not render $song" >&2
    continue
  fi
  mv "$work/song.$ext.wav" "$work/ref.wav"
  ours="n/a n/a n/a"
  if "$render" -j 1 -o "$work/ours.wav" "$song" >/dev/null 2>&1; then
    ours=$("$compare" "$work/ref.wav" "$work/ours.wav" | cut -d' ' -f1-3)
  fi
  peer="n/a"
  if command -v xmp >/dev/null && xmp -q -i linear -f 44100 -o "$work/xmp.wav" "$song" >/dev/null 2>&1; then
    peer=$("$compare" "$work/ref.wav" "$work/xmp.wav" | cut -d' ' -f1)
  fi
  read -r m l r <<<"$ours"
  printf '%-44s %-6s %7s %7s %7s %7s\n' "${name:0:44}" "$ext" "$m" "$l" "$r" "$peer"
  echo "$ext $m $peer" >>"$results"
  rm -f "$work/ref.wav" "$work/ours.wav" "$work/xmp.wav" "$work/song.$ext"
done

# Per format: median and worst of ours and of xmp, and files below 0.9.
echo
for ext in mod s3m; do
  awk -v ext="$ext" '
    $1 == ext && $2 != "n/a" { ours[n++] = $2 }
    $1 == ext && $3 != "n/a" { peer[p++] = $3 }
    function sortv(a, k,   i, j, t) { for (i = 1; i < k; i++) for (j = i; j > 0 && a[j-1] > a[j]; j--) { t = a[j]; a[j] = a[j-1]; a[j-1] = t } }
    function median(a, k) { return k % 2 ? a[(k-1)/2] : (a[k/2-1] + a[k/2]) / 2 }
    function below(a, k, v,   i, c) { c = 0; for (i = 0; i < k; i++) if (a[i] < v) c++; return c }
    END {
      if (n == 0) exit
      sortv(ours, n); if (p) sortv(peer, p)
      printf "%s: %d songs; ours median %.4f worst %.4f, below 0.9: %d, below 0.95: %d", ext, n, median(ours, n), ours[0], below(ours, n, 0.9), below(ours, n, 0.95)
      if (p) printf "; xmp median %.4f worst %.4f, below 0.9: %d", median(peer, p), peer[0], below(peer, p, 0.9)
      printf "\n"
    }' "$results"
done
