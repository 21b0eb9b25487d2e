#pragma once
// Routing delays on hop trees outside the timing netlist, for one timing
// model: the fitter's hold fix-up annotates private copies of routes with
// it. One per worker thread; movable, not copyable.
#include "vlg_dev/dev_enums.h"
#include "vrl/dax/dax_export.h"
#include "vrl_roz/roz_timing_model.h"

#include <memory>

class CMP_FACADE;
class DAX_RE_ROUTING_ANNOTATOR;
class KRB_CHIP_DB_ENTRY;
class ROZ_RE_HOP_DELAYS;
class ROZ_RE_HOP_MANAGER;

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

    // Null after a move.
    DAX_RE_ROUTING_ANNOTATOR* get_routing_annotator() const { return m_annotator.get(); }

private:
    std::unique_ptr<DAX_RE_ROUTING_ANNOTATOR> m_annotator;
};
