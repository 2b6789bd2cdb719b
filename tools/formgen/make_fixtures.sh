#!/usr/bin/env bash
# Makes the binary form fixtures of the script engine's tests from their text
# forms (tests/data/script/forms/*.dfm.txt -> *.dfm) with Free Pascal 3.2.2
# (Debian's fp-compiler): its ObjectTextToBinary writes the platform's binary
# form stream and WriteResourceHeader the resource header before it. Run by
# hand; the produced files are kept beside their text forms.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
forms="$here/../../tests/data/script/forms"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fpc -O1 -FU"$work" -o"$work/formgen" "$here/formgen.pas" >/dev/null
for text in "$forms"/*.dfm.txt; do
  "$work/formgen" "$text" "${text%.txt}"
done
