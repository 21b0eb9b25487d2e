// The delay-chain operation: construction, the DQS bits, the kinds' names
// and the timing-node questions the other parts of the operation share.
#include "fitter/holma/holma_delay_chain_op.h"

#include "db_hep/hep_atom_io.h"
#include "db_hep/hep_delay_chain_util.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "fitter/gande/gande_atom_mod_drc.h"
#include "fitter/gande/gande_design.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_msgr.h"
#include "fitter/holma/holma_debug.h"
#include "fitter_vosk/vosk_utility_bodies.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "koj_lof/lof_interface.h"
#include "vlg_dev/dev_basic_info.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_family_manager.h"
#include "vlg_dev/dev_part_manager.h"
#include "vlg_yust/yust_utility.h"
#include "vrl_roz/roz_netlist.h"

namespace {

constexpr const char* DCO_SOURCE = "fitter/holma/holma_delay_chain_op";

} // namespace

// The slack map needs a distinct rank for each kind it holds. An entry under kind 141, 142 or 143
// itself would tie with a moved kind on the same atom, and std::map treats tied keys as one entry.
int HOLMA_SLACK_KEY_LESS::kind_rank(LOF_UINT_DATA_ENUM kind)
{
    switch (kind) {
    case 146: return 141;
    case 147: return 142;
    case 145: return 143;
    default: return static_cast<int>(kind);
    }
}

bool HOLMA_SLACK_KEY_LESS::operator()(const std::pair<const KRB_ATOM_NODE*, LOF_UINT_DATA_ENUM>& a,
                                      const std::pair<const KRB_ATOM_NODE*, LOF_UINT_DATA_ENUM>& b) const
{
    // Comparing ids instead of pointers makes the map's walk order follow the atoms' numbering,
    // not their addresses. A null atom counts as id 0, and the unsigned cast sorts negative ids
    // last: -1 becomes 4294967295 with 32-bit unsigned.
    const unsigned ida = a.first != nullptr ? static_cast<unsigned>(a.first->get_id()) : 0u;
    const unsigned idb = b.first != nullptr ? static_cast<unsigned>(b.first->get_id()) : 0u;
    if (ida != idb) return ida < idb;
    return kind_rank(a.second) < kind_rank(b.second);
}

// Names are for display and cannot be mapped back to a kind: 15 and 294 share one text. The
// constructor admits at most one of those two to the supported lists.
const char* holma_delay_chain_type_name(std::uint32_t kind)
{
    switch (kind) {
    case 12: return "Pad to Core 0";
    case 13: return "Pad to Core 1";
    case 14: return "TCO Chain";
    case 15: return "Pad to Input Register";
    case 16: return "TCOE Chain";
    case 17: return "DQS Local Clock Delay Chain";
    case 18: return "NDQS Local Clock Delay Chain";
    case 19: return "DQS Out Delay Chain";
    case 144: return "D1 Delay Chain";
    case 145: return "D2 Delay Chain";
    case 146: return "D3_0 Delay Chain";
    case 147: return "D3_1 Delay Chain 1";
    case 148: return "T4 (DDIO_MUX) Delay Chain";
    case 149: return "D4 Delay Chain";
    case 150: return "T8_0 (DQS) Delay Chain";
    case 151: return "T8_1 (NDQS) Delay Chain";
    case 152: return "D5 Delay Chain";
    case 153: return "D6 Delay Chain";
    case 154: return "D5_OCT Delay Chain";
    case 155: return "D6_OCT Delay Chain";
    case 156: return "T11 (Postamble) Delay Chain";
    case 157: return "T11_0 (Postamble Gating) Delay Chain";
    case 158: return "T11_1 (Postamble Ungating) Delay Chain";
    case 294: return "Pad to Input Register";
    case 295: return "DQS Enable Delay Chain";
    case 296: return "Pad to DDIO Register";
    case 298: return "D5_OE Delay Chain";
    case 299: return "D6_OE Delay Chain";
    case 300: return "D1 Fine Delay Chain";
    case 301: return "D6 Fine Delay Chain";
    case 302: return "T11 (Postamble) Fine Delay Chain";
    case 303: return "D6_OE Fine Delay Chain";
    case 304: return "D4 Fine Delay Chain";
    case 305: return "D5 Fine Delay Chain";
    default: return "Illegal";
    }
}

