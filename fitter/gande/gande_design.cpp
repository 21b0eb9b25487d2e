/*
 * Keeps a table from atom id to atom record and hands each supported atom a consecutive range of
 * pin ids in each direction. Construction walks the netlist twice, first to size the table and
 * then to fill it, reads the configuration switches and builds the element tables. Records live in
 * a block pool that the design owns, so a reload or destruction ends the life of them all. Lookups
 * by id go through the table, while counts and the recounted maximum come from the netlist itself.
 * The element tables are process-wide and hold what the last constructed design's device gave.
 */
#include "fitter/gande/gande_config.h"
#include "fitter/gande/gande_design.h"
#include "fitter/gande/gande_flr_propagate_util.h"
#include "fitter/gande/gande_ignored_assignments_report.h"
#include "fitter/gande/gande_zrg_conflict_report.h"

#include "comp_zof_facade/cmp_facade.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_atom/krb_hier.h"
#include "db_nep/nep_info.h"
#include "db_zal/zal_instance_name.h"
#include "db_zal/zal_namespace.h"
#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_msg.h"
#include "fitter_boxal/boxal_locked_constraint.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_gen/gen_process.h"
#include "vlg_dev/dev_basic_info.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_element_desc.h"
#include "vlg_kolv/kolv.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <map>
#include <set>
#include <unordered_set>

namespace {

constexpr const char* GANDE_DESIGN_SOURCE = "fitter/gande/gande_design";
// Only the text shown when check_atom_id fails. The test itself is written out there, so the two
// need changing together.
constexpr const char* ID_CHECK =
    "atom_id >= 0 && atom_id < ((int)m_atom_information_vector.size()) && !m_env->get_atom_netlist()->empty()";
// Atoms of this type and the next are exempt from the report of unsupported atoms, even when no
// location on the device accepts them.
constexpr int BASIC_TYPE_BLACKBOX = 5;
constexpr int BASIC_TYPE_BOUNDARY_PORT = 371;
// This and the next two are indices of boolean properties of an element description. Each is read
// only after is_valid_bool_enum has confirmed that the description has it.
constexpr int ELEMENT_BOOL_PLACEABLE = 2;
constexpr int ELEMENT_BOOL_COMPOSITE = 5;
// A composite element with this property set stays out of the third-coordinate table, whatever the
// device's third coordinate is.
constexpr int ELEMENT_BOOL_30 = 30;
// Inclusive upper bound of the scan in build_element_tables. An element with a higher code would
// be in neither table.
constexpr int LAST_ELEMENT = 3487;

// Element tables shared by every design of the process.
std::unordered_set<int> s_third_coordinate_elements;
std::unordered_set<int> s_atom_level_elements;
// Set only when element 648 passes the placeable test on the current device; a description alone
// is not enough.
bool s_element_648_seen = false;

// Running total over all pools of the process. Freeing a pool does not lower it.
std::atomic<std::size_t> s_pool_blocks_made{0};

} // namespace

// Records come from blocks of 83; returned records go on a free list.
// Freeing the pool frees whole blocks.
class GANDE_DESIGN::RECORD_POOL {
public:
    static constexpr int BLOCK_SIZE = 83;

    // The first block is made at once because take() reads m_newest without a null test.
    RECORD_POOL() { new_block(); }
    ~RECORD_POOL()
    {
        while (m_newest != nullptr) {
            // The link is read before the delete, since it is stored inside the block being freed.
            BLOCK* previous = m_newest->previous;
            delete m_newest;
            m_newest = previous;
        }
    }
    // The pool owns its blocks through raw pointers, so a copy would free the same chain a second
    // time.
    RECORD_POOL(const RECORD_POOL&) = delete;
    RECORD_POOL& operator=(const RECORD_POOL&) = delete;

