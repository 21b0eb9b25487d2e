#!/bin/sh
# io_heavy with its PLL located by the design file: fit_pll_location.sh
# VELTRIM PYTHON3 DESIGNS. A location's index is the global id of its site.
# On each part a PLL site in the I/O bank of the first tile fits like the
# site the placer picks; a PLL site outside every bank (the interior I/O
# column, which has no timing) and a site of another element are refused
# before the fit starts (exit 1, no db/), naming the atom and the location.
veltrim=$1 python=$2 designs=$3
d=$(mktemp -d) || exit 1
trap 'rm -rf "$d"' EXIT
s=0
while IFS='|' read -r part index want text; do
  [ -z "$part" ] && continue
  run=$d/${part}_$index
  mkdir "$run" || exit 1
  "$python" - "$designs/io_heavy.json" "$run/d.json" "$index" <<'PY' || exit 1
import json, sys
d = json.load(open(sys.argv[1]))
atoms = [a for n in d["netlists"] for a in n["atoms"] if a["name"] == "pll_main"]
assert len(atoms) == 1
atoms[0]["location"] = {"element": 914, "index": int(sys.argv[3])}
json.dump(d, open(sys.argv[2], "w"), indent=1)
PY
  (cd "$run" && "$veltrim" fit --no-progress --part "$part" d.json > out.txt 2>&1)
  st=$?
  out=$run/out.txt
  bad=
  [ $st -eq "$want" ] || bad="exit $st"
  grep -q 'Internal Error' "$out" && bad="$bad, an internal error"
  if [ "$want" -eq 0 ]; then
    for line in '  sites used: IOPLL 1 of ' '  route: ok' '  check and report: done'; do
      grep -q "^$line" "$out" || bad="$bad, no '$line'"
    done
  else
    [ -e "$run/db" ] && bad="$bad, the fit started"
    grep -qF "Error (293107): Design file d.json, line 58: atom \"pll_main\": location {914,$index} $text" "$out" ||
      bad="$bad, not refused with '$text'"
  fi
  if [ -n "$bad" ]; then
    echo "$part $index: wanted exit $want:$bad"; grep -E '^(Error|Internal)' "$out"; s=1; continue
  fi
  echo "$part $index: exit $st"
done <<'ROWS'
MDS20|1269|0|
MDS20|1318|0|
MDS20|1185|1|is a PLL site part MDS20 cannot time a PLL on: a PLL is timed with the I/O bank its site lies in, and this site lies in none whose I/O blocks the part describes
MDS20|5|1|is not a site of element 914: global id 5 is a site of element 162 (part MDS20 has 20 sites of element 914, with global ids from 1185 on)
MDS200|16609|0|
MDS200|16525|1|is a PLL site part MDS200 cannot time a PLL on
MDS200|18478|1|is a PLL site part MDS200 cannot time a PLL on
ROWS
exit $s
