#!/usr/bin/env bash
# Renders every shipped product panel, as the program shows it once a device has answered, into
# docs/screenshots/<panel>.png (Qt's offscreen platform: no display needed).
# Usage: screenshots.sh [BUILD_DIR]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
./scripts/install-deps.sh
cmake -S . -B "$dir" -G Ninja -DCORVANE_BUILD_VIEW=ON >/dev/null
cmake --build "$dir" --target corvane-screenshot corvane_panels

mkdir -p docs/screenshots
panels=(Arvel7.uir Arvel7-STBL.uir DINAMIC_LEDS.uir Nodal.uir Vantril.uir MAINUISPECTRA.UIR
        TESTOPTIONS.UIR GetProduct.uir GetProductIn.uir AboutSoft.uir AboutFile.uir)
for panel in "${panels[@]}"; do
  out="docs/screenshots/${panel%.*}.png"
  QT_QPA_PLATFORM=offscreen "$dir/bin/corvane-screenshot" "$panel" "$out"
  echo "$out"
done

# The Arvel7 panel connected to the device simulator, with live readings: the view test that
# drives it writes the picture when CORVANE_SCREENSHOT_DIR is set.
cmake --build "$dir" --target view_test_connected_arvel7 corvane-sim
CORVANE_SCREENSHOT_DIR="$PWD/docs/screenshots" QT_QPA_PLATFORM=offscreen \
  ctest --test-dir "$dir" -R '^ConnectedArvel7\.' --output-on-failure >/dev/null
echo docs/screenshots/Arvel7-connected.png

# The debug panel with the traffic of the simulated device, from the view test that uses it.
cmake --build "$dir" --target view_test_debug_panel corvane-sim
CORVANE_SCREENSHOT_DIR="$PWD/docs/screenshots" QT_QPA_PLATFORM=offscreen \
  ctest --test-dir "$dir" -R '^DebugPanelView\.' --output-on-failure >/dev/null
echo docs/screenshots/DebugFile.png

# Live pictures on a virtual X display (Xvfb, 1600 x 1000, no window manager): the program in a
# program folder of its own, connected to the device simulator, used with xdotool and photographed
# with ImageMagick's import (the root window, cut to the program's window).
cmake --build "$dir" --target corvane-control corvane-sim speclink-sim
work=$(mktemp -d)
cleanup() {
  for pid in ${program:-} ${sim:-} ${xvfb:-}; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
exec 5<> "$work/displayfd"
Xvfb -displayfd 5 -screen 0 1600x1000x24 -nolisten tcp > "$work/xvfb.out" 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/displayfd" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$work/displayfd")"

# live_picture PANEL PRODUCT CHANNELS PICTURE [ACTION...]: ACTION is "click X Y" (in the window),
# "type TEXT", "key KEY" or "wait SECONDS".
live_picture() {
  local panel=$1 product=$2 channels=$3 picture=$4
  shift 4
  local folder="$work/program"
  rm -rf "$folder"
  mkdir -p "$folder"
  cp "$dir/bin/corvane-control" "$folder/"
  cp panels/*.uir panels/*.UIR "$folder/"
  # The spectrum product: the simulated spectrometer library beside the program, sharing the
  # simulated device's LEDs.
  if [ "$product" = spectrum ]; then
    cp "$dir/speclink-sim/libSpecLink.so" "$folder/"
    export CORVANE_SIM_LED_STATE="$folder/leds"
  fi
  "$dir/bin/corvane-sim" --product "$product" --channels "$channels" --port 3 \
    --config "$folder/CRV_Config.ini" --path-file "$folder/sim.path" > "$folder/sim.out" 2>&1 &
  sim=$!
  for _ in $(seq 100); do [ -s "$folder/sim.path" ] && break; sleep 0.1; done
  printf '[Section]\nKey=%s\nPower=3\n' "$panel" >> "$folder/CRV_Config.ini"
  "$folder/corvane-control" > "$folder/program.out" 2>&1 &
  program=$!
  local window
  window=$(xdotool search --sync --onlyvisible --pid "$program" | head -n1)
  sleep 4 # the device's answer: the LED group and the whole panel
  while [ $# -gt 0 ]; do
    case $1 in
      click) xdotool mousemove --window "$window" "$2" "$3" click 1; shift 3 ;;
      type) xdotool type --delay 50 "$2"; shift 2 ;;
      key) xdotool key "$2"; shift 2 ;;
      wait) sleep "$2"; shift 2 ;;
    esac
    sleep 0.5
  done
  eval "$(xdotool getwindowgeometry --shell "$window")"
  import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$picture"
  kill "$program"; wait "$program" 2>/dev/null || true
  kill "$sim"; wait "$sim" 2>/dev/null || true
  program= sim=
  echo "$picture"
}

# Arvel7 with a device of 4 LED channels: DAC 2000, "Show Graph >>", the graph switched on and
# running for 20 s. The graph lies right of the LED group (113 pixels a channel), so its panel
# starts 10 pixels right of the narrow panel's edge (633 for 4 channels); its controls are laid
# out 720 x 400 and scaled to the 900 x 500 the frame leaves.
live_picture Arvel7.uir arvel7 4 docs/screenshots/Arvel7-4-channels-graph.png \
  click 50 212 key ctrl+a type 2000 key Return \
  click 100 434 \
  click $((643 + 375)) $((32 + 475)) \
  wait 8 click 50 212 key ctrl+a type 3000 key Return wait 12
# Arvel7 with its own device (one LED channel): DAC 800, "Show Graph >>", the graph switched on
# and running for a minute while the DAC is set four more times.
live_picture Arvel7.uir arvel7 1 docs/screenshots/Arvel7-graph.png \
  click 50 212 key ctrl+a type 800 key Return \
  click 100 434 \
  click 735 508 \
  wait 14 click 50 212 key ctrl+a type 1600 key Return \
  wait 14 click 50 212 key ctrl+a type 2600 key Return \
  wait 14 click 50 212 key ctrl+a type 1200 key Return \
  wait 14 click 50 212 key ctrl+a type 2000 key Return wait 8
# The dynamic-LED panel with a device of 8 channels.
live_picture DINAMIC_LEDS.uir leds 8 docs/screenshots/DINAMIC_LEDS-8-channels.png
# The spectrum panel after a measurement run: LED powers 30 % and 20 %, prefix "Run", 3 cycles
# 200 ms apart, "Take Graph"; the six spectra (blue LED 0 at 450 nm, amber LED 1 at 600 nm) are
# plotted and written under DATA/Run.
live_picture MAINUISPECTRA.UIR spectrum 2 docs/screenshots/MAINUISPECTRA-run.png \
  click 70 406 key ctrl+a type 30 key Return \
  click 280 406 key ctrl+a type 20 key Return \
  click 267 502 key ctrl+a type 3 key Return \
  click 372 502 key ctrl+a type 200 key Return \
  click 75 545 wait 6
