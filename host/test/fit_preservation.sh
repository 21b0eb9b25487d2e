#!/bin/sh
# Second compiles of the preservation examples, for the CLI tests:
#   fit_preservation.sh VELTRIM DESIGNS twice    incremental.json twice in one folder: the second compile loads
#                                                 every routing element of the first one's routes; its region
#                                                 moved to where its member can follow it
#   fit_preservation.sh VELTRIM DESIGNS offdie   the region moved to where its member's kind has no place: 171097
#   fit_preservation.sh VELTRIM DESIGNS outside  a region member the previous compile placed outside the region
#   fit_preservation.sh VELTRIM DESIGNS map      the routing file of the previous compile garbled, empty or a folder
#   fit_preservation.sh VELTRIM DESIGNS router   a router-made constant cell goes and its load is tied to 1;
#                                                 the same cell not marked stays
#   fit_preservation.sh VELTRIM DESIGNS strict   a location assignment against a kept placement is a user error
veltrim=$1 designs=$2 mode=$3
d=$(mktemp -d) || exit 1
trap 'rm -rf "$d"' EXIT
cd "$d" || exit 1
s=0

# variant FROM TO PYTHON: TO is design FROM after the Python statements,
# which edit the design `d` (helpers: nl(name), atom(name), assignment(variable)).
variant() {
  python3 - "$designs/$1.json" "$2" "$3" <<'EOF' || s=1
import json, sys
d = json.load(open(sys.argv[1]))
def nl(name): return next(n for n in d['netlists'] if n['name'] == name)
def assignment(variable): return next(a for a in d['assignments'] if a.get('variable') == variable)
exec(sys.argv[3])
json.dump(d, open(sys.argv[2], 'w'), indent=1)
EOF
}

# fit DESIGN EXIT: fits DESIGN in the folder into out.txt; the exit code must be EXIT.
fit() {
  "$veltrim" fit "$1" > out.txt 2>&1
  st=$?
  if [ $st -ne "$2" ]; then s=1; echo "$1: exit $st, not $2"; cat out.txt; fi
  if grep -q 'Internal Error' out.txt; then s=1; echo "$1: internal error"; fi
}

# want TEXT...: each TEXT is in out.txt.
want() { for t in "$@"; do grep -qF -- "$t" out.txt || { s=1; echo "missing: $t"; }; done; }
# refuse TEXT...: no TEXT is in out.txt.
refuse() { for t in "$@"; do ! grep -qF -- "$t" out.txt || { s=1; echo "unexpected: $t"; }; done; }

case $mode in
twice)
  printf 'msg_debug_GANDE=on\nwud_kwf_debug=on\nwik_debug_ini=on\n' > veltrim.ini
  fit "$designs/incremental.json" 0
  want 'Saved routing constraints for ' "/db/incremental.map.kwf: yes" 'QM: domain clk ' 'Warning (171119)'
  refuse 'Warning (171097)'
  # The moved region takes its member to X2_Y1.
  grep -A3 'u_core|stage1$' gande_wud_constraints.echo | grep -q 'Placement Lock: region 0 at offset (1, 0)' ||
    { s=1; echo "no region-relative constraint"; }
  # The routes of the first compile, as it saved them in db/ (the routing
  # elements of each route, by route-graph id).
  tr -d ' \n' < db/veltrim.qmroute | grep -o '"nodes":\[\[[-0-9,]*\]\(,\[[-0-9,]*\]\)*\]' |
    grep -o ',[0-9]*\]' | tr -d ',]' > routes.txt
  fit "$designs/incremental.json" 0
  want 'WUD KWF has constraints for ' '  route: ok'
  grep -q 'Loaded previous routing constraints for [1-9][0-9]* nets' out.txt || { s=1; echo "nothing loaded"; }
  # The save for a retry the fit made is removed when the fit ends.
  grep -q 'Removed the save for a retry' out.txt || { s=1; echo "no retry save removed"; }
  [ ! -e db.retry ] || { s=1; echo "db.retry left behind"; }
  n=0
  for v in $(cat routes.txt); do
    n=$((n + 1))
    grep -q "^step $(printf '0x%08x' $((v | 0x80000000)))\$" wud_initial.kwf || { s=1; echo "element $v not loaded"; }
  done
  [ $n -gt 20 ] || { s=1; echo "only $n routing elements"; }
  echo "the second compile loaded all $n routing elements of the first one's routes"
  ;;
