#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# zrf export against FFmpeg's own pipeline, both on one thread, timed in the same run.
# Ours: the demo's channel 0 straight from the recording to H.264 (CRF 23, veryfast) at the
# export's size. FFmpeg's: the same pictures, held as an MPEG-1 intra-only file of matched
# bits per picture, decoded, scaled to the same size and encoded with the same settings.
# Prints both times and the ratio (goal: ours no slower, ratio <= 1.0). Then the demo's
# 4-camera grid with labels at 640 x 448, against real time (goal: at least 10 times).
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${BIN:-build/bin}
demo=build/samples/demo.zrf
work=${TMPDIR:-/tmp}/quorvan-export-ffmpeg
runs=${RUNS:-5}
mkdir -p "$work"
command -v ffmpeg >/dev/null || { echo "export-ffmpeg: ffmpeg is not installed" >&2; exit 1; }
[ -f "$demo" ] || { echo "export-ffmpeg: $demo is missing; run 'make' first" >&2; exit 1; }

# Seconds of a command as "wall cpu" (cpu: user + system), the best of $runs runs of each.
# Both pipelines run on one thread, so CPU time is the fairer figure on a shared machine.
measure() {
  local TIMEFORMAT='%R %U %S' t
  t=$( { time "$@" >/dev/null 2>&1; } 2>&1 )
  awk -v t="$t" 'BEGIN { split(t, f, " "); print f[1], f[2] + f[3] }'
}
best() {  # best "wall cpu" of the given pairs
  awk 'NR == 1 || $1 < w { w = $1 } NR == 1 || $2 < c { c = $2 } END { print w, c }'
}

# Channel 0's pictures, its bytes per picture in the recording, and the MPEG-1 quantiser
# whose intra-only pictures come closest to that.
y4m=$work/channel0.y4m
"$bin/zrf" decode --quiet --channel 0 --y4m "$demo" -o "$y4m"
pictures=$("$bin/zrf" decode --quiet --channel 0 --framecrc "$demo" | wc -l)
ours_bytes=$("$bin/zrf" units "$demo" | awk '$2 == "video" && $3 == 0 { n += $4 } END { print n }')
ours_bpp=$((ours_bytes / pictures))
best_q="" best_diff=""
for q in 1 2 3 4 5 6 7 8 10 12 14 16 20 24 31; do
  m1v=$work/channel0.q$q.m1v
  [ -f "$m1v" ] || ffmpeg -v error -y -r 25 -i "$y4m" -fps_mode passthrough -c:v mpeg1video -g 1 -qscale:v "$q" -f mpeg1video "$m1v"
  bpp=$(( $(stat -c %s "$m1v") / pictures ))
  diff=$(( bpp > ours_bpp ? bpp - ours_bpp : ours_bpp - bpp ))
  if [ -z "$best_diff" ] || [ "$diff" -lt "$best_diff" ]; then best_diff=$diff best_q=$q best_bpp=$bpp; fi
done
m1v=$work/channel0.q$best_q.m1v
size=$("$bin/zrf" export "$demo" -o "$work/probe.mkv" -y --no-audio --codec ffv1 --to "2026-01-15 10:00:01" 2>&1 |
  sed -nE 's/.* frames of ([0-9]+)x([0-9]+) .*/\1:\2/p')

ours_cmd=("$bin/zrf" export "$demo" -o "$work/ours.mp4" -y --quiet --channel 0 --no-audio
  --codec h264 --crf 23 --threads 1)
# The MPEG-1 file plays at 25 per second (it has no slower rate); read at the export's own
# rate, every picture is encoded once, as ours are.
rate=$(ffprobe -v error -select_streams v -show_entries stream=r_frame_rate -of csv=p=0 "$work/probe.mkv")
theirs_cmd=(ffmpeg -v error -y -threads 1 -r "$rate" -i "$m1v" -fps_mode passthrough -filter_threads 1
  -vf "scale=$size:flags=bilinear" -c:v libx264 -preset veryfast -crf 23 -threads 1 -an "$work/theirs.mp4")
ours_runs="" theirs_runs=""
for _ in $(seq "$runs"); do  # alternating, so that a busy moment hits both
  ours_runs+="$(measure "${ours_cmd[@]}")"$'\n'
  theirs_runs+="$(measure "${theirs_cmd[@]}")"$'\n'
done
read -r ours_wall ours_cpu <<<"$(printf '%s' "$ours_runs" | best)"
read -r theirs_wall theirs_cpu <<<"$(printf '%s' "$theirs_runs" | best)"
ours_frames=$(ffprobe -v error -count_packets -select_streams v -show_entries stream=nb_read_packets -of csv=p=0 "$work/ours.mp4")
theirs_frames=$(ffprobe -v error -count_packets -select_streams v -show_entries stream=nb_read_packets -of csv=p=0 "$work/theirs.mp4")
echo "channel 0 to H.264 at ${size/:/x}, CRF 23 veryfast, one thread (best of $runs):"
awk -v ob="$ours_bpp" -v fb="$best_bpp" -v q="$best_q" -v of="$ours_frames" -v ff="$theirs_frames" \
  -v ow="$ours_wall" -v oc="$ours_cpu" -v tw="$theirs_wall" -v tc="$theirs_cpu" 'BEGIN {
  printf "  zrf export from the recording (%d B/picture): %7.3f s wall %7.3f s CPU, %d frames\n", ob, ow, oc, of
  printf "  ffmpeg from MPEG-1 intra q%d (%d B/picture):  %7.3f s wall %7.3f s CPU, %d frames\n", q, fb, tw, tc, ff
  printf "  ratio ours/ffmpeg: %.2f CPU, %.2f wall (goal <= 1.0)\n", oc / tc, ow / tw }'

# The grid with labels: 60 s of recording.
duration=$("$bin/zrf" info "$demo" | awk '$1 == "time" && $2 == "span" { print $3 }')
grid_runs=""
for _ in $(seq "$runs"); do
  grid_runs+="$(measure "$bin/zrf" export "$demo" -o "$work/grid.mp4" -y --quiet --grid 4 --labels \
    --size 640x448 --codec h264 --crf 23 --threads 1)"$'\n'
done
read -r grid_wall grid_cpu <<<"$(printf '%s' "$grid_runs" | best)"
awk -v d="$duration" -v w="$grid_wall" -v c="$grid_cpu" 'BEGIN {
  printf "4-camera grid with labels to H.264 640x448, one thread: %.0f s of recording in %.3f s wall (%.3f s CPU) = %.1fx real time (goal >= 10x)\n", d, w, c, d / w }'
