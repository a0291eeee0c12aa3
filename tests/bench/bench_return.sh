#!/usr/bin/env bash
# Times, in a real X window, Return in the chart window to the price-history
# request arriving at the stand-in service, for this tree's tavrin and a base
# commit's, side by side: they take turns, a fresh launch each round, with
# the stand-in's CA trusted through the system's store as a real host's is
# (a mount namespace: needs root). Release builds in build/bench-return.
# Usage: tests/bench/bench_return.sh [base commit] [rounds] [presses a round]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
base=${1:-9285ae5}
rounds=${2:-5}
presses=${3:-10}
work="$root/build/bench-return"
mkdir -p "$work"
runtime=$(mktemp -d)
export XDG_RUNTIME_DIR="$runtime"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$runtime"
}
trap cleanup EXIT

cmake -S "$root" -B "$work/current" -DCMAKE_BUILD_TYPE=Release -DTAVRIN_BUILD_TESTS=OFF \
  -DTAVRIN_BUILD_SERVICES=ON >/dev/null
cmake --build "$work/current" -j"$(nproc)" --target tavrin-services >/dev/null
log="$work/services.log"
QT_QPA_PLATFORM=offscreen "$work/current/tools/services/tavrin-services" --log-requests >"$log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do grep -q '^maker ' "$log" && break; sleep 0.1; done
finance=$(awk '/^finance /{print $2}' "$log")
web=$(awk '/^chart /{print $2}' "$log")
hosts=(-DTAVRIN_FINANCE_HOST="$finance" -DTAVRIN_CHART_HOST="$web" -DTAVRIN_MAKER_HOST="$web"
       -DTAVRIN_FINANCE_CA_FILE=)

[ -d "$work/base-src" ] || git -C "$root" worktree add --detach "$work/base-src" "$base" >/dev/null
git -C "$work/base-src" checkout -q --detach "$base"
cmake -S "$work/base-src" -B "$work/base" -DCMAKE_BUILD_TYPE=Release -DTAVRIN_BUILD_TESTS=OFF "${hosts[@]}" >/dev/null
cmake --build "$work/base" -j"$(nproc)" --target tavrin >/dev/null
cmake -S "$root" -B "$work/current" "${hosts[@]}" >/dev/null
cmake --build "$work/current" -j"$(nproc)" --target tavrin >/dev/null

source "$root/tests/gui/xdisplay.sh"
start_xvfb "$work"

in_store="$root/tests/platform/systemstore/with_ca_in_system_store.sh"
results="$work/results.txt"
: >"$results"
# The request line of kind ("/table.csv" or "/chart") after line number from.
arrivals() { tail -n +"$(($1 + 1))" "$log" | awk -v kind="$2" '$1 == "request" && index($3, kind) == 1 {print $2}'; }
for round in $(seq "$rounds"); do
  for build in base current; do
    data=$(mktemp -d)
    XDG_DATA_HOME="$data" QT_QPA_PLATFORM=xcb "$in_store" "$work/current/certs/ca.pem" "$work/$build/tavrin" \
      >"$work/tavrin-$build.log" 2>&1 &
    app=$!
    window=$(tavrin_window "$work/tavrin-$build.log")
    xdotool windowfocus --sync "$window"
    sleep 1
    for press in $(seq "$presses"); do
      from=$(wc -l <"$log")
      start=$(date +%s%6N)
      xdotool key Return
      for _ in $(seq 200); do
        [ "$(arrivals "$from" /chart | wc -l)" -ge 2 ] && break
        sleep 0.02
      done
      arrived=$(arrivals "$from" /table.csv | head -1)
      [ -n "$arrived" ] || { echo "$build: no price request"; exit 1; }
      echo "$build $press $((arrived - start))" >>"$results"
    done
    kill "$app"
    wait "$app" 2>/dev/null || true
    rm -rf "$data"
  done
done

median() { sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
echo "Return -> price-history request arrived (microseconds), $rounds rounds of $presses presses"
for build in base current; do
  all=$(awk -v b="$build" '$1 == b {print $3}' "$results" | median)
  first=$(awk -v b="$build" '$1 == b && $2 == 1 {print $3}' "$results" | median)
  echo "$build: median $all; first press of a launch: median $first"
done
b=$(awk '$1 == "base" {print $3}' "$results" | median)
c=$(awk '$1 == "current" {print $3}' "$results" | median)
awk -v b="$b" -v c="$c" 'BEGIN {printf "current / base: %.2f\n", c / b}'
