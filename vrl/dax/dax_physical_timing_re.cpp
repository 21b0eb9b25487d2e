// Routing elements timed by block netlists: the physical timing interface's
// queries for core-periphery crossings, elements inside block instances,
// input capacitances and directional derates, and the block annotators'
// evaluation of one arc between two netlist ports.
#include "vrl/dax/dax_physical_timing_api.h"

#include "db_j4h4_krb/j4h4_logical_port_factory.h"
#include "db_j4h4_krb/j4h4_port_map_db.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_node.h"
#include "kfm_gen/gen_process.h"
#include "vlg_virsk/virsk_timing_netlist.h"
#include "vlg_virsk/virsk_timing_netlist_manager.h"
#include "vlg_wapl/wapl_bundle.h"
#include "vlg_wapl/wapl_device.h"
#include "vlg_wapl/wapl_instance.h"
#include "vrl/dax/dax_atom_to_bcm_lookup.h"
#include "vrl/dax/dax_debug.h"
#include "vrl/dax/dax_mz_generic_atom_translator.h"
#include "vrl/dax/dax_physical_timing_annotator.h"
#include "vrl/dax/dax_physical_timing_api_switches.h"
#include "vrl/dax/dax_port_map_data.h"
#include "vrl/dax/dax_re_liberty_timing.h"
#include "vrl/dax/dax_re_tree_annotator.h"
#include "vrl/dax/dax_re_tree_node.h"
#include "vrl_roz/roz_delay_types.h"

#include <atomic>
#include <cstdio>
#include <map>
#include <memory>

namespace {

constexpr const char* DAX_PT_RE_SOURCE = "vrl/dax/dax_physical_timing_api";

// Each banner of these queries prints once per process.
std::atomic<bool>& dax_ptre_logical_io_banner()
{
    static std::atomic<bool> printed{false};
    return printed;
}

std::atomic<bool>& dax_ptre_same_net_banner()
{
    static std::atomic<bool> printed{false};
    return printed;
}

void dax_ptre_banner_once(std::atomic<bool>& printed, int line, const char* description)
{
    // exchange returns the previous value, so when several threads arrive together only the one
    // that sees false prints the banner.
    if (!printed.exchange(true)) gen_hack_warning(DAX_PT_RE_SOURCE, line, "the timing team", -1, description);
}

// One unset value disqualifies the whole set: {0.1, 0.1, unset, 0.1} gives false, and
// annotate_port_pair then leaves the netlist's own condition in place rather than mixing given and
// unset values.
bool dax_ptre_all_set(const float (&values)[4])
{
    for (float v : values)
        if (v == ROZ_UNSET_FLOAT) return false;
    return true;
}

// The result is handed to set_miradonte_family on each netlist generated for an arc; the netlists
// made only to read a capacitance are not told.
bool dax_ptre_is_miradonte(int family) { return family == 15 || family == 47; }


std::string dax_ptre_cap_text(const ROZ_CAP& cap)
{
    // Four %g values of at most six significant digits and three slashes stay far below 128
    // characters, and snprintf would cut the text rather than overrun the buffer.
    char text[128];
    std::snprintf(text, sizeof text, "%g/%g/%g/%g", static_cast<double>(cap.m_values[0]),
                  static_cast<double>(cap.m_values[1]), static_cast<double>(cap.m_values[2]),
                  static_cast<double>(cap.m_values[3]));
    return text;
}

// The annotation-failure text, as a debug line or an internal error.
void dax_ptre_report_failure(const std::string& netlist_type, const VIRSK_TIMING_NETLIST& netlist, bool to_debug)
{
    // The debug form returns normally, so the caller carries on with whatever the annotator left
    // in the delays and the output slew.
    if (to_debug) {
        dax_debug_printf("Timing Annotation Failed on Block of Type: %s, Netlist ID: %s", netlist_type.c_str(),
                         netlist.get_name().c_str());
        return;
    }
    DAX_INTERNAL_ERROR("Timing Annotation Failed on Block of Type: " + netlist_type +
                           ", Netlist ID: " + netlist.get_name(),
                       DAX_PT_RE_SOURCE);
}

// The input capacitance of a port of a generated block netlist into `cap`,
// or the internal error naming a port the netlist lacks.
void dax_ptre_read_cap(const VIRSK_TIMING_NETLIST& netlist, VIRSK_PORT_ID id, const std::string& port_name,
                       ROZ_CAP& cap)
{
    const DAX_PHYSICAL_TIMING_SWITCHES& sw = dax_physical_timing_switches();
    // This test comes before the check of the id, so the switch suppresses the error for a missing
    // port and also the reading of ports that exist. `cap` then keeps the value the caller put in.
    if (sw.skip_missing_port_for_cap_query) return;
    // The name is passed in by the caller because an illegal id cannot be turned back into one.
    if (id == VIRSK_ILLEGAL_PORT_ID)
        DAX_INTERNAL_ERROR("port " + port_name + " does not exist in cell timing models", DAX_PT_RE_SOURCE);
    std::array<float, 4> values;
    // `values` has no initial contents and is read only when the query succeeds; on failure `cap`
    // is left as it was.
    if (netlist.get_input_cap(id, 0, values))
        for (int i = 0; i < 4; ++i) cap.m_values[i] = values[static_cast<std::size_t>(i)];
    if (sw.cap_annotation_debug)
        dax_debug_printf("GETTING INPUT CAPACITANCE FOR: %s, CAP: %s", netlist.get_port_name(id).c_str(),
                         dax_ptre_cap_text(cap).c_str());
}

} // namespace

