#include "vrl/dax/dax_local_routing_annotator.h"

#include "kfm_cfg_ini/cfg_ini.h"
#include "vrl/dax/dax_debug.h"
#include "vrl/dax/dax_routing_annotator_re.h"
#include "vrl_roz/roz_re_hop.h"
#include "vrl_roz/roz_re_hop_manager.h"

#include <atomic>
#include <cstdio>
#include <vector>

namespace {

bool dax_lra_dump_on()
{
    return cfg_is_on("dax_dump_local_routing", false);
}

// Dumps of concurrent annotators take distinct numbers.
void dax_lra_dump(const ROZ_RE_HOP_MANAGER& manager, const ROZ_RE_HOP_DELAYS& delays, const char* label)
{
    static std::atomic<int> counter{0};
    char path[96];
    std::snprintf(path, sizeof path, "roz_local_routing_%d_%s.txt", counter.fetch_add(1), label);
    manager.dump(path, delays, 0);
}

} // namespace

DAX_LOCAL_ROUTING_ANNOTATOR::DAX_LOCAL_ROUTING_ANNOTATOR(DEV_FAMILY_ENUM family, KRB_CHIP_DB_ENTRY* chip_entry,
                                                         const ROZ_TIMING_MODEL& model, CMP_FACADE* facade)
{
    DAX_ROUTING_ANNOTATOR::FLAGS flags;
    flags.m_no_timing_netlist = true;
    m_annotator = std::make_unique<DAX_RE_ROUTING_ANNOTATOR>(family, chip_entry, std::vector<ROZ_TIMING_MODEL>{model},
                                                             facade, flags);
}

DAX_LOCAL_ROUTING_ANNOTATOR::DAX_LOCAL_ROUTING_ANNOTATOR(DAX_LOCAL_ROUTING_ANNOTATOR&& other) noexcept
    : m_annotator(std::move(other.m_annotator))
{
}

DAX_LOCAL_ROUTING_ANNOTATOR& DAX_LOCAL_ROUTING_ANNOTATOR::operator=(DAX_LOCAL_ROUTING_ANNOTATOR&& other) noexcept
{
    if (this != &other) m_annotator = std::move(other.m_annotator);
    return *this;
}

DAX_LOCAL_ROUTING_ANNOTATOR::~DAX_LOCAL_ROUTING_ANNOTATOR() = default;

void DAX_LOCAL_ROUTING_ANNOTATOR::compute_local_routing_delays(ROZ_RE_HOP_MANAGER& manager, ROZ_RE_HOP_DELAYS& delays,
                                                               bool serial, bool mark_dangling_ends)
{
    DAX_ASSERT(m_annotator != nullptr, "vrl/dax/dax_local_routing_annotator");
    dax_debug_printf("DAX_ROUTING_ANNOTATOR is using local delays");
    if (dax_lra_dump_on()) dax_lra_dump(manager, delays, "before");
    delays.resize(manager.get_num_hops());
    std::vector<DAX_PARALLEL_WORK_OBJECT*> items;
    for (KRB_ATOM_OTERM* oterm : manager.get_oterms()) {
        if (manager.get_re_hops_for_oterm(oterm).empty()) continue;
        auto* item = new DAX_RE_WORK_OBJECT;
        item->annotator = m_annotator.get();
        item->oterm = oterm;
        item->re_hop_manager = &manager;
        item->re_hop_delays = &delays;
        item->mark_dangling_ends = mark_dangling_ends;
        items.push_back(item);
    }
    m_annotator->annotate_delay_tree_netlist(items, serial);
    if (dax_lra_dump_on()) dax_lra_dump(manager, delays, "after");
}
