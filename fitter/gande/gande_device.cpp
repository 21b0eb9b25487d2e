/*
 * Gives the fitter a view of the current device: its grid, the atom types it can hold, the
 * elements they are placed on and the numbering of their pins. The constructor loads the placement
 * data first and then builds two tables from it, one record per atom type with a map from element
 * back to type, and a bitmap of I/O positions. The queries read these tables or ask the placement
 * library by coordinates. Element 0 stands for "no block" and NO_ATOM_TYPE for "no type", and the
 * lookups translate the first into the second.
 */
#include "fitter/gande/gande_device.h"
#include "fitter_boxal/boxal_device_data_loader.h"
#include "comp_zof_facade/cmp_facade.h"

#include "comp_zof_facade/cmp_facade.h"
#include "db_kip/kip_translator.h"
#include "db_krb_atom/krb_atom_factory.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_narv/narv_translator.h"
#include "db_nep/nep_info.h"
#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_design.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_expand_to_block_util.h"
#include "fitter/gande/gande_msg.h"
#include "fitter/gande/gande_msgr.h"
#include "fitter_boxal/boxal_locked_constraint.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_gen/gen_process.h"
#include "vlg_dev/dev_basic_info.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_dev/dev_element_desc.h"
#include "vlg_dev/dev_family_manager.h"
#include "vlg_dev/dev_location.h"
#include "vlg_dev/dev_pad_info.h"
#include "vlg_dev/dev_part_manager.h"
#include "vlg_kolv/kolv.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_molp/molp_place_info.h"
#include "vlg_yust/yust_utility.h"

#include <algorithm>
#include <set>

namespace {

constexpr const char* GANDE_DEVICE_SOURCE = "fitter/gande/gande_device";

// Element descriptor data the view reads.
constexpr int GANDE_DEVICE_ELEMENT_BOOL_COMPOSITE = 5;
// These three index the integer, string and string-table data of an element descriptor. Each is
// tested with the matching is_valid call before it is read, as a descriptor need not carry it.
constexpr int ELEMENT_INT_SUB_LOCATIONS = 1;
constexpr int ELEMENT_STRING_USER_NAME = 2;
constexpr int ELEMENT_2D_STRING_ROWS = 0;

constexpr int DIE_DATA_GID_DATABASE = 1;
constexpr int DIE_DATA_ROUTE = 2;
constexpr int DIE_DATA_PLACE = 4;

constexpr int DEVICE_TRAIT_KZ_MAC = 39;

// Device trait 39 of the current device, set by every construction.
bool s_device_has_trait_39 = false;

} // namespace

