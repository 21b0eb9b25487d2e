/*
 * Answers timing-model questions about the current device: which element a gid or atom stands for,
 * its edge rate, and the ten-point waveform of a transition. The constructor collects the device's
 * information objects and the root of the BIQ tree for one timing model, so the current device has
 * to be set before an object is made. A query turns the gid into an element, the element into a
 * path of node codes below that root, and reads values from the node found there. A failed lookup
 * is an internal error, not a default value. The only state shared between objects is the switch
 * for HSLP routing.
 */
#include "vrl/dax/dax_family_info_manager.h"

#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_krb_mgr/krb_mgr_tile_settings.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "vlg_dev/dev_basic_info.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_dev/dev_element_desc.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_molp/molp_route_element.h"
#include "vlg_molp/molp_route_info.h"
#include "vlg_yust/yust_utility.h"
#include "vrl/dax/dax_debug.h"
#include "vrl/dax/dax_msg.h"
#include "vrl_roz/roz_timing_model.h"

#include <atomic>
#include <memory>

namespace {

constexpr const char* DAX_FAMILY_INFO_MANAGER_SOURCE = "vrl/dax/dax_family_info_manager";
constexpr unsigned int ILLEGAL_GID = ~0u;
// Element descriptions that stand for whatever element asks.
constexpr int DESC_BOOL_ANY_ELEMENT = 2;
constexpr int POINT_TIME = 388;
constexpr int POINT_VCC_PERCENTAGE = 389;

// Created on first use, so the initialiser below and any earlier caller share one value. It is
// atomic because reload_switches can store to it while queries read it.
std::atomic<bool>& disable_hslp_routing()
{
    static std::atomic<bool> value{cfg_is_on("dax_disable_hslp_routing", false)};
    return value;
}

// Forces the switch to be read when the library loads, not at the first query.
const bool g_switch_read = (disable_hslp_routing(), true);

bool is_mz_family(DEV_FAMILY_ENUM family) { return family == 15 || family == 47; }

} // namespace

void DAX_FAMILY_INFO_MANAGER::reload_switches()
{
    disable_hslp_routing() = cfg_is_on("dax_disable_hslp_routing", false);
}

DAX_FAMILY_INFO_MANAGER::DAX_FAMILY_INFO_MANAGER(DEV_FAMILY_ENUM family, const KRB_CHIP_DB_ENTRY* chip,
                                                 const ROZ_TIMING_MODEL& model)
    : m_family(family), m_chip(chip)
{
    // The chip may be null, and the object then simply holds no tile settings.
    m_tile_settings = chip != nullptr ? chip->get_pwr_tile_setting_info() : nullptr;
    m_device = YUST_UTILITY::get_current_device();
    DAX_ASSERT(m_device != nullptr, DAX_FAMILY_INFO_MANAGER_SOURCE);
    const DEV_DIE_INFO* die = m_device->get_die_info();
    DAX_ASSERT(die != nullptr, DAX_FAMILY_INFO_MANAGER_SOURCE);
    m_dev_die_info = die;
    m_die_info = die->get_molp_die_info();
    DAX_ASSERT(m_die_info != nullptr, DAX_FAMILY_INFO_MANAGER_SOURCE);
    // This may be null; the code that uses it tests it first.
    m_route_info = m_die_info->get_route_info();
    m_place_info = m_die_info->get_place_info();
    m_basic_info = m_device->get_basic_info();
    m_default_tile_setting = krb_mgr_get_default_tile_setting(m_device);

    const int model_kind = model.get_id();
    const DEV_TIMING_MODEL_ENUM corner = YUST_UTILITY::get_loaded_timing_model_enum(model_kind);
    DEV_SPEED_ENUM speed = YUST_UTILITY::get_speed_enum_for_model(model_kind);
    // Timing data is loaded only when the model's speed differs from the speed grade the device
    // already has. When they agree, nothing is loaded and 0 is passed to the lookup in place of
    // the speed. The load has to come before the lookup of the root.
    if (speed != m_basic_info->get_int_data(DEV_BASIC_INFO_INT_SPEED_GRADE))
        YUST_UTILITY::load_timing_info_for_model(model_kind, corner, speed);
    else
        speed = static_cast<DEV_SPEED_ENUM>(0);
    m_biq_root = YUST_UTILITY::retrieve_biq_root_node_for_model(model_kind, corner, speed);
    if (m_biq_root == nullptr) {
        // The user message goes first, because the internal error that follows does not return.
        // The pointer takes ownership of the message and deletes it after posting.
        std::unique_ptr<MSG_POST>(dax_msg_no_dmf_file())->post();
        DAX_INTERNAL_ERROR("Unknown timing model", DAX_FAMILY_INFO_MANAGER_SOURCE);
    }
}

