#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Our decoder against FFmpeg's MPEG-1 decoder on the same content at matched bits per
# picture, both single-threaded, timed in the same run. Prints pictures per second of
# each and the ratio (goal: ours at least 1.5 times FFmpeg's). Both sides read their file
# and decode every picture; ours are full pictures only, like FFmpeg's intra-only stream.
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${BIN:-build/bin}
work=${TMPDIR:-/tmp}/quorvan-compare-ffmpeg
pictures=${PICTURES:-900}
quantiser=${QUANTISER:-4}
runs=${RUNS:-5}
mkdir -p "$work"

command -v ffmpeg >/dev/null || { echo "compare-ffmpeg: ffmpeg is not installed" >&2; exit 1; }

# The test content: FFmpeg's own sources, and a pan over a detailed still picture.
[ -f "$work/detail.png" ] || ffmpeg -v error -y -f lavfi -i "mandelbrot=s=2048x900:maxiter=300" \
  -frames:v 1 "$work/detail.png"
declare -A sources=(
  [testsrc2]="-f lavfi -i testsrc2=s=640x224:r=25"
  [mandelbrot]="-f lavfi -i mandelbrot=s=640x224:r=25"
  [pan]="-loop 1 -framerate 25 -i $work/detail.png -vf crop=640:224:x='mod(n*3\,1400)':y=300"
)

# Seconds of decoding, fastest of $runs runs, as each decoder reports it: FFmpeg's
# -benchmark rtime and zrf's --null time, so that process start-up counts for neither.
best_of() {
  local best=""
  for _ in $(seq "$runs"); do
    local t
    t=$("$@")
    best=$(awk -v t="$t" -v best="$best" 'BEGIN { print (best == "" || t < best) ? t : best }')
  done
  echo "$best"
}
ffmpeg_seconds() {
  ffmpeg -hide_banner -nostats -benchmark -threads 1 -i "$1" -f null - 2>&1 | sed -nE 's/.*rtime=([0-9.]+)s.*/\1/p'
}
zrf_seconds() {
  "$bin/zrf" decode --null --threads 1 "$1" | sed -nE 's/.* in ([0-9.]+) s:.*/\1/p'
}

printf '%-11s %9s %9s %6s %12s %12s %7s\n' content "ours B/pic" "ffmpeg B/pic" "q" "ours pic/s" "ffmpeg pic/s" ratio
for name in testsrc2 mandelbrot pan; do
  y4m=$work/$name.$pictures.y4m
  # shellcheck disable=SC2086
  [ -f "$y4m" ] || ffmpeg -v error -y ${sources[$name]} -frames:v "$pictures" -pix_fmt yuv420p \
    -f yuv4mpegpipe "$y4m"
  zrf=$work/$name.$pictures.zrf
  "$bin/zrf" encode --quiet --quantiser "$quantiser" --full-every 1 "$y4m" -o "$zrf" 2>/dev/null
  ours_bytes=$("$bin/zrf" info --json "$zrf" | sed -E 's/.*"video_bytes":([0-9]+).*/\1/')
  ours_bpp=$((ours_bytes / pictures))

  # The FFmpeg quantiser whose pictures come closest to ours in size.
  best_q="" best_diff=""
  for q in 1 2 3 4 5 6 7 8 10 12 14 16 20 24 31; do
    m1v=$work/$name.$pictures.q$q.m1v
    [ -f "$m1v" ] || ffmpeg -v error -y -i "$y4m" -c:v mpeg1video -g 1 -qscale:v "$q" -f mpeg1video "$m1v"
    bpp=$(( $(stat -c %s "$m1v") / pictures ))
    diff=$(( bpp > ours_bpp ? bpp - ours_bpp : ours_bpp - bpp ))
    if [ -z "$best_diff" ] || [ "$diff" -lt "$best_diff" ]; then best_diff=$diff best_q=$q best_bpp=$bpp; fi
  done
  m1v=$work/$name.$pictures.q$best_q.m1v
  match=$(awk -v d="$best_diff" -v o="$ours_bpp" 'BEGIN { print 100 * d / o }')

  ours=$(best_of zrf_seconds "$zrf")
  theirs=$(best_of ffmpeg_seconds "$m1v")
  awk -v n="$name" -v ob="$ours_bpp" -v fb="$best_bpp" -v q="$best_q" -v p="$pictures" \
    -v ot="$ours" -v ft="$theirs" -v m="$match" 'BEGIN {
      printf "%-11s %9d %9d %6s %12.0f %12.0f %7.2f%s\n", n, ob, fb, q, p / ot, p / ft, ft / ot,
        (m > 10 ? sprintf("  (sizes differ by %.0f%%)", m) : "") }'
done
