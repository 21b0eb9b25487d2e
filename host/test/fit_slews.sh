#!/bin/sh
# The cells' output slews reach the routing they drive: carry_chain fitted
# with dax_enable_dag_slew_propagation off and on (fit_slews.sh VELTRIM
# DESIGNS). Both fits succeed; with the slews the routed connection from the
# MLAB register a[0] into s[0] takes another delay, while the cells' own
# steps of that path stay as they were.
veltrim=$1 designs=$2
d=$(mktemp -d) || exit 1
trap 'rm -rf "$d"' EXIT
for v in off on; do
  mkdir "$d/$v" && echo "dax_enable_dag_slew_propagation=$v" > "$d/$v/veltrim.ini" || exit 1
  (cd "$d/$v" && "$veltrim" fit "$designs/carry_chain.json" > out.txt 2>&1) || { echo "fit with $v failed"; tail -5 "$d/$v/out.txt"; exit 1; }
  # Cells are ruled off by " | " (node names hold bare bars): node,
  # type, incr are the fourth to sixth.
  sed -n '/^Worst Paths/,$p' "$d/$v/out.txt" > "$d/$v/paths.txt"
  awk -F' [|] ' '$4 ~ /^s\[0\]~comb\|i12\[0\] *$/ && $5 ~ /route/ { print $6; exit }' "$d/$v/paths.txt" > "$d/$v/route.txt"
  awk -F' [|] ' '$5 ~ /cell/ { print $4, $6 }' "$d/$v/paths.txt" > "$d/$v/cells.txt"
done
[ -s "$d/off/route.txt" ] && [ -s "$d/on/route.txt" ] || { echo "no routed step into s[0]~comb|i12[0]"; exit 1; }
off=$(head -1 "$d/off/route.txt" | tr -d ' ') on=$(head -1 "$d/on/route.txt" | tr -d ' ')
[ "$off" != "$on" ] || { echo "the route into s[0] takes $off ns either way"; exit 1; }
cmp -s "$d/off/cells.txt" "$d/on/cells.txt" || { echo "cell steps differ"; diff "$d/off/cells.txt" "$d/on/cells.txt" | head; exit 1; }
echo "route into s[0]: $off ns without the cells' slews, $on ns with them"