// The order matters: the trait and the placement data must be there before load_atom_type_info,
// and the grid size before load_io_information. A failed step is an internal error, so a finished
// object has its device, translator and placement pointers set.
GANDE_DEVICE::GANDE_DEVICE(const GANDE_ENV* env) : m_env(env)
{
    if (m_env == nullptr) GANDE_INTERNAL_ERROR("env != 0", GANDE_DEVICE_SOURCE);
    // The chip database entry is optional; without it the name keeps its initial value.
    if (m_env->get_chip_db_entry() != nullptr) m_device_name = m_env->get_chip_db_entry()->get_device_name();
    m_dev_device = YUST_UTILITY::get_current_device();
    if (m_dev_device == nullptr) GANDE_INTERNAL_ERROR("m_dev_device != 0", GANDE_DEVICE_SOURCE);
    // Kept per program, not per object, so building a view for another device replaces the value.
    // load_atom_type_info reads it later in this same construction.
    s_device_has_trait_39 = DEV_PART_MANAGER().test_device_trait_of(
        m_dev_device->get_device_enum(), static_cast<DEV_DEVICE_TRAIT_ENUM>(DEVICE_TRAIT_KZ_MAC));

    if (!BOXAL_DEVICE_DATA_LOADER::load_data(DIE_DATA_PLACE)) GANDE_INTERNAL_ERROR("loaded", GANDE_DEVICE_SOURCE);
    const CMP_FACADE* cmp = m_env->get_cmp();
    // Routing data is loaded only when the facade says that just the post-fit operations run.
    if (cmp != nullptr && cmp->is_fitter_post_operations_only() && !BOXAL_DEVICE_DATA_LOADER::load_data(DIE_DATA_ROUTE))
        GANDE_INTERNAL_ERROR("loaded", GANDE_DEVICE_SOURCE);
    if (cfg_is_on("gande_load_gid_database", true)) {
        // Asked before loading, because afterwards the answer would be yes in either case. The
        // destructor uses the flag to leave alone a database that somebody else had loaded.
        if (!BOXAL_DEVICE_DATA_LOADER::is_data_loaded(DIE_DATA_GID_DATABASE)) m_gid_database_loaded_here = true;
        if (!BOXAL_DEVICE_DATA_LOADER::load_data(DIE_DATA_GID_DATABASE))
            GANDE_INTERNAL_ERROR("Failed to load GID info database", GANDE_DEVICE_SOURCE);
    }
    // The placer library's location constraints keep no per-device state
    // (they reach the device through the fitter environment the hub hands
    // them), so they need no initialisation here.
    m_loc_device = narv_get_translator(m_dev_device->get_part_enum());
    if (m_loc_device == nullptr) GANDE_INTERNAL_ERROR("m_loc_device != 0", GANDE_DEVICE_SOURCE);
    DEV_DIE_INFO* die = m_dev_device->get_die_info();
    if (die == nullptr || !die->load_data(DIE_DATA_PLACE, "")) GANDE_INTERNAL_ERROR("m_molp_place_info != 0", GANDE_DEVICE_SOURCE);
    MOLP_DIE_INFO* molp_die = die->get_molp_die_info();
    // A missing die object is turned into a null pointer, so the one check below covers both
    // cases.
    m_molp_place_info = molp_die != nullptr ? molp_die->get_place_info() : nullptr;
    if (m_molp_place_info == nullptr) GANDE_INTERNAL_ERROR("m_molp_place_info != 0", GANDE_DEVICE_SOURCE);
    // Valid coordinates run from 0 to one less than these sizes; region clipping and the I/O
    // bitmap depend on that.
    m_nx = m_molp_place_info->get_nx();
    m_ny = m_molp_place_info->get_ny();

    const DEV_BASIC_INFO* basic_info = m_dev_device->get_basic_info();
    if (!basic_info->is_valid_int_enum(DEV_BASIC_INFO_INT_THIRD_DIMENSION_ENUM))
        GANDE_INTERNAL_ERROR("basic_info->is_valid_int_enum( DEV_BASIC_INFO_INT_THIRD_DIMENSION_ENUM )", GANDE_DEVICE_SOURCE);
    // The third coordinate of a place is either a sub-location or a z value, depending on the
    // device. Other kinds are refused.
    m_third_coordinate_enum = basic_info->get_int_data(DEV_BASIC_INFO_INT_THIRD_DIMENSION_ENUM);
    if (m_third_coordinate_enum != DEV_LOCATION_SUB_LOC && m_third_coordinate_enum != DEV_LOCATION_Z)
        GANDE_INTERNAL_ERROR(
            "m_third_coordinate_enum == DEV_LOCATION_SUB_LOC || m_third_coordinate_enum == DEV_LOCATION_Z", GANDE_DEVICE_SOURCE);
    if (basic_info->get_location_by_enum(static_cast<DEV_LOCATION_ENUM>(m_third_coordinate_enum)) == nullptr)
        GANDE_INTERNAL_ERROR("basic_info->get_location_by_enum( m_third_coordinate_enum ) != 0", GANDE_DEVICE_SOURCE);

    load_atom_type_info();
    load_io_information();
    m_atom_bbox_query_cache = std::make_unique<std::map<std::pair<int, int>, std::unique_ptr<std::map<BOX, bool>>>>();
}

GANDE_DEVICE::~GANDE_DEVICE()
{
    // The placement data goes with the view; the GID database only when this
    // view loaded it.
    BOXAL_DEVICE_DATA_LOADER::destroy_data(DIE_DATA_PLACE);
    // Asks again whether the database is loaded, since it may have been released while this view
    // was alive.
    if (m_gid_database_loaded_here && BOXAL_DEVICE_DATA_LOADER::is_data_loaded(DIE_DATA_GID_DATABASE))
        BOXAL_DEVICE_DATA_LOADER::destroy_data(DIE_DATA_GID_DATABASE);
}

// Built on the first call and kept for later ones, so views that never expand an I/O block do not
// pay for it. The device owns the object; callers must not delete it or keep it longer than the
// device.
GANDE_EXPAND_TO_BLOCK_UTIL* GANDE_DEVICE::get_io_expander_util() const
{
    if (!m_io_expander_util) m_io_expander_util = std::make_unique<GANDE_EXPAND_TO_BLOCK_UTIL>(m_env, DEV_ELEMENT_IO);
    return m_io_expander_util.get();
}

