#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Processor time of the viewer's window playing the demo in its 4 cells, against
# `mpv --vo=x11` playing the same grid exported to H.264 by zrf export, both at once, each
# on an Xvfb server of its own, in one run. The figures are of the player process alone
# (every thread) and, beside them, with its X server, from /proc over the same seconds
# after both have started.
#
#   bench/window_cpu.sh [SECONDS]      (default 20)
set -uo pipefail
cd "$(dirname "$0")/.."
bin=build/bin
demo=build/samples/demo.zrf
seconds=${1:-20}
warmup=4
tick=$(getconf CLK_TCK)

for need in "$bin/quorvan-viewer" "$bin/zrf" "$demo"; do
  [ -e "$need" ] || { echo "window cpu: $need is missing; run 'make' first"; exit 1; }
done
if ! command -v Xvfb >/dev/null; then
  echo "window cpu: skipped, Xvfb is not installed"
  exit 0
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/window_cpu.XXXXXX")
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# An X server on a display number it picks itself: sets x_pid and x_display.
start_x() {
  local file="$work/display.$1"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$file" >/dev/null 2>&1 &
  x_pid=$!
  pids+=("$x_pid")
  for _ in $(seq 100); do
    x_display=$(head -n 1 "$file" 2>/dev/null)
    [ -n "$x_display" ] && return 0
    sleep 0.1
  done
  return 1
}

# User plus system ticks of a process, 0 once it is gone.
ticks() { awk '{print $14 + $15}' "/proc/$1/stat" 2>/dev/null || echo 0; }

start_x ours || { echo "window cpu: Xvfb did not start"; exit 1; }
ours_xpid=$x_pid
ours_display=$x_display
# The window's default video area is 640 x 448: the grid is exported at that size, with the
# labels the window draws, long enough for the warm-up and the run.
span=$((warmup + seconds + 5))
"$bin/zrf" export "$demo" --grid 4 --labels --size 640x448 \
  --from "2026-01-15 10:00:00" --to "2026-01-15 10:00:$(printf %02d "$span")" \
  -o "$work/grid.mp4" >/dev/null 2>&1 || { echo "window cpu: zrf export failed"; exit 1; }

# The viewer with settings of its own (4 cells for the demo's 4 cameras), sound to SDL's
# dummy driver, which plays at the device's pace.
mkdir -p "$work/config"
XDG_CONFIG_HOME="$work/config" SDL_AUDIODRIVER=dummy DISPLAY=":$ours_display" \
  "$bin/quorvan-viewer" "$demo" >"$work/viewer.log" 2>&1 &
viewer=$!
pids+=($viewer)

peer=""
if command -v mpv >/dev/null; then
  start_x peer || { echo "window cpu: Xvfb did not start"; exit 1; }
  peer_xpid=$x_pid
  DISPLAY=":$x_display" mpv --no-config --vo=x11 --ao=null --really-quiet --no-osc \
    --no-input-default-bindings "$work/grid.mp4" >/dev/null 2>&1 &
  peer=$!
  pids+=($peer)
fi

sleep "$warmup"
v0=$(ticks "$viewer"); vx0=$(ticks "$ours_xpid")
[ -n "$peer" ] && { m0=$(ticks "$peer"); mx0=$(ticks "$peer_xpid"); }
sleep "$seconds"
v1=$(ticks "$viewer"); vx1=$(ticks "$ours_xpid")
[ -n "$peer" ] && { m1=$(ticks "$peer"); mx1=$(ticks "$peer_xpid"); }
if ! kill -0 "$viewer" 2>/dev/null; then
  echo "window cpu: the viewer ended early: $(head -c 400 "$work/viewer.log")"
  exit 1
fi

rate() { awk -v t="$1" -v hz="$tick" -v s="$seconds" 'BEGIN {printf "%.4f", t / hz / s}'; }
ours=$(rate $((v1 - v0)))
ours_all=$(rate $((v1 - v0 + vx1 - vx0)))
echo "run                  ${seconds} s after ${warmup} s of start-up, each player on an Xvfb of its own"
echo "ours                 quorvan-viewer, the demo in 4 cells: ${ours} CPU s/s (${ours_all} with its X server)"
if [ -z "$peer" ]; then
  echo "peer                 skipped: mpv is not installed (apt-get install mpv)"
  echo "window cpu: viewer ${ours} CPU s/s  (goal <= 1.0 x mpv: not measured)"
  exit 0
fi
if ! kill -0 "$peer" 2>/dev/null; then
  echo "window cpu: mpv ended before the run did"
  exit 1
fi
theirs=$(rate $((m1 - m0)))
theirs_all=$(rate $((m1 - m0 + mx1 - mx0)))
echo "peer                 mpv --vo=x11, the grid exported to H.264 (640x448): ${theirs} CPU s/s (${theirs_all} with its X server)"
awk -v a="$ours" -v b="$theirs" -v aa="$ours_all" -v bb="$theirs_all" 'BEGIN {
  r = b > 0 ? a / b : 0; rr = bb > 0 ? aa / bb : 0
  printf "window cpu: viewer %.4f CPU s/s  mpv %.4f  ratio %.2f  (goal <= 1.0: %s)  with X servers ratio %.2f\n",
    a, b, r, (b > 0 && r <= 1.0) ? "met" : "MISSED", rr }'
