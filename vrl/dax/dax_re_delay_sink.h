#pragma once
// Where a routing-element tree walk hands its results: the running delay of
// every RE hop, slews, min/max spreads and the input terminals reached. The
// timing-database sink, the placer-tree sink and a dummy sink derive from
// it. Also the per-thread state handed down a walk.
#include "db_krb_atom/krb_atom_values.h"
#include "vrl/dax/dax_export.h"
#include "vrl_roz/kevo_detailed_timing_graph.h"
#include "vrl_roz/roz_delay_types.h"

class DAX_PARASITIC_INFO;
class DAX_RE_TREE_NODE;
class DSPF_NET;
class KRB_ATOM_ITERM;
class VUNE_CIRCUIT;

class DAX_EXPORT DAX_RE_DELAY_SINK {
public:
    virtual ~DAX_RE_DELAY_SINK() = default;
    virtual void store_hop_delays(int hop, const ROZ_RE_HOP& record, KRB_UNATENESS_ENUM unateness,
                                  const KEVO_DETAILED_TIMING_GRAPH& graph) = 0;
    virtual void set_slew(int /*hop*/, const ROZ_SLEW& /*slew*/) {}
    // Unset (four -3e38) unless the sink keeps slews.
    virtual ROZ_SLEW get_slew(int /*hop*/) { return ROZ_SLEW(); }
    virtual void set_min_max_spread(int /*hop*/, int /*kind*/, const ROZ_RE_MIN_MAX_SPREAD& /*spread*/) {}
    virtual void reached_iterm(const ROZ_RE_HOP& /*hop*/, KRB_ATOM_ITERM* /*iterm*/) {}
    virtual DAX_PARASITIC_INFO* get_parasitic_info(const DAX_RE_TREE_NODE* /*node*/, VUNE_CIRCUIT* /*circuit*/,
                                                   const DSPF_NET* /*net*/)
    {
        return nullptr;
    }
    // The walk covers a private copy of part of the design's routing (one
    // branch of a net, as the hold fix-up's search takes it): the design's
    // other fan-outs of a wire are not in the tree, though the chip drives
    // them.
    virtual bool is_partial_tree() const { return false; }
};

// The state one thread carries down a walk: its own circuit on the
// annotator's engine, never shared with another thread.
struct DAX_RE_THREAD_LOCALS {
    explicit DAX_RE_THREAD_LOCALS(VUNE_CIRCUIT& circuit) : m_circuit(&circuit) {}
    VUNE_CIRCUIT& get_circuit() const { return *m_circuit; }

private:
    VUNE_CIRCUIT* m_circuit;
};
