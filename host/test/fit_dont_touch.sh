#!/bin/sh
# counter with a register located on an I/O pad: fit_dont_touch.sh VELTRIM
# DESIGNS. The location is refused when it is read (171011); with the
# register dont-touch it is kept, and the placer refuses the site by name
# (293211). Neither ends in an internal error.
veltrim=$1 designs=$2
d=$(mktemp -d) || exit 1
trap 'rm -rf "$d"' EXIT
location='"assignments": [ {"target": "cnt[0]", "variable": "LOCATION", "value": "IOPAD_X0_Y0_N0"},'
sed "s/\"assignments\": \[/$location/" "$designs/counter.json" > "$d/plain.json" || exit 1
sed 's/"name": "cnt\[0\]",/& "bits": ["DONT_TOUCH"],/' "$d/plain.json" > "$d/dont_touch.json" || exit 1
s=0
while IFS='|' read -r design text; do
  [ -z "$design" ] && continue
  (cd "$d" && "$veltrim" fit --no-progress "$design.json" > "$design.txt" 2>&1)
  st=$?
  out=$d/$design.txt
  if [ $st -ne 1 ] || grep -q 'Internal Error' "$out" || [ "$(grep '^Error (' "$out")" != "$text" ]; then
    echo "$design: exit $st, wanted 1 and '$text'"; grep '^Error' "$out"; s=1; continue
  fi
  echo "$design: exit $st"
done <<'ROWS'
plain|Error (171011): Can't assign node "cnt[0]" to location IOPAD_X0_Y0_N0 -- node is type FF
dont_touch|Error (293211): Can't place cnt[0]: its location constraint (X0_Y0_N0) allows no site that accepts an atom of type KORVEL_FF
ROWS
exit $s