// m_generic becomes block_level_naming, which decides how DAX_PORT_MAP_DATA finds its path prefix:
// by translating the block instance's name when set, from the top-level timing instance when not.
// The port map keeps a pointer to this structure, so callers hold the result in a local that
// outlives the map.
DAX_BLOCK_NAMING dax_block_naming_of(const DAX_BLOCK_TYPE& type)
{
    DAX_BLOCK_NAMING naming;
    naming.family = static_cast<std::uint32_t>(type.m_family);
    naming.block_name = type.m_netlist_type;
    naming.block_level_naming = type.m_generic;
    return naming;
}

// Clears the four delays and the detailed graph, but leaves m_unateness as the caller had it.
void dax_re_delays_zero(DAX_RE_DELAYS& delays)
{
    delays.m_max_rise = 0.0f;
    delays.m_max_fall = 0.0f;
    delays.m_min_rise = 0.0f;
    delays.m_min_fall = 0.0f;
    delays.m_graph.clear();
}

// Null means that the type has no block annotator, and callers take it as nothing to look up. Once
// an annotator exists, a netlist that cannot be generated is an internal error instead. The caller
// owns the netlist; the annotator is only lent.
std::unique_ptr<VIRSK_TIMING_NETLIST> DAX_PHYSICAL_TIMING_API::generate_re_netlist(
    const std::string& netlist_type, const DAX_PHYSICAL_TIMING_ANNOTATOR*& annotator)
{
    bool loaded = false;
    annotator = prepare_re_block(netlist_type, loaded);
    if (annotator == nullptr) return nullptr;
    std::unique_ptr<VIRSK_TIMING_NETLIST> netlist = m_netlist_manager->generate_netlist(netlist_type);
    if (!netlist) DAX_INTERNAL_ERROR("it != m_block_annotators.end()", DAX_PT_RE_SOURCE);
    return netlist;
}

void DAX_PHYSICAL_TIMING_API::set_family_for_test(int family)
{
    m_family = family;
    // The translator is built for one family, so it is replaced along with m_family; otherwise
    // netlist types would still be chosen for the previous family.
    m_translator = std::make_unique<DAX_MZ_GENERIC_ATOM_TRANSLATOR>(family, m_device_code);
}

void DAX_PHYSICAL_TIMING_API::reset_re_banners_for_test()
{
    dax_ptre_logical_io_banner() = false;
    dax_ptre_same_net_banner() = false;
}

