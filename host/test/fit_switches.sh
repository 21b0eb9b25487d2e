#!/bin/sh
# Fits of the small example designs with veltrim.ini switches (or on another
# part), for the CLI tests: fit_switches.sh VELTRIM DESIGNS. A switch whose timing path the
# part can't take is refused before the fit, by name and with what the part
# lacks (exit 1); one the fit can walk ends in exit 0. The example designs
# that fit on their family's large part (KVS160, MDS200) fit there too. No row ends in an
# internal error, and a refused one posts nothing after its error. Then
# design settings of io_heavy that are refused before the fit.
veltrim=$1 designs=$2
d=$(mktemp -d) || exit 1
trap 'rm -rf "$d"' EXIT
s=0
n=0
# Each row: switch lines (";" between them, "-" for none), design (with
# "@PART" when fitted to another part), exit status, text the output holds.
while IFS='|' read -r line design want text; do
  [ -z "$line" ] && continue
  n=$((n + 1))
  mkdir "$d/$n" || exit 1
  [ "$line" = - ] || printf '%s\n' "$line" | tr ';' '\n' > "$d/$n/veltrim.ini" || exit 1
  case $design in *@*) set -- --part "${design#*@}";; *) set --;; esac
  (cd "$d/$n" && "$veltrim" fit "$@" "$designs/${design%@*}.json" > out.txt 2>&1)
  st=$?
  out=$d/$n/out.txt
  if [ $st -ne "$want" ] || grep -q 'Internal Error' "$out" || ! grep -qF "$text" "$out"; then
    echo "$line ($design): exit $st, wanted $want and '$text'"; tail -5 "$out"; s=1; continue
  fi
  if [ "$want" = 1 ] && [ "$(grep '^Error' "$out" | tail -1 | grep -cF "$text")" != 1 ]; then
    echo "$line ($design): the error is not the last word"; grep '^Error' "$out"; s=1; continue
  fi
  echo "$line ($design): exit $st"
done <<'ROWS'
dax_use_delay_estimator=on|counter|1|switch dax_use_delay_estimator=on can't be used on part KVS10: its routing data holds no delay-estimator wire models
dax_use_delay_estimator=on|io_heavy|1|switch dax_use_delay_estimator=on can't be used on part MDS20
dax_split_driver_load_simulations=on|partitioned|1|switch dax_split_driver_load_simulations=on can't be used on part MDS20: its routing simulation models
dax_use_lab_cache_always=on|carry_chain|1|switch dax_use_lab_cache_always=on can't be used on part KVS10: the LAB timing cache gives
dax_verify_cache_unateness=on|counter|0|  check and report: done
enable_strict_timing_checks=on|counter|1|switch enable_strict_timing_checks=on can't be used on part KVS10: the reserved configuration pads
enable_bcm_aiot=on|counter|1|switch enable_bcm_aiot=on can't be used on part KVS10: its family has no advanced I/O process model
dax_routing_corner_prefix=xyz|counter|1|Error (251002): Device description file
dax_enable_dspf_routing_simulation=off|counter|1|switch dax_enable_dspf_routing_simulation=off can't be used on part KVS10: its routing is timed only
dax_force_enable_dmf_waveforms=on|counter|1|switch dax_force_enable_dmf_waveforms=on can't be used on part KVS10: its block data holds no output-buffer waveforms
dax_use_liberty_for_routing=on|counter|1|switch dax_use_liberty_for_routing=on can't be used on part KVS10: its routing elements have no liberty routing ids
dax_use_fixed_routing_delays=on|partitioned|1|switch dax_use_fixed_routing_delays=on can't be used on part MDS20: its device data holds no fixed delays
-|wirelut_utpl@KVS10P|0|  check and report: done
-|io_split@KVS10P|0|  check and report: done
-|quickmend_emif@KVS10P|0|  check and report: done
-|quickmend@KVS10P|0|  check and report: done
-|carry_chain@KVS10P|0|  check and report: done
-|counter_pinned@KVS10P|0|  check and report: done
-|io_delay_chains@KVS10P|0|  check and report: done
-|io_unplaced@KVS10P|0|  check and report: done
-|pr_nested@KVS10P|0|  check and report: done
-|ram_dsp@KVS10P|0|  check and report: done
-|counter@KVS12|1|Error: Part KVS12 can't be fitted: its device data has no die description
-|io_heavy@MDS24|1|Error: Part MDS24 can't be fitted: its device data has no die description
-|carry_chain@KVS160|0|  check and report: done
-|counter@KVS160|0|  check and report: done
-|counter_pinned@KVS160|0|  check and report: done
-|counter_pipelined@KVS160|0|  check and report: done
-|io_delay_chains@KVS160|0|  check and report: done
-|io_split@KVS160|0|  check and report: done
-|io_too_many@KVS160|0|  check and report: done
-|io_unplaced@KVS160|0|  check and report: done
-|lutram_dup@KVS160|0|  check and report: done
-|postfit_taps@KVS160|0|  check and report: done
-|ram_dsp@KVS160|0|  check and report: done
-|wirelut_kinds@KVS160|0|  check and report: done
-|wirelut_utpl@KVS160|0|  check and report: done
-|io_heavy@MDS200|0|  check and report: done
-|pll_compensated@MDS200|0|  check and report: done
-|p2c_automatic@MDS200|0|  check and report: done
-|p2c_transfers@MDS200|0|  check and report: done
-|partitioned@MDS200|0|  check and report: done
-|ram_dsp_mds@MDS200|0|  check and report: done
-|wirelut_periphery@MDS200|0|  check and report: done
holma_fit_timing=off|pll_compensated|0|  check and report: done
dax_dem_use_local_lookahead=off|counter|0|  check and report: done
qm_test_timing_goal_met=on|io_heavy|0|  check and report: done
GANDE_MUV_TEST_INCREMENTAL_DAT=on|counter|0|  check and report: done
GANDE_MUV_TEST_INCREMENTAL_DAT=on|io_heavy|0|  check and report: done
GANDE_MUV_TEST_INCREMENTAL_DAT=on|counter@KVS10P|0|  check and report: done
GANDE_MUV_TEST_INCREMENTAL_DAT=on|wirelut_utpl@KVS10P|0|  check and report: done
netsounder_use_post_syn_netlist=on;wfit_force_netsounder=on|counter|0|  check and report: done
netsounder_use_post_syn_netlist=on;wfit_force_netsounder=on|io_heavy|0|  check and report: done
pex_flexible_default_io_standard=on|counter|0|  check and report: done
dax_ie_on_invalid_virsk_port=on|io_heavy|0|  check and report: done
dax_ie_on_invalid_virsk_port=on|carry_chain|0|  check and report: done
dax_ie_on_invalid_virsk_port=on|io_split@KVS10P|0|  check and report: done
dax_annotate_kz_revb_io48_as_reva=on|counter|1|switch dax_annotate_kz_revb_io48_as_reva=on can't be used on part KVS10: its timing data describes its LVDS I/O banks only as io48tilelvds_0
enable_strict_timing_checks=on|partitioned|0|  check and report: done
zolb_resyn=on|partitioned_chain|0|  check and report: done
do_lcell_to_lm_conversion=on|partitioned|0|  finalize: ok, logic-cell conversion: 3 logic cells in 3 partitions counted, none converted
ROWS

