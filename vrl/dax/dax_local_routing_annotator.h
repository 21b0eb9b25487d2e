#pragma once
// Routing delays on hop trees outside the timing netlist, for one timing
// model: the fitter's hold fix-up annotates private copies of routes with
// it. One per worker thread; movable, not copyable.
#include "vlg_dev/dev_enums.h"
#include "vrl/dax/dax_export.h"
#include "vrl_roz/roz_timing_model.h"

#include "vrl_roz/roz_re_hop.h"

#include <cstdint>
#include <memory>
#include <vector>

class CMP_FACADE;
class KRB_ATOM_ITERM;
class DAX_RE_ROUTING_ANNOTATOR;
class KRB_CHIP_DB_ENTRY;
class ROZ_RE_HOP_DELAYS;
class ROZ_RE_HOP_MANAGER;

// One unused wire that would slow a connection: hung below `hop` (of the
// design's routing), `increase` is the connection's change in delay with it
// and every earlier candidate of the same search attached (unateness 1, or 2
// when the path's sense flipped, measured against the opposite transitions).
struct DAX_DANGLING_RE_DELAY {
    int hop = -1;
    std::uint32_t gid = ~0u;
    ROZ_RE_HOP increase;
};

class DAX_EXPORT DAX_LOCAL_ROUTING_ANNOTATOR {
public:
    DAX_LOCAL_ROUTING_ANNOTATOR(DEV_FAMILY_ENUM family, KRB_CHIP_DB_ENTRY* chip_entry, const ROZ_TIMING_MODEL& model,
                                CMP_FACADE* facade);
    DAX_LOCAL_ROUTING_ANNOTATOR(DAX_LOCAL_ROUTING_ANNOTATOR&& other) noexcept;
    DAX_LOCAL_ROUTING_ANNOTATOR& operator=(DAX_LOCAL_ROUTING_ANNOTATOR&& other) noexcept;
    DAX_LOCAL_ROUTING_ANNOTATOR(const DAX_LOCAL_ROUTING_ANNOTATOR&) = delete;
    DAX_LOCAL_ROUTING_ANNOTATOR& operator=(const DAX_LOCAL_ROUTING_ANNOTATOR&) = delete;
    ~DAX_LOCAL_ROUTING_ANNOTATOR();

    // Annotates every tree of the manager into the delays (resized to it);
    // nothing reaches the timing netlist. With "dax_dump_local_routing" on,
    // the manager is dumped before and after.
    void compute_local_routing_delays(ROZ_RE_HOP_MANAGER& manager, ROZ_RE_HOP_DELAYS& delays, bool serial,
                                      bool mark_dangling_ends);

    // Appends candidates for the input terminal, nearest ancestor first,
    // then in fan-out order, until both min increases reach `target` (a
    // negative target collects every candidate). Nothing when the terminal
    // has no source, no timing netlist or no routing.
    void find_dangling_routes_to_increase_iterm_delay(std::vector<DAX_DANGLING_RE_DELAY>& out,
                                                      KRB_ATOM_ITERM* iterm, float target);

    // The change from `base` to `now`: same sense gives unateness 1 and the
    // plain differences; a flipped sense unateness 2, each transition
    // measured against the base's opposite one.
    static ROZ_RE_HOP get_delay_increase(const ROZ_RE_HOP& now, const ROZ_RE_HOP& base);

    // Null after a move.
    DAX_RE_ROUTING_ANNOTATOR* get_routing_annotator() const { return m_annotator.get(); }

private:
    std::unique_ptr<DAX_RE_ROUTING_ANNOTATOR> m_annotator;
};
