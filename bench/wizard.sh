#!/usr/bin/env bash
# The wizard against the agent on the same data in one run: the 1,000,000-row wide database of
# bench/convert.sh (SHAPE=narrow: its narrow one) converted by `vkpwizard PROFILE` under
# xvfb-run (the program's test hook presses Finish at the end) and by VKPAGENT, each timed from start to exit; then their ratio,
# and the GUI thread's longest stall during the wizard's run (a 10 ms timer recording its own
# lateness, written by the program at exit with VKPWIZARD_STALL_METER=1). Both programs also
# run an empty profile, so the conversion's share can be told from the fixed start-up cost.
#
# Usage: bench/wizard.sh [DIVISOR]   (DIVISOR divides the row count, default 1; 10 for a quick look)
#        REPEAT=N runs each program N times (default 3), the fastest counts
# Uses build/VKPAGENT and build/vkpwizard, builds them if missing.
# Goals: the wizard's time within 5% of the agent's; the longest stall under 100 ms.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
divisor=${1:-1}
shape=${SHAPE:-wide}
command -v xvfb-run >/dev/null || { echo "xvfb-run is not installed"; exit 1; }

# shellcheck source=bench/lib.sh
. "$root/bench/lib.sh"
bench_need VKPAGENT vkpwizard
bench_start_server
rows=$((1000000 / divisor))
db=bench_$shape
if [ "$shape" = narrow ]; then narrow "$db" "$rows"; else wide_database "$db" "$rows"; fi

export XDG_CONFIG_HOME="$work/config"
# A profile converting the database into NAME.mdb, or with "empty" no database at all.
profile() {
  local items=("[database 1]" "src=$db" "dest=$work/$1.mdb" "skip_idx=no" "tabdef_only=no")
  [ "$1" = empty ] && items=()
  (umask 077; printf '%s\r\n' "[MySQL settings]" "host=$VKP_TEST_MYSQL_HOST" "user=$VKP_TEST_MYSQL_USER" \
    "pass=$VKP_TEST_MYSQL_PASSWORD" "port=$VKP_TEST_MYSQL_PORT" "" "${items[@]}" >"$work/$1.vkp")
  echo "$work/$1.vkp"
}
agent_run() {
  local t0; t0=$(seconds)
  "$build/VKPAGENT" --profile="$(profile "$1")" --silent
  elapsed "$t0" "$(seconds)"
}
# Timed inside xvfb-run, so the X server's start does not count.
wizard_run() {
  VKPWIZARD_TEST_HOOK=1 VKPWIZARD_STALL_METER=1 QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1024x768x24" \
    bash -c 'date +%s.%N >"$1/t0"; "$2" "$3" >"$1/$4.out"; date +%s.%N >"$1/t1"' \
    _ "$work" "$build/vkpwizard" "$(profile "$1")" "$1" 2>/dev/null
  grep -q '^finish: Wizard has converted' "$work/$1.out" || { cat "$work/$1.out" >&2; exit 1; }
  elapsed "$(cat "$work/t0")" "$(cat "$work/t1")"
}

# The two programs take turns, REPEAT times each (default 3); the fastest run of each counts, as
# a single run on a shared machine varies by more than the goal's 5%.
agents=(); wizards=(); stall=0
for round in $(seq 1 "${REPEAT:-3}"); do
  echo "round $round: converting with VKPAGENT, then with vkpwizard under xvfb-run ..."
  agents+=("$(agent_run agent)")
  wizards+=("$(wizard_run wizard)")
  s=$(sed -n 's/^longest GUI stall: \([0-9]*\) ms$/\1/p' "$work/wizard.out")
  [ "$s" -gt "$stall" ] && stall=$s
done
agent=$(fastest "${agents[@]}")
wizard=$(fastest "${wizards[@]}")
# What each program costs without converting (start, connection, window, end), to tell the
# conversion's share from the start-up's.
echo "running both on an empty profile ..."
agent_empty=$(fastest "$(agent_run empty)" "$(agent_run empty)" "$(agent_run empty)")
wizard_empty=$(fastest "$(wizard_run empty)" "$(wizard_run empty)" "$(wizard_run empty)")

python3 - "$rows" "$agent" "$wizard" "$stall" "$agent_empty" "$wizard_empty" <<'PY'
import sys
rows, stall = int(sys.argv[1]), int(sys.argv[4])
agent, wizard, agent_empty, wizard_empty = map(float, sys.argv[2:3] + sys.argv[3:4] + sys.argv[5:7])
print(f"rows {rows:,}: VKPAGENT {agent:.2f} s, vkpwizard {wizard:.2f} s, "
      f"wizard/agent {wizard / agent:.3f}  (goal: at most 1.05)")
print(f"empty profile: VKPAGENT {agent_empty:.2f} s, vkpwizard {wizard_empty:.2f} s; without them "
      f"wizard/agent {(wizard - wizard_empty) / (agent - agent_empty):.3f}")
print(f"longest GUI stall during the wizard's runs: {stall} ms  (goal: under 100 ms)")
PY