    // Returned records are reused before fresh ones are cut from the newest block. Either way the
    // record is blanked before it leaves, so a reused one carries no atom or pin ids from its
    // previous use. The pointer stays valid until the pool is destroyed, because blocks are never
    // moved.
    GANDE_ATOM_INFORMATION* take()
    {
        GANDE_ATOM_INFORMATION* record;
        if (!m_free.empty()) {
            record = m_free.back();
            m_free.pop_back();
        } else {
            // Looking at the newest block is enough: another block is added only when this one is
            // used up, so the older ones have no fresh records left.
            if (m_newest->num_free == 0) new_block();
            // Fresh records go out in array order: with num_free at 83 the index is 0, with 82 it
            // is 1, and with 1 it is 82, the last.
            record = &m_newest->records[BLOCK_SIZE - m_newest->num_free];
            --m_newest->num_free;
        }
        *record = GANDE_ATOM_INFORMATION{nullptr, {0, 0}, {}};
        return record;
    }
    // The record must come from this pool and be given back once. Nothing checks for repeats, and
    // a record listed twice would be handed to two owners.
    void give_back(GANDE_ATOM_INFORMATION* record) { m_free.push_back(record); }

private:
    struct BLOCK {
        BLOCK* previous = nullptr;
        int num_free = BLOCK_SIZE;
        GANDE_ATOM_INFORMATION records[BLOCK_SIZE] = {};
    };
    void new_block()
    {
        BLOCK* block = new BLOCK();
        block->previous = m_newest;
        m_newest = block;
        ++s_pool_blocks_made;
    }

    BLOCK* m_newest = nullptr;
    // Points into the blocks and owns nothing.
    std::vector<GANDE_ATOM_INFORMATION*> m_free;
};

std::size_t GANDE_DESIGN::get_num_pool_blocks_made()
{
    return s_pool_blocks_made.load();
}

GANDE_DESIGN::GANDE_DESIGN(GANDE_ENV* env) : m_env(env)
{
    if (m_env == nullptr) GANDE_INTERNAL_ERROR("m_env != 0", GANDE_DESIGN_SOURCE);
    gande_debug_printf("Initialising a GANDE_DESIGN object . . .");
    if (m_env->get_atom_netlist() == nullptr) GANDE_INTERNAL_ERROR("m_env->get_atom_netlist() != 0", GANDE_DESIGN_SOURCE);
    // Needed before the first load: free_atom_information returns early while there is no pool and
    // so would not zero the counters.
    m_unique_pin_id_counter[0] = m_unique_pin_id_counter[1] = 0;
    load_basic_atom_information();
    m_flr_propagate_util = new GANDE_FLR_PROPAGATE_UTIL(m_env);
    if (m_flr_propagate_util == nullptr) GANDE_INTERNAL_ERROR("m_flr_propagate_util != 0", GANDE_DESIGN_SOURCE);

    // The position in this table is the index into m_switches, so entries must not be reordered or
    // removed without changing the readers. The second value is the default.
    static const std::pair<const char*, bool> keys[NUM_SWITCHES] = {
        {"gande_design_netlist_change_debug", false},
        {"gande_atom_assign_debug", false},
        {"gande_design_verbose_debug", false},
        {"gande_dump_user_location_constraints", false},
        {"corral_old_style", false},
        {"gande_always_enforce_compatible_location_constraints", false},
        {"gande_flr_propagate_debug", false},
        {"gande_no_demote_ec_assignments", false},
        {"gande_prefer_absolute_asgns", true},
        {"fit_merge_zrg_and_csf_location_constraints", false},
        {"gande_merge_locked_zrg_and_location", true},
        {"gande_always_use_third", false},
        {"gande_dump_netlist_cookie", false},
        {nullptr, true},
        {"gande_consider_max_fanout_requirements", false},
    };
    // An entry without a key is not configurable and takes its default, so index 13 is true. The
    // configuration is read again for each design, although the key table is built once.
    for (int i = 0; i < NUM_SWITCHES; ++i)
        m_switches[i] = keys[i].first != nullptr ? cfg_is_on(keys[i].first, keys[i].second) : keys[i].second;
    m_zrg_rpt_panel = new GANDE_ZRG_CONFLICT_REPORT();
    m_ignored_assignments_report = new GANDE_IGNORED_ASSIGNMENTS_REPORT();

    build_element_tables();
    gande_debug_printf("Done initialising GANDE_DESIGN object . . .");
}

GANDE_DESIGN::~GANDE_DESIGN()
{
    delete m_flr_propagate_util;
    m_flr_propagate_util = nullptr;
    free_atom_information();
    // Region-removal warnings still queued are not lost.
    if (m_queued_zrg_removal_msgs) flush_queued_zrg_removal_messages();
    delete m_zrg_rpt_panel;
    m_zrg_rpt_panel = nullptr;
    delete m_ignored_assignments_report;
    m_ignored_assignments_report = nullptr;
}

