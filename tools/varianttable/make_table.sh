#!/usr/bin/env bash
# Builds the Variant operation table with Free Pascal (fp-compiler), one
# process per row. Run by hand; the result is reviewed and kept in
# tests/data/script/variant_ops.tsv, where rows that hold our own decision
# say so in their last column.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fpc -O1 -FU"$work" -o"$work/varianttable" "$here/varianttable.pas" >/dev/null
read -r samples ops < <("$work/varianttable" | head -1)
printf '# left_type\tleft\top\tright_type\tright\tresult_type\tresult\tsource\n'
for ((op = 0; op < ops; op++)); do
  for ((i = 0; i < samples; i++)); do
    last=$((op >= 15 ? 0 : samples - 1))
    for ((j = 0; j <= last; j++)); do
      if ! row="$("$work/varianttable" "$i" "$j" "$op" 2>/dev/null)"; then
        row="$(printf '%s\terror\tcrash\tfpc' "$(echo "$row" | head -c 200)")"
      fi
      printf '%s\n' "$row"
    done
  done
done
