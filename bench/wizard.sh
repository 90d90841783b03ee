#!/usr/bin/env bash
# The wizard against the agent on the same data in one run: the 1,000,000-row narrow1m database
# of bench/convert.sh converted by `vkpwizard PROFILE` under xvfb-run (the program's test hook
# presses Finish at the end) and by VKPAGENT, each timed from start to exit; then their ratio,
# and the GUI thread's longest stall during the wizard's run (a 10 ms timer recording its own
# lateness, written by the program at exit with VKPWIZARD_STALL_METER=1).
#
# Usage: bench/wizard.sh [DIVISOR]   (DIVISOR divides the row count, default 1; 10 for a quick look)
# Uses build/VKPAGENT and build/vkpwizard, builds them if missing.
# Goals: the wizard's time within 5% of the agent's; the longest stall under 100 ms.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
divisor=${1:-1}
build="$root/build"
for program in VKPAGENT vkpwizard; do
  [ -x "$build/$program" ] || { cmake -S "$root" -B "$build" -G Ninja >/dev/null; cmake --build "$build" --target "$program"; }
done
command -v xvfb-run >/dev/null || { echo "xvfb-run is not installed"; exit 1; }

# The database generator and the small helpers of bench/convert.sh, taken as they are there.
eval "$(sed -n -e '/^sql() {/p' -e '/^seconds() {/p' -e '/^elapsed() {/p' -e '/^narrow() {/,/^}/p' "$root/bench/convert.sh")"

work=$(mktemp -d /tmp/vkp-bench-wizard.XXXXXX)
server_dir="$work/server"
trap '"$root/scripts/test-server" stop "$server_dir"; rm -rf "$work"' EXIT
"$root/scripts/test-server" start "$server_dir" >/dev/null
# shellcheck disable=SC1091
. "$server_dir/env"
export MYSQL_PWD=$VKP_TEST_MYSQL_PASSWORD
client_args=(--no-defaults --socket="$VKP_TEST_MYSQL_SOCKET" -u"$VKP_TEST_MYSQL_USER")
rows=$((1000000 / divisor))
narrow narrow1m "$rows"

export XDG_CONFIG_HOME="$work/config"
profile() {
  (umask 077; printf '%s\r\n' "[MySQL settings]" "host=$VKP_TEST_MYSQL_HOST" "user=$VKP_TEST_MYSQL_USER" \
    "pass=$VKP_TEST_MYSQL_PASSWORD" "port=$VKP_TEST_MYSQL_PORT" "" "[database 1]" "src=narrow1m" \
    "dest=$work/$1.mdb" "skip_idx=no" "tabdef_only=no" >"$work/$1.vkp")
  echo "$work/$1.vkp"
}

echo "converting with VKPAGENT ..."
t0=$(seconds)
"$build/VKPAGENT" --profile="$(profile agent)" --silent
agent=$(elapsed "$t0" "$(seconds)")

echo "converting with vkpwizard under xvfb-run ..."
# Timed inside xvfb-run, so the X server's start does not count.
VKPWIZARD_TEST_HOOK=1 VKPWIZARD_STALL_METER=1 QT_QPA_PLATFORM=xcb \
  xvfb-run -a -s "-screen 0 1024x768x24" bash -c 'date +%s.%N >"$1/t0"; "$2" "$3" >"$1/wizard.out"; date +%s.%N >"$1/t1"' \
  _ "$work" "$build/vkpwizard" "$(profile wizard)"
wizard=$(elapsed "$(cat "$work/t0")" "$(cat "$work/t1")")
grep -q '^finish: Wizard has converted' "$work/wizard.out" || { cat "$work/wizard.out"; exit 1; }
stall=$(sed -n 's/^longest GUI stall: \([0-9]*\) ms$/\1/p' "$work/wizard.out")

python3 - "$rows" "$agent" "$wizard" "$stall" <<'PY'
import sys
rows, agent, wizard, stall = int(sys.argv[1]), float(sys.argv[2]), float(sys.argv[3]), int(sys.argv[4])
print(f"rows {rows:,}: VKPAGENT {agent:.2f} s, vkpwizard {wizard:.2f} s, "
      f"wizard/agent {wizard / agent:.3f}  (goal: at most 1.05)")
print(f"longest GUI stall during the wizard's run: {stall} ms  (goal: under 100 ms)")
PY
