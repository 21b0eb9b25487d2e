// Placement locks: atoms that must stay where an earlier step put them get
// their current placement as a location constraint: atoms of netlists that
// may not be modified, wire-LUTs at partial-reconfiguration boundaries (with
// their ports), periphery atoms once the periphery is planned, and atoms the
// atom-to-cell metadata marks.
#include "comp_tov/tov_root.h"
#include "db_hep/hep_atom_util.h"
#include "db_j4h4_krb/j4h4_logical_port_factory.h"
#include "db_j4h4_krb/j4h4_port_map_db.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_r9w/r9w_directive_generator.h"
#include "db_r9w/r9w_directives.h"
#include "db_zal/zal_option.h"
#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_config.h"
#include "fitter/gande/gande_design.h"
#include "fitter/gande/gande_env.h"
#include "kfm_blix/blix_scoped_symbol.h"
#include "kfm_btcl/btcl_interp.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_gen/gen_process.h"
#include "kfm_gen/gen_profiler.h"
#include "koj_lof/lof_interface.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_dev/dev_element_desc.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_wapl/wapl_bundle.h"
#include "vlg_yust/yust_utility.h"

#include <optional>
#include <string>
#include <unordered_map>

namespace {

// Source name passed along with the internal errors and hack warnings raised in these functions.
constexpr const char* GANDE_PLACEMENT_LOCKS_SOURCE = "fitter/gande/gande_design";

// Clock gates of a clock sector are locked only when their generic attribute
// 141 is set to something other than 0.
constexpr int SECTOR_CLOCK_GATE_ELEMENT = 1850;
constexpr int GENERIC_ATTRIBUTE_141 = 141;
// The boolean assignment that marks a partition's atoms as wire-LUTs.
constexpr int PR_WIRELUT_VARIABLE = 1707;
// The namespace of atom-to-cell metadata keys and values.
constexpr BLIX::VALUE METADATA_NAMESPACE = 4;

// Both halves matter: the index alone does not say which element the constraint is for, and the
// element alone gives no coordinates. An element of 0 or an index of NO_LOCATION makes the atom
// count as unplaced.
bool is_placed(const KRB_ATOM_NODE* atom)
{
    return atom->get_location_element() != 0 && atom->get_location_index() != GANDE_DESIGN::NO_LOCATION;
}

// Walks from the environment over its device to the die. A null at any stage is carried down to
// the one check at the end, so callers can use the result without testing it themselves.
const DEV_DIE_INFO* die_info_of(const GANDE_ENV* env)
{
    const GANDE_DEVICE* device = env->get_device();
    const DEV_DEVICE* dev = device != nullptr ? device->get_dev_device() : nullptr;
    const DEV_DIE_INFO* die_info = dev != nullptr ? dev->get_die_info() : nullptr;
    if (die_info == nullptr) GANDE_INTERNAL_ERROR("dev_die_info", GANDE_PLACEMENT_LOCKS_SOURCE);
    return die_info;
}

// A placed atom's point: the element at the coordinates of its location.
BOXAL_LOCKED_CONSTRAINT point_at(const DEV_DIE_INFO* die_info, int element, std::uint32_t location_index)
{
    // The location index is a single number that only the die can turn into coordinates, so it is
    // unpacked here into x, y and sub-location. The constraint then holds the element and those
    // three values and no longer the index itself.
    DEV_LOCATION location;
    die_info->get_location(location_index, location);
    return BOXAL_LOCKED_CONSTRAINT(element, location.get_coordinate(DEV_LOCATION_X),
                                   location.get_coordinate(DEV_LOCATION_Y),
                                   location.get_coordinate(DEV_LOCATION_SUB_LOC));
}

// Block ports are symbols of the configuration-bit model's namespace; names
// met before are not interned again.
BLIX block_port_symbol(const std::string& name)
{
    // The map is shared by all calls and lives until the process ends. try_emplace first puts an
    // empty symbol under a new name, and the inserted flag makes sure it is filled before it is
    // returned. A known name costs one lookup and no second BLIX::use.
    static std::unordered_map<std::string, BLIX> cache;
    auto [entry, inserted] = cache.try_emplace(name);
    if (inserted) entry->second = BLIX::use(BCM_NAMESPACE::value, name);
    return BLIX_SCOPED_SYMBOL<BCM_NAMESPACE>(entry->second);
}

// Whether the fit is still in its plan stage, as the compiler's command
// says. Without an interpreter or without an integer answer the fit cannot
// tell whether the periphery is planned yet, and guessing either way would
// lock atoms wrongly or leave them free: that is a fault of the program.
bool fit_in_plan_stage()
{
    if (btcl_get_interpreter() == nullptr) GANDE_INTERNAL_ERROR("btcl_get_interpreter() != NULL", GANDE_PLACEMENT_LOCKS_SOURCE);
    int in_plan_stage = 0;
    if (!btcl_run_internal_tcl_cmd_get_int_result("fit_in_plan_stage", &in_plan_stage))
        GANDE_INTERNAL_ERROR("btcl_run_internal_tcl_cmd_get_int_result(\"fit_in_plan_stage\", &in_plan_stage)",
                             GANDE_PLACEMENT_LOCKS_SOURCE);
    // Only the answer 1 means the plan stage. With 0 or any other integer the caller goes on and
    // locks the periphery.
    return in_plan_stage == 1;
}

} // namespace