// Sorts the placeable elements into two sets. One that is not composite goes into both. A
// composite one is never atom level, and uses the third coordinate only if the device's third
// coordinate is something other than DEV_LOCATION_Z and property 30 is not set. Although const,
// this replaces state that other designs read too.
void GANDE_DESIGN::build_element_tables() const
{
    // The tables describe the current device only: a design made for another
    // device in the same process must not see the previous device's kinds.
    s_third_coordinate_elements.clear();
    s_atom_level_elements.clear();
    s_element_648_seen = false;

    const GANDE_DEVICE* device = m_env->get_device();
    // The tables were cleared above, so without a device they stay empty and the queries answer
    // false.
    if (device == nullptr || device->get_dev_device() == nullptr) return;
    const int kind = device->get_third_coordinate_enum();
    const bool debug = cfg_is_on("gande_atom_assign_debug", false);
    if (debug)
        gande_debug_printf(" FDH: composite block %s", kind != DEV_LOCATION_Z ? "might use third coord (like Lorma)"
                                                                              : "may not use third coord (like Vostrim)");
    const DEV_BASIC_INFO* basic_info = device->get_dev_device()->get_basic_info();
    for (int e = 1; e <= LAST_ELEMENT; ++e) {
        const DEV_ELEMENT_DESC* desc = basic_info->get_element_by_enum(static_cast<DEV_ELEMENT_ENUM>(e));
        // An element that lacks the placeable property is treated like one that has it set to
        // false.
        if (desc == nullptr || !desc->is_valid_bool_enum(ELEMENT_BOOL_PLACEABLE) ||
            !desc->get_bool_data(ELEMENT_BOOL_PLACEABLE))
            continue;
        if (desc->is_valid_bool_enum(ELEMENT_BOOL_COMPOSITE) && desc->get_bool_data(ELEMENT_BOOL_COMPOSITE)) {
            const bool flag30 = desc->is_valid_bool_enum(ELEMENT_BOOL_30) && desc->get_bool_data(ELEMENT_BOOL_30);
            if (kind != DEV_LOCATION_Z && !flag30) s_third_coordinate_elements.insert(e);
        } else {
            s_third_coordinate_elements.insert(e);
            s_atom_level_elements.insert(e);
        }
        if (e == 648) s_element_648_seen = true;
        if (debug)
            gande_debug_printf(" FDH: %-20s %-15s %-15s", kolv_get_debug_string(static_cast<DEV_ELEMENT_ENUM>(e)),
                               s_atom_level_elements.count(e) ? "atom level," : "composite,",
                               s_third_coordinate_elements.count(e) ? "uses 3 coords" : "uses 2 coords");
    }
}

bool GANDE_DESIGN::element_uses_third_coordinate(int element)
{
    // An element that is not placeable, or a code outside the scanned range, also gives false.
    return s_third_coordinate_elements.count(element) != 0;
}

bool GANDE_DESIGN::element_is_atom_level(int element)
{
    return s_atom_level_elements.count(element) != 0;
}

bool GANDE_DESIGN::element_648_seen()
{
    return s_element_648_seen;
}

void GANDE_DESIGN::free_atom_information()
{
    // Without a pool there is nothing to release, which makes a second call harmless.
    if (m_pool == nullptr) return;
    for (GANDE_ATOM_INFORMATION*& record : m_atom_information_vector) {
        if (record != nullptr) m_pool->give_back(record);
        record = nullptr;
    }
    // Swapping with an empty temporary releases the vector's storage, which clear() need not do.
    std::vector<GANDE_ATOM_INFORMATION*>().swap(m_atom_information_vector);
    // Destroys the records themselves, so it must follow the loop that hands them back and clears
    // the slots. Any record pointer kept elsewhere dangles from here on.
    m_pool.reset();
    m_unique_pin_id_counter[0] = m_unique_pin_id_counter[1] = 0;
}

