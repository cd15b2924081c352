#!/usr/bin/env bash
# scripts/demo-run on a video port that another program holds: it stops at once with a message
# that names the port and the variable to set, instead of running the demo against that program.
#   demo_run_busy_port.sh BIN_DIR
set -euo pipefail
bin=${1:?usage: demo_run_busy_port.sh BIN_DIR}
top=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
holder=
cleanup() {
  if [ -n "$holder" ]; then kill "$holder" 2>/dev/null || true; wait "$holder" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# Another program on the port: a second simulated video server of our own.
"$bin/qvsim" video --port 0 --cameras 1 >"$work/holder.log" 2>&1 &
holder=$!
port=
for _ in $(seq 200); do
  port=$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$work/holder.log")
  if [ -n "$port" ]; then break; fi
  sleep 0.05
done
[ -n "$port" ] || { echo "the holder did not start:"; cat "$work/holder.log"; exit 1; }

rc=0
QV_HOME="$work/home" QV_DEMO_VIDEO_PORT=$port \
  timeout 120 "$top/scripts/demo-run" "$bin" >"$work/out.log" 2>&1 || rc=$?
cat "$work/out.log"
if [ "$rc" -eq 0 ] || [ "$rc" -eq 124 ]; then echo "FAIL: demo-run went on (exit $rc)"; exit 1; fi
grep -q "did not start on port $port" "$work/out.log" || { echo "FAIL: no message about port $port"; exit 1; }
grep -q "QV_DEMO_VIDEO_PORT=" "$work/out.log" || { echo "FAIL: the variable to set is not named"; exit 1; }
if [ -e "$work/home/probe" ]; then echo "FAIL: the probe ran against the other program"; exit 1; fi
echo "PASS"