# Design settings the fit can't take are refused before it, naming the atom,
# the setting and its value. Each row: the edit of io_heavy, the text.
while IFS='|' read -r edit text; do
  [ -z "$edit" ] && continue
  n=$((n + 1))
  mkdir "$d/$n" && sed "$edit" "$designs/io_heavy.json" > "$d/$n/design.json" || exit 1
  cmp -s "$designs/io_heavy.json" "$d/$n/design.json" && { echo "$edit: no edit made"; s=1; continue; }
  (cd "$d/$n" && "$veltrim" fit design.json > out.txt 2>&1)
  st=$?
  if [ $st -ne 1 ] || grep -q 'Internal Error' "$d/$n/out.txt" || ! grep -qF "$text" "$d/$n/out.txt"; then
    echo "$edit: exit $st, wanted 1 and '$text'"; tail -5 "$d/$n/out.txt"; s=1; continue
  fi
  echo "$edit: exit $st"
done <<'ROWS'
s/"542": 4,/"542": 0,/; s/"543": 4,/"543": 0,/|Error: PLL pll_main has an M counter of 0 (int attributes 542 and 543
s/"20167": 0/"20167": 1/|Error: PLL pll_main takes its M counter from its C2 counter (M-counter source, enum attribute 20167, is 1), but the design gives no C2 counter
s/"vco_mhz": 1000.0/"vco_mhz": 0/|parameter "vco_mhz" is "0": a VCO frequency is a number of MHz from 1 to 100000
s/"vco_mhz": 1000.0/"vco_mhz": "fast"/|parameter "vco_mhz" is "fast": a VCO frequency is a number of MHz from 1 to 100000
s/"type": "MIRADONTE_IO_IBUF",/"type": "MIRADONTE_IO_IBUF", "bits": ["VIRTUAL_IO"],/|atom "refclk~ibuf": atom bit VIRTUAL_IO is set on an I/O buffer (type MIRADONTE_IO_IBUF)
s/"dev_clr": false,/"dev_clr": false/; /"default_io_standard": 12/d|chip setting "default_io_standard" is not given; name one of the I/O standards of part MDS20
/"chip": {/,/^  }$/c\  "chip": {}|chip setting "default_io_standard" is not given; name one of the I/O standards of part MDS20
ROWS
[ $s = 0 ] && echo "$n switch and design rows checked"
exit $s