// Rebuilds the table from the current netlist. Earlier records are freed first and pin ids start
// again from 0, so record pointers and pin ids from before the call must not be used after it.
void GANDE_DESIGN::load_basic_atom_information()
{
    if (m_env == nullptr) GANDE_INTERNAL_ERROR("m_env != 0", GANDE_DESIGN_SOURCE);
    gande_debug_printf("Loading basic atom information...");
    free_atom_information();
    m_pool = std::make_unique<RECORD_POOL>();

    const KRB_ATOM_NETLIST* netlist = m_env->get_atom_netlist();
    int num_atoms = 0;
    int max_atom_id = -1;
    if (netlist != nullptr) {
        for (const KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL)) {
            if (atom == nullptr) GANDE_INTERNAL_ERROR("atom", GANDE_DESIGN_SOURCE);
            ++num_atoms;
            max_atom_id = std::max(max_atom_id, atom->get_id());
        }
    }
    // Ids may have gaps, but more atoms than possible ids means that some id repeats: 5 atoms with
    // a largest id of 3 have only 4 ids to share. Ids 0, 2, 2 pass here, with 3 atoms and 3
    // possible ids, and are caught when the slot is filled below.
    if (num_atoms > max_atom_id + 1) GANDE_INTERNAL_ERROR("num_atoms <= max_atom_id + 1", GANDE_DESIGN_SOURCE);
    // An empty netlist leaves the table empty, and returns before the checks that need the project
    // and the device.
    if (num_atoms == 0) {
        gande_debug_printf("Finished loading basic atom information.");
        return;
    }
    // One slot per possible id. Slots of unused ids stay null, so readers must expect gaps.
    m_atom_information_vector.assign(static_cast<std::size_t>(max_atom_id) + 1, nullptr);
    if (m_env->get_cmp() == nullptr || m_env->get_cmp()->get_cap_inst() == nullptr)
        GANDE_INTERNAL_ERROR("zal_cap_inst != 0", GANDE_DESIGN_SOURCE);
    const GANDE_DEVICE* device = m_env->get_device();
    if (device == nullptr) GANDE_INTERNAL_ERROR("gande_device != 0", GANDE_DESIGN_SOURCE);

    std::vector<KRB_ATOM_NODE*> unsupported;
    for (KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL)) {
        if (atom == nullptr) GANDE_INTERNAL_ERROR("atom_node != 0", GANDE_DESIGN_SOURCE);
        const int basic_type = atom->get_basic_type();
        const bool exempt = basic_type == BASIC_TYPE_BLACKBOX || basic_type == BASIC_TYPE_BOUNDARY_PORT;
        if (exempt) gen_hack_warning(GANDE_DESIGN_SOURCE, __LINE__, "fitter", 125580, "Fully support blackboxes/BPs");
        const int atom_type = atom->get_wysiwyg_type();
        // A type outside the range counts as accepted nowhere, which keeps it from reaching the
        // device lookup.
        const int n = atom_type >= 0 && atom_type <= GANDE_DEVICE::NO_ATOM_TYPE
                          ? device->get_num_sub_locations_which_accept_atoms_of_type(atom_type)
                          : 0;
        if (!exempt && n <= 0) {
            gande_debug_printf("No location on device accepts atom %d of type %s", atom->get_id(),
                               NEP_INFO::get_wysiwyg_string_name(atom_type, m_env->get_internal_family_code()).c_str());
            // The atom is only noted here and still gets a record, so lookups by id work for
            // unsupported atoms too.
            unsupported.push_back(atom);
        }
        GANDE_ATOM_INFORMATION* record = m_pool->take();
        // The cast also stops a negative id, which turns into a very large unsigned value.
        if (static_cast<std::size_t>(atom->get_id()) >= m_atom_information_vector.size())
            GANDE_INTERNAL_ERROR("static_cast<size_t>(atom_node->get_id()) < m_atom_information_vector.size()", GANDE_DESIGN_SOURCE);
        record->atom_node = atom;
        // Atoms without an accepting location use up no pin ids. Their first ids stay 0, which is
        // also the first id of a real range, so 0 does not tell the two apart.
        if (n > 0) {
            for (int dir = 0; dir < GANDE_DEVICE::NUM_PORT_PIN_DIRECTIONS; ++dir) {
                // The atom owns the ids from here up to, but not including, the advanced counter.
                // With the counter at 10 and 3 pins in this direction it gets 10, 11 and 12, and
                // the next atom starts at 13. The two directions count separately.
                record->first_unique_pin_id[dir] = m_unique_pin_id_counter[dir];
                // Added in long long so that the comparison with MAX_PIN_ID comes before the sum
                // is narrowed back to int.
                const long long next = static_cast<long long>(m_unique_pin_id_counter[dir]) +
                                       device->get_num_physical_pins_driving_in_this_direction(
                                           atom_type, static_cast<GANDE_DEVICE::PORT_PIN_DIRECTION>(dir));
                if (next > MAX_PIN_ID)
                    GANDE_INTERNAL_ERROR("GANDE_DESIGN::load_basic_atom_information: Running out of pin IDs.", GANDE_DESIGN_SOURCE);
                m_unique_pin_id_counter[dir] = static_cast<int>(next);
            }
        }
        GANDE_ATOM_INFORMATION*& slot = m_atom_information_vector[atom->get_id()];
        if (slot != nullptr) {
            auto hpath = [](const KRB_ATOM_NODE* a) {
                const ZAL_INSTANCE_NAME* name = a->get_instance_name();
                return name != nullptr ? name->get_short_hpath(0) : a->get_string_hpath();
            };
            // Copied into a string because printf_string_to_cstr returns a static buffer that its
            // next call overwrites.
            const std::string text = printf_string_to_cstr("Multiple atoms with id %d (eg %s, %s)", atom->get_id(),
                                                           hpath(atom).c_str(), hpath(slot->atom_node).c_str());
            // The slot keeps the atom that came first; the second atom's record goes back to the
            // pool before the error is raised.
            m_pool->give_back(record);
            GANDE_INTERNAL_ERROR(text.c_str(), GANDE_DESIGN_SOURCE);
        }
        slot = record;
    }
    if (!GANDE_CONFIG::once("use_fitx_flow", false)) report_unsupported_atoms(unsupported);
    gande_debug_printf("Finished loading basic atom information.");
}