const DAX_PHYSICAL_TIMING_ANNOTATOR* DAX_PHYSICAL_TIMING_API::prepare_re_block(const std::string& netlist_type,
                                                                               bool& loaded)
{
    // Loading comes before the annotator lookup, and `loaded` passes its result on even when null
    // is returned. The corner count is checked only for a type that has an annotator, since the
    // arc evaluation behind it works on a single corner.
    loaded = lazy_load_netlist_type(netlist_type);
    const DAX_PHYSICAL_TIMING_ANNOTATOR* annotator = get_block_annotator(netlist_type);
    if (annotator == nullptr) return nullptr;
    if (m_corners.size() != 1) DAX_INTERNAL_ERROR("m_corners.size() == 1", DAX_PT_RE_SOURCE);
    return annotator;
}

bool DAX_PHYSICAL_TIMING_API::annotate_fcd_crf_re_timing(const WAPL_CHIP& chip, std::uint32_t source_gid,
                                                         std::uint32_t destination_gid, DAX_RE_DELAYS& delays,
                                                         const ROZ_SLEW& input_slew, ROZ_SLEW& output_slew,
                                                         bool& loaded, bool tolerate, DEV_ELEMENT_ENUM source_element,
                                                         DEV_ELEMENT_ENUM destination_element)
{
    const std::string type = m_translator->get_fcd_crf_netlist_type(source_element, destination_element, source_gid,
                                                                    destination_gid);
    // A crossing without a netlist type costs nothing: the delays become zero and the call
    // succeeds. `loaded` and output_slew keep the caller's values on this path.
    if (type.empty()) {
        dax_re_delays_zero(delays);
        return true;
    }
    loaded = lazy_load_netlist_type(type);
    const DAX_PHYSICAL_TIMING_ANNOTATOR* annotator = get_block_annotator(type);
    // Unlike prepare_re_block, which returns null, a crossing that has a netlist type must also
    // have an annotator.
    if (annotator == nullptr)
        DAX_INTERNAL_ERROR("Annotator for FCD RE annotation was not found.", DAX_PT_RE_SOURCE);
    if (m_corners.size() != 1) DAX_INTERNAL_ERROR("m_corners.size() == 1", DAX_PT_RE_SOURCE);

    std::unique_ptr<VIRSK_TIMING_NETLIST> netlist;
    // Netlists of these types are generated in the version that belongs to the source element's
    // location. With "hssi_tile" the version comes from source_gid; a type not in the list, such
    // as "logical_io", is generated by name alone.
    static const char* const versioned[] = {"dr_dl_red_row", "hssi_tile", "hssi_mid_cap", "hssi_filler_1lab",
                                            "hssi_filler_dl"};
    bool by_location = false;
    for (const char* name : versioned) by_location = by_location || type == name;
    if (by_location)
        netlist = m_netlist_manager->generate_netlist(type, get_virsk_version_for_gid(source_gid, type));
    else
        netlist = m_netlist_manager->generate_netlist(type);
    if (!netlist) DAX_INTERNAL_ERROR("it != m_block_annotators.end()", DAX_PT_RE_SOURCE);
    netlist->set_miradonte_family(dax_ptre_is_miradonte(m_family));

    const bool ok = annotator->annotate_fcd_crf_arc(chip, source_gid, destination_gid, netlist.get(), delays,
                                                    input_slew, output_slew, tolerate);
    // The return value is true on this path too, so a failed arc shows only in the report: a debug
    // line when the annotator is in debug mode, an internal error otherwise.
    if (!ok) dax_ptre_report_failure(type, *netlist, annotator->is_debug());
    return true;
}

