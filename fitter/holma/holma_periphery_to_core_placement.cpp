/*
 * Classifies registers that exchange data with placed atoms, and sets up the state a transfer
 * optimiser run works from. The constructor gathers device, routing, netlist and timing handles,
 * reads the switches, then derives hold factors and records routing resources already taken. Those
 * resources sit in two shared members: used route nodes, and blocked locations, which the route
 * search receives on each call and which grow as routes are blocked. The stitched network, the
 * search object and the port translator are made on first demand. Port lookups turn an atom
 * terminal into the routing gid of its block port.
 */
#include "fitter/holma/holma_periphery_to_core_placement.h"

#include "comp_zof_facade/cmp_facade.h"
#include "db_hep/hep_atom_util.h"
#include "db_j4h4_krb/j4h4_logical_port_factory.h"
#include "db_j4h4_krb/j4h4_port_map_db.h"
#include "db_kip/kip_translator.h"
#include "db_hep/hep_re_network_dump.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_krb_re/krb_re_stitched_network_dump.h"
#include "db_r9w/r9w_directives.h"
#include "db_zal/zal_instance_name.h"
#include "db_zal/zal_namespace.h"
#include "db_zal/zal_option.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_env_clock_delay.h"
#include "fitter/holma/holma_debug.h"
#include "fitter/holma/holma_port_translation_util.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "periph_marku/marku_env.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_gou_data/gou_timing_model.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_molp/molp_route_element.h"
#include "vlg_molp/molp_route_graph.h"
#include "vlg_molp/molp_route_info.h"
#include "vlg_wapl/wapl_bundle.h"
#include "vlg_wapl/wapl_device.h"
#include "vlg_wapl/wapl_tree.h"
#include "vlg_yust/yust_utility.h"

#include <algorithm>

namespace {

constexpr const char* HP2C_SOURCE = "fitter/holma/holma_periphery_to_core_placement";
constexpr int HP2C_TRANSFER_OPTION = 787;

// Accepts null, so callers can pass the node of a terminal without testing it first.
bool hp2c_is_placed(const KRB_ATOM_NODE* atom)
{
    return atom != nullptr && atom->get_location_element() != 0; // DEV_ELEMENT_INVALID
}

// Returns 0 both when there is no option and when its value is neither 2 nor 52, so the caller can
// treat 0 as "not set".
int hp2c_option_of(const KRB_ATOM_NODE* atom)
{
    const ZAL_INSTANCE_NAME* name = atom != nullptr ? atom->get_instance_name() : nullptr;
    const auto* option =
        name != nullptr ? ZAL_DERIVED_OPTION<6, 0>::get_single_option(name, HP2C_TRANSFER_OPTION, true) : nullptr;
    if (option == nullptr) return 0;
    const int value = option->get_value();
    return value == 2 || value == 52 ? value : 0;
}

} // namespace

// Looks back from the data input through at most one LUT: a placed atom behind two LUTs in series
// is not found.
bool holma_p2c_is_p2c_core_register(const KRB_ATOM_NODE* reg)
{
    const KRB_ATOM_ITERM* data = reg != nullptr ? reg->get_input_term_by_type(DB_DATA_IN) : nullptr;
    // A data input tied to a constant has no transfer to time or route.
    if (data == nullptr || data->is_vcc_or_gnd()) return false;
    const KRB_ATOM_OTERM* source = data->get_source(KRB_TRAVERSE::HIERARCHICAL);
    const KRB_ATOM_NODE* driver = source != nullptr ? source->get_node() : nullptr;
    if (driver == nullptr) return false;
    if (hp2c_is_placed(driver)) return true;
    const int element = driver->get_default_dev_element();
    // An unplaced driver counts only if it is one of these two element kinds; another unplaced
    // register, for example, ends the search here.
    if (element != 557 && element != 644) return false;
    for (const KRB_ATOM_ITERM* in : driver->iterms()) {
        // Constant LUT inputs are skipped so that only real signals can qualify the register.
        if (in->is_vcc_or_gnd()) continue;
        const KRB_ATOM_OTERM* s = in->get_source(KRB_TRAVERSE::HIERARCHICAL);
        if (s != nullptr && hp2c_is_placed(s->get_node())) return true;
    }
    return false;
}