// Works like the I/O variant, with a separate object for the MAC element.
GANDE_EXPAND_TO_BLOCK_UTIL* GANDE_DEVICE::get_mac_expander_util() const
{
    if (!m_mac_expander_util) m_mac_expander_util = std::make_unique<GANDE_EXPAND_TO_BLOCK_UTIL>(m_env, DEV_ELEMENT_MAC);
    return m_mac_expander_util.get();
}

// This class is not a VOSK_DEVICE, so the call ends in an internal error; the return is there to
// satisfy the signature.
VOSK_DEVICE* GANDE_DEVICE::cast_to_vosk_device()
{
    GANDE_INTERNAL_ERROR("Illegal cast to VOSK_DEVICE", GANDE_DEVICE_SOURCE);
    return nullptr;
}

std::string GANDE_DEVICE::atom_type_name(int atom_type) const
{
    return NEP_INFO::get_wysiwyg_string_name(atom_type, m_env->get_internal_family_code());
}

// Works in three passes: choose the candidate types, build a record for each one the device can
// place, then work out which composite blocks contain its element. A type that is skipped keeps a
// null record, and the queries treat null as "not on this device".
void GANDE_DEVICE::load_atom_type_info()
{
    gande_debug_printf("Loading atom type information...");
    const DEV_BASIC_INFO* basic_info = m_dev_device->get_basic_info();
    const int family = m_env->get_base_family_code();
    // Candidates: the atom types the family may use. (The placement data
    // here names no associated atom type per block type, so every family
    // takes its candidates from the primitive library.)
    std::vector<int> candidates;
    // NO_ATOM_TYPE lies one past the last real type, so it serves as the loop's bound as well as
    // the "none" value.
    for (int t = 0; t < NO_ATOM_TYPE; ++t) {
        if (!NEP_INFO::is_wysiwyg_family_legal(t, family)) continue;
        if (family == 25) {
            // In family 25 the trait decides which pair of types is left out: 474 and 476 with the
            // trait, 464 and 469 without it.
            const bool excluded = s_device_has_trait_39 ? (t == 474 || t == 476) : (t == 464 || t == 469);
            if (excluded) {
                gen_hack_warning(GANDE_DEVICE_SOURCE, __LINE__, "fitter", 0,
                                 "Bypass check for drumwellis_mac when using drumwellis_kz_mac.");
                continue;
            }
        }
        candidates.push_back(t);
    }

    for (int t : candidates) {
        const int atom_type_code = KIP_TRANSLATOR::get_atom_type_by_wysiwyg_type(t);
        const KRB_ATOM_NODE* prototype =
            atom_type_code >= 0 ? KRB_ATOM_FACTORY_SINGLETON_POOL::get_atom(atom_type_code) : nullptr;
        if (prototype == nullptr) continue; // no atom stands for this primitive
        const int element = prototype->get_default_dev_element();
        // Element 0 would read as "no block" everywhere else, so a type without an element is an
        // error and not just skipped.
        if (element == 0) {
            const std::string text =
                "KRB_ATOM_NODE::get_default_dev_element() for atom type " + atom_type_name(t) + " is not defined";
            GANDE_INTERNAL_ERROR(text.c_str(), GANDE_DEVICE_SOURCE);
        }
        // The family may use the type, but this device has no such element, so there is nowhere to
        // place it.
        if (basic_info->get_element_by_enum(static_cast<DEV_ELEMENT_ENUM>(element)) == nullptr) continue;
        gande_debug_printf("   Processing information for atom type: %s... (places on DEV type %s)",
                           atom_type_name(t).c_str(), kolv_get_debug_string(static_cast<DEV_ELEMENT_ENUM>(element)));
        if (m_atom_type_info[t] != nullptr) {
            const std::string text = "KRB_WYSIWYG_TYPE " + atom_type_name(t) + " is associated multiple times";
            GANDE_INTERNAL_ERROR(text.c_str(), GANDE_DEVICE_SOURCE);
        }
        auto info = std::make_unique<ATOM_TYPE_INFO>();
        info->default_element = static_cast<std::uint16_t>(element);
        // A family's own primitive may share its element with the generic
        // one: the element keeps standing for the generic primitive, and
        // both are placed there.
        const auto generic = [](int type) { return NEP_INFO::is_wysiwyg_family_legal(type, -1); };
        // Suppose generic type 5 already stands for element 12 and family-only type 300 has the
        // same element. Then beside_generic is true, the insertion is skipped, and 12 still maps
        // to 5, while 300 gets its own record. Types are visited in ascending order, so this works
        // only if the generic one has the lower number; the reverse order, or two generic types,
        // ends in the error.
        const auto shared = m_element_to_atom_type.find(info->default_element);
        const bool beside_generic =
            shared != m_element_to_atom_type.end() && generic(shared->second) && !generic(t);
        if (!beside_generic && !m_element_to_atom_type.emplace(info->default_element, t).second) {
            const std::string text = std::string("DEV_ELEMENT_ENUM ") +
                                     kolv_get_debug_string(static_cast<DEV_ELEMENT_ENUM>(element)) +
                                     " is associated to multiple KRB_WYSIWYG_TYPEs";
            GANDE_INTERNAL_ERROR(text.c_str(), GANDE_DEVICE_SOURCE);
        }
        // Each type gets exactly one acceptable element here.
        // get_physical_location_type_which_can_accept_atom_type relies on that and raises an error
        // for a longer list.
        info->acceptable_element_types.push_back(info->default_element);
        const NEP_PORT_MAP* port_map = NEP_INFO::get_port_map(t, 1);
        if (port_map == nullptr) GANDE_INTERNAL_ERROR("port_map != nullptr", GANDE_DEVICE_SOURCE);
        info->num_port_map_entries = static_cast<int>(port_map->size());
        // Numbers the pins of each direction from 0 without gaps. Input ports of width 1, 4 and 2
        // start at 0, 1 and 5 and make 7 pins in all. The order of the port map therefore fixes
        // the ids.
        int running[NUM_PORT_PIN_DIRECTIONS] = {0, 0};
        for (const NEP_PORT_MAP_ENTRY& entry : *port_map) {
            if (entry.direction != 0 && entry.direction != 1) GANDE_INTERNAL_ERROR("Invalid port direction.", GANDE_DEVICE_SOURCE);
            // A port of width 0 would share its first id with the next port.
            if (entry.size < 1) GANDE_INTERNAL_ERROR("port_width >= 1", GANDE_DEVICE_SOURCE);
            // The port map has its own coding of the direction, 0 for input and 1 for output, so
            // it is converted and not cast.
            const PORT_PIN_DIRECTION dir = entry.direction == 0 ? INPUT : OUTPUT;
            auto& table = dir == INPUT ? info->input_ports : info->output_ports;
            PORT_TYPE_INFO port{static_cast<std::uint16_t>(entry.size), static_cast<std::uint16_t>(running[dir])};
            // A port type listed twice in one direction would leave pins that have numbers but
            // cannot be looked up.
            if (!table.emplace(entry.port_type, port).second) GANDE_INTERNAL_ERROR("insert_result", GANDE_DEVICE_SOURCE);
            running[dir] += entry.size;
        }
        // This order has to match the values of PORT_PIN_DIRECTION, because the counts are later
        // read with the direction as the index.
        info->num_physical_pins = {running[OUTPUT], running[INPUT]};
        m_atom_type_info[t] = std::move(info);
    }

    // Containment: which composite blocks hold (at any depth) blocks of an
    // element.
    std::map<int, std::set<int>> parents;
    // Records direct containment only: for each child element, the composite elements that list it
    // in one of their implementations. A set is used since several implementations can name the
    // same child.
    for (const MOLP_BLOCK_TYPE* block_type : m_molp_place_info->get_block_types()) {
        const DEV_ELEMENT_DESC* desc =
            basic_info->get_element_by_enum(static_cast<DEV_ELEMENT_ENUM>(block_type->get_element_enum()));
        if (desc == nullptr || !desc->is_valid_bool_enum(GANDE_DEVICE_ELEMENT_BOOL_COMPOSITE) ||
            !desc->get_bool_data(GANDE_DEVICE_ELEMENT_BOOL_COMPOSITE))
            continue;
        for (const MOLP_PHYS_IMPL* impl : block_type->get_physical_implementations())
            for (const auto& child : impl->get_children()) parents[child.element].insert(block_type->get_element_enum());
    }
    const std::vector<int> elements = [&] {
        // Takes in the elements on both sides of the relation, because the outermost blocks appear
        // only as parents.
        std::set<int> all;
        for (const auto& [child, ps] : parents) {
            all.insert(child);
            all.insert(ps.begin(), ps.end());
        }
        return std::vector<int>(all.begin(), all.end());
    }();
    // Extends direct containment to any depth. If A lies in B and B lies in C, the round with k =
    // B adds C to the parents of A. The intermediate element k must be the outermost loop; with it
    // further in, one pass could miss longer chains. The loops walk the fixed list and not the
    // sets, so inserting into a set does not upset them.
    for (int k : elements)
        for (int i : elements)
            if (parents[i].count(k))
                for (int j : elements)
                    if (parents[k].count(j)) parents[i].insert(j);
    for (int t : candidates) {
        ATOM_TYPE_INFO* info = m_atom_type_info[t].get();
        if (info == nullptr) continue;
        const auto it = parents.find(info->default_element);
        // An element that no composite block holds leaves the parent list empty, which is a valid
        // result.
        if (it == parents.end()) continue;
        // The set is sorted, so parents are listed by element number and not from the nearest
        // block outwards.
        for (int p : it->second) info->parent_block_types.push_back(static_cast<std::uint16_t>(p));
    }

    if (cfg_is_on("gande_dump_atom_type_info", false)) {
        for (int t = 0; t < NO_ATOM_TYPE; ++t) {
            const ATOM_TYPE_INFO* info = m_atom_type_info[t].get();
            if (info == nullptr) continue;
            auto name = [](int e) { return kolv_get_debug_string(static_cast<DEV_ELEMENT_ENUM>(e)); };
            gande_debug_printf("  atom type %3d %-20s ", t, atom_type_name(t).c_str());
            gande_debug_printf("       elem %3d %-20s ", info->default_element, name(info->default_element));
            for (int e : info->acceptable_element_types)
                gande_debug_printf("          acceptable elem %3d %-20s ", e, name(e));
            for (int e : info->parent_block_types) gande_debug_printf("          parent elem %3d %-20s ", e, name(e));
            gande_debug_printf("       num locations %7d", get_num_sub_locations_which_accept_atoms_of_type(t));
        }
    }
    gande_debug_printf("Finished loading atom type information.");
}