// Reads the location straight from the atom, so the atom must have a location index before the
// call. The lock source goes in twice, once inside the constraint and once as the argument that
// tells the design who adds it. The element is the one stored on the atom, whereas
// lock_periphery_atoms_location() takes it from the die.
void GANDE_DESIGN::lock_atom_placement(KRB_ATOM_NODE* atom_node)
{
    const BOXAL_LOCKED_CONSTRAINT lock =
        point_at(die_info_of(m_env), atom_node->get_location_element(), atom_node->get_location_index());
    add_atom_location_constraint(static_cast<int>(get_atom_id(atom_node)),
                                 BOXAL_LOCATION_CONSTRAINT(lock, CONSTRAINT_SOURCE_PLACEMENT_LOCK),
                                 CONSTRAINT_SOURCE_PLACEMENT_LOCK);
}

// Walks the full hierarchy because the decision is made per atom, from the netlist that is its
// parent, and not once for the top netlist.
void GANDE_DESIGN::lock_readonly_netlist_placement()
{
    GEN_PROFILER bin("GANDE", "GANDE_DESIGN::lock_readonly_netlist_placement()");
    gen_hack_warning(GANDE_PLACEMENT_LOCKS_SOURCE, __LINE__, "fitter", 179637,
                     "Teach GANDE::get_atom_location_constraint() to read atom locations directly");
    for (KRB_ATOM_NODE* atom : m_env->get_atom_netlist()->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL)) {
        if (atom == nullptr) GANDE_INTERNAL_ERROR("atom", GANDE_PLACEMENT_LOCKS_SOURCE);
        const KRB_ATOM_NETLIST* parent = atom->get_parent_netlist();
        // An atom without a parent netlist is passed over, since nothing then says whether it may
        // be modified. Unplaced atoms are passed over too, as there is no location to hold them
        // to.
        if (is_placed(atom) && parent != nullptr && !parent->is_modifiable()) lock_atom_placement(atom);
    }
}

// Fixes which block port each terminal of the atom uses, by writing the port map's answer into the
// atom mapping. It works on ports alone and does not look at the atom's location, so it can also
// be called for an atom that is not placed.
void GANDE_DESIGN::lock_atom_ports(KRB_ATOM_NODE* atom_node)
{
    WAPL_BUNDLE* bundle = WAPL_BUNDLE_SINGLETON::get_bundle();
    if (bundle == nullptr) GANDE_INTERNAL_ERROR("bundle", GANDE_PLACEMENT_LOCKS_SOURCE);
    if (bundle->get_device() == nullptr) GANDE_INTERNAL_ERROR("device", GANDE_PLACEMENT_LOCKS_SOURCE);
    const J4H4_PORT_MAP_DB* port_maps = bundle->get_port_map_db();
    if (port_maps == nullptr) GANDE_INTERNAL_ERROR("port_map_db", GANDE_PLACEMENT_LOCKS_SOURCE);
    // The interface pointer below is obtained from this generator, so the generator is held in a
    // local until both terminal loops are done.
    const std::unique_ptr<R9W_DIRECTIVE_GENERATOR> generator =
        R9W_DIRECTIVE_GENERATOR::create(m_env->get_base_family_code(), m_env->get_chip_db_entry(), bundle);
    R9W_INTERFACE* r9w = generator->get_r9w();

    // A terminal that is mapped already keeps its mapping.
    const auto pin = [&](const KRB_ATOM_LOGICAL_PORT& port) {
        if (!r9w->get_atom_mapping(port).empty()) return;
        // The port map may name several block ports for one logical port, and every one of them is
        // written. The test for an existing mapping stands before the loop for that reason: with
        // two block ports, a test inside the loop would find the entry made for the first and drop
        // the second.
        for (const std::string& block_port : port_maps->get(port))
            r9w->set_atom_mapping(port, block_port_symbol(block_port), true);
    };
    for (const KRB_ATOM_OTERM* oterm : atom_node->oterms()) pin(J4H4_LOGICAL_PORT_FACTORY::create(oterm));
    for (const KRB_ATOM_ITERM* iterm : atom_node->iterms()) pin(J4H4_LOGICAL_PORT_FACTORY::create(iterm));
}

