/*
 * Adapts DAX_PHYSICAL_TIMING_API to the queries that the routing-element annotator puts for
 * liberty-modelled routing. create builds the API for a single timing model, provided a bundle
 * with a chip is installed, and the adapter owns it from then on. Each query goes straight to that
 * API with its arguments unchanged, so delays, slews and capacitances are worked out there and no
 * results are kept here.
 */
#include "vrl/dax/dax_re_physical_timing.h"

#include "db_j4h4_routing/j4h4_routing.h"
#include "vlg_wapl/wapl_bundle.h"
#include "vlg_wapl/wapl_instance.h"
#include "vrl/dax/dax_physical_timing_api.h"
#include "vrl_roz/roz_timing_model.h"

// Null is a regular answer meaning that no configuration data is at hand, so callers must test for
// it. The bundle is looked up once, at this call; one installed later takes another create.
std::unique_ptr<DAX_RE_PHYSICAL_TIMING> DAX_RE_PHYSICAL_TIMING::create(const ROZ_TIMING_MODEL& model,
                                                                       CMP_FACADE* facade,
                                                                       KRB_CHIP_DB_ENTRY* chip_entry)
{
    const WAPL_BUNDLE* bundle = WAPL_BUNDLE_SINGLETON::get_bundle();
    if (bundle == nullptr || bundle->get_chip() == nullptr) return nullptr;
    // The API takes a list of models; this adapter serves one, so the list has one entry.
    return std::make_unique<DAX_RE_PHYSICAL_TIMING>(std::make_unique<DAX_PHYSICAL_TIMING_API>(
        std::vector<ROZ_TIMING_MODEL>{model}, facade, chip_entry, nullptr,
        DAX_PHYSICAL_TIMING_API::CACHED_DELAY_USAGE_DEFAULT));
}

// Takes over the API. The queries use m_api without a test, so it must not be null.
DAX_RE_PHYSICAL_TIMING::DAX_RE_PHYSICAL_TIMING(std::unique_ptr<DAX_PHYSICAL_TIMING_API> api) : m_api(std::move(api)) {}

// Defaulted here, where DAX_PHYSICAL_TIMING_API is a complete type, as the unique_ptr needs in
// order to delete it.
DAX_RE_PHYSICAL_TIMING::~DAX_RE_PHYSICAL_TIMING() = default;

// Const applies to the pointer and not to the API behind it, so the first call may still create
// the routing.
const J4H4_IROUTING* DAX_RE_PHYSICAL_TIMING::get_j4h4_routing() const { return m_api->get_or_create_j4h4_routing(); }

WAPL_INSTANCE DAX_RE_PHYSICAL_TIMING::get_instance_given_blc_re_gid(const WAPL_CHIP& chip, unsigned gid) const
{
    return m_api->get_instance_given_blc_re_gid(chip, gid);
}

// The capacitance is added to cap, so the caller sets the starting value and can sum several
// terminals in one variable.
void DAX_RE_PHYSICAL_TIMING::get_input_cap_for_atom(KRB_ATOM_ITERM* iterm, ROZ_CAP& cap) const
{
    m_api->get_input_cap_for_atom(iterm, cap);
}

void DAX_RE_PHYSICAL_TIMING::get_input_cap_for_re(const WAPL_INSTANCE& instance, const WAPL_INSTANCE& top_instance,
                                                  const std::string& port, ROZ_CAP& cap) const
{
    m_api->get_input_cap_for_re(instance, top_instance, port, cap);
}

// The last two flags are matched by position: what DAX_RE_LIBERTY_TIMING calls for_placer and
// load_flag arrives here as no_configure and keep_default_mode. Keep the order the same in the
// interface, here and in the API call, since swapped bools would still compile.
void DAX_RE_PHYSICAL_TIMING::annotate_bcm_re_timing(const WAPL_INSTANCE& instance, const WAPL_INSTANCE& top_instance,
                                                    unsigned source_gid, unsigned destination_gid,
                                                    const std::string& source_port,
                                                    const std::string& destination_port, DAX_RE_DELAYS& delays,
                                                    const ROZ_SLEW& input_slew, const ROZ_CAP& load,
                                                    const VUNE_PI_MODEL_PAIR* pi_models, ROZ_SLEW& output_slew,
                                                    DAX_BLOCK_SCALE_FACTORS& factors, bool& netlist_loaded,
                                                    bool no_configure, bool keep_default_mode) const
{
    m_api->annotate_bcm_re_timing(instance, top_instance, source_gid, destination_gid, source_port, destination_port,
                                  delays, input_slew, load, pi_models, output_slew, factors, netlist_loaded,
                                  no_configure, keep_default_mode);
}

// Replaces the interface's fixed 1.0 with the API's value for this block.
float DAX_RE_PHYSICAL_TIMING::get_dir_derate(const WAPL_INSTANCE& instance, const WAPL_INSTANCE& top_instance) const
{
    return m_api->get_dir_derate(instance, top_instance);
}

// DAX_RE_LIBERTY_TIMING does not declare this query or the ones below, so a caller holding only
// that interface cannot reach them. They are also not const, unlike those above.
bool DAX_RE_PHYSICAL_TIMING::get_re_rpi_setting(const WAPL_CHIP& chip, unsigned gid)
{
    return m_api->get_re_rpi_setting(chip, gid);
}

bool DAX_RE_PHYSICAL_TIMING::get_kz_re_rpi_setting(const WAPL_CHIP& chip, unsigned gid)
{
    return m_api->get_re_rpi_setting(chip, gid);
}

// Here the arc is named by two gids and their element types on a chip, without instances or port
// names. The API's bool is handed back as it is, so the caller can tell the outcome before using
// delays and output_slew.
bool DAX_RE_PHYSICAL_TIMING::annotate_fcd_crf_re_timing(const WAPL_CHIP& chip, unsigned source, unsigned destination,
                                                        DAX_RE_DELAYS& delays, const ROZ_SLEW& input_slew,
                                                        ROZ_SLEW& output_slew, bool& netlist_loaded, bool tolerate,
                                                        DEV_ELEMENT_ENUM source_element,
                                                        DEV_ELEMENT_ENUM destination_element)
{
    return m_api->annotate_fcd_crf_re_timing(chip, source, destination, delays, input_slew, output_slew,
                                             netlist_loaded, tolerate, source_element, destination_element);
}
