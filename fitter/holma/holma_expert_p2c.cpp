// The fitter's periphery-to-core stage: on base families 47, 15 and 45 it
// runs the periphery-to-core transfer optimiser: UIB/ESRAM transfers first,
// then the constrained transfers; the stage's summary says what it did.
#include "db_hep/hep_atom_util.h"
#include "db_j4h4_krb/j4h4_director.h"
#include "db_j4h4_krb/j4h4_logical_port_factory.h"
#include "db_j4h4_krb/j4h4_port_map_db.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "fitter/gande/gande_design.h"
#include "fitter/gande/gande_device.h"
#include "fitter/gande/gande_env.h"
#include "fitter_boxal/boxal_location_constraint.h"
#include "fitter/holma/holma_debug.h"
#include "fitter/holma/holma_expert.h"
#include "fitter/holma/holma_expert_helpers.h"
#include "fitter/holma/holma_periphery_to_core_placement.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_gen/gen_profiler.h"
#include "vlg_wapl/wapl_bundle.h"

#include <set>
#include <string>

namespace {

constexpr const char* HOLMA_EXPERT_P2C_SOURCE = "fitter/holma/holma_expert_p2c";

std::string& hp2c_stage_summary()
{
    // The string is built on first use and lives until the program ends. The accessor below hands
    // out a reference to it, so a caller who keeps that reference sees the text change with the
    // next run of the stage.
    static std::string summary;
    return summary;
}

} // namespace

const std::string& holma_p2c_stage_summary() { return hp2c_stage_summary(); }

// Builds port maps for placed periphery atoms that have none at the top level, for as long as this
// object lives. The atoms are collected first and the director runs once over the whole set. With
// an empty set nothing runs and the destructor has nothing to undo.
HOLMA_PERIPHERY_PORT_MAPS::HOLMA_PERIPHERY_PORT_MAPS(GANDE_ENV* env, WAPL_BUNDLE* bundle) : m_bundle(bundle)
{
    KRB_CHIP_DB_ENTRY* chip = env->get_chip_db_entry();
    const KRB_ATOM_NETLIST* netlist = env->get_atom_netlist();
    if (chip == nullptr || netlist == nullptr || bundle == nullptr) return;
    // Taken before the director runs, because the destructor puts this same pointer back into the
    // bundle. It may be null, and has_top_level_ports() reads it while the atoms are being
    // collected.
    m_database = bundle->get_port_map_db();
    std::set<int> atoms;
    for (const KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::HIERARCHICAL))
        if (HEP_ATOM_UTIL::must_be_in_periphery(atom) && atom->is_placed() && !has_top_level_ports(atom))
            atoms.insert(atom->get_id());
    if (atoms.empty()) return;
    holma_debug_printf("running j4h4: port maps of %d placed periphery atoms", static_cast<int>(atoms.size()));
    J4H4_DIRECTOR_ARGS args = J4H4_DIRECTOR_ARGS::get_default_args();
    args.set_incremental(true);
    args.set_incremental_atoms(atoms);
    // Maps made by the environment's own director are meant to stay: m_netlist is not set on this
    // path, and the destructor takes that as the sign to leave the database alone.
    if (env->get_j4h4_director() != nullptr) {
        env->get_j4h4_director()->work(chip, args);
        return;
    }
    J4H4_DIRECTOR().work(chip, args);
    // From here on the destructor has work to do. It walks this netlist again and removes the
    // terms of the atoms kept in m_atoms, so the netlist must outlive this object.
    m_netlist = netlist;
    m_atoms = std::move(atoms);
}

HOLMA_PERIPHERY_PORT_MAPS::~HOLMA_PERIPHERY_PORT_MAPS()
{
    if (m_netlist == nullptr) return;
    // A destructor must not let an exception out, since that would end the program. A failed
    // removal is therefore only reported, and the bundle still gets its earlier database back
    // below.
    try {
        // The terms are removed while the bundle still points at the database the run filled;
        // after set_port_map_db() that database might no longer be reachable from here.
        if (J4H4_PORT_MAP_DB* db = m_bundle->get_port_map_db(); db != nullptr)
            for (const KRB_ATOM_NODE* atom : m_netlist->nodes(KRB_TRAVERSE::HIERARCHICAL))
                if (m_atoms.count(atom->get_id()) != 0) j4h4_unmap_atom_terms(*db, atom);
    } catch (...) {
        holma_debug_printf("the periphery port maps made for a stage could not all be removed");
    }
    m_bundle->set_port_map_db(m_database);
}

