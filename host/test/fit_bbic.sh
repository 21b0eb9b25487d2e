#!/bin/sh
# Black-boxed fits (FAST_PRESERVE AUTO, the recompiled top allowed) for the CLI
# tests:
#   fit_bbic.sh VELTRIM PYTHON DESIGNS chain     partitioned.json with a longer core (stage1, two cells, stage2, a
#                                                cell), with and without previous locations: timed, the timing
#                                                netlist of the fit without black-boxing; untimed, every net saved
#   fit_bbic.sh VELTRIM PYTHON DESIGNS switches  partitioned.json timed with the debug dumps, the push check and
#                                                the remerge on, and with inherited preservation; the push check
#                                                and the remerge also in a fit that is not black-boxed; with the
#                                                port map and JSON netlist dumps on, a FIFO and links at their names
#   fit_bbic.sh VELTRIM PYTHON DESIGNS kvs10p    wirelut_kinds.json with its partition std preserved, on KVS10P,
#                                                with the debug dumps, timed and untimed
#   fit_bbic.sh VELTRIM PYTHON DESIGNS routed    partitioned_chain.json fitted, then fitted again in its folder
#                                                black-boxed with the push check on: the first fit's saved routing
#                                                lets the core lose its cells between registers, and the second
#                                                fit ends with the first one's timing netlist and saved routing
veltrim=$1 python=$2 designs=$3 mode=$4
d=$(mktemp -d) || exit 1
trap 'rm -rf "$d"' EXIT
cd "$d" || exit 1
s=0

# fit NAME DESIGN INI-LINES [ARGS...]: fits in folder NAME; 0 when it exits 0 without an internal error.
fit() {
  name=$1 design=$2 ini=$3
  shift 3
  mkdir -p "$name" && printf 'tov_bbic_allow_recompile_top = on\n%b' "$ini" > "$name/veltrim.ini" || return 1
  (cd "$name" && "$veltrim" fit "$design" "$@" > out.txt 2>&1)
  st=$?
  if [ $st -ne 0 ] || grep -q 'Internal Error' "$name/out.txt"; then
    echo "$name: exit $st"; cat "$name/out.txt"; return 1
  fi
  grep -q 'Info (19493): Partition: ' "$name/out.txt" || { echo "$name: not black-boxed"; return 1; }
}
# plain NAME DESIGN INI-LINES: a fit that is not black-boxed (the recompiled
# top refused), 0 when it exits 0 without an internal error.
plain() {
  mkdir "$1" && printf '%b' "$3" > "$1/veltrim.ini" || return 1
  (cd "$1" && "$veltrim" fit "$2" > out.txt 2>&1)
  st=$?
  if [ $st -ne 0 ] || grep -q 'Internal Error' "$1/out.txt" || grep -q 'Info (19493)' "$1/out.txt"; then
    echo "$1: exit $st"; cat "$1/out.txt"; return 1
  fi
}
# want NAME TEXT: the fit's output holds TEXT.
want() { grep -qF "$2" "$1/out.txt" || { echo "$1: no '$2'"; s=1; }; }
# dumps NAME: the netlist dumps of the set-up and the restore were written.
dumps() {
  for label in initial bboxed done; do
    ls "$1"/bbic-netlist-*-$label.dump > /dev/null 2>&1 || { echo "$1: no $label netlist dump"; s=1; }
  done
}

# map_nets MAP: the names of the nets in a saved routing file, sorted.
map_nets() { awk '$1 == "net" { print $3 }' "$1" | sort; }

case $mode in
chain)
  "$python" - "$designs/partitioned.json" <<'EOF' || exit 1
import copy, json, sys
d = json.load(open(sys.argv[1]))
core = next(n for n in d["netlists"] if n["name"] == "core")
cell = lambda name, src: {"name": name, "type": "MIRADONTE_LCELL_COMB", "lutmask": "1'h1",
                          "inputs": [{"port": "DB_DATA_A", "from": src}]}
atoms = []
for a in core["atoms"]:
    if a["name"] == "u_core|inv~comb":
        atoms += [cell("u_core|inv1~comb", "u_core|stage1"), cell("u_core|inv2~comb", "u_core|inv1~comb"),
                  {"name": "u_core|stage2", "type": "MIRADONTE_FF", "mode": 392,
                   "inputs": [{"port": "DB_DATA_IN", "from": "u_core|inv2~comb"},
                              {"port": "DB_CLK", "from": "u_core|clk", "global": "GCLK"}]},
                  cell("u_core|inv3~comb", "u_core|stage2")]
        continue
    for p in a.get("ports", []):
        if p.get("from") == "u_core|inv~comb": p["from"] = "u_core|inv3~comb"
    atoms.append(a)