// The order of the steps matters: dev_bool reads m_dev_basic_info, the DQS bits need
// m_hep_delay_chain_util, and the kind loops at the end need the split flag.
HOLMA_DELAY_CHAIN_OP::HOLMA_DELAY_CHAIN_OP(GANDE_ENV* env) : m_env(env)
{
    m_msgr = std::make_unique<GANDE_MSGR>(env);
    const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    m_dev_basic_info = device != nullptr ? device->get_basic_info() : nullptr;
    // A missing device and a device without basic info both arrive here as null, so one check
    // covers both before the pointer is used below.
    if (m_dev_basic_info == nullptr) HOLMA_INTERNAL_ERROR("m_dev_basic_info != NULL", DCO_SOURCE);

    const DEV_FAMILY_ENUM family = m_dev_basic_info->get_family_enum();
    m_family = family;
    const DEV_FAMILY_ENUM base_family = DEV_FAMILY_MANAGER().get_base_family_enum(family);
    m_base_family = base_family;
    m_speed_grade = DEV_PART_MANAGER().get_speed_of(m_dev_basic_info->get_part_enum());

    m_pll_auto_delay_chain_support = dev_bool(DEV_BASIC_INFO_BOOL_PLL_AUTO_DELAY_CHAIN);
    m_set_pll_delay_chains = cfg_is_on("holma_auto_pll_delay_chain", false);
    m_set_pll_phase_shift = cfg_is_on("holma_auto_pll_phase_shift", false);
    m_set_t9_oe = false;
    m_set_t9_oe_on_unconstrained_pins = false;

    lof_init_for(family);
    m_lof_interface = lof_current_interface();

    // For a base family without this support m_hep_atom_io_util stays null, so code that uses the
    // member has to allow for that. The static HEP_ATOM_IO calls further down do not need the
    // object.
    if (HEP_ATOM_IO::is_available(base_family)) {
        m_hep_atom_io_util.reset(HEP_ATOM_IO::create_util(nullptr, base_family, false));
        if (m_hep_atom_io_util == nullptr) HOLMA_INTERNAL_ERROR("m_hep_atom_io_util != NULL", DCO_SOURCE);
    }

    m_vosk_delay_chain_util = std::make_unique<VOSK_DELAY_CHAIN_UTIL_BODY>(family);
    m_hep_delay_chain_util.reset(HEP_DELAY_CHAIN_UTIL::create_util(nullptr, family));
    // Both lists start as null with count 0 and are filled through the out parameters. They are
    // only read here, in the loops at the end, and are not freed.
    const LOF_UINT_DATA_ENUM* user_kinds = nullptr;
    int num_user_kinds = 0;
    m_hep_delay_chain_util->get_user_delay_chain_types(&user_kinds, &num_user_kinds);
    const LOF_UINT_DATA_ENUM* auto_kinds = nullptr;
    int num_auto_kinds = 0;
    m_hep_delay_chain_util->get_auto_delay_chain_types(&auto_kinds, &num_auto_kinds);

    if (dev_bool(DEV_BASIC_INFO_BOOL_HAS_PAD_TO_REG_CASCADE_DELAY_CHAIN)) {
        m_pad_to_reg_util = std::make_unique<HEP_ATOM_IO_CASCADE_DELAY_CHAIN_UTIL>(base_family);
        const int fine = m_dev_basic_info->get_int_data(DEV_BASIC_INFO_INT_PAD_TO_REG_FINE_STEP);
        const int coarse = m_dev_basic_info->get_int_data(DEV_BASIC_INFO_INT_PAD_TO_REG_COARSE_STEP);
        // A device with the cascade must give its fine step; without one the
        // coarse step counts as one fine step.
        const int ratio = fine > 0 ? coarse / fine : 1;
        // With a fine step of 50 and a coarse step of 400 the ratio passed is 8; integer division
        // drops a remainder, so 430 gives 8 as well. The fine step itself is passed as read, even
        // when the ratio falls back to 1.
        m_pad_to_reg_util->initialize({LOF_UINT_PAD_TO_CORE_0_DELAY, LOF_UINT_PAD_TO_INPUT_REGISTER_DELAY},
                                      {fine, ratio}, false);
    }

    init_bool_atom_is_dqs_vec();
    if (GANDE_ATOM_MOD_DRC* drc = m_env->get_atom_mod_drc()) drc->refresh_if_necessary(false);

    m_print_debug_msg = cfg_is_on("holma_print_auto_delay_chain_debug_msg", false);
    m_io_buffer_edges = dev_bool(DEV_BASIC_INFO_BOOL_IO_BUFFER_DELAY_CHAIN_EDGES);
    m_filter_dq_dqs_pins = dev_bool(DEV_BASIC_INFO_BOOL_NO_DQ_DQS_DELAY_CHAINS);
    m_direct_chain_kinds = dev_bool(DEV_BASIC_INFO_BOOL_DIRECT_DELAY_CHAIN_KINDS);
    m_split_input_register_kinds = dev_bool(DEV_BASIC_INFO_BOOL_SPLIT_INPUT_REGISTER_DELAY_CHAINS);

    // The single kind 15 and the pair 294 and 296 exclude each other. With the split flag on, 15
    // is dropped and the pair goes on to the device test; with it off, the pair is dropped and 15
    // goes on.
    auto skipped_split_kind = [this](LOF_UINT_DATA_ENUM kind) {
        if (m_split_input_register_kinds) return kind == 15;
        return kind == 294 || kind == 296;
    };
    // An accepted user kind enters both the user list and the combined list, in the order the
    // utility gave.
    for (int i = 0; i < num_user_kinds; ++i) {
        const LOF_UINT_DATA_ENUM kind = user_kinds[i];
        if (skipped_split_kind(kind)) continue;
        if (!dev_bool(HEP_ATOM_IO::get_delay_chain_dev_bool_enum(kind))) continue;
        m_supported_user_chain_types.push_back(kind);
        m_supported_chain_types.push_back(kind);
    }
    for (int i = 0; i < num_auto_kinds; ++i) {
        const LOF_UINT_DATA_ENUM kind = auto_kinds[i];
        if (skipped_split_kind(kind)) continue;
        bool taken = dev_bool(HEP_ATOM_IO::get_delay_chain_dev_bool_enum(kind));
        // Kind 13 needs more than its device flag: the base family must also allow at least two
        // pad-to-core chains.
        if (taken && kind == 13) taken = HEP_ATOM_IO::get_max_pad_to_core_delay_chains(base_family) > 1;
        // This test comes last so that a kind turned down by the device data can still enter as a
        // fake PLL kind.
        if (!taken) taken = VOSK_DELAY_CHAIN_UTIL_BODY::is_fake_pll_enum(kind);
        if (!taken) continue;
        m_supported_auto_chain_types.push_back(kind);
        // The combined list must not repeat a kind that is both user and automatic. If user kinds
        // 12 and 15 and automatic kinds 12 and 14 are accepted, it becomes 12, 15, 14.
        bool present = false;
        for (LOF_UINT_DATA_ENUM k : m_supported_chain_types) present = present || k == kind;
        if (!present) m_supported_chain_types.push_back(kind);
    }
}