void DAX_PHYSICAL_TIMING_API::annotate_bcm_re_timing(const WAPL_INSTANCE& bcm_instance,
                                                     const WAPL_INSTANCE& top_instance, std::uint32_t source_gid,
                                                     std::uint32_t destination_gid, const std::string& source_port,
                                                     const std::string& destination_port, DAX_RE_DELAYS& delays,
                                                     const ROZ_SLEW& input_slew, const ROZ_CAP& load,
                                                     const VUNE_PI_MODEL_PAIR* pi_models, ROZ_SLEW& output_slew,
                                                     DAX_BLOCK_SCALE_FACTORS& factors, bool& loaded,
                                                     bool no_configure, bool keep_default_mode)
{
    if (!bcm_instance.is_valid()) DAX_INTERNAL_ERROR("bcm_instance.is_valid()", DAX_PT_RE_SOURCE);
    if (!top_instance.is_valid()) DAX_INTERNAL_ERROR("top_instance.is_valid()", DAX_PT_RE_SOURCE);
    // The type is that of the enclosing top-level block, because the timing netlist covers the
    // whole block and bcm_instance is only a place inside it. An empty type is an internal error
    // here, whereas the capacitance and derate queries accept it quietly.
    const std::string type = m_translator->get_netlist_type(top_instance, nullptr);
    if (type.empty()) {
        const BLIX symbol = top_instance.get_type();
        DAX_INTERNAL_ERROR(std::string("Timing Annotation on RE with top level BCM ") +
                               (symbol.is_null() ? "" : symbol.cname()) +
                               " did not have a valid BCM->Timing mapping",
                           DAX_PT_RE_SOURCE);
    }
    const DAX_PHYSICAL_TIMING_ANNOTATOR* annotator = prepare_re_block(type, loaded);
    // Without an annotator the delays, slew and scale factors stay as the caller initialised them.
    if (annotator == nullptr) return;
    std::unique_ptr<VIRSK_TIMING_NETLIST> netlist = m_netlist_manager->generate_netlist(type);
    if (!netlist) DAX_INTERNAL_ERROR("it != m_block_annotators.end()", DAX_PT_RE_SOURCE);
    netlist->set_miradonte_family(dax_ptre_is_miradonte(m_family));
    // The mode is set on a netlist generated for this call alone, before the arc is evaluated, so
    // it does not carry over into the next query.
    if (!keep_default_mode) netlist->set_register_pipelining_mode(true);

    const bool ok = annotator->annotate_re_arc_through_instance(bcm_instance, top_instance, source_gid,
                                                                destination_gid, source_port, destination_port,
                                                                netlist.get(), delays, input_slew, load, pi_models,
                                                                output_slew, no_configure);
    // The factors are filled only for a netlist with this trait, so callers must initialise them.
    // This happens before a failure is reported, so they are filled for a failed arc as well.
    if (netlist->has_bcm_trait(6)) netlist->fill_block_scale_factors(0, factors.m_values);
    if (!ok)
        dax_ptre_report_failure(type, *netlist,
                                annotator->is_debug() || dax_physical_timing_switches().bypass_missing_virsk_port_ie);
}

void DAX_PHYSICAL_TIMING_API::get_input_cap_for_atom(const KRB_ATOM_ITERM* iterm, ROZ_CAP& cap)
{
    if (iterm == nullptr) DAX_INTERNAL_ERROR("iterm", DAX_PT_RE_SOURCE);
    const KRB_ATOM_NODE* atom = iterm->get_node();
    int chip_index = 0;
    const std::optional<WAPL_INSTANCE> instance = dax_get_bcm_instance_for_atom(atom, chip_index);
    // No instance at all is an error, but an instance that is present and not valid just means
    // that there is no capacitance to read, and `cap` is left alone.
    if (!instance) DAX_INTERNAL_ERROR("current_bcm_optional", DAX_PT_RE_SOURCE);
    if (!instance->is_valid()) return;
    const std::string type = m_translator->get_netlist_type(*instance, atom);
    if (type.empty()) return;
    if (m_family == 25 && type == "logical_io") {
        dax_ptre_banner_once(dax_ptre_logical_io_banner(), __LINE__, "Don't lookup cap for fake IO timing model");
        return;
    }
    const DAX_PHYSICAL_TIMING_ANNOTATOR* annotator = nullptr;
    const std::unique_ptr<VIRSK_TIMING_NETLIST> netlist = generate_re_netlist(type, annotator);
    if (!netlist) return;
    // This must be a named local: port_map stores its address and reads it during the lookup
    // below.
    const DAX_BLOCK_NAMING naming = dax_block_naming_of(annotator->get_block_type());
    DAX_PORT_MAP_DATA port_map(netlist->get_timing_modules_interface(), &naming, m_wapl_device, *instance,
                               get_virsk_port_id_cache());
    const WAPL_BUNDLE* bundle = WAPL_BUNDLE_SINGLETON::get_bundle();
    const J4H4_PORT_MAP_DB* db = bundle != nullptr ? bundle->get_port_map_db() : nullptr;
    if (db == nullptr) return;
    const auto& physical_ports = db->get_physical_ports(J4H4_LOGICAL_PORT_FACTORY::create(iterm), J4H4_PORT_MAP_TOP_LEVEL);
    // An atom terminal without a top-level port has no block input to load and leaves `cap`
    // unchanged. More than one is an error, since a single capacitance could not stand for several
    // ports.
    if (physical_ports.empty()) return;
    if (physical_ports.size() != 1) DAX_INTERNAL_ERROR("physical_ports.size() == 1", DAX_PT_RE_SOURCE);
    const std::uint64_t key = *physical_ports.begin();
    const VIRSK_PORT_ID id = port_map.get_virsk_port_id(key);
    dax_ptre_read_cap(*netlist, id, m_wapl_device->get_port_name(key), cap);
}