core["atoms"] = atoms
json.dump(d, open("chain.json", "w"), indent=1)
places = {"u_core|stage1": (643, 114), "u_core|stage2": (643, 116), "u_core|inv1~comb": (557, 104),
          "u_core|inv2~comb": (557, 106), "u_core|inv3~comb": (557, 108)}
for a in atoms:
    if a["name"] in places: a["location"] = {"element": places[a["name"]][0], "index": places[a["name"]][1]}
json.dump(d, open("chain_located.json", "w"), indent=1)
EOF
  # Timed, with and without previous locations: the timing netlist of the
  # fit without black-boxing.
  for k in located unlocated; do
    file=$d/chain_$k.json
    [ $k = unlocated ] && file=$d/chain.json
    fit $k "$file" '' || s=1
    want $k '  timing netlist write-out: ok, 52 nodes and 47 edges'
    # Untimed: the routing saved for the next compile holds every net of the
    # fit without black-boxing, the core's chain among them.
    fit ${k}_untimed "$file" 'holma_fit_timing = off\n' || s=1
    want ${k}_untimed '  finalize: ok'
    map=${k}_untimed/db/partitioned.map.kwf
    grep -q '^# routing constraints: 16 nets' "$map" || { echo "${k}_untimed: not 16 nets saved"; s=1; }
    for net in u_core\|stage1 u_core\|inv1~comb u_core\|inv2~comb u_core\|stage2 u_core\|inv3~comb u_core\|u_leaf\|r; do
      awk -v n="$net" '$1 == "net" && $3 == n { f = 1 } END { exit !f }' "$map" || { echo "${k}_untimed: no net $net"; s=1; }
    done
  done
  ;;
switches)
  fit checks "$designs/partitioned.json" 'tov_bbic_debug = on\nbbic_debug_routing_push = on\ntov_bbic_debug_remerge = on\n' || s=1
  want checks '  timing netlist write-out: ok, 44 nodes and 38 edges'
  dumps checks
  fit inherit "$designs/partitioned.json" 'tov_inherit_preservation = on\n' || s=1
  want inherit '  timing netlist write-out: ok, 44 nodes and 38 edges'
  # Not black-boxed: the push still runs, and the preserved core, which came
  # without routing, holds what the fit routed for it.
  plain unboxed "$designs/partitioned.json" 'bbic_debug_routing_push = on\ntov_bbic_debug_remerge = on\n' || s=1
  want unboxed '  timing netlist write-out: ok, 44 nodes and 38 edges'
  # The dumps go through the one writer: a FIFO at a dump's name is left
  # alone (the fit does not hang on it), a link to a regular file is
  # written through and the file keeps its mode, a link to a FIFO or to
  # nothing is refused.
  mkdir links && (
    cd links && mkfifo post_bbic.port_map pipe && printf 'old' > secret && chmod 600 secret &&
      ln -s secret partitioned.pre_fit_netlist.json && ln -s pipe partitioned.post_fit_netlist.json &&
      ln -s missing partitioned.post_fit_prep.json
  ) || exit 1
  fit links "$designs/partitioned.json" \
    'tov_bbic_debug_high = on\ndebug_dump_netlist_to_json = on\nmsg_debug_HOLMA = on\n' || s=1
  want links 'HOLMA: Dump skipped: post_bbic.port_map holds no regular file'
  want links "HOLMA: Dump skipped: Can't write ./partitioned.post_fit_netlist.json: it is not a regular file"
  want links "HOLMA: Dump skipped: Can't write ./partitioned.post_fit_prep.json: it is a symbolic link to a missing file"
  [ -p links/post_bbic.port_map ] && [ -p links/pipe ] || { echo "links: a FIFO was replaced"; s=1; }
  for f in pre_fit_netlist post_fit_netlist post_fit_prep; do
    [ -L "links/partitioned.$f.json" ] || { echo "links: partitioned.$f.json is no longer a link"; s=1; }
  done
  [ ! -e links/missing ] || { echo "links: a file was made where a link points"; s=1; }
  grep -q '"atoms"' links/secret || { echo "links: the linked file holds no dump"; s=1; }
  [ "$(stat -c %a links/secret)" = 600 ] || { echo "links: the linked file lost its mode"; s=1; }
  ;;
kvs10p)
  "$python" - "$designs/wirelut_kinds.json" <<'EOF' || exit 1