// Declared in an unmodified source file of a parameterised library block
// (source-file flag 12) that the project knows.
bool GANDE_DESIGN::comes_from_parameterised_library(const ZAL_INSTANCE_NAME* name)
{
    constexpr int SOURCE_FILE_FLAG_PARAMETERISED_LIBRARY = 12;
    const MSG_LOCATION_SCHEMA* location = name->get_source_location();
    const ZAL_NAMESPACE* ns = name->get_namespace();
    // If the source location, the namespace or the file name is missing, the atom counts as not
    // from a library and its name goes into the other group of the report.
    if (location == nullptr || ns == nullptr || location->get_unmodified_source().empty()) return false;
    const ZAL_SOURCE_FILE* file = ns->find_source_file(location->get_unmodified_source().get_string());
    return file != nullptr && file->test_flag(SOURCE_FILE_FLAG_PARAMETERISED_LIBRARY);
}

// Posts one error per element kind, with the atom names attached as sub-messages, library names
// first.
void GANDE_DESIGN::report_unsupported_atoms(const std::vector<KRB_ATOM_NODE*>& unsupported) const
{
    // Per element, in ascending element order: the count and the atoms'
    // names, sorted and without repeats.
    struct UNSUPPORTED {
        int count = 0;
        std::set<std::string> library_names; // from parameterised library blocks
        std::set<std::string> other_names;
    };
    std::map<int, UNSUPPORTED> by_element;
    for (const KRB_ATOM_NODE* atom : unsupported) {
        const ZAL_INSTANCE_NAME* name = atom->get_instance_name();
        if (name == nullptr) GANDE_INTERNAL_ERROR("atom_node_inst != 0", GANDE_DESIGN_SOURCE);
        UNSUPPORTED& entry = by_element[atom->get_default_dev_element()];
        // Counts atoms, not names: two atoms with the same short path raise this by 2 but add a
        // single name, so the count can exceed the names listed.
        ++entry.count;
        (comes_from_parameterised_library(name) ? entry.library_names : entry.other_names)
            .insert(name->get_short_hpath(0));
    }
    for (const auto& [element, entry] : by_element) {
        // An element this device does not describe has no user name here:
        // the message then names the element by its debug name.
        const DEV_BASIC_INFO* basic_info = m_env->get_device()->get_dev_device()->get_basic_info();
        // Element 0 is treated as not described without asking the device.
        const bool described =
            element != 0 && basic_info->get_element_by_enum(static_cast<DEV_ELEMENT_ENUM>(element)) != nullptr;
        const std::string element_name =
            described ? m_env->get_device()->get_dev_element_string(element, false)
                      : std::string(kolv_get_debug_string(static_cast<DEV_ELEMENT_ENUM>(element)));
        MSG_E* error = msg_EGANDE_NO_ATOMS_OF_GIVEN_TYPE_MAY_BE_PLACED_ON_DEVICE(
            entry.count, element_name, m_env->get_device()->get_device_name());
        for (const std::string& name : entry.library_names)
            error->add_msg(msg_IGANDE_GANDE_UNSUPPORTED_ATOM_NAME_PARAMCORE_SOURCE(name));
        for (const std::string& name : entry.other_names)
            error->add_msg(msg_IGANDE_GANDE_UNSUPPORTED_ATOM_NAME_WYSIWYG_SOURCE(name));
        error->post();
        delete error;
    }
}

// ---- ids and nodes ----

