#pragma once
// Checks of the timing the builder produced for one atom.
#include "vrl/dax/dax_export.h"

class KRB_ATOM_NODE;

// "bypass_ie_on_timing_checks" as it stood when first asked (default off):
// the timing checks then print what they would stop on.
DAX_EXPORT bool dax_bypass_ie_on_timing_checks();

// A block atom ended up without timing arcs and no rule allows that: the
// message "FOUND ATOM WITH ZERO TIMING ARCS ..." stops the run, unless
// "bypass_ie_on_timing_checks" is on or, outside the MIRADONTE family, the
// atom's type is one of the KORVEL types that are known to lack arcs (those
// print a once-only banner and the message as a debug line).
DAX_EXPORT void dax_report_zero_timing_arcs(const KRB_ATOM_NODE* atom, bool miradonte);

class KRB_ATOM_ITERM;
class KRB_ATOM_OTERM;
class ROZ_EDGE;
class ROZ_NETLIST;
class ROZ_RE_HOP_MANAGER;

// The terminal has no routing-element global id and is fed by a port or
// belongs to an output buffer; false when either argument is null.
DAX_EXPORT bool dax_iterm_lacks_re_gid(const KRB_ATOM_ITERM* iterm, const ROZ_RE_HOP_MANAGER* manager);

// A zero interconnect delay is legal for this connection (carry and cascade
// chains, a few fixed sub-block connections, terminals without routing).
DAX_EXPORT bool dax_zero_ic_delay_expected(const KRB_ATOM_OTERM* src_oterm, const KRB_ATOM_ITERM* dst_iterm,
                                           const ROZ_RE_HOP_MANAGER* manager);

// What is wrong with four delays of an interconnect edge (seconds; -3e38 or
// below is illegal): "illegal delay" before "negative delay" before "zero
// delay" (all four exactly 0); empty when nothing is.
DAX_EXPORT const char* dax_ic_edge_delay_problem(const double delays[4]);

// Checks the corner's delay of the interconnect edge into `dst_iterm`: from
// the hop's partial sum (hop >= 0), the edge's delays (hop -1 with an edge)
// or zero. A problem is an internal error when "a2t_strict_ic_edge_check" is
// on and the device stops on it (`stopping_device`: trait 27 of its base
// part or the MIRADONTE family), except in family 25, which prints a
// once-only banner; otherwise it is a debug line.
DAX_EXPORT void dax_check_ic_edge_delay(int hop, const KRB_ATOM_ITERM* dst_iterm, const KRB_ATOM_OTERM* src_oterm,
                                        const ROZ_EDGE* edge, ROZ_NETLIST* netlist, int corner,
                                        bool stopping_device);

// The reports of an interconnect edge whose source can't be placed (each:
// source atom, source output terminal, destination input terminal):
// - the output terminal has no timing node: stops the run unless
//   "bypass_ie_on_timing_checks" is on, then a debug line;
DAX_EXPORT void dax_report_missing_source_node(const KRB_ATOM_NODE* src_atom, const KRB_ATOM_OTERM* oterm,
                                               const KRB_ATOM_ITERM* iterm);
// - several top-level ports and none known to lead to the input: stops the
//   run when "a2t_strict_ic_edge_check" is on, else a debug line;
DAX_EXPORT void dax_report_ambiguous_top_level_port(const KRB_ATOM_NODE* src_atom, const KRB_ATOM_OTERM* oterm,
                                                    const KRB_ATOM_ITERM* iterm);
// - no top-level port at all: as the missing source node.
DAX_EXPORT void dax_report_oterm_without_top_level_port(const KRB_ATOM_NODE* src_atom, const KRB_ATOM_OTERM* oterm,
                                                        const KRB_ATOM_ITERM* iterm);
