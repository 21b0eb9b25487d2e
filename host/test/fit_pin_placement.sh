#!/bin/sh
# Fits of generated designs whose pins the fitter places, for the CLI tests:
#   fit_pin_placement.sh VELTRIM GEN_DESIGN unplaced   every part takes its unplaced outputs; too many is a user error
#   fit_pin_placement.sh VELTRIM GEN_DESIGN near       pins go next to their logic: the large part's critical path
#                                                      stays within 1.25 times the small part's
#   fit_pin_placement.sh VELTRIM GEN_DESIGN located    pins a user located keep their locations
#   fit_pin_placement.sh VELTRIM GEN_DESIGN many_inputs  100 inputs beside a located clock fit on KVS160
veltrim=$1 gen=$2 mode=$3
d=$(mktemp -d) || exit 1
trap 'rm -rf "$d"' EXIT
cd "$d" || exit 1
s=0

# The slow corner's clk0 critical path of a fit's output.
critical() { awk -F'|' '$2 ~ /^ Slow +$/ && $3 ~ /^ clk0 +$/ { gsub(/ /, "", $5); print $5; exit }' "$1"; }

case $mode in
unplaced)
  for c in "KVS10 12" "KVS10 20" "KVS160 8" "KVS160 64" "MDS200 70" "MDS200 300"; do
    set -- $c
    "$gen" --part "$1" --atoms 200 --outputs "$2" --no-pin-locations -o g.json || s=1
    if "$veltrim" fit g.json --part "$1" > out.txt 2>&1 && grep -q '  route: ok' out.txt; then
      echo "$1 with $2 unplaced outputs: fits"
    else
      s=1; echo "$1 with $2 unplaced outputs: does not fit"; cat out.txt
    fi
  done
  "$gen" --part KVS10 --atoms 200 --outputs 400 --no-pin-locations -o g.json || s=1
  "$veltrim" fit g.json --part KVS10 > out.txt 2>&1
  st=$?
  if [ $st -ne 1 ] || ! grep -q 'Error (179000): Design requires 401 user-specified I/O pins -- too many to fit in the 31 user I/O pin locations' out.txt; then
    s=1; echo "400 outputs on KVS10: exit $st"; cat out.txt
  fi
  ;;
near)
  for c in "800 8 8" "40 0 1"; do
    set -- $c
    "$gen" --part MDS20 --atoms "$1" --inputs "$2" --outputs "$3" --no-pin-locations -o small.json || s=1
    sed 's/"MDS20"/"MDS200"/g' small.json > large.json
    "$veltrim" fit small.json --part MDS20 > small.txt 2>&1 || { s=1; cat small.txt; }
    "$veltrim" fit large.json --part MDS200 > large.txt 2>&1 || { s=1; cat large.txt; }
    a=$(critical small.txt) b=$(critical large.txt)
    echo "$1 atoms, $2 inputs, $3 outputs: clk0 critical path $a ns on MDS20, $b ns on MDS200"
    awk -v a="$a" -v b="$b" 'BEGIN { exit !(a > 0 && b > 0 && b <= 1.25 * a) }' || s=1
  done
  ;;
located)
  "$gen" --part KVS10 --atoms 200 --outputs 12 -o g.json || s=1
  printf 'gande_dump_pre_fit_user_location_constraints=on\n' > veltrim.ini
  "$veltrim" fit g.json --part KVS10 > out.txt 2>&1 || { s=1; cat out.txt; }
  # The dump of the last preparation, after the periphery placed again:
  # every atom with a user location is held exactly there (the generator
  # locates the clock and the outputs it finds plain pins for: 9 atoms).
  awk '/^Atom #/ { user = "" }
       /^  User Location: locked / { user = $4; ++located }
       /^Hard Constraint: / && user != "" { if ($3 != user) { print "moved: " user " -> " $3; bad = 1 }; ++held }
       END { print located " user-located atoms, " held " held there"; exit bad || located < 9 || held != located }' \
    gande_pre_fit_user_location_constraints.echo || s=1
  ;;
many_inputs)
  # 100 unplaced inputs beside a clock the generator locates in bank 2A: the
  # located pin is placed before the free ones take its bank.
  "$gen" --part KVS160 --atoms 400 --inputs 100 --outputs 1 -o g.json || s=1
  grep -Eq '"target": ?"clk0", ?"variable": ?"LOCATION", ?"value": ?"PIN_A1"' g.json || { s=1; echo "clk0 not at PIN_A1"; }
  if "$veltrim" fit g.json --part KVS160 > out.txt 2>&1 && grep -q '  route: ok' out.txt; then
    echo "KVS160 with 100 inputs and clk0 at PIN_A1: fits"
  else
    s=1; echo "KVS160 with 100 inputs and clk0 at PIN_A1: does not fit"; cat out.txt
  fi
  ;;
*) echo "unknown mode $mode"; exit 2 ;;
esac
exit $s