// Marks each grid position that holds at least one I/O element.
void GANDE_DEVICE::load_io_information()
{
    // One bit per position, stored column by column: with 40 rows, x 3 and y 5 is bit 3 * 40 + 5 =
    // 125. A reader has to use the same formula. The cast comes before the product so that it is
    // computed as size_t.
    m_io_location_bitmap = std::make_unique<std::vector<bool>>(static_cast<std::size_t>(m_nx) * m_ny, false);
    if (m_dev_device->get_basic_info()->get_element_by_enum(DEV_ELEMENT_IO) == nullptr)
        GANDE_INTERNAL_ERROR("io_elem_desc != 0", GANDE_DEVICE_SOURCE);
    const DEV_DIE_INFO* die = m_dev_device->get_die_info();
    const int nelem = die->get_number_of_elements(DEV_ELEMENT_IO);
    // A device without I/O elements is accepted only under the option; the bitmap then stays all
    // false.
    if (nelem < 1 && !cfg_is_on("use_fitx_flow", false))
        GANDE_INTERNAL_ERROR("nelem >= 1 || ::cfg_is_on(\"use_fitx_flow\", false)", GANDE_DEVICE_SOURCE);
    for (int i = 0; i < nelem; ++i) {
        DEV_LOCATION location;
        // An element without a location has no position to mark.
        if (!die->get_location(die->get_global_id(DEV_ELEMENT_IO, i), location)) continue;
        const int x = location.get_x(), y = location.get_y();
        // Several elements at one position set the same bit again. The bounds test matters because
        // a y beyond the grid would land on a bit of the next column.
        if (x >= 0 && x < m_nx && y >= 0 && y < m_ny) (*m_io_location_bitmap)[static_cast<std::size_t>(x) * m_ny + y] = true;
    }
}

