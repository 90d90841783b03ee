#!/usr/bin/env bash
# Several databases at once: four copies of the agent benchmark's wide database (ROWS rows each,
# see lib.sh) converted by one profile with VKPAGENT --jobs=1 and --jobs=2 on a throwaway
# MariaDB server, the two taking turns; prints both times (fastest of REPEAT) with the CPU time
# of the agent and of the server, their ratio and the load average.
# Usage: bench/jobs.sh [ROWS] [REPEAT]      (default 1000000 rows, 1 run; uses build/VKPAGENT)
# Goal: --jobs=2 at most 0.65 times --jobs=1 on a two-core machine with the server on it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rows=${1:-1000000}
repeat=${2:-1}

# shellcheck source=bench/lib.sh
. "$root/bench/lib.sh"
bench_need VKPAGENT
bench_start_server
profile="$work/jobs.vkp"
{
  printf '%s\r\n' "[MySQL settings]" "host=$VKP_TEST_MYSQL_HOST" "user=$VKP_TEST_MYSQL_USER" \
    "pass=$VKP_TEST_MYSQL_PASSWORD" "port=$VKP_TEST_MYSQL_PORT"
  for n in 1 2 3 4; do
    wide_database "jobs$n" "$rows" >&2
    printf '%s\r\n' "" "[database $n]" "src=jobs$n" "dest=$work/jobs$n.mdb"
  done
} >"$profile"
chmod 600 "$profile"

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
# The two settings take turns, after a first run that is not timed, so that neither is timed
# only in the server's quieter moments; each run's CPU time (the agent's processes, the
# server's) shows the floor two cores set: (agent + server) / 2.
declare -A times cpus srvs
# Untimed: the server is still writing out the databases just made (a first run takes twice as long).
XDG_CONFIG_HOME="$work/config" "$build/VKPAGENT" --profile="$profile" --silent
for ((k = 0; k < repeat; k++)); do
  for jobs in 1 2; do
    rm -f "$work"/jobs?.mdb
    t0=$(seconds); s0=$(server_cpu)
    XDG_CONFIG_HOME="$work/config" /usr/bin/time -f '%U %S' -o "$work/cpu" \
      "$build/VKPAGENT" --profile="$profile" --jobs=$jobs --silent
    t1=$(seconds); s1=$(server_cpu)
    read -r user sys <"$work/cpu"
    times[$jobs]+=" $(elapsed "$t0" "$t1")"
    cpus[$jobs]+=" $(python3 -c "print(f'{$user + $sys:.2f}')")"
    srvs[$jobs]+=" $(elapsed "$s0" "$s1")"
  done
done
declare -A best
for jobs in 1 2; do
  # shellcheck disable=SC2086  # the lists are words
  best[$jobs]=$(fastest ${times[$jobs]})
  # shellcheck disable=SC2086
  echo "--jobs=$jobs: ${best[$jobs]} s  (4 x $rows rows; fastest CPU s: agent $(fastest ${cpus[$jobs]}), server $(fastest ${srvs[$jobs]}); all runs:${times[$jobs]})"
done
python3 -c "print(f'ratio jobs=2/jobs=1: {${best[2]} / ${best[1]}:.2f}  (goal: at most 0.65)')"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
