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
#   VKPAGENT converting it (wall time and peak memory),
# then prints the two ratios per database, and the time per row of narrow4m against narrow1m
# (the cost must grow linearly).
#
# Usage: [COMPARE=OTHER_VKPAGENT] bench/convert.sh [DIVISOR] [REPEAT]
#   DIVISOR divides every row count (default 1; 10 for a quick look), REPEAT times each
#   measurement and keeps the fastest (default 1). Uses build/VKPAGENT, builds it if missing.
#   COMPARE names another VKPAGENT (an earlier build) timed on the same data, shown as "name~";
#   COMPARE_SKIP lists databases it is not run on (an earlier build may take hours on views).
# Goals: wide at most 1.6x mysqldump with peak memory under 150 MB; narrow4m at most 2.0x;
# views at most 3x; narrow4m's time per row within 15% of narrow1m's.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
divisor=${1:-1}
repeat=${2:-1}
build="$root/build"
[ -x "$build/VKPAGENT" ] || { cmake -S "$root" -B "$build" -G Ninja >/dev/null; cmake --build "$build" --target VKPAGENT; }

work=$(mktemp -d /tmp/vkp-bench.XXXXXX)
server_dir="$work/server"
trap '"$root/scripts/test-server" stop "$server_dir"; rm -rf "$work"' EXIT
"$root/scripts/test-server" start "$server_dir" >/dev/null
# shellcheck disable=SC1091
. "$server_dir/env"
export MYSQL_PWD=$VKP_TEST_MYSQL_PASSWORD
client_args=(--no-defaults --socket="$VKP_TEST_MYSQL_SOCKET" -u"$VKP_TEST_MYSQL_USER")
sql() { mariadb "${client_args[@]}" "$@"; }

n() { echo $(($1 / divisor)); }

echo "generating wide ($(n 1000000) rows) ..."
rows=$(n 1000000); a=$((rows / 2)); b=$((rows * 3 / 10)); c=$((rows - a - b))
sql <<SQL
CREATE DATABASE wide CHARACTER SET utf8mb4;
USE wide;
CREATE TABLE customers (id INT NOT NULL AUTO_INCREMENT PRIMARY KEY, code VARCHAR(40) NOT NULL,
  name VARCHAR(100) NOT NULL, balance DECIMAL(12,2) NOT NULL, note VARCHAR(255),
  created DATETIME NOT NULL, UNIQUE KEY uq_code (code));
CREATE TABLE products (id INT NOT NULL AUTO_INCREMENT PRIMARY KEY, sku VARCHAR(40) NOT NULL,
  title VARCHAR(120) NOT NULL, price DOUBLE NOT NULL, description VARCHAR(255),
  UNIQUE KEY uq_sku (sku));
CREATE TABLE events (id BIGINT NOT NULL PRIMARY KEY, tag VARCHAR(40) NOT NULL, amount INT NOT NULL,
  payload VARCHAR(255), at TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP, UNIQUE KEY uq_tag (tag));
INSERT INTO customers (code, name, balance, note, created)
  SELECT CONCAT('C', LPAD(seq, 9, '0')), CONCAT('Customer Zoë ', seq), (seq % 100000) / 100,
         LEFT(REPEAT(CONCAT('note ', seq, ' — lorem ipsum dolor sit amet '), 8), 200),
         TIMESTAMP('2020-01-01') + INTERVAL seq SECOND
  FROM seq_0_to_$((a - 1));
INSERT INTO products (sku, title, price, description)
  SELECT CONCAT('SKU-', seq), CONCAT('Product ', seq), seq * 0.37,
         LEFT(REPEAT(CONCAT('product ', seq, ' description, dishwasher safe; '), 8), 200)
  FROM seq_0_to_$((b - 1));
INSERT INTO events (id, tag, amount, payload)
  SELECT 9007199254740993 + seq, CONCAT('evt-', seq), seq % 1000,
         LEFT(REPEAT(CONCAT('event ', seq, ' payload text ☕ '), 12), 200)
  FROM seq_0_to_$((c - 1));
SQL

# Four tables of integers and dates with composite primary keys: 40 %, 20 %, 20 %, 20 %.
narrow() {
  local name=$1 rows=$2
  local s=$((rows * 2 / 5)) t=$((rows / 5)) d=$((rows / 5)) l=$((rows - rows * 2 / 5 - 2 * (rows / 5)))
  echo "generating $name ($rows rows) ..."
  sql <<SQL
CREATE DATABASE $name;
USE $name;
CREATE TABLE salaries (emp_no INT NOT NULL, from_date DATE NOT NULL, salary INT NOT NULL,
  to_date DATE NOT NULL, PRIMARY KEY (emp_no, from_date));
CREATE TABLE titles (emp_no INT NOT NULL, title_id SMALLINT NOT NULL, from_date DATE NOT NULL,
  to_date DATE, PRIMARY KEY (emp_no, title_id, from_date));
CREATE TABLE dept_emp (emp_no INT NOT NULL, dept_no SMALLINT NOT NULL, from_date DATE NOT NULL,
  to_date DATE NOT NULL, PRIMARY KEY (emp_no, dept_no));
CREATE TABLE ledger (account INT NOT NULL, entry INT NOT NULL, amount BIGINT NOT NULL,
  booked DATETIME NOT NULL, PRIMARY KEY (account, entry));
INSERT INTO salaries SELECT 10001 + seq DIV 10, DATE('1985-01-01') + INTERVAL seq % 10 YEAR,
  40000 + (seq * 7919) % 80000, DATE('1986-01-01') + INTERVAL seq % 10 YEAR FROM seq_0_to_$((s - 1));
INSERT INTO titles SELECT 10001 + seq DIV 4, seq % 4, DATE('1990-01-01') + INTERVAL seq % 4000 DAY,
  IF(seq % 3 = 0, NULL, DATE('1999-01-01') + INTERVAL seq % 4000 DAY) FROM seq_0_to_$((t - 1));
INSERT INTO dept_emp SELECT 10001 + seq DIV 2, seq % 2 + 1 + (seq % 7) * 2, DATE('1988-01-01') + INTERVAL seq % 5000 DAY,
  DATE('9999-01-01') FROM seq_0_to_$((d - 1));
INSERT INTO ledger SELECT 1 + seq DIV 1000, seq % 1000, CAST((seq * 104729) % 10000000 AS SIGNED) - 5000000,
  TIMESTAMP('2015-01-01') + INTERVAL seq * 17 SECOND FROM seq_0_to_$((l - 1));
SQL
}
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

