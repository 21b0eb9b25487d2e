/*
 * Keeps one process-wide set of creation callbacks and makes routing annotators, netlist builders
 * and physical timing objects through it. The set starts as the library's own and can be replaced
 * as a whole, which affects only objects created afterwards. Each create function returns null
 * when its callback is not set, and otherwise takes ownership of the raw pointer the callback
 * returns. The builder is also given its family's settings before it is handed out.
 */
#include "vrl/dax/dax_annotation_passes.h"

#include "comp_zof_facade/cmp_facade.h"
#include "db_hep/hep_atom_io.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_mem/mem_manager.h"
#include "vrl/dax/dax_debug.h"

namespace {

constexpr const char* DAX_ANNOTATION_PASSES_SOURCE = "vrl/dax/dax_delay_annotator";

DAX_ANNOTATION_PASSES& passes()
{
    // Initialised on first use, so the set is ready even for a caller that runs during static
    // initialisation.
    static DAX_ANNOTATION_PASSES installed = dax_get_library_annotation_passes();
    return installed;
}

} // namespace

// Replaces every callback at once; one left empty makes its create function return null.
void dax_set_annotation_passes(const DAX_ANNOTATION_PASSES& installed) { passes() = installed; }

// Refers to the live set, so a later replacement shows through a reference already held.
const DAX_ANNOTATION_PASSES& dax_get_annotation_passes() { return passes(); }

std::unique_ptr<DAX_ROUTING_ANNOTATOR> dax_create_routing_annotator(DEV_FAMILY_ENUM family,
                                                                    KRB_CHIP_DB_ENTRY* chip_entry,
                                                                    const std::vector<ROZ_TIMING_MODEL>& models,
                                                                    CMP_FACADE* facade,
                                                                    const DAX_ROUTING_ANNOTATOR::FLAGS& flags)
{
    if (!passes().m_routing_annotator) return nullptr;
    return std::unique_ptr<DAX_ROUTING_ANNOTATOR>(
        passes().m_routing_annotator(family, chip_entry, models, facade, flags));
}

std::unique_ptr<DAX_ROZ_BUILDER> dax_create_roz_builder(int family_code, const DAX_ROZ_BUILDER_RECORD& record)
{
    DAX_ROZ_BUILDER::FAMILY_KIND kind;
    // An unsupported code is an error even when no builder callback is set, because the family is
    // resolved first.
    if (family_code == 15 || family_code == 47) kind = DAX_ROZ_BUILDER::MIRADONTE;
    else if (family_code == 25 || family_code == 45) kind = DAX_ROZ_BUILDER::KORVEL;
    else DAX_INTERNAL_ERROR("Unsupported family", DAX_ANNOTATION_PASSES_SOURCE);
    if (!passes().m_roz_builder) return nullptr;
    std::unique_ptr<DAX_ROZ_BUILDER> builder(passes().m_roz_builder(kind, &record));
    // The callback itself may decline with null, and the settings below need a builder.
    if (!builder) return nullptr;
    if (kind == DAX_ROZ_BUILDER::KORVEL) {
        builder->set_jitter(cfg_is_on("a2t_enable_korvel_jitter", true));
        // The fix setting only picks the default, 0 ps when on and -150 ps when off; a configured
        // adjustment overrides either.
        const int compensation_default = cfg_is_on("g10_refclk_input_buffer_fix", true) ? 0 : -150;
        builder->set_iopll_compensation_ps(
            cfg_get_int_value("g10_iopll_compensation_adjustment_ps", compensation_default));
    } else {
        builder->set_jitter(cfg_is_on("a2t_enable_miradonte_jitter", true));
        // The facade's family wins over the code passed in, which serves only when the record has
        // no facade.
        const DEV_FAMILY_ENUM family =
            record.m_facade != nullptr ? record.m_facade->get_family() : static_cast<DEV_FAMILY_ENUM>(family_code);
        builder->set_io_util(HEP_ATOM_IO::create_util(MEM_MANAGER::get_default_segment(), family, false));
    }
    return builder;
}

std::unique_ptr<DAX_PHYSICAL_TIMING_API> dax_create_physical_timing_api(
    const std::vector<ROZ_TIMING_MODEL>& models, CMP_FACADE* facade, KRB_CHIP_DB_ENTRY* chip_entry,
    DAX_ROUTING_ANNOTATOR* routing, DAX_PHYSICAL_TIMING_API::CACHED_DELAY_USAGE_ENUM usage)
{
    if (!passes().m_physical_timing_api) return nullptr;
    return std::unique_ptr<DAX_PHYSICAL_TIMING_API>(
        passes().m_physical_timing_api(models, facade, chip_entry, routing, usage));
}
