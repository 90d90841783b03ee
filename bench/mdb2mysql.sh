#!/usr/bin/env bash
# The way back against what users have today, in one run:
#   generates the agent benchmark's database (1,000,000 rows over three tables, see convert.sh)
#   on a throwaway MariaDB server, converts it to an .mdb with VKPAGENT, then times
#   - loading `mysqldump` output of the source into an empty database with the `mariadb` client
#     (the floor: the server's own fastest ordinary path; the dump is written before timing),
#   - `mdb-schema FILE mysql` plus `mdb-export -I mysql` of every table piped into `mariadb`,
#   - mdb2mysql copying the .mdb into a new database,
#   and prints the times, the rows per second, mdb2mysql's peak memory and what each copy kept
#   of the source values.
# Usage: bench/mdb2mysql.sh [ROWS]      (default 1000000; uses build/VKPAGENT and build/mdb2mysql)
# Goal: mdb2mysql at most 1.5 times the dump load and at most a third of the pipeline; memory flat.
# The server keeps the tests' 256M buffer pool here (VKP_TEST_SERVER_POOL overrides it): the three
# loads write a copy each, and in a pool larger than all three the later loads are the first to
# touch that memory, which on this machine costs a load 4 seconds more than on memory touched
# before (7.0 s against 11.3 s for mdb2mysql, same server), so the order would decide.
set -euo pipefail
export VKP_TEST_SERVER_POOL=${VKP_TEST_SERVER_POOL:-256M}
root=$(cd "$(dirname "$0")/.." && pwd)
rows=${1:-1000000}

# shellcheck source=bench/lib.sh
. "$root/bench/lib.sh"
bench_need VKPAGENT mdb2mysql
bench_start_server
wide_database bench "$rows"

profile="$work/bench.vkp"
write_profile "$profile" bench "$work/bench.mdb"
echo "converting to .mdb with VKPAGENT ..."
XDG_CONFIG_HOME="$work/config" "$build/VKPAGENT" --profile="$profile" --silent

cnf="$work/client.cnf"
(umask 077; printf '[client]\nhost=%s\nport=%s\nuser=%s\npassword=%s\n' "$VKP_TEST_MYSQL_HOST" \
  "$VKP_TEST_MYSQL_PORT" "$VKP_TEST_MYSQL_USER" "$VKP_TEST_MYSQL_PASSWORD" >"$cnf")

echo "timing the mysqldump output loaded with mariadb ..."
mysqldump "${client_args[@]}" bench >"$work/bench.sql"
sql -e "CREATE DATABASE dumped CHARACTER SET utf8mb4"
t0=$(seconds)
sql dumped <"$work/bench.sql"
t1=$(seconds)
dumped=$(elapsed "$t0" "$t1")

echo "timing mdb-schema + mdb-export -I mysql | mariadb ..."
sql -e "CREATE DATABASE piped CHARACTER SET utf8mb4"
t0=$(seconds)
{ mdb-schema "$work/bench.mdb" mysql; for t in $(mdb-tables -1 "$work/bench.mdb"); do mdb-export -I mysql "$work/bench.mdb" "$t"; done; } \
  | sql piped
t1=$(seconds)
piped=$(elapsed "$t0" "$t1")

echo "timing mdb2mysql ..."
t0=$(seconds)
/usr/bin/time -f '%M' -o "$work/maxrss" "$build/mdb2mysql" --defaults-file="$cnf" --silent "$work/bench.mdb" copied
t1=$(seconds)
ours=$(elapsed "$t0" "$t1")
peak_kb=$(tail -1 "$work/maxrss")

# What each copy kept: rows, and values against the source (exact ids, decimals, text).
check() {
  sql -N -e "SELECT
    (SELECT COUNT(*) FROM $1.customers) + (SELECT COUNT(*) FROM $1.products) + (SELECT COUNT(*) FROM $1.events),
    (SELECT COUNT(*) FROM bench.events s JOIN $1.events d ON d.tag = s.tag WHERE CAST(d.id AS CHAR) = CAST(s.id AS CHAR)),
    (SELECT COUNT(*) FROM bench.customers s JOIN $1.customers d ON d.id = s.id
       WHERE d.balance = s.balance AND BINARY d.name = BINARY s.name AND BINARY d.note = BINARY s.note),
    (SELECT COUNT(*) FROM bench.products s JOIN $1.products d ON d.id = s.id WHERE d.price = s.price),
    (SELECT COUNT(*) FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = '$1' AND NON_UNIQUE = 0),
    (SELECT COUNT(*) FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = '$1' AND EXTRA LIKE '%auto_increment%')"
}
python3 - "$rows" "$dumped" "$piped" "$ours" "$peak_kb" "$(check dumped)" "$(check piped)" "$(check copied)" <<'PY'
import sys
rows, dumped, piped, ours = int(sys.argv[1]), float(sys.argv[2]), float(sys.argv[3]), float(sys.argv[4])
peak_kb = int(sys.argv[5])
labels = ["rows copied", "events ids exact", "customers balance/name/note equal", "products price equal",
          "unique index columns", "auto-increment columns"]
print(f"rows:                  {rows}")
print(f"mysqldump load:        {dumped:.2f} s  ({rows / dumped:,.0f} rows/s)")
print(f"mdb-export pipeline:   {piped:.2f} s  ({rows / piped:,.0f} rows/s)")
print(f"mdb2mysql:             {ours:.2f} s  ({rows / ours:,.0f} rows/s)")
print(f"ratio mdb2mysql/dump:  {ours / dumped:.2f}  (goal: at most 1.5)")
print(f"ratio mdb2mysql/pipe:  {ours / piped:.2f}  (goal: at most 0.33)")
print(f"mdb2mysql peak memory: {peak_kb / 1024:.1f} MB")
for label, d, p, o in zip(labels, sys.argv[6].split(), sys.argv[7].split(), sys.argv[8].split()):
    print(f"{label:36s} dump {d:>9s}   pipeline {p:>9s}   mdb2mysql {o:>9s}")
PY