// One mapped terminal, output or input, is enough for the atom to count as mapped and be left out
// of the run. Without a database no atom is mapped, so each placed periphery atom is taken.
bool HOLMA_PERIPHERY_PORT_MAPS::has_top_level_ports(const KRB_ATOM_NODE* atom) const
{
    if (m_database == nullptr) return false;
    for (const KRB_ATOM_OTERM* oterm : atom->oterms())
        if (!m_database->get_physical_ports(J4H4_LOGICAL_PORT_FACTORY::create(oterm), J4H4_PORT_MAP_TOP_LEVEL).empty())
            return true;
    for (const KRB_ATOM_ITERM* iterm : atom->iterms())
        if (!m_database->get_physical_ports(J4H4_LOGICAL_PORT_FACTORY::create(iterm), J4H4_PORT_MAP_TOP_LEVEL).empty())
            return true;
    return false;
}


// Called before the optimiser's passes, so the numbers describe the starting point. Without a
// netlist the two figures taken from the optimiser are still filled in, and the register counts
// keep their initial values.
HOLMA_P2C_STAGE_COUNTS holma_p2c_count_core_registers(const HOLMA_PERIPHERY_TO_CORE_PLACEMENT& optimiser,
                                                      const KRB_ATOM_NETLIST* netlist)
{
    HOLMA_P2C_STAGE_COUNTS counts;
    counts.used_route_nodes = static_cast<int>(optimiser.get_used_route_node_count());
    counts.pipelining_locations = static_cast<int>(optimiser.get_pipelining_register_locations().size());
    if (netlist == nullptr) return counts;
    for (const KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::HIERARCHICAL)) {
        if (!atom->is_ff() || HEP_ATOM_UTIL::must_be_in_periphery(atom)) continue;
        // The two tests are independent: a register that sits between two periphery atoms can be
        // counted once in each direction.
        if (optimiser.is_p2c_core_register(atom)) ++counts.p2c_registers;
        if (optimiser.is_c2p_core_register(atom)) ++counts.c2p_registers;
    }
    return counts;
}

// Puts periphery atoms that are locked to an exact location, but not yet placed, onto the device
// for the length of a stage. The destructor takes them off again. When a needed object is missing
// nothing is placed, and m_placed stays empty.
HOLMA_P2C_LOCKED_PERIPHERY::HOLMA_P2C_LOCKED_PERIPHERY(GANDE_ENV* env) : m_env(env)
{
    GANDE_DESIGN* design = env != nullptr ? env->get_design() : nullptr;
    GANDE_DEVICE* device = env != nullptr ? env->get_device() : nullptr;
    const KRB_ATOM_NETLIST* netlist = env != nullptr ? env->get_atom_netlist() : nullptr;
    if (design == nullptr || device == nullptr || netlist == nullptr) return;
    for (const KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::HIERARCHICAL)) {
        // An atom that already has a location is passed over and not recorded, so the destructor
        // cannot clear a placement that was there before.
        if (!HEP_ATOM_UTIL::must_be_in_periphery(atom) || atom->get_location_element() != 0) continue;
        const BOXAL_LOCATION_CONSTRAINT& constraint = design->get_atom_location_constraint(atom->get_id());
        if (!constraint.has_locked_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING)) continue;
        const BOXAL_LOCKED_CONSTRAINT locked = constraint.get_locked_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING);
        if (!locked.is_specified_exactly()) continue;
        const int x = locked.get_x(), y = locked.get_y(), z = locked.get_sub_location();
        // The order of the tests matters: x and y must be inside the grid before the device is
        // asked about that position, and z must be in range before its element is looked up. On a
        // device 100 columns wide, x = 99 passes and x = 100 is refused.
        if (x < 0 || x >= device->get_nx() || y < 0 || y >= device->get_ny() || z < 0 ||
            z >= device->get_num_sub_locations(x, y) ||
            !device->can_atom_type_be_placed_at_location(atom->get_wysiwyg_type(), x, y, z) ||
            !device->is_atom_type_compatible_with_element_enum(atom->get_wysiwyg_type(), device->get_element_enum(x, y, z))) {
            holma_debug_printf("p2c: the lock of %s at X%d_Y%d_N%d is no place for it; left unplaced",
                               atom->get_string_hpath().c_str(), x, y, z);
            continue;
        }
        device->place_atom_at_sub_location(x, y, z, atom->get_id());
        m_placed.push_back(atom->get_id());
    }
}

HOLMA_P2C_LOCKED_PERIPHERY::~HOLMA_P2C_LOCKED_PERIPHERY()
{
    // Also guards m_env, which may be null: in that case the constructor placed nothing and the
    // function ends here.
    if (m_placed.empty()) return;
    try {
        GANDE_DESIGN* design = m_env->get_design();
        GANDE_DEVICE* device = m_env->get_device();
        // The design is asked for each id again, because an atom placed at the start may have been
        // removed from the netlist during the stage.
        for (const int id : m_placed)
            if (design != nullptr && device != nullptr && design->get_krb_atom_node(id) != nullptr)
                device->clear_atom_location(id);
    } catch (...) {
        holma_debug_printf("p2c: the periphery atoms placed for the stage could not all be cleared");
    }
}

