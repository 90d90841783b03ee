#!/usr/bin/env bash
# Conversion speed against the dump speed of the same server, in one run:
#   generates a database of 1,000,000 rows over three tables (each with a primary key, a unique
#   text index and a text column of about 200 characters) on a throwaway MariaDB server, times
#   `mysqldump --single-transaction` of it to /dev/null, times VKPAGENT converting it, and prints
#   the ratio, the rows per second and the agent's peak memory.
# Usage: bench/convert.sh [ROWS]        (default 1000000; uses build/VKPAGENT, builds it if missing)
# Goal: the conversion takes at most 4 times as long as the dump, with peak memory under 300 MB.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rows=${1:-1000000}
build="$root/build"
[ -x "$build/VKPAGENT" ] || { cmake -S "$root" -B "$build" -G Ninja >/dev/null; cmake --build "$build" --target VKPAGENT; }

work=$(mktemp -d /tmp/vkp-bench.XXXXXX)
server_dir="$work/server"
trap '"$root/scripts/test-server" stop "$server_dir"; rm -rf "$work"' EXIT
"$root/scripts/test-server" start "$server_dir" >/dev/null
# shellcheck disable=SC1091
. "$server_dir/env"
export MYSQL_PWD=$VKP_TEST_MYSQL_PASSWORD
sql() { mariadb --no-defaults --socket="$VKP_TEST_MYSQL_SOCKET" -u"$VKP_TEST_MYSQL_USER" "$@"; }

# Three tables share the rows: 50 %, 30 %, 20 %.
a=$((rows / 2)); b=$((rows * 3 / 10)); c=$((rows - a - b))
echo "generating $rows rows ($a + $b + $c) ..."
sql <<SQL
CREATE DATABASE bench CHARACTER SET utf8mb4;
USE bench;
CREATE TABLE digits (d INT NOT NULL PRIMARY KEY);
INSERT INTO digits VALUES (0),(1),(2),(3),(4),(5),(6),(7),(8),(9);
CREATE TABLE seq (n INT NOT NULL PRIMARY KEY);
INSERT INTO seq SELECT a.d + 10*b.d + 100*c.d + 1000*e.d + 10000*f.d + 100000*g.d + 1000000*h.d
  FROM digits a, digits b, digits c, digits e, digits f, digits g, digits h
  WHERE a.d + 10*b.d + 100*c.d + 1000*e.d + 10000*f.d + 100000*g.d + 1000000*h.d < GREATEST($a, $b, $c);
CREATE TABLE customers (id INT NOT NULL AUTO_INCREMENT PRIMARY KEY, code VARCHAR(40) NOT NULL,
  name VARCHAR(100) NOT NULL, balance DECIMAL(12,2) NOT NULL, note VARCHAR(255),
  created DATETIME NOT NULL, UNIQUE KEY uq_code (code));
CREATE TABLE products (id INT NOT NULL AUTO_INCREMENT PRIMARY KEY, sku VARCHAR(40) NOT NULL,
  title VARCHAR(120) NOT NULL, price DOUBLE NOT NULL, description VARCHAR(255),
  UNIQUE KEY uq_sku (sku));
CREATE TABLE events (id BIGINT NOT NULL PRIMARY KEY, tag VARCHAR(40) NOT NULL, amount INT NOT NULL,
  payload VARCHAR(255), at TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP, UNIQUE KEY uq_tag (tag));
INSERT INTO customers (code, name, balance, note, created)
  SELECT CONCAT('C', LPAD(n, 9, '0')), CONCAT('Customer Zoë ', n), (n % 100000) / 100,
         LEFT(REPEAT(CONCAT('note ', n, ' — lorem ipsum dolor sit amet '), 8), 200),
         TIMESTAMP('2020-01-01') + INTERVAL n SECOND
  FROM seq WHERE n < $a;
INSERT INTO products (sku, title, price, description)
  SELECT CONCAT('SKU-', n), CONCAT('Product ', n), n * 0.37,
         LEFT(REPEAT(CONCAT('product ', n, ' description, dishwasher safe; '), 8), 200)
  FROM seq WHERE n < $b;
INSERT INTO events (id, tag, amount, payload)
  SELECT 9007199254740993 + n, CONCAT('evt-', n), n % 1000,
         LEFT(REPEAT(CONCAT('event ', n, ' payload text ☕ '), 12), 200)
  FROM seq WHERE n < $c;
DROP TABLE seq; DROP TABLE digits;
SQL

seconds() { date +%s.%N; }

echo "timing mysqldump --single-transaction ..."
t0=$(seconds)
mysqldump --no-defaults --socket="$VKP_TEST_MYSQL_SOCKET" -u"$VKP_TEST_MYSQL_USER" --single-transaction bench >/dev/null
t1=$(seconds)
dump=$(python3 -c "print(f'{$t1 - $t0:.2f}')")

profile="$work/bench.vkp"
(umask 077; printf '%s\r\n' "[MySQL settings]" "host=$VKP_TEST_MYSQL_HOST" "user=$VKP_TEST_MYSQL_USER" \
  "pass=$VKP_TEST_MYSQL_PASSWORD" "port=$VKP_TEST_MYSQL_PORT" "" "[database 1]" "src=bench" \
  "dest=$work/bench.mdb" "skip_idx=no" "tabdef_only=no" >"$profile")
echo "timing VKPAGENT ..."
export XDG_CONFIG_HOME="$work/config"
t0=$(seconds)
/usr/bin/time -f '%M' -o "$work/maxrss" "$build/VKPAGENT" --profile="$profile" --silent
t1=$(seconds)
agent=$(python3 -c "print(f'{$t1 - $t0:.2f}')")
peak_kb=$(tail -1 "$work/maxrss")

python3 - "$rows" "$dump" "$agent" "$peak_kb" "$(stat -c %s "$work/bench.mdb")" <<'PY'
import sys
rows, dump, agent, peak_kb, size = int(sys.argv[1]), float(sys.argv[2]), float(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])
print(f"rows:              {rows}")
print(f"mysqldump:         {dump:.2f} s")
print(f"VKPAGENT:          {agent:.2f} s  ({rows / agent:,.0f} rows/s)")
print(f"ratio agent/dump:  {agent / dump:.2f}  (goal: at most 4)")
print(f"agent peak memory: {peak_kb / 1024:.1f} MB  (goal: under 300 MB)")
print(f".mdb size:         {size / 1048576:.1f} MB")
PY