// Only direct loads are tested. Unlike the p2c test, this one does not look through a LUT between
// the register and the placed atom.
bool holma_p2c_is_c2p_core_register(const KRB_ATOM_NODE* reg)
{
    const KRB_ATOM_OTERM* q = reg != nullptr ? reg->get_output_term_by_type(DB_REG_OUT) : nullptr;
    if (q == nullptr) return false;
    for (const KRB_ATOM_ITERM* load : q->fanout(KRB_TRAVERSE::HIERARCHICAL))
        if (hp2c_is_placed(load->get_node())) return true;
    return false;
}

int holma_p2c_transfer_option_value(const KRB_ATOM_NODE* first, const KRB_ATOM_NODE* second)
{
    // The first atom wins when both carry a usable value: 52 and 2 give 52. An unusable value
    // falls through, so 7 and 2 give 2, and 7 with no option gives 3.
    if (const int value = hp2c_option_of(first)) return value;
    if (const int value = hp2c_option_of(second)) return value;
    return 3;
}

// The order of the steps matters: the helpers called at the end read members filled in earlier, so
// a new step must come after the members it uses.
HOLMA_PERIPHERY_TO_CORE_PLACEMENT::HOLMA_PERIPHERY_TO_CORE_PLACEMENT(GANDE_ENV* env)
    : m_route_node_to_atom(60), m_env(env), m_p2c_slack_windows(60), m_c2p_slack_windows(60), m_used_route_nodes(60)
{
    if (m_env == nullptr) HOLMA_INTERNAL_ERROR("m_env", HP2C_SOURCE);
    m_device = YUST_UTILITY::get_current_device();
    const DEV_DIE_INFO* die = m_device != nullptr ? m_device->get_die_info() : nullptr;
    const MOLP_DIE_INFO* molp = die != nullptr ? die->get_molp_die_info() : nullptr;
    // Without die data the route and place pointers stay null and construction goes on; several
    // methods below test m_route_info for that reason.
    if (molp != nullptr) {
        m_route_info = molp->get_route_info();
        m_place_info = const_cast<MOLP_PLACE_INFO*>(molp->get_place_info());
    }
    m_route_graph = m_route_info != nullptr ? m_route_info->get_route_graph(0) : nullptr;
    m_atom_netlist = m_env->get_atom_netlist();
    WAPL_BUNDLE* bundle = WAPL_BUNDLE_SINGLETON::get_bundle();
    if (bundle == nullptr) HOLMA_INTERNAL_ERROR("WAPL chip must be loaded before running delay annotation!", HP2C_SOURCE);
    m_port_map_db = bundle->get_port_map_db();
    m_wapl_device = bundle->get_device();
    m_chip_db_entry = m_env->get_chip_db_entry();
    if (m_chip_db_entry == nullptr) HOLMA_INTERNAL_ERROR("m_chip_db_entry", HP2C_SOURCE);

    m_verbose = cfg_is_on("holma_verbose_p2c_placement", false);
    m_perform_slack_estimation = holma_p2c_should_perform_slack_estimation(m_env);
    // Takes the estimation decision as input, so it has to follow the line that makes it.
    m_disallow_partial_placement = holma_p2c_disallows_partial_placement(m_perform_slack_estimation);
    m_publish_routing = cfg_is_on("holma_p2c_publish_routing", true);
    m_publish_routing_for_wire_based = cfg_is_on("holma_p2c_publish_routing_for_wire_based", false);
    m_check_core_ff_constrained_on_both_sides =
        cfg_is_on("holma_perform_check_for_core_ff_constrainted_on_both_side", true);
    m_use_two_corners = cfg_is_on("holma_p2c_use_two_corners", false);
    m_r9w_mapping_was_set = false;

    m_marku_env = MARKU_ENV::get();
    m_r9w = R9W_INTERFACE::get_instance();
    if (m_r9w == nullptr) HOLMA_INTERNAL_ERROR("m_r9w", HP2C_SOURCE);
    // Must come before compute_hold_scaling_factors, which treats a missing slow model as an
    // internal error.
    m_default_timing_model = load_default_slow_corner_timing_model();
    m_switch_delay_cache_built = false;
    compute_hold_scaling_factors();
    // Needs the chip entry, netlist and route info set above. It fills the sets that later
    // searches and used-node queries rely on.
    collect_used_route_nodes();
}