void DAX_PHYSICAL_TIMING_API::get_input_cap_for_re(const WAPL_INSTANCE& bcm_instance,
                                                   const WAPL_INSTANCE& top_instance, const std::string& port_name,
                                                   ROZ_CAP& cap)
{
    if (!bcm_instance.is_valid()) DAX_INTERNAL_ERROR("bcm_instance.is_valid()", DAX_PT_RE_SOURCE);
    if (!top_instance.is_valid()) DAX_INTERNAL_ERROR("top_instance.is_valid()", DAX_PT_RE_SOURCE);
    const std::string type = m_translator->get_netlist_type(top_instance, nullptr);
    if (type.empty()) return;
    const DAX_PHYSICAL_TIMING_ANNOTATOR* annotator = nullptr;
    const std::unique_ptr<VIRSK_TIMING_NETLIST> netlist = generate_re_netlist(type, annotator);
    if (!netlist) return;
    const DAX_BLOCK_NAMING naming = dax_block_naming_of(annotator->get_block_type());
    const DAX_PORT_MAP_DATA port_map(netlist->get_timing_modules_interface(), &naming, m_wapl_device, top_instance,
                                     get_virsk_port_id_cache());
    // The instance path already starts with the timing netlist's prefix. With prefix "top",
    // instance path "blk/x/y" and port "in", the name looked up is "top/x/y/in". There is no port
    // key here, so the modules are asked directly and the port id cache is not used.
    const std::string path = port_map.get_instance_path(bcm_instance) + "/" + port_name;
    const VIRSK_PORT_ID id = netlist->get_timing_modules_interface()->get_virsk_port_id(path);
    dax_ptre_read_cap(*netlist, id, path, cap);
}

float DAX_PHYSICAL_TIMING_API::get_dir_derate(const WAPL_INSTANCE& bcm_instance, const WAPL_INSTANCE& top_instance)
{
    if (!bcm_instance.is_valid()) DAX_INTERNAL_ERROR("bcm_instance.is_valid()", DAX_PT_RE_SOURCE);
    if (!top_instance.is_valid()) DAX_INTERNAL_ERROR("top_instance.is_valid()", DAX_PT_RE_SOURCE);
    const std::string type = m_translator->get_netlist_type(top_instance, nullptr);
    // 1.0 leaves a delay multiplied by it unchanged, so a block without a netlist type or an
    // annotator is simply not derated.
    if (type.empty()) return 1.0f;
    bool loaded = false;
    const DAX_PHYSICAL_TIMING_ANNOTATOR* annotator = prepare_re_block(type, loaded);
    if (annotator == nullptr) return 1.0f;
    // The derate comes from the annotator's timing modules, so no netlist has to be generated for
    // this query.
    const VIRSK_TIMING_MODULES_INTERFACE* modules = annotator->get_timing_modules_interface();
    const DAX_BLOCK_NAMING naming = dax_block_naming_of(annotator->get_block_type());
    DAX_PORT_MAP_DATA port_map(modules, &naming, m_wapl_device, top_instance, get_virsk_port_id_cache());
    const VIRSK_INSTANCE_ID id = port_map.get_virsk_instance_id(bcm_instance, top_instance);
    if (id == VIRSK_ILLEGAL_INSTANCE_ID)
        DAX_INTERNAL_ERROR("Unknown instance: " + bcm_instance.get_path_str("/"), DAX_PT_RE_SOURCE);
    return modules->get_dir_derate(id);
}

