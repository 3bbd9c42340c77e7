#!/usr/bin/env bash
# Takes the README's picture of the spectrum panel after a measurement run: the program runs on a
# private X display (Xvfb) in a program folder of its own, connected to the device simulator
# (spectrum product) and using the simulated spectrometer library; a person's clicks and typing
# are played with xdotool (LED powers 30 % and 20 %, 3 cycles, "Take Graph"), then the screen is
# taken with ImageMagick's import into docs/screenshots/MAINUISPECTRA-run.png.
# Usage: spectrum-screenshot.sh [BUILD_DIR]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
if [ ! -x "$dir/bin/corvane-control" ] || [ ! -e "$dir/speclink-sim/libSpecLink.so" ]; then
  ./scripts/install-deps.sh
  cmake -S . -B "$dir" -G Ninja -DCORVANE_BUILD_VIEW=ON >/dev/null
  cmake --build "$dir" --target corvane-control corvane-sim speclink-sim corvane_panels
fi

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# The program folder: the program (a copy, so that its folder is this one), the panel files,
# the configuration and, beside the program, the simulated spectrometer library.
cp "$dir/bin/corvane-control" "$work/"
for f in "$dir"/bin/*.uir "$dir"/bin/*.UIR; do ln -s "$PWD/$f" "$work/"; done
ln -s "$PWD/$dir/speclink-sim/libSpecLink.so" "$work/libSpecLink.so"
export CORVANE_SIM_LED_STATE=$work/leds
"$dir/bin/corvane-sim" --product spectrum --config "$work/CRV_Config.ini" --port 3 \
  --path-file "$work/path" --log "$work/sim.log" &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/path" ] && break; sleep 0.1; done
printf '[Section]\nKey=MAINUISPECTRA.UIR\nPower=3\nSoftwareName=Corvane Control\n' >>"$work/CRV_Config.ini"

Xvfb :77 -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
export DISPLAY=:77
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.2; done

"$work/corvane-control" >"$work/program.log" 2>&1 &
pids+=($!)
window=$(xdotool search --sync --name "Corvane Control" | head -n 1)
# Until the device has answered the window shows the connection panel alone.
for _ in $(seq 100); do
  width=$(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: \([0-9]*\)x.*/\1/p')
  [ "${width:-0}" -gt 800 ] && break
  sleep 0.1
done
sleep 1
xdotool windowmove "$window" 0 0
sleep 0.5

# Types a value into the control at (x, y) of the panel, as a person does.
type_at() {
  xdotool mousemove --window "$window" "$1" "$2" click --repeat 3 1
  xdotool key --window "$window" ctrl+a
  xdotool type --window "$window" "$3"
  xdotool key --window "$window" Return
  sleep 0.3
}
type_at 70 406 30     # LED 0 power, percent
type_at 280 406 20    # LED 1 power
type_at 267 502 3     # cycles
type_at 372 502 200   # time between cycles, ms
xdotool mousemove --window "$window" 75 545 click 1   # Take Graph
# The run: 3 cycles of two LEDs, then the controls are undimmed again.
for _ in $(seq 100); do
  [ "$(ls "$work"/DATA/Run/*.csv 2>/dev/null | wc -l)" -ge 6 ] && break
  sleep 0.2
done
sleep 2
mkdir -p docs/screenshots
import -window root -crop "$(xdotool getwindowgeometry "$window" |
  sed -n 's/.*Geometry: \([0-9]*x[0-9]*\).*/\1/p')+0+0" docs/screenshots/MAINUISPECTRA-run.png
ls "$work"/DATA/Run
echo docs/screenshots/MAINUISPECTRA-run.png