DEV_ELEMENT_ENUM DAX_FAMILY_INFO_MANAGER::get_dev_elem_for_gid(unsigned int gid) const
{
    // An illegal gid is an accepted question here and gets the invalid element, whereas a gid
    // without a description is an internal error.
    if (gid == ILLEGAL_GID) return DEV_ELEMENT_INVALID;
    const DEV_ELEMENT_DESC* elem_desc = m_dev_die_info->get_element_desc(gid);
    if (elem_desc == nullptr) DAX_INTERNAL_ERROR("elem_desc", DAX_FAMILY_INFO_MANAGER_SOURCE);
    return elem_desc->get_element_enum();
}

DEV_ELEMENT_ENUM DAX_FAMILY_INFO_MANAGER::get_dev_elem_for_gid(unsigned int gid, DEV_ELEMENT_ENUM element) const
{
    const DEV_ELEMENT_DESC* elem_desc = m_dev_die_info->get_element_desc(gid);
    if (elem_desc == nullptr) DAX_INTERNAL_ERROR("elem_desc != 0", DAX_FAMILY_INFO_MANAGER_SOURCE);
    // A description marked as standing for any element has no element of its own to report, so the
    // caller's element is returned. The overload without that argument returns the description's
    // own enum in this case.
    return elem_desc->get_bool_data(DESC_BOOL_ANY_ELEMENT) ? element : elem_desc->get_element_enum();
}

DEV_ELEMENT_ENUM DAX_FAMILY_INFO_MANAGER::get_dev_elem_for_atom(const KRB_ATOM_NODE* atom) const
{
    DAX_ASSERT(atom != nullptr, DAX_FAMILY_INFO_MANAGER_SOURCE);
    const auto elem_enum = static_cast<DEV_ELEMENT_ENUM>(atom->get_location_element());
    // The atom must already have a location, since the element is taken from there.
    if (elem_enum == DEV_ELEMENT_INVALID) DAX_INTERNAL_ERROR("elem_enum != DEV_ELEMENT_INVALID", DAX_FAMILY_INFO_MANAGER_SOURCE);
    return elem_enum;
}

BIQ_NODE_ENUM DAX_FAMILY_INFO_MANAGER::convert_tile_setting_to_biq_node_enum(KRB_PWR_TILE_SETTING_ENUM setting)
{
    switch (setting) {
    case KRB_PWR_TILE_SETTING_HIGH_SPEED: return 161;
    case KRB_PWR_TILE_SETTING_MEDIUM: return 162;
    case KRB_PWR_TILE_SETTING_LOW_POWER: return 163;
    // Zero means "no kind": get_biq_node_for_dev_elem then leaves the kind out of its path.
    case KRB_PWR_TILE_SETTING_INVALID: return 0;
    }
    DAX_INTERNAL_ERROR("Unexpected tile setting", DAX_FAMILY_INFO_MANAGER_SOURCE);
}