// ---- grid and identity ----

int GANDE_DEVICE::get_num_sub_locations(int x, int y) const
{
    // The library gives the highest index, and loops want a count: a maximum of 19 gives 20, to be
    // walked from 0 to 19.
    return m_molp_place_info->get_max_third_coordinate(0, x, y) + 1;
}

// The id follows from the coordinates alone; the atom has no influence on it.
std::uint32_t GANDE_DEVICE::get_gid_for_atom(const KRB_ATOM_NODE*, int x, int y, int sub_loc) const
{
    return m_molp_place_info->get_global_id(0, x, y, sub_loc);
}

// Goes from coordinates to a global id and from there to the block. A place without a block gives
// 0, which the atom type lookups turn into NO_ATOM_TYPE.
int GANDE_DEVICE::get_element_enum(int x, int y, int sub_loc) const
{
    const MOLP_PLACE_BLOCK* block = m_molp_place_info->get_place_block(m_molp_place_info->get_global_id(0, x, y, sub_loc));
    return block != nullptr ? block->get_element_enum() : 0;
}

// Gives 0 for a place without a block and also for a block without an implementation, so 0 does
// not prove that the place is empty.
int GANDE_DEVICE::get_phys_impl_enum(int x, int y, int sub_loc) const
{
    const MOLP_PLACE_BLOCK* block = m_molp_place_info->get_place_block(m_molp_place_info->get_global_id(0, x, y, sub_loc));
    return block != nullptr && block->get_physical_implementation() != nullptr ? block->get_physical_implementation()->get_type() : 0;
}

