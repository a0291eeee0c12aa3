#!/usr/bin/env bash
# Starts the built tavrin in a real X window (Xvfb) against the stand-in
# services, presses Return and checks that both charts are on screen.
# Arguments: source dir, work dir, build type, sanitize (ON/OFF).
set -euo pipefail
source_dir=$1
work=$2
build_type=$3
sanitize=$4
mkdir -p "$work"
work=$(cd "$work" && pwd)
build="$work/build"
data="$work/data"
runtime="$work/runtime"
rm -rf "$data" "$runtime" "$work/xvfb.log"
mkdir -p "$data" "$runtime"
chmod 700 "$runtime"
export XDG_RUNTIME_DIR="$runtime" XDG_DATA_HOME="$data"

pids=()
cleanup() { for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done; }
trap cleanup EXIT

# The services first: their ports go into the program's build settings.
cmake -S "$source_dir" -B "$build" -DCMAKE_BUILD_TYPE="$build_type" -DTAVRIN_SANITIZE="$sanitize" \
  -DTAVRIN_BUILD_TESTS=OFF -DTAVRIN_BUILD_SERVICES=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target tavrin-services >/dev/null
QT_QPA_PLATFORM=offscreen "$build/tools/services/tavrin-services" >"$work/services.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do grep -q '^maker ' "$work/services.log" && break; sleep 0.1; done
finance=$(awk '/^finance /{print $2}' "$work/services.log")
web=$(awk '/^chart /{print $2}' "$work/services.log")
[ -n "$finance" ] && [ -n "$web" ] || { cat "$work/services.log"; exit 1; }

# The stand-in's CA is trusted through the system's store, as a real host's
# is: the program runs in a mount namespace where the store holds it. Where
# no namespace can be made (not root), it is given as the extra CA instead.
if unshare --mount --propagation private true 2>/dev/null; then
  extra_ca=""
  tavrin=("$source_dir/tests/platform/systemstore/with_ca_in_system_store.sh" "$build/certs/ca.pem" "$build/tavrin")
else
  echo "no mount namespace: the stand-in CA is given as the extra CA"
  extra_ca="$build/certs/ca.pem"
  tavrin=("$build/tavrin")
fi
cmake -S "$source_dir" -B "$build" -DTAVRIN_FINANCE_HOST="$finance" -DTAVRIN_CHART_HOST="$web" \
  -DTAVRIN_MAKER_HOST="$web" -DTAVRIN_FINANCE_CA_FILE="$extra_ca" >/dev/null
cmake --build "$build" -j"$(nproc)" --target tavrin >/dev/null

source "$source_dir/tests/gui/xdisplay.sh"
start_xvfb "$work"

QT_QPA_PLATFORM=xcb "${tavrin[@]}" >"$work/tavrin.log" 2>&1 &
pids+=($!)
window=$(tavrin_window "$work/tavrin.log")
xdotool windowfocus --sync "$window"
xdotool key Return

# Both charts arrive through the stand-ins; wait for the FDI chart's bands.
shot="$work/shot.png"
for _ in $(seq 120); do
  sleep 0.5
  import -window root "$shot"
  colours=$(convert "$shot" -format %c histogram:info:-)
  green=$(grep -c '#00FF00' <<<"$colours" || true)
  red=$(grep -c '#FF0000' <<<"$colours" || true)
  blue=$(grep -c '#0000FF' <<<"$colours" || true)
  purple=$(grep -c '#CA08FA' <<<"$colours" || true)
  if [ "$green" -gt 0 ] && [ "$red" -gt 0 ] && [ "$blue" -gt 0 ] && [ "$purple" -gt 0 ]; then
    echo "both charts shown: $shot"
    exit 0
  fi
done
echo "charts not shown (green $green, red $red, blue $blue, purple $purple); screenshot: $shot"
cat "$work/tavrin.log" "$work/services.log"
exit 1
