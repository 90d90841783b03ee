# shellcheck shell=bash
# Helpers shared by the benchmark scripts; source it, do not run it.
#   bench_need PROGRAM...     builds each program missing from $root/build (sets build)
#   bench_start_server        makes the work folder $work (/tmp/vkp-bench.*), starts a
#                             throwaway MariaDB server in $work/server, stops it and removes
#                             $work on exit; sets client_args and MYSQL_PWD for sql().
#                             Its buffer pool (3G unless VKP_TEST_SERVER_POOL says otherwise)
#                             holds the benchmark's data, as a production server's pool holds
#                             its hot data: with the tests' 256M the timings measure the disk
#                             more than the programs (a second scan of a table reads it again).
#   sql ARGS...               the mariadb client on that server
#   narrow NAME ROWS          four tables of integers and dates with composite primary keys
#   wide_database NAME ROWS   the agent benchmark's wide-row database: ROWS rows over three
#                             tables (primary key, unique text index, ~200-character text)
#   write_profile FILE SRC DEST   a VKPAGENT profile converting database SRC into DEST
#   seconds, elapsed T0 T1, fastest S...   timing
#   server_cpu                the server's CPU seconds so far (user + system)
# Expects $root (the clone) to be set by the caller.

# shellcheck disable=SC2154  # root is the caller's
bench_need() {
  build="$root/build"
  local program
  for program in "$@"; do
    [ -x "$build/$program" ] || { cmake -S "$root" -B "$build" -G Ninja >/dev/null; cmake --build "$build" --target "$program"; }
  done
}

bench_start_server() {
  work=$(mktemp -d /tmp/vkp-bench.XXXXXX)
  server_dir="$work/server"
  # shellcheck disable=SC2064
  trap "\"$root/scripts/test-server\" stop \"$server_dir\"; rm -rf \"$work\"" EXIT
  VKP_TEST_SERVER_POOL=${VKP_TEST_SERVER_POOL:-3G} "$root/scripts/test-server" start "$server_dir" >/dev/null
  # shellcheck disable=SC1091
  . "$server_dir/env"
  export MYSQL_PWD=$VKP_TEST_MYSQL_PASSWORD
  client_args=(--no-defaults --socket="$VKP_TEST_MYSQL_SOCKET" -u"$VKP_TEST_MYSQL_USER")
}

# shellcheck disable=SC2120  # callers pass arguments or a here-document
sql() { mariadb "${client_args[@]}" "$@"; }

# Three tables share the rows: 50 %, 30 %, 20 %.
wide_database() {
  local name=$1 rows=$2
  local a=$((rows / 2)) b=$((rows * 3 / 10))
  local c=$((rows - a - b))
  echo "generating $name ($rows rows: $a + $b + $c) ..."
  # shellcheck disable=SC2119
  sql <<SQL
CREATE DATABASE $name CHARACTER SET utf8mb4;
USE $name;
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
}

# Four tables of integers and dates with composite primary keys: 40 %, 20 %, 20 %, 20 %.
narrow() {
  local name=$1 rows=$2
  local s=$((rows * 2 / 5)) t=$((rows / 5)) d=$((rows / 5)) l=$((rows - rows * 2 / 5 - 2 * (rows / 5)))
  echo "generating $name ($rows rows) ..."
  # shellcheck disable=SC2119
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
write_profile() {
  local file=$1 src=$2 dest=$3
  (umask 077; printf '%s\r\n' "[MySQL settings]" "host=$VKP_TEST_MYSQL_HOST" "user=$VKP_TEST_MYSQL_USER" \
    "pass=$VKP_TEST_MYSQL_PASSWORD" "port=$VKP_TEST_MYSQL_PORT" "" "[database 1]" "src=$src" \
    "dest=$dest" "skip_idx=no" "tabdef_only=no" >"$file")
}

seconds() { date +%s.%N; }
elapsed() { python3 -c "print(f'{$2 - $1:.3f}')"; }
fastest() { python3 -c "import sys; print(min(float(x) for x in sys.argv[1:]))" "$@"; }
server_cpu() {
  # shellcheck disable=SC2154  # server_dir is bench_start_server's
  awk -v tck="$(getconf CLK_TCK)" '{printf "%.2f\n", ($14 + $15) / tck}' "/proc/$(cat "$server_dir/mysqld.pid")/stat"
}