// Null when the place has no global id or the device has no pad data. The id is tested before it
// is used to search for the pad.
const DEV_PAD* GANDE_DEVICE::get_pad_from_location(int x, int y, int sub_loc) const
{
    const std::uint32_t gid = m_molp_place_info->get_global_id(0, x, y, sub_loc);
    const DEV_PAD_INFO* pads = m_dev_device->get_pad_info();
    if (gid == ILLEGAL_GID || pads == nullptr) return nullptr;
    return pads->get_pad(pads->get_pad_id_by_global_id(gid));
}

bool GANDE_DEVICE::has_block_type_at_location(int element, int x, int y) const
{
    return !m_molp_place_info->get_blocks_at_coordinate(x, y, element).empty();
}

// Family 0 stands for "the current one" and is looked up through the facade, which has to exist
// only in that case.
bool GANDE_DEVICE::is_structured_asic_family(int family) const
{
    if (family == 0) {
        if (m_env->get_cmp() == nullptr) GANDE_INTERNAL_ERROR("facade", GANDE_DEVICE_SOURCE);
        family = m_env->get_cmp()->get_family();
    }
    return family == 34 || family == 35 || family == 36;
}

std::string GANDE_DEVICE::get_dev_element_string(int element, bool debug) const
{
    if (element == 0) GANDE_INTERNAL_ERROR("element != DEV_ELEMENT_INVALID", GANDE_DEVICE_SOURCE);
    // The debug string comes straight from the enum, so it also works for elements that the device
    // does not describe. The user name below needs a descriptor that carries one.
    if (debug) return kolv_get_debug_string(static_cast<DEV_ELEMENT_ENUM>(element));
    const DEV_BASIC_INFO* basic_info = m_dev_device->get_basic_info();
    if (basic_info == nullptr) GANDE_INTERNAL_ERROR("dev_basic_info != 0", GANDE_DEVICE_SOURCE);
    const DEV_ELEMENT_DESC* desc = basic_info->get_element_by_enum(static_cast<DEV_ELEMENT_ENUM>(element));
    if (desc == nullptr) GANDE_INTERNAL_ERROR("dev_element_desc != 0", GANDE_DEVICE_SOURCE);
    if (!desc->is_valid_string_enum(ELEMENT_STRING_USER_NAME))
        GANDE_INTERNAL_ERROR("dev_element_desc->is_valid_string_enum( DEV_ELEMENT_DESC_STRING_USER_NAME)", GANDE_DEVICE_SOURCE);
    return desc->get_string_data(ELEMENT_STRING_USER_NAME);
}

// ---- atom types and elements ----

void GANDE_DEVICE::check_atom_type(int atom_type) const
{
    // NO_ATOM_TYPE is rejected too, so a caller that may hold it has to test for it first, as
    // get_num_sub_locations_which_accept_atoms_of_type does.
    if (!(atom_type >= 0 && atom_type < NO_ATOM_TYPE))
        GANDE_INTERNAL_ERROR("atom_type >= 0 && atom_type < KRB_MAXIMUM_WYSIWYG_TYPE_ENUM", GANDE_DEVICE_SOURCE);
}

// For queries that make sense only for a type the device can place: a null record is an internal
// error here. get_element_enum answers 0 in the same situation.
const GANDE_DEVICE::ATOM_TYPE_INFO& GANDE_DEVICE::record_of(int atom_type) const
{
    check_atom_type(atom_type);
    if (m_atom_type_info[atom_type] == nullptr) GANDE_INTERNAL_ERROR("m_atom_type_info[atom_type] != 0", GANDE_DEVICE_SOURCE);
    return *m_atom_type_info[atom_type];
}

int GANDE_DEVICE::get_element_enum(int atom_type) const
{
    check_atom_type(atom_type);
    return m_atom_type_info[atom_type] != nullptr ? m_atom_type_info[atom_type]->default_element : 0;
}

