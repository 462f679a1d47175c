# bench/lib.sh: what the run scripts of bench/*/ share. Sourced, it installs
# php-cgi, sqlite3 and hyperfine when they are missing and makes a private
# work directory with a SQLite data source (`bench`, database $work/db.sqlite)
# that tarnix connects to as every page does. bench_compare then checks that
# the two pages print the same and times them in one hyperfine run.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
tarnix=${TARNIX:-$top/build/tarnix}
[ -x "$tarnix" ] || { echo "no $tarnix: run scripts/build first" >&2; exit 1; }
"$top/bench/need" php-cgi php-sqlite3 sqlite3 hyperfine
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
driver=/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so
[ -e "$driver" ] || driver=$(ls /usr/lib/*/odbc/libsqlite3odbc.so 2>/dev/null | head -n 1)
printf '[SQLite3]\nDriver=%s\n' "$driver" >"$work/odbcinst.ini"
printf '[bench]\nDriver=SQLite3\nDatabase=%s/db.sqlite\n' "$work" >"$work/odbc.ini"
printf 'datasource=bench message=F\n' >"$work/tarnix.ini"
sqlite3 "$work/db.sqlite" 'create table if not exists t (x integer);'
export ODBCSYSINI=$work ODBCINI=$work/odbc.ini BENCH_DB=$work/db.sqlite

# bench_compare NAME TNX PHP: copies both pages into the work directory,
# fails unless they print the same bytes, then times them as whole processes
# (hyperfine, $RUNS runs, default 10) and prints one line
#   NAME <tab> tarnix median <tab> php-cgi median <tab> tarnix/php-cgi
# also appended to $BENCH_TABLE when that names a file.
bench_compare() {
  local name=$1 tnx=$2 php=$3
  cp "$tnx" "$php" "$work/"
  tnx=$(basename "$tnx")
  php=$(basename "$php")
  cd "$work"
  "$tarnix" "$tnx" >"$work/out.tarnix"
  php-cgi -q "$php" >"$work/out.php"
  if ! cmp -s "$work/out.tarnix" "$work/out.php"; then
    echo "$name: the pages print different output" >&2
    diff "$work/out.tarnix" "$work/out.php" | head -n 10 >&2
    exit 1
  fi

  hyperfine -N --style basic --warmup "${WARMUP:-2}" --runs "${RUNS:-10}" \
    --export-json "$work/times.json" \
    -n tarnix "$tarnix $tnx" -n php-cgi "php-cgi -q $php" >&2
  local line
  line=$(python3 - "$name" "$work/times.json" <<'PY'
import json, sys
r = json.load(open(sys.argv[2]))["results"]
t, p = r[0]["median"], r[1]["median"]
print(f"{sys.argv[1]}\t{t * 1000:.1f} ms\t{p * 1000:.1f} ms\t{t / p:.2f}")
PY
)
  echo "$line"
  if [ -n "${BENCH_TABLE:-}" ]; then echo "$line" >>"$BENCH_TABLE"; fi
}

# bench_shop_db ROWS: the sample shop's database in $BENCH_DB (the data
# source `bench`), its products made up to ROWS with generated ones whose
# names need HTML escaping.
bench_shop_db() {
  rm -f "$BENCH_DB"
  sqlite3 "$BENCH_DB" <"$top/examples/shop/schema.sql"
  sqlite3 "$BENCH_DB" <<SQL
INSERT INTO product (id, category, name, description, price, stock)
  WITH RECURSIVE n(i) AS (SELECT max(id) + 1 FROM product UNION ALL SELECT i + 1 FROM n WHERE i < $1)
  SELECT i, 1 + i % 3, 'Product <' || i || '> & more', 'Generated for the benchmark.', i * 0.37, i % 50
  FROM n;
SQL
}