// Goes from the atom's instance name to its partition and reads the assignment on the partition's
// option target, so the answer holds for the partition and not for a single atom. A missing
// design, name, partition or option gives false, and the atom is then left alone.
bool GANDE_DESIGN::is_pr_wirelut(KRB_ATOM_NODE* atom_node) const
{
    const TOV_DESIGN* design = TOV_ROOT::get()->get_design();
    const ZAL_INSTANCE_NAME* name = atom_node->get_instance_name();
    const TOV_PARTITION* partition = design != nullptr && name != nullptr ? design->get_partition(name) : nullptr;
    if (partition == nullptr) return false;
    const ZAL_OPTION* option =
        ZAL_OPTION::get_option(partition->get_option_target(), PR_WIRELUT_VARIABLE, true, ZAL_PROCESSING_MARK_VISITED);
    return option != nullptr && option->get_bool_value();
}

void GANDE_DESIGN::lock_pr_wirelut_location_and_ports()
{
    GEN_PROFILER bin("GANDE", "GANDE_DESIGN::lock_pr_wirelut_location_and_ports");
    gen_hack_warning(GANDE_PLACEMENT_LOCKS_SOURCE, __LINE__, "fitter", 249887, "Can we only lock the input of PR input wireluts instead?");
    for (KRB_ATOM_NODE* atom : m_env->get_atom_netlist()->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL)) {
        if (atom == nullptr) GANDE_INTERNAL_ERROR("atom", GANDE_PLACEMENT_LOCKS_SOURCE);
        if (!is_pr_wirelut(atom)) continue;
        // The two locks are decided separately. A wire-LUT that is not placed yet can still have
        // its ports fixed, and one in a netlist that may not be modified can get its location
        // locked while its ports are left as they are.
        if (is_placed(atom)) lock_atom_placement(atom);
        const KRB_ATOM_NETLIST* parent = atom->get_parent_netlist();
        // Unlike the location constraint, the port lock needs a modifiable parent netlist, and a
        // missing parent counts as not modifiable.
        if (parent != nullptr && parent->is_modifiable()) lock_atom_ports(atom);
    }
}

void GANDE_DESIGN::lock_periphery_atoms_location()
{
    // During the plan stage the periphery is still being decided, and a lock taken now would
    // freeze placements that may yet change. The test comes first so that such a call costs no
    // profiler entry and no netlist walk.
    if (fit_in_plan_stage()) return;
    GEN_PROFILER profiler("GANDE", "GANDE_DESIGN::lock_periphery_atoms_location()");
    const DEV_DIE_INFO* die_info = die_info_of(m_env);
    const LOF_INTERFACE* lof = lof_current_interface();
    for (KRB_ATOM_NODE* atom : m_env->get_atom_netlist()->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL)) {
        if (atom == nullptr) GANDE_INTERNAL_ERROR("atom", GANDE_PLACEMENT_LOCKS_SOURCE);
        // Either periphery test is enough, but the atom must be placed as well, because the die is
        // asked below for the element at its location index.
        if (!(HEP_ATOM_UTIL::is_periphery_ff(atom) || HEP_ATOM_UTIL::must_be_in_periphery(atom)) || !is_placed(atom))
            continue;
        if (atom->get_default_dev_element() == SECTOR_CLOCK_GATE_ELEMENT) {
            // The attribute starts at 0, so without a current interface the clock gate is skipped
            // rather than locked.
            int attribute = 0;
            if (lof != nullptr)
                lof->get_enum_data(atom, static_cast<LOF_ENUM_DATA_ENUM>(GENERIC_ATTRIBUTE_141), &attribute);
            if (attribute == 0) continue;
        }
        const std::uint32_t gid = atom->get_location_index();
        // The element is taken from the die at the atom's location and not from the atom, so the
        // constraint names what the device has at that place. A location without a description is
        // an internal error.
        const DEV_ELEMENT_DESC* element = die_info->get_element_desc(gid);
        if (element == nullptr) GANDE_INTERNAL_ERROR("dev_element_desc", GANDE_PLACEMENT_LOCKS_SOURCE);
        const BOXAL_LOCKED_CONSTRAINT lock = point_at(die_info, element->get_element_enum(), gid);
        // Recorded under the periphery source and not the placement-lock source, so the two kinds
        // of lock can be told apart later. It is added without first asking
        // may_add_atom_location_constraint(), as the metadata pass does.
        add_atom_location_constraint(static_cast<int>(get_atom_id(atom)),
                                     BOXAL_LOCATION_CONSTRAINT(lock, CONSTRAINT_SOURCE_PERIPHERY_LOCK),
                                     CONSTRAINT_SOURCE_PERIPHERY_LOCK);
    }
}