// Returns a reference into the type's record, so it is valid only as long as the device object. A
// type without a record is an error and not an empty list.
const std::vector<std::uint16_t>& GANDE_DEVICE::get_compatible_element_enums(int atom_type) const
{
    check_atom_type(atom_type);
    if (m_atom_type_info[atom_type] == nullptr) {
        const std::string text = atom_type_name(atom_type) +
                                 " is not in m_atom_type_info.  Is ASSOCIATED_BLOCK_TYPE_NAME set for it in the device "
                                 ".blk_type file?";
        GANDE_INTERNAL_ERROR(text.c_str(), GANDE_DEVICE_SOURCE);
    }
    return m_atom_type_info[atom_type]->acceptable_element_types;
}

// Holds composite blocks at any depth, not just the direct parent; the list is empty for an
// element that stands alone.
const std::vector<std::uint16_t>& GANDE_DEVICE::get_parent_block_types(int atom_type) const
{
    return record_of(atom_type).parent_block_types;
}

int GANDE_DEVICE::get_physical_location_type_which_can_accept_atom_type(int atom_type) const
{
    const ATOM_TYPE_INFO& info = record_of(atom_type);
    if (info.acceptable_element_types.size() != 1)
        GANDE_INTERNAL_ERROR("m_atom_type_info[atom_type]->acceptable_element_types.size() == 1", GANDE_DEVICE_SOURCE);
    return info.acceptable_element_types.front();
}

bool GANDE_DEVICE::is_atom_type_compatible_with_element_enum(int atom_type, int element) const
{
    check_atom_type(atom_type);
    if (m_atom_type_info[atom_type] == nullptr) {
        const std::string text = "No atom info for " + atom_type_name(atom_type);
        GANDE_INTERNAL_ERROR(text.c_str(), GANDE_DEVICE_SOURCE);
    }
    const auto& accepted = m_atom_type_info[atom_type]->acceptable_element_types;
    return std::find(accepted.begin(), accepted.end(), element) != accepted.end();
}

// The reverse of get_element_enum, but not exact where two types share an element: it returns the
// generic type, and the family's own type cannot be found this way.
int GANDE_DEVICE::get_corresponding_atom_type(int element) const
{
    auto it = m_element_to_atom_type.find(static_cast<std::uint16_t>(element));
    return it != m_element_to_atom_type.end() ? it->second : NO_ATOM_TYPE;
}

// Checks that the two tables agree: the type found for an element must list that element as
// acceptable. An element without a type passes through as NO_ATOM_TYPE.
int GANDE_DEVICE::get_legal_atom_type(int element) const
{
    const int atom_type = get_corresponding_atom_type(element);
    if (atom_type != NO_ATOM_TYPE && !is_atom_type_compatible_with_element_enum(atom_type, element))
        GANDE_INTERNAL_ERROR("this->is_atom_type_compatible_with_element_enum(atom_type, element_enum)", GANDE_DEVICE_SOURCE);
    return atom_type;
}

int GANDE_DEVICE::get_legal_atom_type(int x, int y, int sub_loc) const
{
    const int element = get_element_enum(x, y, sub_loc);
    return element == 0 ? NO_ATOM_TYPE : get_legal_atom_type(element);
}

// Lists what a place can hold as pairs of atom type and physical implementation. The output is
// cleared first, so a place without a block leaves it empty. A descriptor with a table gives one
// pair per row, otherwise the block itself gives a single pair.
void GANDE_DEVICE::get_legal_atom_types_and_phys_impl(int x, int y, int sub_loc,
                                                       std::vector<std::pair<int, int>>* out) const
{
    out->clear();
    const int element = get_element_enum(x, y, sub_loc);
    if (element == 0) return;
    const DEV_ELEMENT_DESC* desc =
        m_dev_device->get_basic_info()->get_element_by_enum(static_cast<DEV_ELEMENT_ENUM>(element));
    if (desc == nullptr || !desc->is_valid_2d_string_enum(ELEMENT_2D_STRING_ROWS)) {
        // The type in this pair can be NO_ATOM_TYPE when no atom type is tied to the element, so a
        // non-empty list does not prove that an atom fits.
        out->emplace_back(get_legal_atom_type(x, y, sub_loc), get_phys_impl_enum(x, y, sub_loc));
        return;
    }
    for (const auto& row : desc->get_2d_string_data(ELEMENT_2D_STRING_ROWS)) {
        // A row names an element first and an implementation second, both as strings that are
        // translated to their enums.
        if (row.size() != 2) GANDE_INTERNAL_ERROR("row.size() == 2", GANDE_DEVICE_SOURCE);
        const int atom_type = get_corresponding_atom_type(kolv_get_dev_element_enum_by_string(row[0].c_str()));
        if (atom_type == NO_ATOM_TYPE) GANDE_INTERNAL_ERROR("atom_type != KRB_MAXIMUM_WYSIWYG_TYPE_ENUM", GANDE_DEVICE_SOURCE);
        if (m_atom_type_info[atom_type] == nullptr)
            GANDE_INTERNAL_ERROR("m_atom_type_info[atom_type] != nullptr", GANDE_DEVICE_SOURCE);
        out->emplace_back(atom_type, kolv_get_dev_phys_impl_enum_by_string(row[1].c_str()));
    }
}

