#!/usr/bin/env bash
# Several databases at once: four copies of the agent benchmark's wide database (ROWS rows each,
# see lib.sh) converted by one profile with VKPAGENT --jobs=1 and --jobs=2 on a throwaway
# MariaDB server; prints both times (fastest of REPEAT), their ratio and the load average.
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
declare -A best
for jobs in 1 2; do
  times=()
  for ((k = 0; k < repeat; k++)); do
    rm -f "$work"/jobs?.mdb
    t0=$(seconds)
    XDG_CONFIG_HOME="$work/config" "$build/VKPAGENT" --profile="$profile" --jobs=$jobs --silent
    t1=$(seconds)
    times+=("$(elapsed "$t0" "$t1")")
  done
  best[$jobs]=$(fastest "${times[@]}")
  echo "--jobs=$jobs: ${best[$jobs]} s  (4 x $rows rows)"
done
python3 -c "print(f'ratio jobs=2/jobs=1: {${best[2]} / ${best[1]}:.2f}  (goal: at most 0.65)')"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
