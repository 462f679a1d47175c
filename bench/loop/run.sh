#!/usr/bin/env bash
# Times the loop page (one million iterations of integer arithmetic, a
# comparison and an occasional concatenation) as a whole process, against the
# same loop in php-cgi. Installs php-cgi and hyperfine when they are missing.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
tarnix=${TARNIX:-$top/build/tarnix}
"$top/bench/need" php-cgi hyperfine
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$here/loop.tnx" "$here/loop.php" "$work/"
# The page run connects to a data source like every page: a SQLite one.
driver=$(ls /usr/lib/*/odbc/libsqlite3odbc.so 2>/dev/null | head -1)
printf '[SQLite3]\nDriver=%s\n' "$driver" > "$work/odbcinst.ini"
printf '[tarnixtest]\nDriver=SQLite3\nDatabase=%s/db.sqlite\n' "$work" > "$work/odbc.ini"
printf 'datasource=tarnixtest message=F\n' > "$work/tarnix.ini"
cd "$work"
export ODBCSYSINI=$work ODBCINI=$work/odbc.ini
echo "tarnix: $("$tarnix" loop.tnx)"
echo "php:    $(php-cgi -q loop.php)"
hyperfine --warmup 2 --runs ${RUNS:-10} \
  -n tarnix "$tarnix loop.tnx" \
  -n php-cgi "php-cgi -q loop.php"