// Defined here and not in the header because the port translator is only forward-declared there,
// and its unique_ptr needs the complete type to destroy it.
HOLMA_PERIPHERY_TO_CORE_PLACEMENT::~HOLMA_PERIPHERY_TO_CORE_PLACEMENT() = default;

std::shared_ptr<const GOU_TIMING_MODEL> HOLMA_PERIPHERY_TO_CORE_PLACEMENT::load_default_slow_corner_timing_model() const
{
    // The model lives as long as the optimiser holds it: a model kept
    // loaded beyond the stage would outlive the die it was read over when
    // the device is unloaded.
    return gande_load_default_slow_corner_timing_model(false);
}

// Compares the slow model already held with a fast model fetched just for this call. The fast
// model is held by a local pointer only, while the slow one stays a member.
void HOLMA_PERIPHERY_TO_CORE_PLACEMENT::compute_hold_scaling_factors()
{
    if (m_default_timing_model == nullptr) HOLMA_INTERNAL_ERROR("m_default_timing_model", HP2C_SOURCE);
    const DEV_TIMING_MODEL_ENUM fast = YUST_UTILITY::get_loaded_timing_model_enum(1);
    if (fast == DEV_TIMING_MODEL_INVALID)
        HOLMA_INTERNAL_ERROR("dev_timing_model_enum != DEV_TIMING_MODEL_INVALID", HP2C_SOURCE);
    bool is_real = false;
    const std::shared_ptr<const GOU_TIMING_MODEL> fast_model =
        GOU_TIMING_MODEL::get_timing_model(m_device->get_device_enum(), 1, fast, &is_real, nullptr, false, false);
    if (fast_model == nullptr) HOLMA_INTERNAL_ERROR("fast_model", HP2C_SOURCE);
    m_hold_factors = HOLMA_P2C_HOLD_FACTORS::compute(*m_default_timing_model, *fast_model, m_verbose);
}

// A failed write leaves only a debug line; the dump is diagnostic and does not stop the run.
void HOLMA_PERIPHERY_TO_CORE_PLACEMENT::dump_re_network(const char* file_name) const
{
    if (!hep_dump_re_network(m_chip_db_entry->get_crf_re_network(), file_name))
        holma_debug_printf("P2C: could not write %s", file_name);
}

void HOLMA_PERIPHERY_TO_CORE_PLACEMENT::collect_used_route_nodes()
{
    if (cfg_is_on("jov_extract_re_network_dump", false)) dump_re_network("jov_extract_re_network.before_p2c_solver.txt");
    const KRB_CHIP_DB_ENTRY::RE_NETWORK* crf = m_chip_db_entry->get_crf_re_network();
    // Ids run over free slots as well as occupied ones, so each is tested before its data is read.
    // The data is the route node id, which becomes the key.
    for (std::size_t id = 0; id < crf->num_node_ids(); ++id)
        if (!crf->is_free(int(id))) m_used_route_nodes[crf->data(int(id))] = true;
    // Without a netlist the nodes of the constraint network are still recorded; only the
    // pipelining registers are left out.
    if (m_atom_netlist == nullptr) return;
    for (const KRB_ATOM_NODE* atom : m_atom_netlist->nodes(KRB_TRAVERSE::HIERARCHICAL)) {
        if (!HEP_ATOM_UTIL::is_utpl_marked_reg_with_place_check(atom, true)) continue;
        const MOLP_GID gid = atom->get_location_index();
        // A register depopulated before placement has no location until the
        // repopulation after routing: it holds no routing node yet.
        if (!atom->is_placed()) continue;
        // Tested after the placed check, so only a register that claims to be placed can trip it.
        if (gid == MOLP_ILLEGAL_GID) HOLMA_INTERNAL_ERROR("gid != DEV_ILLEGAL_GLOBAL_ID", HP2C_SOURCE);
        // The location is blocked even when no route node is found for it below, because searches
        // go by location while the used-node map goes by node.
        m_pipelining_register_locations.insert(gid);
        const int node = m_route_info != nullptr ? m_route_info->get_node_id(0, gid) : -1;
        if (node >= 0) m_used_route_nodes[node] = true;
    }
}