// Runs up to two passes over the netlist, each behind its own configuration switch. The first
// locks atoms by their metadata, the second locks whatever has a location. Turning the first
// switch off skips both.
void GANDE_DESIGN::lock_atoms_marked_in_metadata()
{
    if (!GANDE_CONFIG::once("fit_load_r9w_location_constraint", true)) return;
    const DEV_DEVICE* dev_device = YUST_UTILITY::get_current_device();
    if (dev_device == nullptr) GANDE_INTERNAL_ERROR("dev_device != NULL", GANDE_PLACEMENT_LOCKS_SOURCE);
    const DEV_DIE_INFO* die_info = dev_device->get_die_info();
    if (die_info == nullptr) GANDE_INTERNAL_ERROR("die_info", GANDE_PLACEMENT_LOCKS_SOURCE);
    const MOLP_DIE_INFO* die = die_info->get_molp_die_info();
    // Missing place information is no error yet. It is checked in the loop once a marked atom
    // needs it, so a design without such atoms passes.
    const MOLP_PLACE_INFO* place_info = die != nullptr ? die->get_place_info() : nullptr;
    gande_debug_printf("locking down atom from r9w metadat...");
    const R9W_INTERFACE* r9w = R9W_INTERFACE::get_or_create_instance();
    if (r9w == nullptr) GANDE_INTERNAL_ERROR("r9w", GANDE_PLACEMENT_LOCKS_SOURCE);

    // Both symbols are looked up once before the loop, so that the test per atom compares symbols
    // and no text.
    const BLIX locked = BLIX::use(METADATA_NAMESPACE, "LOCKED");
    const BLIX location_lock = BLIX::use(METADATA_NAMESPACE, "LOCATION_LOCK");
    for (KRB_ATOM_NODE* atom : m_env->get_atom_netlist()->nodes(KRB_TRAVERSE::HIERARCHICAL)) {
        if (atom == nullptr) GANDE_INTERNAL_ERROR("atom", GANDE_PLACEMENT_LOCKS_SOURCE);
        // Only the location index is tested here, not the atom's element, because the element
        // comes from the place block below.
        if (atom->get_location_index() == NO_LOCATION || r9w->get_atom_metadata(atom->get_id(), locked) != location_lock)
            continue;
        if (place_info == nullptr) GANDE_INTERNAL_ERROR("place_info", GANDE_PLACEMENT_LOCKS_SOURCE);
        // Element and coordinates are read from the place block at the location index, so this
        // pass does not go through point_at().
        const MOLP_PLACE_BLOCK* block = place_info->get_place_block(atom->get_location_index());
        if (block == nullptr) GANDE_INTERNAL_ERROR("place_block", GANDE_PLACEMENT_LOCKS_SOURCE);
        const BOXAL_LOCATION_CONSTRAINT constraint(
            BOXAL_LOCKED_CONSTRAINT(block->get_element_enum(), block->get_x(), block->get_y(), block->get_z()),
            CONSTRAINT_SOURCE_PERIPHERY_LOCK);
        const int atom_id = static_cast<int>(get_atom_id(atom));
        // The design is asked first, and a constraint it does not accept is passed over without an
        // error, which leaves the atom with what it had.
        if (may_add_atom_location_constraint(atom_id, constraint, CONSTRAINT_SOURCE_PERIPHERY_LOCK, nullptr))
            add_atom_location_constraint(atom_id, constraint, CONSTRAINT_SOURCE_PERIPHERY_LOCK);
    }

    // This switch is off by default. When it is on, the metadata no longer matters: an atom with a
    // location index is locked through lock_atom_placement(), under the placement-lock source.
    if (!GANDE_CONFIG::once("kz_lock_utpl_to_re_flow", false)) return;
    for (KRB_ATOM_NODE* atom : m_env->get_atom_netlist()->nodes(KRB_TRAVERSE::HIERARCHICAL)) {
        if (atom == nullptr) GANDE_INTERNAL_ERROR("atom", GANDE_PLACEMENT_LOCKS_SOURCE);
        if (atom->get_location_index() != NO_LOCATION) lock_atom_placement(atom);
    }
}