// One placed periphery atom is enough for true; the rest may still be unplaced. With three such
// atoms and one placed the answer is true, with none placed it is false. A netlist without
// periphery atoms gives true, as there is nothing to wait for, and a null netlist gives false.
bool holma_p2c_periphery_is_placed(const KRB_ATOM_NETLIST* netlist)
{
    if (netlist == nullptr) return false;
    bool any = false;
    for (const KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::HIERARCHICAL)) {
        if (!HEP_ATOM_UTIL::must_be_in_periphery(atom)) continue;
        if (atom->get_location_element() != 0) return true;
        any = true;
    }
    return !any;
}

// Each reason to skip returns true, so a skipped stage does not stop the caller; the reason is
// kept in the summary. Only the constrained transfer pass decides the result of a stage that ran.
bool HOLMA_EXPERT::perform_p2c()
{
    GEN_PROFILER bin("HOLMA", "HOLMA_EXPERT::perform_p2c", "VPR - Other");
    std::string& summary = hp2c_stage_summary();
    const int family = static_cast<int>(m_env->get_base_family_code());
    const bool family_ok =
        family == 47 || family == 15 || (family == 45 && cfg_is_on("holma_enable_p2c_for_g10", true));
    if (!family_ok) {
        summary = "skipped, base family " + std::to_string(family) + " has no periphery-core transfers";
        return true;
    }
    if (!cfg_is_on("holma_perform_p2c_c2p_auto", true)) {
        summary = "skipped, holma_perform_p2c_c2p_auto is off";
        return true;
    }
    if (holma_expert_detail::all_partitions_can_skip_fitter()) {
        summary = "skipped, every partition skips the fitter";
        return true;
    }
    // The transfers join placed periphery atoms and unplaced core registers:
    // before the periphery is placed there is nothing to target yet (and a
    // constrained register would look like one without a transfer).
    if (!holma_p2c_periphery_is_placed(m_env->get_atom_netlist())) {
        summary = "skipped, the periphery is not placed yet";
        return true;
    }
    WAPL_BUNDLE* bundle = WAPL_BUNDLE_SINGLETON::get_bundle();
    if (bundle == nullptr) HOLMA_INTERNAL_ERROR("WAPL chip must be loaded before running p2c flow", HOLMA_EXPERT_P2C_SOURCE);
    // Only a family with the port-map director has port maps to build.
    if ((bundle->get_port_map_db() == nullptr || bundle->get_port_map_db()->empty()) &&
        m_env->get_j4h4_director() != nullptr) {
        holma_debug_printf("running j4h4 for p2c");
        m_env->run_j4h4_prefit();
    }
    // Must stay alive until the function returns, since both optimiser passes work while these
    // maps are in place. It is declared before the optimiser and so is destroyed after it.
    const HOLMA_PERIPHERY_PORT_MAPS port_maps(m_env, bundle);
    HOLMA_PERIPHERY_TO_CORE_PLACEMENT optimiser(m_env);
    const HOLMA_P2C_STAGE_COUNTS counts = holma_p2c_count_core_registers(optimiser, m_env->get_atom_netlist());
    optimiser.optimize_uib_esram_c2p();
    const bool result = optimiser.optimize_periphery_core_transfers();
    int placed = 0, routed = 0;
    for (const auto* status : {&optimiser.p2c_register_status(), &optimiser.c2p_register_status()})
        for (const auto& [name, value] : *status) {
            // A status of 2 means placed and routed, so it raises both counters. The values 0, 1,
            // 2 and 2 give three registers placed, two of them routed.
            if (value >= 1) ++placed;
            if (value == 2) ++routed;
        }
    summary = std::to_string(counts.p2c_registers) + " p2c and " + std::to_string(counts.c2p_registers) +
              " c2p core registers found; " + std::to_string(optimiser.p2c_report_rows().size()) + " p2c and " +
              std::to_string(optimiser.c2p_report_rows().size()) + " c2p transfers targeted, " +
              std::to_string(placed) + " registers placed, " + std::to_string(routed) + " of them routed";
    if (const int luts = optimiser.get_lcell_router_placed(); luts > 0)
        summary += "; " + std::to_string(luts) + " marked wire LUT" + (luts == 1 ? "" : "s") +
                   " placed at LAB outputs that reach their periphery inputs";
    holma_debug_printf("periphery-to-core transfers: %s", summary.c_str());
    return result;
}
