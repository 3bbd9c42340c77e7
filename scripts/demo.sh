#!/usr/bin/env bash
# Installs what is needed, builds the program and the device simulator, and starts both: the
# simulator plays a device on a pseudo-terminal, writing itself into the program folder's
# CRV_Config.ini ("Ports" section), and the program connects to it.
#
# Usage: demo.sh [arvel7|vantril|leds|spectrum] [program options...]
#
# Without a product the demo plays an Arvel7 and keeps an existing configuration (without one
# it writes one that names the Arvel7 panel and the simulator's port). Naming a product sets
# the configuration's panel and port to that product and the simulator. "spectrum" also gives
# the program the simulated spectrometer library (build/speclink-sim, through LD_LIBRARY_PATH),
# which shows the LEDs that the simulated device has switched on.
# Closing the program ends the simulator; Ctrl-C ends both.
set -euo pipefail
cd "$(dirname "$0")/.."

product=
case "${1:-}" in
  arvel7) product=arvel7 panel=Arvel7.uir ;;
  vantril) product=vantril panel=Vantril.uir ;;
  leds) product=leds panel=DINAMIC_LEDS.uir ;;
  spectrum) product=spectrum panel=MAINUISPECTRA.UIR ;;
  -*|"") ;;
  *) echo "demo: unknown product '$1' (arvel7, vantril, leds or spectrum)" >&2; exit 2 ;;
esac
[ -n "$product" ] && shift
./scripts/install-deps.sh
./scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_BUILD_TESTS=OFF

bin=build/bin
config=$bin/CRV_Config.ini
had_config=0
[ -e "$config" ] && had_config=1

run=$(mktemp -d)
sim_pid=
# The simulated device and the simulated spectrometer library share the LEDs through this file.
export CORVANE_SIM_LED_STATE=$run/leds
cleanup() {
  if [ -n "$sim_pid" ]; then
    kill "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
  fi
  rm -rf "$run"
}
trap cleanup EXIT

# The saved port of an earlier run: the simulator takes that number again (it removed its line
# when it ended), so the program finds it at start run after run.
saved=
[ "$had_config" = 1 ] && saved=$(sed -n 's/^Power=\([0-9][0-9]*\)[[:space:]]*$/\1/p' "$config" | head -n 1)
# Only a free number: one that names another device stays that device's.
if [ -n "$saved" ] && grep -qi "^COM${saved}[[:space:]]*=" "$config"; then saved=; fi
"$bin/corvane-sim" --product "${product:-arvel7}" --config "$config" --path-file "$run/path" \
  ${saved:+--port "$saved"} --log build/corvane-sim.log &
sim_pid=$!
for _ in $(seq 100); do
  [ -s "$run/path" ] && break
  kill -0 "$sim_pid" 2>/dev/null || { echo "demo: the simulator did not start" >&2; exit 1; }
  sleep 0.1
done
terminal=$(head -n 1 "$run/path")
port=$(sed -n "s|^COM\([0-9]*\)=${terminal}\$|\1|p" "$config" | head -n 1)
if [ -z "$port" ]; then
  echo "demo: the simulator's port is missing from $config" >&2
  exit 1
fi

# Sets KEY=VALUE in the section [Section] of the configuration (added where missing).
set_key() {
  awk -v key="$1" -v value="$2" '
    /^\[/ { if (in_section && !done) { print key "=" value; done = 1 } in_section = ($0 == "[Section]") }
    in_section && index($0, key "=") == 1 { if (!done) print key "=" value; done = 1; next }
    { print }
    END { if (!done) { if (!in_section) print "[Section]"; print key "=" value } }
  ' "$config" >"$config.demo" && mv "$config.demo" "$config"
}

if [ "$had_config" = 0 ]; then
  printf '[Section]\nKey=%s\nPower=%s\nSoftwareName=Corvane Control\n' \
    "${panel:-Arvel7.uir}" "$port" >>"$config"
elif [ -n "$product" ]; then
  set_key Key "$panel"
  set_key Power "$port"
fi
echo "demo: simulated ${product:-arvel7} on COM$port ($terminal); its traffic goes to build/corvane-sim.log"
[ "$had_config" = 1 ] && [ -z "$product" ] && echo "demo: $config was kept; choose COM$port in the port list"
if [ "$product" = spectrum ]; then
  export LD_LIBRARY_PATH=$PWD/build/speclink-sim${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}
  echo "demo: the simulated spectrometer library is build/speclink-sim/libSpecLink.so;" \
    "spectra and parameter files go to $bin/DATA/<prefix>"
fi

"$bin/corvane-control" "$@"