BIQ_NODE_ENUM DAX_FAMILY_INFO_MANAGER::vbb_kind(unsigned int gid, bool with_sub_index, unsigned int sub_index) const
{
    // The tile setting matters only for the two families above and only while HSLP routing is
    // enabled. In the other cases each gid counts as high speed and the chip is not consulted.
    if (!is_mz_family(m_family) || disable_hslp_routing()) return BIQ_VBB_HIGH_SPEED;
    const KRB_PWR_TILE_SETTING_ENUM setting = with_sub_index
                                                  ? krb_mgr_get_tile_setting(m_chip, m_device, gid, sub_index)
                                                  : krb_mgr_get_tile_setting(m_chip, m_device, gid);
    return convert_tile_setting_to_biq_node_enum(setting);
}

BIQ_NODE_ENUM DAX_FAMILY_INFO_MANAGER::get_vbb_speed_of_gid(unsigned int gid, unsigned int sub_index) const
{
    // A sub-index of ~0u means that there is none, which selects the lookup by gid alone.
    return vbb_kind(gid, sub_index != ~0u, sub_index);
}

BIQ_NODE_ENUM DAX_FAMILY_INFO_MANAGER::get_biq_node_enum_from_dev_element_enum(DEV_ELEMENT_ENUM element) const
{
    // Only these three elements can be the parent of a cell input; any other one is an internal
    // error that names its number.
    if (element == 557 || element == 648) return BIQ_MT_LCELL_COMB;
    if (element == 643) return BIQ_MT_LCELL_FF;
    DAX_INTERNAL_ERROR("The DEV_ELEMENT, " + std::to_string(element) + ", is not supported.", DAX_FAMILY_INFO_MANAGER_SOURCE);
}

const BIQ_NODE* DAX_FAMILY_INFO_MANAGER::get_biq_node_for_dev_elem(DEV_ELEMENT_ENUM element, DEV_ELEMENT_ENUM parent,
                                                                   VUNE_TRANSITION transition,
                                                                   BIQ_NODE_ENUM kind) const
{
    if (transition != VUNE_TRANSITION_RISING && transition != VUNE_TRANSITION_FALLING)
        DAX_INTERNAL_ERROR("transition == VUNE_TRANSITION_FALLING", DAX_FAMILY_INFO_MANAGER_SOURCE);
    const BIQ_NODE_ENUM point = transition == VUNE_TRANSITION_RISING ? 61 : 60;
    // Outside element 282 the path depends on the element and transition alone; parent and kind
    // are ignored. For element 656 and a rising transition it is 89, 61, 58.
    if (element != 282) return m_biq_root->get_node({element == 656 ? 89 : 8, point, 58});
    const BIQ_NODE_ENUM parent_biq_enum = get_biq_node_enum_from_dev_element_enum(parent);
    if (parent_biq_enum != BIQ_MT_LCELL_COMB && parent_biq_enum != BIQ_MT_LCELL_FF)
        DAX_INTERNAL_ERROR("parent_biq_enum == BIQ_MT_LCELL_COMB || parent_biq_enum == BIQ_MT_LCELL_FF", DAX_FAMILY_INFO_MANAGER_SOURCE);
    // With a kind, the path starts one level higher. For parent 643 and a rising transition, kind
    // 161 gives 161, BIQ_MT_LCELL_FF, 61, and kind 0 gives BIQ_MT_LCELL_FF, 61, 0.
    return kind != 0 ? m_biq_root->get_node({kind, parent_biq_enum, point})
                     : m_biq_root->get_node({parent_biq_enum, point, 0});
}

BIQ_ENUM DAX_FAMILY_INFO_MANAGER::get_biq_enum_for_route_element(const MOLP_ROUTE_ELEMENT* route_element,
                                                                 DEV_ELEMENT_ENUM element) const
{
    if (route_element == nullptr) DAX_INTERNAL_ERROR("route_element != 0", DAX_FAMILY_INFO_MANAGER_SOURCE);
    // Element 43 has one code whatever its index, though the route element must still exist.
    // Otherwise the parity decides: index 3 gives 527, while 4 and 0 give 526.
    if (element == 43) return 528;
    const int index = route_element->get_index();
    return index > 0 && index % 2 == 1 ? 527 : 526;
}

