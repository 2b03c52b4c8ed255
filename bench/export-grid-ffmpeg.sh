#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# zrf export of a 16-camera grid against FFmpeg's own pipeline for the same transcode, both
# with every thread they want (--threads 0, -threads 0), timed in the same run.
# Ours: the 16 cameras straight from the recording into a 4 x 4 grid of 640 x 448, H.264
# CRF 23 veryfast. FFmpeg's: the same pictures, held as 16 MPEG-1 intra-only files of
# matched bits per picture, decoded, scaled into the same grid (xstack) and encoded with the
# same settings, one output frame per round of the cameras as ours. Prints both times and
# the ratio (goal: ours at most half of FFmpeg's, ratio <= 0.5).
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${BIN:-build/bin}
runs=${RUNS:-3}
work=$(mktemp -d "${TMPDIR:-/tmp}/quorvan-export-grid.XXXXXX")
trap 'rm -rf "$work"' EXIT
command -v ffmpeg >/dev/null || { echo "export-grid-ffmpeg: ffmpeg is not installed" >&2; exit 1; }
[ -x "$bin/parallel_decode" ] || { echo "export-grid-ffmpeg: $bin/parallel_decode is missing; run 'make' first" >&2; exit 1; }

zrf=$work/sixteen.zrf
"$bin/parallel_decode" --write "$zrf" --repeats 10

measure() {  # wall seconds of a command
  local TIMEFORMAT='%R' t
  t=$( { time "$@" >/dev/null 2>&1; } 2>&1 )
  echo "$t"
}

# Each camera's pictures, and the MPEG-1 quantiser whose intra-only pictures come closest
# to the recording's bytes per picture (matched on camera 0, used for all).
pictures=$("$bin/zrf" decode --quiet --threads 1 --channel 0 --framecrc "$zrf" | wc -l)
ours_bytes=$("$bin/zrf" units "$zrf" | awk '$2 == "video" && $3 == 0 { n += $4 } END { print n }')
ours_bpp=$((ours_bytes / pictures))
y4m() { "$bin/zrf" decode --quiet --channel "$1" --y4m "$zrf" -o -; }
best_q="" best_diff=""
for q in 2 3 4 5 6 8 10 12 16; do
  y4m 0 | ffmpeg -v error -y -r 25 -i - -fps_mode passthrough -c:v mpeg1video -g 1 -qscale:v "$q" -f mpeg1video "$work/q.m1v"
  bpp=$(( $(stat -c %s "$work/q.m1v") / pictures ))
  diff=$(( bpp > ours_bpp ? bpp - ours_bpp : ours_bpp - bpp ))
  if [ -z "$best_diff" ] || [ "$diff" -lt "$best_diff" ]; then best_diff=$diff best_q=$q best_bpp=$bpp; fi
done
for c in $(seq 0 15); do
  y4m "$c" | ffmpeg -v error -y -r 25 -i - -fps_mode passthrough -c:v mpeg1video -g 1 -qscale:v "$best_q" -f mpeg1video "$work/c$c.m1v"
done

ours_cmd=("$bin/zrf" export "$zrf" -o "$work/ours.mp4" -y --quiet --grid 16 --size 640x448
  --no-audio --codec h264 --crf 23 --threads 0)
"${ours_cmd[@]}"
rate=$(ffprobe -v error -select_streams v -show_entries stream=r_frame_rate -of csv=p=0 "$work/ours.mp4")
inputs=() scales="" stack="" layout=""
for c in $(seq 0 15); do
  inputs+=(-r "$rate" -i "$work/c$c.m1v")
  scales+="[$c:v]scale=160:112:flags=bilinear[s$c];"
  stack+="[s$c]"
  layout+="$(( c % 4 * 160 ))_$(( c / 4 * 112 ))|"
done
theirs_cmd=(ffmpeg -v error -y -threads 0 "${inputs[@]}" -filter_complex
  "${scales}${stack}xstack=inputs=16:layout=${layout%|}[grid]" -map "[grid]" -fps_mode passthrough
  -c:v libx264 -preset veryfast -crf 23 -threads 0 -an "$work/theirs.mp4")
ours_best="" theirs_best=""
for _ in $(seq "$runs"); do  # alternating, so that a busy moment hits both
  t=$(measure "${ours_cmd[@]}")
  ours_best=$(awk -v t="$t" -v b="$ours_best" 'BEGIN { print (b == "" || t < b) ? t : b }')
  t=$(measure "${theirs_cmd[@]}")
  theirs_best=$(awk -v t="$t" -v b="$theirs_best" 'BEGIN { print (b == "" || t < b) ? t : b }')
done
frames() {
  ffprobe -v error -count_packets -select_streams v -show_entries stream=nb_read_packets -of csv=p=0 "$1"
}
echo "16-camera grid to H.264 640x448, CRF 23 veryfast, every thread (best of $runs; $(nproc) processors):"
awk -v ob="$ours_bpp" -v fb="$best_bpp" -v q="$best_q" -v of="$(frames "$work/ours.mp4")" \
  -v ff="$(frames "$work/theirs.mp4")" -v o="$ours_best" -v t="$theirs_best" 'BEGIN {
  printf "  zrf export --threads 0 from the recording (%d B/picture): %7.3f s, %d frames\n", ob, o, of
  printf "  ffmpeg -threads 0 from 16 MPEG-1 intra q%d (%d B/picture): %7.3f s, %d frames\n", q, fb, t, ff
  printf "  ratio ours/ffmpeg: %.2f (goal <= 0.5)\n", o / t }'