offdie)
  variant incremental v.json "d['chip']['previous_regions'][0]['origin'] = 'X1_Y0'; assignment('CORRAL_REGION_ORIGIN')['value'] = 'X0_Y1'"
  fit v.json 0
  want 'Warning (171097): Node u_core|stage1 cannot be set at its previous placement relative to its Corral region rgn.'
  ;;
outside)
  variant incremental v.json "assignment('CORRAL_REGION_ORIGIN')['value'] = 'X4_Y1'; d['chip']['previous_regions'][0]['origin'] = 'X3_Y1'"
  fit v.json 1
  want 'Error (171195): Node u_core|stage1 is a member of Corral region rgn, but its previous location X1_Y0 lies outside the region'"'"'s previous placement X3_Y1 to X4_Y2' \
       'The fitter stopped: stage "early place" failed'
  ;;
map)
  printf 'msg_debug_GANDE=on\n' > veltrim.ini
  fit "$designs/incremental.json" 0
  map=db/incremental.map.kwf
  for damage in garbled empty; do
    case $damage in
    garbled) printf 'kwf 1\nnet garbled\n' > $map ;;
    empty) : > $map ;;
    esac
    fit "$designs/incremental.json" 0
    want "WUD_BAD: failed to load WUD KWF: $d/$map" '  route: ok'
    refuse 'Error (196001)' 'Error (196002)'
    echo "$damage map: read quietly"
  done
  # A folder at the name: read as quietly, but the new routing can't be
  # saved there.
  rm -f $map && mkdir $map
  fit "$designs/incremental.json" 1
  want "WUD_BAD: failed to load WUD KWF: $d/$map" "Error (171192): Can't save the routing for the next compile to $d/$map: it is a folder"
  refuse 'Error (196001)' 'Error (196002)'
  ;;
router)
  # tie(BITS): a constant-1 cell u_pr|tie~comb with those atom bits feeds
  # the data input of a new register u_pr|r3.
  tie() {
    echo "nl('pr_region')['atoms'][-1:-1] = [
  {'name': 'u_pr|tie~comb', 'type': 'MIRADONTE_LCELL_COMB', 'lutmask': \"1'h3\", 'bits': [$1]},
  {'name': 'u_pr|r3', 'type': 'MIRADONTE_FF', 'mode': 392,
   'inputs': [{'port': 'DB_DATA_IN', 'from': 'u_pr|tie~comb'}, {'port': 'DB_CLK', 'from': 'u_pr|clk', 'global': 'GCLK'}]}]"
  }
  printf 'gande_dump_post_fit_prep_netlist=on\n' > veltrim.ini
  variant preserved_tiles marked.json "$(tie "'ROUTER_CREATED_ATOM'")"
  variant preserved_tiles unmarked.json "$(tie "")"
  dump=preserved_tiles.post_fit_prep
  fit marked.json 0
  ! grep -q 'u_pr|tie~comb' $dump || { s=1; echo "the router-made cell stayed"; }
  awk '/^atom/ { on = ($3 == "u_pr|r3") } on && /^  in 20\[0\]/' $dump | grep -q '<- vcc$' ||
    { s=1; echo "u_pr|r3 is not tied to 1"; grep -A3 'u_pr|r3' $dump; }
  fit unmarked.json 0
  grep -q 'u_pr|tie~comb' $dump || { s=1; echo "the user's cell went"; }
  ;;
strict)
  variant preserved_tiles strict.json "[n.__setitem__('modifiable', True) for n in d['netlists']]
d['assignments'].append({'target': 'u_core|stage1', 'variable': 'LOCATION', 'value': 'FF_X2_Y3_N10'})"
  fit strict.json 1
  grep -A1 'Error (171172)' out.txt | grep -q 'Error (171173): Node u_core|stage1 from partition core' ||
    { s=1; echo "no 171173 under 171172"; }
  want 'The fitter stopped: stage "early place" failed'
  variant preserved_tiles locked.json "d['assignments'].append({'target': 'u_core|stage1', 'variable': 'LOCATION', 'value': 'FF_X2_Y3_N10'})"
  fit locked.json 1
  want 'Error (171006): The Fitter cannot add location assignment X1_Y0_N12 to node u_core|stage1' \
       'The fitter stopped: stage "load user constraints" failed'
  ;;
*)
  echo "unknown mode $mode"; exit 2
  ;;
esac
exit $s