// Defined here because the unique_ptr members point to types the header only forward-declares;
// deleting them needs the full definitions included above.
HOLMA_DELAY_CHAIN_OP::~HOLMA_DELAY_CHAIN_OP() = default;

// A negative datum, or one that is not valid for this device, reads as false. Callers therefore
// cannot tell "not supported" from "not known".
bool HOLMA_DELAY_CHAIN_OP::dev_bool(int datum) const
{
    return datum >= 0 && m_dev_basic_info->is_valid_bool_enum(datum) && m_dev_basic_info->get_bool_data(datum);
}

// Builds one bit per atom id, so a highest id of 9 gives 10 bits, and no design gives -1 and thus
// an empty vector. It may be called again: the bits are rebuilt only when that size has changed.
void HOLMA_DELAY_CHAIN_OP::init_bool_atom_is_dqs_vec()
{
    GANDE_DESIGN* design = m_env->get_design();
    const int max_id = design != nullptr ? design->get_max_atom_id(false) : -1;
    const std::size_t size = static_cast<std::size_t>(max_id + 1);
    // The build count is tested too because an empty vector already matches size 0 before the
    // first build.
    if (m_num_dqs_vec_builds > 0 && m_atom_is_dqs.size() == size) return;
    m_atom_is_dqs.assign(size, false);
    ++m_num_dqs_vec_builds;
    KRB_ATOM_NETLIST* netlist = m_env->get_atom_netlist();
    if (netlist == nullptr) return;
    for (KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::HIERARCHICAL)) {
        // The range check protects the index below against pins with a negative id or one beyond
        // the size taken from the design.
        if (!atom->is_pin() || atom->get_id() < 0 || static_cast<std::size_t>(atom->get_id()) >= size) continue;
        if (m_hep_delay_chain_util->is_dqs(atom)) m_atom_is_dqs[static_cast<std::size_t>(atom->get_id())] = true;
    }
}