import json, sys
d = json.load(open(sys.argv[1]))
std = next(p for p in d["partitions"] if p["name"] == "std")
std["preservation"] = "PLACEMENT_AND_ROUTING"
next(n for n in d["netlists"] if n["name"] == std["netlist"])["modifiable"] = False
d["assignments"].append({"target": "u_std", "variable": "FAST_PRESERVE", "value": "AUTO", "section": "std"})
json.dump(d, open("std_preserved.json", "w"), indent=1)
EOF
  fit kvs10p "$d/std_preserved.json" 'tov_bbic_debug = on\n' --part KVS10P || s=1
  want kvs10p '  timing netlist write-out: ok, 73 nodes and 65 edges'
  dumps kvs10p
  fit kvs10p_untimed "$d/std_preserved.json" 'tov_bbic_debug = on\nholma_fit_timing = off\n' --part KVS10P || s=1
  want kvs10p_untimed '  finalize: ok'
  dumps kvs10p_untimed
  ;;
routed)
  # The first fit, not black-boxed, leaves its routing in db/ for the next.
  plain routed "$designs/partitioned_chain.json" '' || s=1
  line=$(grep '^  timing netlist write-out: ok' routed/out.txt)
  [ -n "$line" ] || { echo "routed: not timed"; s=1; }
  cp routed/db/partitioned_chain.map.kwf first.map.kwf && cp routed/db/veltrim.qmroute first.qmroute || s=1
  mv routed/out.txt first.txt
  printf 'tov_bbic_allow_recompile_top = on\nbbic_debug_routing_push = on\nmsg_debug_HOLMA = on\n' > routed/veltrim.ini
  (cd routed && "$veltrim" fit "$designs/partitioned_chain.json" > out.txt 2>&1) || { echo "routed: exit $?"; s=1; }
  if grep -q 'Internal Error' routed/out.txt || ! grep -q 'Info (19493): Partition: core' routed/out.txt; then
    echo "routed: not black-boxed"; cat routed/out.txt; s=1
  fi
  want routed 'partition core takes '
  want routed "$line"
  # Routing was removed with the two cells, and the core lost atoms.
  grep -Eq 'Removed routing for [1-9][0-9]* nets' routed/out.txt || { echo "routed: no routing removed"; s=1; }
  before=$(sed -n 's/.*| Before: \([0-9]*\)$/\1/p' routed/out.txt)
  after=$(sed -n 's/.*| After : \([0-9]*\)$/\1/p' routed/out.txt)
  [ -n "$after" ] && [ "$after" -lt "$before" ] || { echo "routed: atoms before $before, after $after"; s=1; }
  if grep -q 'keeps [0-9]* atoms its full state holds no location or routing for' routed/out.txt; then
    echo "routed: atoms kept for want of routing"; s=1
  fi
  # The routing saved for the next compile names every net the first fit
  # saved, the core's among them. The second compile locks the wire-LUTs at
  # the places the first one saved in db/, so the partitions it recompiles
  # (pr, and the core's child leaf, which keeps nothing) may be placed and
  # routed otherwise: the trees the core's own cells drive to the core's
  # cells are the first fit's, one to a leaf cell keeps every wire the
  # first fit gave it and may grow to the cell's new site, and the leaf's
  # own trees are not compared.
  map=routed/db/partitioned_chain.map.kwf
  [ "$(map_nets first.map.kwf)" = "$(map_nets "$map")" ] || { echo "routed: other nets saved"; map_nets "$map"; s=1; }
  "$python" - first.qmroute routed/db/veltrim.qmroute <<'EOF' || s=1
import json, sys
def in_core(name):
    return name.startswith("u_core|") and not name.startswith("u_core|u_leaf|")
def core(f):
    trees = {}
    for r in json.load(open(f))["routes"]:
        driver = next((t[1] for t in r["terms"] if t[4] == "out"), None)
        if driver is not None and in_core(driver):
            trees[driver] = r
    return trees
def wires(r):
    nodes = r["nodes"]
    return {(nodes[p][1] if p >= 0 else None, g) for p, g in nodes}
first, second = core(sys.argv[1]), core(sys.argv[2])
if not first or first.keys() != second.keys():
    sys.exit("routed: the core drives other trees than in the first fit: %s" % sorted(second))
for driver, tree in first.items():
    if all(in_core(t[1]) for t in tree["terms"]):
        same = json.dumps(tree, sort_keys=True) == json.dumps(second[driver], sort_keys=True)
    else:
        same = wires(tree) <= wires(second[driver])
    if not same:
        sys.exit("routed: the core's routing from %s differs from the first fit's" % driver)
EOF
  ;;
*)
  echo "unknown mode $mode"; exit 1
  ;;
esac
exit $s