// Counts the places on the whole device, not at one position. Types that cannot be placed give 0
// and not an error.
int GANDE_DEVICE::get_num_sub_locations_which_accept_atoms_of_type(int atom_type) const
{
    if (atom_type == 309 || atom_type == 420) {
        gen_hack_warning(GANDE_DEVICE_SOURCE, __LINE__, "fitter", 125580, "Fully support blackboxes/BPs");
        return 0;
    }
    // Has to come before check_atom_type, which rejects this value.
    if (atom_type == NO_ATOM_TYPE) return 0;
    check_atom_type(atom_type);
    if (m_atom_type_info[atom_type] == nullptr) return 0;
    int total = 0;
    for (int element : m_atom_type_info[atom_type]->acceptable_element_types) {
        const DEV_ELEMENT_DESC* desc =
            m_dev_device->get_basic_info()->get_element_by_enum(static_cast<DEV_ELEMENT_ENUM>(element));
        if (desc == nullptr) GANDE_INTERNAL_ERROR("element_desc != 0", GANDE_DEVICE_SOURCE);
        // An element whose descriptor carries no count adds nothing to the total.
        if (desc->is_valid_int_enum(ELEMENT_INT_SUB_LOCATIONS)) total += desc->get_int_data(ELEMENT_INT_SUB_LOCATIONS);
    }
    return total;
}

// Returns the width of all ports in the direction added up, so the valid pin offsets run from 0 to
// one less.
int GANDE_DEVICE::get_num_physical_pins_driving_in_this_direction(int atom_type, PORT_PIN_DIRECTION direction) const
{
    const ATOM_TYPE_INFO& info = record_of(atom_type);
    if (!(direction >= 0 && direction < NUM_PORT_PIN_DIRECTIONS))
        GANDE_INTERNAL_ERROR("direction >= 0 && direction < NUM_PORT_PIN_DIRECTIONS", GANDE_DEVICE_SOURCE);
    return info.num_physical_pins[direction];
}

// Turns a port and a bus index into the pin's offset within its type, using the first ids given
// out by load_atom_type_info. GANDE_DESIGN adds the atom's own first id to make it unique in the
// design.
int GANDE_DEVICE::get_unique_pin_id_for_pin_on_atom_type(int atom_type, PORT_PIN_DIRECTION direction, int port_type,
                                                         int bus_index) const
{
    check_atom_type(atom_type);
    if (m_atom_type_info[atom_type] == nullptr) GANDE_INTERNAL_ERROR("m_atom_type_info[atom_type] != 0", GANDE_DEVICE_SOURCE);
    // Not const, because the lookup with [] further down adds an entry when the type lacks the
    // port.
    ATOM_TYPE_INFO& info = *m_atom_type_info[atom_type];
    std::unordered_map<int, PORT_TYPE_INFO>* table = nullptr;
    if (direction == INPUT) {
        if (!(port_type >= 0 && port_type < DB_MAX_INPUT_PORT_TYPE))
            GANDE_INTERNAL_ERROR("port_type >= 0 && port_type < DB_MAX_INPUT_PORT_TYPE", GANDE_DEVICE_SOURCE);
        table = &info.input_ports;
    } else if (direction == OUTPUT) {
        if (!(port_type >= 0 && port_type < DB_MAX_OUTPUT_PORT_TYPE))
            GANDE_INTERNAL_ERROR("port_type >= 0 && port_type < DB_MAX_OUTPUT_PORT_TYPE", GANDE_DEVICE_SOURCE);
        table = &info.output_ports;
    } else {
        GANDE_INTERNAL_ERROR("Invalid port pin direction.", GANDE_DEVICE_SOURCE);
    }
    // A port the type does not have has width 0: any index fails below.
    const PORT_TYPE_INFO port = (*table)[port_type];
    // With a first id of 5 and a width of 2, index 1 gives 6 and index 2 is an error; without the
    // check it would return the first pin of the next port.
    if (!(bus_index >= 0 && bus_index < port.width))
        GANDE_INTERNAL_ERROR("bus_index >= 0 && bus_index < port_type_info.width", GANDE_DEVICE_SOURCE);
    return port.first_id + bus_index;
}