seconds() { date +%s.%N; }
elapsed() { python3 -c "print(f'{$2 - $1:.3f}')"; }
fastest() { python3 -c "import sys; print(min(float(x) for x in sys.argv[1:]))" "$@"; }

export XDG_CONFIG_HOME="$work/config"
results="$work/results"
: >"$results"
for db in wide narrow1m narrow4m views; do
  profile="$work/$db.vkp"
  (umask 077; printf '%s\r\n' "[MySQL settings]" "host=$VKP_TEST_MYSQL_HOST" "user=$VKP_TEST_MYSQL_USER" \
    "pass=$VKP_TEST_MYSQL_PASSWORD" "port=$VKP_TEST_MYSQL_PORT" "" "[database 1]" "src=$db" \
    "dest=$work/$db.mdb" "skip_idx=no" "tabdef_only=no" >"$profile")
  mapfile -t tables < <(sql -N -e "SELECT table_name FROM information_schema.tables WHERE table_schema = '$db'")
  rows=$(sql -N -e "SELECT $(printf "(SELECT COUNT(*) FROM \`$db\`.\`%s\`)+" "${tables[@]}")0")
  dumps=(); quicks=(); agents=(); others=(); peak_kb=0; other_kb=0
  for _ in $(seq 1 "$repeat"); do
    echo "timing $db: mysqldump, mariadb --quick, VKPAGENT ..."
    t0=$(seconds)
    mysqldump "${client_args[@]}" --single-transaction "$db" >/dev/null
    dumps+=("$(elapsed "$t0" "$(seconds)")")
    t0=$(seconds)
    for t in "${tables[@]}"; do sql --quick "$db" -e "SELECT * FROM \`$t\`" >/dev/null; done
    quicks+=("$(elapsed "$t0" "$(seconds)")")
    t0=$(seconds)
    /usr/bin/time -f '%M' -o "$work/maxrss" "$build/VKPAGENT" --profile="$profile" --silent
    agents+=("$(elapsed "$t0" "$(seconds)")")
    kb=$(tail -1 "$work/maxrss"); [ "$kb" -gt "$peak_kb" ] && peak_kb=$kb
    if [ -n "${COMPARE:-}" ] && [[ " ${COMPARE_SKIP:-} " != *" $db "* ]]; then
      t0=$(seconds)
      /usr/bin/time -f '%M' -o "$work/maxrss" "$COMPARE" --profile="$profile" --silent
      others+=("$(elapsed "$t0" "$(seconds)")")
      kb=$(tail -1 "$work/maxrss"); [ "$kb" -gt "$other_kb" ] && other_kb=$kb
    fi
  done
  echo "$db $rows $(fastest "${dumps[@]}") $(fastest "${quicks[@]}") $(fastest "${agents[@]}") $peak_kb" >>"$results"
  [ ${#others[@]} -eq 0 ] || echo "$db~ $rows $(fastest "${dumps[@]}") $(fastest "${quicks[@]}") $(fastest "${others[@]}") $other_kb" >>"$results"
done

python3 - "$results" <<'PY'
import sys
goals = {"wide": 1.6, "narrow4m": 2.0, "views": 3.0}
rows = [line.split() for line in open(sys.argv[1])]
print(f"{'database':<10} {'rows':>9} {'dump s':>8} {'quick s':>8} {'agent s':>8} {'rows/s':>9} "
      f"{'/dump':>6} {'/quick':>7} {'peak MB':>8}  goal")
per_row = {}
for name, n, dump, quick, agent, peak in rows:
    n, dump, quick, agent, peak = int(n), float(dump), float(quick), float(agent), int(peak)
    per_row[name] = agent / max(n, 1)
    goal = f"at most {goals[name]}x dump" if name in goals else ""
    if name == "wide": goal += ", under 150 MB"
    print(f"{name:<10} {n:>9} {dump:>8.2f} {quick:>8.2f} {agent:>8.2f} {n / agent:>9,.0f} "
          f"{agent / dump:>6.2f} {agent / quick:>7.2f} {peak / 1024:>8.1f}  {goal}")
if "narrow1m" in per_row and "narrow4m" in per_row:
    growth = per_row["narrow4m"] / per_row["narrow1m"]
    print(f"time per row, narrow4m against narrow1m: {growth:.2f}  (goal: at most 1.15)")
PY