// Evaluates one source-to-destination arc in four steps: put slew and load on the netlist, compute
// its arcs, read the output slew, then have the shared extraction reduce the arcs to one summary.
// The steps depend on one another and must stay in this order.
bool DAX_PHYSICAL_TIMING_ANNOTATOR::annotate_port_pair(VIRSK_TIMING_NETLIST* netlist,
                                                       DAX_BLOCK_PORT_MAP_DATA& port_map, DAX_RE_DELAYS& delays,
                                                       const ROZ_SLEW& input_slew, const ROZ_CAP& load,
                                                       ROZ_SLEW& output_slew, VIRSK_PORT_ID source,
                                                       VIRSK_PORT_ID destination, bool no_configure) const
{
    if (netlist == nullptr || netlist->get_num_corners() != 1)
        DAX_INTERNAL_ERROR("netlist->ncorners() == 1", DAX_PT_RE_SOURCE);
    const DAX_PHYSICAL_TIMING_SWITCHES& sw = dax_physical_timing_switches();
    VIRSK_PORT_CONDITIONS& conditions = netlist->get_port_conditions();
    // An incomplete slew is not applied, so the source keeps the condition the netlist already
    // has.
    if (dax_ptre_all_set(input_slew.m_values))
        conditions.set_input_slew(source, 0,
                                  {input_slew.m_values[0], input_slew.m_values[1], input_slew.m_values[2],
                                   input_slew.m_values[3]});
    const DAX_PHYSICAL_TIMING_API* api = get_timing_api();
    // The load is applied only if the timing interface supports it, the switch is on and all four
    // values are set. An annotator without a timing interface therefore never applies one, and
    // does not ask for detailed timing either.
    if (api != nullptr && api->cap_annotation_supported() && sw.cap_annotation && dax_ptre_all_set(load.m_values))
        conditions.set_output_load(destination, 0,
                                   {load.m_values[0], load.m_values[1], load.m_values[2], load.m_values[3]});
    const bool detailed = api != nullptr && api->is_detailed_timing_enabled() && sw.detailed_timing_routing;

    std::vector<VIRSK_TIMING_ARC> arcs;
    netlist->compute_timing_arcs(arcs, detailed);
    // Names are translated before the extraction below, which receives the same arc vector.
    dax_annotator_translate_arc_names(*this, *netlist, arcs);
    if (sw.dump_debug_re_info) dax_dump_virsk_netlist_info(*netlist);

    std::array<float, 4> slew;
    const bool have_slew = netlist->get_output_slew(destination, 0, slew);
    const VIRSK_TIMING_MODULES_INTERFACE* modules = netlist->get_timing_modules_interface();
    // Tested before have_slew: when both ports lie on one net the input slew is passed on even if
    // the netlist reports a slew for the destination.
    if (modules != nullptr && modules->shares_same_net(source, destination)) {
        output_slew = input_slew;
        dax_ptre_banner_once(dax_ptre_same_net_banner(), __LINE__,
                             "VIRSK slew propagation retains default slew rate on output node because it does not "
                             "know the direction of propagation");
    } else if (have_slew) {
        for (int i = 0; i < 4; ++i) output_slew.m_values[i] = slew[static_cast<std::size_t>(i)];
    } else {
        // With no computed slew the input slew is handed on, so output_slew is always written.
        output_slew = input_slew;
    }

    DAX_ATOM_TIMING_ARC::SUMMARY summary;
    // The extraction gets no builder context and an empty atom map, because no atom arcs are to be
    // created; the result for the given port pair comes back through `summary` alone.
    const std::map<int, KRB_ATOM_NODE*> scratch;
    dax_annotator_extract_arc_delays(*this, netlist, nullptr, scratch, &port_map, arcs, nullptr, nullptr, nullptr,
                                     &summary, source, destination, no_configure);
    delays.m_max_rise = summary.m_max_rise;
    delays.m_max_fall = summary.m_max_fall;
    delays.m_min_rise = summary.m_min_rise;
    delays.m_min_fall = summary.m_min_fall;
    delays.m_unateness = summary.m_unateness;
    delays.m_graph = summary.m_detailed;
    // Whatever goes wrong above ends in an internal error, so false is never returned from here.
    return true;
}