bool HOLMA_DELAY_CHAIN_OP::delay_chain_op_allowed(const KRB_ATOM_NODE* atom) const
{
    GANDE_ATOM_MOD_DRC* drc = m_env->get_atom_mod_drc();
    // Without a DRC object nothing restricts the operation, so the answer is true.
    return drc == nullptr || drc->atom_mod_allowed_for_operation(atom->get_id(), LUZ_ATOM_MOD_OP_DELAY_CHAIN);
}

// ---- timing nodes ------------------------------------------------------------------

void HOLMA_DELAY_CHAIN_OP::index_terminals(const ROZ_NETLIST* netlist)
{
    // The index is reused while both the netlist's address and its node count are unchanged. A
    // null netlist never takes this exit, so it always empties the maps.
    if (netlist == m_indexed_netlist && netlist != nullptr && netlist->get_num_nodes() == m_indexed_nodes) return;
    m_indexed_netlist = netlist;
    m_indexed_nodes = netlist != nullptr ? netlist->get_num_nodes() : 0;
    m_node_iterms.clear();
    m_node_oterms.clear();
    KRB_ATOM_NETLIST* atoms = m_env->get_atom_netlist();
    if (netlist == nullptr || atoms == nullptr) return;
    // The netlist is asked for the node of a terminal, while the helpers below need the reverse.
    // One walk over all atoms records it by node id; terminals without a node are left out.
    for (KRB_ATOM_NODE* atom : atoms->nodes(KRB_TRAVERSE::HIERARCHICAL)) {
        for (const KRB_ATOM_ITERM* iterm : atom->iterms())
            if (const ROZ_NODE* node = netlist->get_node_for_iterm(iterm)) m_node_iterms[node->get_id()] = iterm;
        for (const KRB_ATOM_OTERM* oterm : atom->oterms())
            if (const ROZ_NODE* node = netlist->get_node_for_oterm(oterm)) m_node_oterms[node->get_id()] = oterm;
    }
}

// The lookup goes by node id alone, so index_terminals must have run for the netlist this node
// belongs to. Null means a null node or one that is no atom input.
const KRB_ATOM_ITERM* HOLMA_DELAY_CHAIN_OP::node_iterm(const ROZ_NODE* node) const
{
    if (node == nullptr) return nullptr;
    auto it = m_node_iterms.find(node->get_id());
    return it != m_node_iterms.end() ? it->second : nullptr;
}

const KRB_ATOM_OTERM* HOLMA_DELAY_CHAIN_OP::node_oterm(const ROZ_NODE* node) const
{
    if (node == nullptr) return nullptr;
    auto it = m_node_oterms.find(node->get_id());
    return it != m_node_oterms.end() ? it->second : nullptr;
}

bool HOLMA_DELAY_CHAIN_OP::is_ipin_node(const ROZ_NODE* node) const { return node_iterm(node) != nullptr; }
bool HOLMA_DELAY_CHAIN_OP::is_opin_node(const ROZ_NODE* node) const { return node_oterm(node) != nullptr; }

// A node that stands for no atom terminal and no atom: a port of the
// netlist.
bool HOLMA_DELAY_CHAIN_OP::is_port_node(const ROZ_NODE* node) const
{
    // The first tests depend on the terminal index, so it must be current here as well.
    return node != nullptr && !is_ipin_node(node) && !is_opin_node(node) && node->get_atom_id() < 0;
}

// Finds the atom through the terminal index, not the node's own atom id, so a node outside the
// index gives null even when it carries an id.
KRB_ATOM_NODE* HOLMA_DELAY_CHAIN_OP::node_atom(const ROZ_NODE* node) const
{
    if (const KRB_ATOM_ITERM* iterm = node_iterm(node)) return iterm->get_node();
    if (const KRB_ATOM_OTERM* oterm = node_oterm(node)) return oterm->get_node();
    return nullptr;
}

bool HOLMA_DELAY_CHAIN_OP::in_same_cell(const ROZ_NODE* a, const ROZ_NODE* b) const
{
    // The sign test keeps two nodes without an atom, both with a negative id, from counting as one
    // cell.
    return a != nullptr && b != nullptr && a->get_atom_id() >= 0 && a->get_atom_id() == b->get_atom_id();
}

// One of bits 14, 15 and 16 is enough: 0x8000 and 0x10000 pass the first test, 0x4000 the second.
// Unlike the helpers above, it needs a non-null node.
bool HOLMA_DELAY_CHAIN_OP::is_desired_node(const ROZ_NODE* node)
{
    const std::uint32_t flags = node->get_flags();
    if ((flags & ((1u << 15) | (1u << 16))) != 0) return true;
    return (flags & (1u << 14)) != 0;
}