void HOLMA_PERIPHERY_TO_CORE_PLACEMENT::build_stitched_network()
{
    // Later calls return at once, so pointers and node ids handed out earlier stay valid.
    if (m_stitched_network != nullptr) return;
    // The unique_ptr takes ownership of the network the call creates.
    m_stitched_network.reset(krb_re_create_unified_network(
        {m_chip_db_entry->get_blc_re_network(), m_chip_db_entry->get_fcd_re_network()}));
    if (m_stitched_network == nullptr) HOLMA_INTERNAL_ERROR("m_stitched_network", HP2C_SOURCE);
    for (std::size_t id = 0; id < m_stitched_network->num_node_ids(); ++id) {
        if (m_stitched_network->is_free(int(id))) continue;
        const KRB_RE_STITCHED_NETWORK_NODE& node = m_stitched_network->data(int(id));
        if (!node.is_routing_element()) continue;
        // Maps the route node to its network id: if id 12 carries route node 3400, looking up 3400
        // gives 12. Should two ids carry the same route node, the higher id is kept.
        m_stitched_network_root_index[int(node.low())] = int(id);
        if (m_verbose) holma_debug_printf("adding mapping from %u to %d", node.low(), int(id));
    }
    if (m_verbose)
        krb_re_dump_stitched_network(m_stitched_network.get(), m_chip_db_entry->get_atom_netlist(),
                                     "p2c_fcd_blc_stitched_network.txt");
}

// The index is filled only by build_stitched_network, so before that call the answer is -1 for any
// route node.
int HOLMA_PERIPHERY_TO_CORE_PLACEMENT::get_stitched_network_node(int route_node) const
{
    const auto found = m_stitched_network_root_index.find(route_node);
    return found != m_stitched_network_root_index.end() ? found->second : -1;
}

// The search object is made once and reused, but the blocked locations are passed anew each time,
// so routes added by block_route count from the next search on.
bool HOLMA_PERIPHERY_TO_CORE_PLACEMENT::find_route_path(int source, int destination, std::vector<int>& path)
{
    if (m_search == nullptr) m_search = std::make_unique<HOLMA_P2C_ROUTE_SEARCH>(m_route_info, m_route_graph);
    return m_search->find(source, destination, m_pipelining_register_locations, path);
}

void HOLMA_PERIPHERY_TO_CORE_PLACEMENT::block_route(const std::vector<int>& path)
{
    if (m_route_info == nullptr) return;
    for (int node : path) {
        // Path entries are route node ids; they become routing gids first, because the blocked set
        // holds location ids. Nodes without a location are passed over.
        const MOLP_GID location = m_route_info->get_location_id(molp_router_gid(static_cast<std::uint32_t>(node)));
        if (location != MOLP_ILLEGAL_GID) m_pipelining_register_locations.insert(location);
    }
}

