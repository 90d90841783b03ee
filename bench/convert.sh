#!/usr/bin/env bash
# Conversion speed against getting the same rows out of the same server, in one run.
#
# On a throwaway MariaDB server it builds four databases:
#   wide      1,000,000 rows over three tables (primary key, unique text index, ~200-character text)
#   narrow1m  1,000,000 rows over four tables of integers and dates with composite primary keys
#             (an HR or ledger schema)
#   narrow4m  the same shape with 4,000,000 rows
#   views     a 300,000-row view over a join and a 1,000,000-row table without any key
# and for each times
#   mysqldump --single-transaction of the database to /dev/null,
#   mariadb --quick -e 'SELECT * FROM t' > /dev/null of every table and view (the streaming read,
#   the floor of getting the rows out), summed,
#   VKPAGENT converting it (wall time, user+sys CPU time and peak memory),
# then prints the two ratios per database, and the time per row of narrow4m against narrow1m
# (the cost must grow linearly), and the load average before and after (the agent shares the
# machine with the server and whatever else runs; its CPU time says what wall time under load hides).
# The server's CPU time during the dump and during the agent's run ("srv" columns) shows what
# the reading costs on the server's side: the two share two cores.
#
# wide is converted twice, into an .mdb and into an Access 2010 .accdb ("wide.accdb"): the
# .accdb run is to take at most 10% longer.
#
# Usage: [COMPARE=OTHER_VKPAGENT] bench/convert.sh [DIVISOR] [REPEAT]
#   DIVISOR divides every row count (default 1; 10 for a quick look), REPEAT times each
#   measurement and keeps the fastest (default 1). Uses build/VKPAGENT, builds it if missing.
#   COMPARE names another VKPAGENT (an earlier build) timed on the same data, shown as "name~";
#   COMPARE_SKIP lists databases it is not run on (an earlier build may take hours on views).
# Goals: wide at most 1.3x mysqldump with peak memory under 150 MB; narrow4m at most 1.6x;
# views at most 2x; narrow4m's time per row within 15% of narrow1m's.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
divisor=${1:-1}
repeat=${2:-1}

# shellcheck source=bench/lib.sh
. "$root/bench/lib.sh"
bench_need VKPAGENT
bench_start_server

n() { echo $(($1 / divisor)); }

wide_database wide "$(n 1000000)"

narrow narrow1m "$(n 1000000)"
narrow narrow4m "$(n 4000000)"

echo "generating views ($(n 300000)-row view, $(n 1000000)-row keyless table) ..."
sql <<SQL
CREATE DATABASE views CHARACTER SET utf8mb4;
USE views;
CREATE TABLE departments (id INT NOT NULL PRIMARY KEY, name VARCHAR(40) NOT NULL);
CREATE TABLE employees (id INT NOT NULL PRIMARY KEY, dept INT NOT NULL, name VARCHAR(60) NOT NULL,
  hired DATE NOT NULL, salary DECIMAL(10,2) NOT NULL, KEY (dept));
CREATE TABLE access_log (at DATETIME NOT NULL, user_id INT NOT NULL, action VARCHAR(20) NOT NULL,
  bytes INT NOT NULL);
INSERT INTO departments SELECT seq, CONCAT('Department ', seq) FROM seq_1_to_50;
INSERT INTO employees SELECT seq, 1 + seq % 50, CONCAT('Employee ', seq), DATE('2000-01-01') + INTERVAL seq % 8000 DAY,
  30000 + (seq * 7919) % 90000 FROM seq_1_to_$(n 300000);
INSERT INTO access_log SELECT TIMESTAMP('2022-01-01') + INTERVAL seq SECOND, seq % 5000,
  ELT(1 + seq % 4, 'login', 'read', 'write', 'logout'), (seq * 31) % 65536 FROM seq_1_to_$(n 1000000);
CREATE VIEW staff AS SELECT e.id, e.name, d.name AS department, e.hired, e.salary
  FROM employees e JOIN departments d ON d.id = e.dept;
SQL