bool GANDE_DESIGN::netlist_is_empty() const
{
    const KRB_ATOM_NETLIST* netlist = m_env->get_atom_netlist();
    return netlist == nullptr || netlist->empty();
}

// Tests only for a null atom and an empty netlist; it does not search the netlist for the atom.
void GANDE_DESIGN::check_atom_in_netlist(const KRB_ATOM_NODE* atom_node) const
{
    if (atom_node == nullptr || netlist_is_empty())
        GANDE_INTERNAL_ERROR("atom_node != 0 && !m_env->get_atom_netlist()->empty()", GANDE_DESIGN_SOURCE);
}

void GANDE_DESIGN::check_atom_id(int atom_id) const
{
    if (!(atom_id >= 0 && atom_id < static_cast<int>(m_atom_information_vector.size())) || netlist_is_empty())
        GANDE_INTERNAL_ERROR(ID_CHECK, GANDE_DESIGN_SOURCE);
}

// For callers that need a record to exist: an id that falls in a gap is an internal error here,
// whereas get_krb_atom_node returns null for it.
const GANDE_ATOM_INFORMATION& GANDE_DESIGN::record_of(int atom_id) const
{
    check_atom_id(atom_id);
    if (m_atom_information_vector[atom_id] == nullptr)
        GANDE_INTERNAL_ERROR("m_atom_information_vector[atom_id] != 0", GANDE_DESIGN_SOURCE);
    return *m_atom_information_vector[atom_id];
}

std::uint32_t GANDE_DESIGN::get_atom_id(const KRB_ATOM_NODE* atom_node) const
{
    check_atom_in_netlist(atom_node);
    return static_cast<std::uint32_t>(atom_node->get_id());
}

int GANDE_DESIGN::get_num_atoms() const
{
    const KRB_ATOM_NETLIST* netlist = m_env->get_atom_netlist();
    return netlist != nullptr ? netlist->size(KRB_TRAVERSE::FULL_HIERARCHICAL) : 0;
}

// Without a recount the answer is the table size less one, as of the last load, and -1 when the
// table is empty. With a recount the netlist is walked, so atoms added since the load are seen
// even though they have no slot yet.
int GANDE_DESIGN::get_max_atom_id(bool recount) const
{
    if (!recount) return static_cast<int>(m_atom_information_vector.size()) - 1;
    int max_atom_id = -1;
    const KRB_ATOM_NETLIST* netlist = m_env->get_atom_netlist();
    if (netlist != nullptr)
        for (const KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL)) {
            if (atom == nullptr) GANDE_INTERNAL_ERROR("atom", GANDE_DESIGN_SOURCE);
            max_atom_id = std::max(max_atom_id, atom->get_id());
        }
    if (get_num_atoms() > max_atom_id + 1) GANDE_INTERNAL_ERROR("get_num_atoms() <= max_atom_id + 1", GANDE_DESIGN_SOURCE);
    return max_atom_id;
}

// Unlike record_of, this does not require a netlist with atoms in it; only the range of the id is
// checked.
KRB_ATOM_NODE* GANDE_DESIGN::get_krb_atom_node(int atom_id) const
{
    if (!(atom_id >= 0 && atom_id < static_cast<int>(m_atom_information_vector.size())))
        GANDE_INTERNAL_ERROR("atom_id >= 0 && atom_id < ((int)m_atom_information_vector.size())", GANDE_DESIGN_SOURCE);
    const GANDE_ATOM_INFORMATION* record = m_atom_information_vector[atom_id];
    return record != nullptr ? record->atom_node : nullptr;
}

GANDE_ATOM_INFORMATION* GANDE_DESIGN::take_atom_record()
{
    // The pool is missing after free_atom_information, so it is made on demand. The record is not
    // entered into the table; that is left to the caller.
    if (m_pool == nullptr) m_pool = std::make_unique<RECORD_POOL>();
    return m_pool->take();
}

void GANDE_DESIGN::give_back_atom_record(GANDE_ATOM_INFORMATION* record)
{
    // Without a pool the record's block is already gone, so there is nothing to return. A record
    // must be given back before a reload, since the new pool does not own it.
    if (m_pool != nullptr && record != nullptr) m_pool->give_back(record);
}

const char* GANDE_DESIGN::printf_string_to_cstr(const char* format, ...)
{
    // One buffer serves all calls, so a result is valid only until the next one. Text beyond 16383
    // characters is cut off, and vsnprintf still ends it with a null.
    static char buffer[16384];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}