// Shared by the input and output terminal lookups, which differ only in how they build the logical
// port and usage name.
int HOLMA_PERIPHERY_TO_CORE_PLACEMENT::port_re_gid(const KRB_ATOM_NODE* atom, const KRB_ATOM_LOGICAL_PORT& port,
                                                  const std::string& usage, bool output_port)
{
    // Gives the reference below something to bind to when there is no port map database; the empty
    // list then takes the same -1 exit as an unmapped terminal.
    static const J4H4_PORT_MAP_DB::PHYSICAL_PORTS no_ports;
    const J4H4_PORT_MAP_DB::PHYSICAL_PORTS& mappings =
        m_port_map_db != nullptr ? m_port_map_db->get_physical_ports(port, J4H4_PORT_MAP_TOP_LEVEL) : no_ports;
    const std::string type = KIP_TRANSLATOR::get_debug_string_name(atom->get_atom_type());
    // With several mappings there is no single port to route to, and with none there is no port,
    // so both cases are reported and skipped without an error.
    if (mappings.size() != 1) {
        holma_debug_printf("Ignoring P2C/C2P for TERM %s of atom %i (%s) of type = %s: it has %d port mappings, but we "
                           "only deal with TERM with exact 1 port mapping",
                           usage.c_str(), atom->get_id(), atom->get_string_hpath().c_str(), type.c_str(),
                           static_cast<int>(mappings.size()));
        return -1;
    }
    // A mapping packs the instance id into its upper 32 bits: 0x0000000500000002 gives instance 5.
    // The whole value is still needed for the port name.
    const std::uint32_t instance_id = static_cast<std::uint32_t>(mappings.front() >> 32);
    if (static_cast<int>(instance_id) == WAPL_TREE::INVALID || m_wapl_device == nullptr)
        HOLMA_INTERNAL_ERROR("instance_id != WAPL_TREE::INVALID", HP2C_SOURCE);
    std::string icd_name = m_wapl_device->get_port_name(mappings.front());
    const std::size_t slash = icd_name.find_last_of('/');
    // The block port lookup gets only the last part of the name: "a/b/c" becomes "c", and a name
    // without a slash is used whole.
    if (slash != std::string::npos) icd_name = icd_name.substr(slash + 1);
    if (m_port_translation == nullptr) m_port_translation = std::make_unique<HOLMA_PORT_TRANSLATION_UTIL>(m_env);
    const std::uint32_t block = m_port_translation->get_place_block_gid(instance_id);
    MOLP_GID gid = m_route_info != nullptr
                       ? m_route_info->get_block_icd_port_gid(block, output_port ? MOLP_ICD_PORT_OUTPUT : MOLP_ICD_PORT_INPUT, icd_name)
                       : MOLP_ILLEGAL_GID;
    // The requested direction is tried first, so a name found there wins; only a miss widens the
    // lookup to either direction.
    if (gid == MOLP_ILLEGAL_GID && m_route_info != nullptr)
        gid = m_route_info->get_block_icd_port_gid(block, MOLP_ICD_PORT_ANY, icd_name);
    if (gid == MOLP_ILLEGAL_GID) HOLMA_INTERNAL_ERROR("port_re_gid != DEV_ILLEGAL_GLOBAL_ID", HP2C_SOURCE);
    if (m_verbose)
        holma_debug_printf("TERM %s of atom %i (%s) of type = %s has a ICD name of %s with gid=%u", usage.c_str(),
                           atom->get_id(), atom->get_string_hpath().c_str(), type.c_str(), icd_name.c_str(), gid);
    // A gid with bit 31 set turns negative as an int, so test for exactly -1 to detect a skipped
    // terminal, not for a value below zero.
    return static_cast<int>(gid);
}

// The caller chooses the port direction separately from the terminal kind, so an input terminal
// can be looked up as an output port.
int HOLMA_PERIPHERY_TO_CORE_PLACEMENT::get_iterm_port_re_gid(const KRB_ATOM_NODE* atom, const KRB_ATOM_ITERM* iterm,
                                                            bool output_port)
{
    return port_re_gid(atom, J4H4_LOGICAL_PORT_FACTORY::create(iterm),
                       KIP_TRANSLATOR::get_debug_string_name(iterm->get_any_usage_as()), output_port);
}

int HOLMA_PERIPHERY_TO_CORE_PLACEMENT::get_oterm_port_re_gid(const KRB_ATOM_NODE* atom, const KRB_ATOM_OTERM* oterm,
                                                            bool output_port)
{
    return port_re_gid(atom, J4H4_LOGICAL_PORT_FACTORY::create(oterm), KIP_TRANSLATOR::get_debug_string_name(oterm->get_any_usage_as()),
                       output_port);
}