export XDG_CONFIG_HOME="$work/config"
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
results="$work/results"
: >"$results"
# "wide.accdb" converts the wide database again into an Access 2010 (.accdb) file.
for run in wide wide.accdb narrow1m narrow4m views; do
  db=${run%.accdb}
  profile="$work/$run.vkp"
  dest="$work/$db.mdb"; [ "$run" = "$db" ] || dest="$work/$run"
  write_profile "$profile" "$db" "$dest"
  mapfile -t tables < <(sql -N -e "SELECT table_name FROM information_schema.tables WHERE table_schema = '$db'")
  rows=$(sql -N -e "SELECT $(printf "(SELECT COUNT(*) FROM \`$db\`.\`%s\`)+" "${tables[@]}")0")
  dumps=(); quicks=(); agents=(); others=(); cpus=(); other_cpus=(); peak_kb=0; other_kb=0
  dump_srv=(); agent_srv=(); other_srv=()
  for _ in $(seq 1 "$repeat"); do
    echo "timing $run: mysqldump, mariadb --quick, VKPAGENT ..."
    t0=$(seconds); s0=$(server_cpu)
    mysqldump "${client_args[@]}" --single-transaction "$db" >/dev/null
    dumps+=("$(elapsed "$t0" "$(seconds)")"); dump_srv+=("$(elapsed "$s0" "$(server_cpu)")")
    t0=$(seconds)
    for t in "${tables[@]}"; do sql --quick "$db" -e "SELECT * FROM \`$t\`" >/dev/null; done
    quicks+=("$(elapsed "$t0" "$(seconds)")")
    # Every run writes a new file, as the first does: replacing the last run's would add the
    # file system's freeing of its blocks (35 to 40 ms for the narrow4m file on ext4).
    rm -f "$dest"
    t0=$(seconds); s0=$(server_cpu)
    /usr/bin/time -f '%M %U %S' -o "$work/maxrss" "$build/VKPAGENT" --profile="$profile" --silent
    agents+=("$(elapsed "$t0" "$(seconds)")"); agent_srv+=("$(elapsed "$s0" "$(server_cpu)")")
    read -r kb user sys < <(tail -1 "$work/maxrss"); [ "$kb" -gt "$peak_kb" ] && peak_kb=$kb
    cpus+=("$(python3 -c "print($user + $sys)")")
    if [ -n "${COMPARE:-}" ] && [[ " ${COMPARE_SKIP:-} " != *" $db "* ]]; then
      rm -f "$dest"
      t0=$(seconds); s0=$(server_cpu)
      /usr/bin/time -f '%M %U %S' -o "$work/maxrss" "$COMPARE" --profile="$profile" --silent
      others+=("$(elapsed "$t0" "$(seconds)")"); other_srv+=("$(elapsed "$s0" "$(server_cpu)")")
      read -r kb user sys < <(tail -1 "$work/maxrss"); [ "$kb" -gt "$other_kb" ] && other_kb=$kb
      other_cpus+=("$(python3 -c "print($user + $sys)")")
    fi
  done
  echo "$run $rows $(fastest "${dumps[@]}") $(fastest "${quicks[@]}") $(fastest "${agents[@]}") $peak_kb $(fastest "${cpus[@]}") $(fastest "${dump_srv[@]}") $(fastest "${agent_srv[@]}")" >>"$results"
  [ ${#others[@]} -eq 0 ] || echo "$run~ $rows $(fastest "${dumps[@]}") $(fastest "${quicks[@]}") $(fastest "${others[@]}") $other_kb $(fastest "${other_cpus[@]}") $(fastest "${dump_srv[@]}") $(fastest "${other_srv[@]}")" >>"$results"
done

python3 - "$results" <<'PY'
import sys
goals = {"wide": 1.3, "narrow4m": 1.6, "views": 2.0}
rows = [line.split() for line in open(sys.argv[1])]
print(f"{'database':<10} {'rows':>9} {'dump s':>8} {'quick s':>8} {'agent s':>8} {'cpu s':>6} {'rows/s':>9} "
      f"{'/dump':>6} {'/quick':>7} {'peak MB':>8} {'srv dump':>8} {'srv agent':>9}  goal")
per_row = {}
for name, n, dump, quick, agent, peak, cpu, srv_dump, srv_agent in rows:
    n, dump, quick, agent, peak, cpu = int(n), float(dump), float(quick), float(agent), int(peak), float(cpu)
    per_row[name] = agent / max(n, 1)
    goal = f"at most {goals[name]}x dump" if name in goals else ""
    if name == "wide": goal += ", under 150 MB"
    print(f"{name:<10} {n:>9} {dump:>8.2f} {quick:>8.2f} {agent:>8.2f} {cpu:>6.2f} {n / agent:>9,.0f} "
          f"{agent / dump:>6.2f} {agent / quick:>7.2f} {peak / 1024:>8.1f} {float(srv_dump):>8.2f} "
          f"{float(srv_agent):>9.2f}  {goal}")
if "wide" in per_row and "wide.accdb" in per_row:
    print(f"wide into .accdb against .mdb: {per_row['wide.accdb'] / per_row['wide']:.2f}  (goal: at most 1.10)")
if "narrow1m" in per_row and "narrow4m" in per_row:
    growth = per_row["narrow4m"] / per_row["narrow1m"]
    print(f"time per row, narrow4m against narrow1m: {growth:.2f}  (goal: at most 1.15)")
PY
echo "load average before the timings: $load_before; after: $(cut -d' ' -f1-3 /proc/loadavg)"
