#!/usr/bin/env bash
# Interoperability of our DBF tables with a program we did not write:
# LibreOffice Calc, run headless.
#
#  1. Tables written by kitbuild, in Windows-1251 and in DOS 866, are converted
#     to CSV by `soffice --headless --convert-to csv`; every value must equal
#     the value our reader gives (kitbuild --csv).
#  2. A dBase file that LibreOffice writes from a CSV file, in both code pages,
#     is read by our reader; every value must equal the CSV's.
#
# Numbers compare as numbers (LibreOffice writes 12.5 where we read 12.50; a
# blank number reads as 0 in our tables), dates as dates (LibreOffice writes
# them in its locale's form, we as DD.MM.YYYY).
#
# Not part of the test suite: it installs LibreOffice (libreoffice-calc-nogui
# and libreoffice-base-drivers, which holds the dBase driver) when missing, as
# root or through sudo. Usage: tools/interop/libreoffice-dbf.sh
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"

if ! command -v soffice >/dev/null || [ ! -e /usr/lib/libreoffice/program/libdbaselo.so ]; then
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo -n)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends \
    libreoffice-calc-nogui libreoffice-base-drivers >/dev/null
fi

build="${FERIAN_INTEROP_BUILD:-$root/build-interop}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DFERIAN_TESTS=OFF \
  -DFERIAN_GUI=OFF >/dev/null
cmake --build "$build" --target kitbuild >/dev/null
kitbuild="$build/tools/kitbuild/kitbuild"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# LibreOffice's profile lives in the work folder, not in the user's home.
soffice_run() {
  soffice --headless "-env:UserInstallation=file://$work/profile" "$@" >"$work/soffice.log" 2>&1 \
    || { cat "$work/soffice.log"; return 1; }
}
# LibreOffice's numbers of the two code pages (its text-encoding ids).
declare -A lo_charset=([1251]=34 [866]=30)

cat >"$work/goods.txt" <<'EOF'
field G32   N 3
field G33   C 10
field G31   C 60
field G072  D
field PRICE N 12 2
field G38   N 10 3
field FLAG  L
row 1 | 8471300000 | Компьютеры портативные, 2 шт.  | 05.03.2021 | 12.50      | 0.125  | T
row 2 | 8517120000 | Телефоны "Ёлка" № 5 (ёмкость) | 31.12.1999 | 1234567.05 | 10     | F
row 3 | 0101210000 | Horses; pure-bred              |            | -3.10      |        |
row 4 | 9999999999 | ЪЫЬЭЮЯ ъыьэюя АБВ абв          | 29.02.2024 | 0          | -1.5   | T
EOF

failed=0
compare() {  # compare.py LIBREOFFICE_CSV OUR_CSV TITLE
  if python3 "$work/compare.py" "$@"; then echo "PASS: $3"; else echo "FAIL: $3"; failed=1; fi
}
cat >"$work/compare.py" <<'EOF'
import csv, datetime, sys

def date(text):
    for form in ("%d.%m.%Y", "%m/%d/%y", "%m/%d/%Y", "%Y-%m-%d", "%d/%m/%Y"):
        try:
            return datetime.datetime.strptime(text, form).date()
        except ValueError:
            pass
    return None

def number(text):
    try:
        return float(text) if text.strip() else 0.0
    except ValueError:
        return None

def same(theirs, ours, kind):
    if kind == "N":
        return number(theirs) is not None and number(theirs) == number(ours)
    if kind == "D":
        return (not theirs and not ours) or (date(theirs) is not None and date(theirs) == date(ours))
    if kind == "L":
        return theirs.strip().upper()[:1] == ours.strip().upper()[:1]
    return theirs.rstrip() == ours

theirs_path, ours_path, title = sys.argv[1:4]
theirs = list(csv.reader(open(theirs_path, encoding="utf-8")))
ours = list(csv.reader(open(ours_path, encoding="utf-8")))
head = theirs[0]
names = [h.split(",")[0].upper() for h in head]
kinds = [(h.split(",") + ["C", "C"])[1].upper() for h in head]
errors = []
if names != ours[0]:
    errors.append(f"field names differ: {names} / {ours[0]}")
if len(theirs) != len(ours):
    errors.append(f"record counts differ: {len(theirs) - 1} / {len(ours) - 1}")
for r, (a, b) in enumerate(zip(theirs[1:], ours[1:]), start=1):
    for i, kind in enumerate(kinds):
        x = a[i] if i < len(a) else ""
        y = b[i] if i < len(b) else ""
        if not same(x, y, kind):
            errors.append(f"record {r} field {names[i]}: LibreOffice {x!r}, ours {y!r}")
for e in errors:
    print("   ", e)
print(f"    {len(theirs) - 1} records x {len(names)} fields compared")
sys.exit(1 if errors else 0)
EOF

# 1. Our tables read by LibreOffice.
for cp in 1251 866; do
  { echo "codepage $cp"; cat "$work/goods.txt"; } >"$work/goods$cp.txt"
  "$kitbuild" "$work/goods$cp.txt" "$work/goods$cp.dbf"
  soffice_run --infilter="dBase:${lo_charset[$cp]}" \
    --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76,1' --outdir "$work/lo$cp" \
    "$work/goods$cp.dbf"
  "$kitbuild" --csv "$work/goods$cp.dbf" >"$work/ours$cp.csv"
  compare "$work/lo$cp/goods$cp.csv" "$work/ours$cp.csv" \
    "kitbuild table in code page $cp converted by LibreOffice to CSV"
done

# 2. LibreOffice's tables read by ours.
cat >"$work/source.csv" <<'EOF'
"G33,C,10","G31,C,40","G38,N,10,3","G072,D","CNT,N,5,0"
8471300000,"Компьютеры, портативные",12.5,2021-03-05,7
8517120000,Телефоны Ёлка № 5,0.125,1999-12-31,-2
1234567890,Horses,,,
9999999999,ЪЫЬЭЮЯ ъыьэюя,1000000.001,2024-02-29,12345
EOF
for cp in 1251 866; do
  soffice_run --infilter="CSV:44,34,76,1" --convert-to "dbf:dBase:${lo_charset[$cp]}" \
    --outdir "$work/dbf$cp" "$work/source.csv"
  "$kitbuild" --csv "$work/dbf$cp/source.dbf" >"$work/read$cp.csv"
  compare "$work/source.csv" "$work/read$cp.csv" \
    "dBase file written by LibreOffice in code page $cp read by ours"
done

exit "$failed"