int DAX_FAMILY_INFO_MANAGER::get_fanout_independent_edge_rate(unsigned int gid, VUNE_TRANSITION transition,
                                                              DEV_ELEMENT_ENUM element) const
{
    const BIQ_NODE* block_biq_node =
        get_biq_node_for_dev_elem(get_dev_elem_for_gid(gid, element), element, transition, 0);
    if (block_biq_node == nullptr) DAX_INTERNAL_ERROR("block_biq_node != 0", DAX_FAMILY_INFO_MANAGER_SOURCE);
    return block_biq_node->get_value(BIQ_EDGE_RATE);
}

void DAX_FAMILY_INFO_MANAGER::get_waveform_points(unsigned int gid, int index, VUNE_TRANSITION transition,
                                                  DEV_ELEMENT_ENUM element, VUNE_WAVEFORM& waveform) const
{
    const DEV_ELEMENT_ENUM gid_element = get_dev_elem_for_gid(gid);
    const BIQ_NODE* block_biq_node = nullptr;
    BIQ_ENUM output_buffer_type = BIQ_EDGE_RATE;
    // A negative index asks for the waveform that does not depend on the output buffer: no kind is
    // used and the values are read under BIQ_EDGE_RATE. An index of zero or more needs the routing
    // information, because the buffer code comes from the route element and a null one is an
    // internal error.
    if (index < 0) {
        block_biq_node = get_biq_node_for_dev_elem(gid_element, element, transition, 0);
    } else {
        block_biq_node = get_biq_node_for_dev_elem(gid_element, element, transition, vbb_kind(gid, false, 0));
        const MOLP_ROUTE_ELEMENT* route_element = m_route_info != nullptr ? m_route_info->get_route_element(gid) : nullptr;
        output_buffer_type = get_biq_enum_for_route_element(route_element, gid_element);
        if (output_buffer_type == BIQ_NONE) DAX_INTERNAL_ERROR("output_buffer_type != BIQ_NONE", DAX_FAMILY_INFO_MANAGER_SOURCE);
    }
    if (block_biq_node == nullptr) DAX_INTERNAL_ERROR("block_biq_node != 0", DAX_FAMILY_INFO_MANAGER_SOURCE);

    waveform.resize(10);
    for (int i = 0; i < 10; ++i) {
        const int point = BIQ_NODE::get_biq_point_enum_for_index(i);
        if (point == 0) DAX_INTERNAL_ERROR("PWL waveform points can be indexed 0-9 only", DAX_FAMILY_INFO_MANAGER_SOURCE);
        const int time = block_biq_node->get_value(output_buffer_type, index, point, POINT_TIME);
        const int vcc = block_biq_node->get_value(output_buffer_type, index, point, POINT_VCC_PERCENTAGE);
        // Built as a lambda so that the name is looked up only when a message needs it; without
        // routing information the bare gid stands in.
        const auto name = [&] { return m_route_info != nullptr ? m_route_info->get_name(gid) : std::to_string(gid); };
        // Both values are tested before they are scaled, because afterwards the illegal marker
        // would look like an ordinary number.
        if (time == BIQ_ILLEGAL_VALUE) DAX_INTERNAL_ERROR("Invalid time for " + name(), DAX_FAMILY_INFO_MANAGER_SOURCE);
        if (vcc == BIQ_ILLEGAL_VALUE) DAX_INTERNAL_ERROR("Invalid vcc_percentage for " + name(), DAX_FAMILY_INFO_MANAGER_SOURCE);
        // Stored values are integers: a time of 250 becomes 2.5e-10 and a voltage value of 500
        // becomes 0.5.
        waveform.set_point(static_cast<std::size_t>(i), static_cast<float>(time * 1e-12),
                           static_cast<float>(vcc * 0.001));
    }
    waveform.set_transition(transition);
}
