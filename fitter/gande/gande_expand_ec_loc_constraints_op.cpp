/*
 * Walks the RAM atoms of the netlist, reads each one's exact location, demotes it to its composite
 * element, widens that to block borders and adds the result to the design as a locked constraint.
 * The public class only owns a body object and forwards to it. Each expander builds tables for its
 * element, so the body makes one per element on first need and reuses it for later atoms. The
 * expanders live for one work() call and are deleted on both the normal and the exceptional way
 * out.
 */
#include "fitter/gande/gande_expand_ec_loc_constraints_op.h"

#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_design.h"
#include "fitter/gande/gande_device.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_expand_to_block_util.h"
#include "fitter_boxal/boxal_location_constraint.h"
#include "fitter_boxal/boxal_locked_constraint.h"
#include "kfm_cfg_ini/cfg_ini.h"

#include <map>

namespace {

constexpr const char* GANDE_EXPAND_EC_SOURCE = "fitter/gande/gande_expand_ec_loc_constraints_op";

} // namespace

class GANDE_EXPAND_EC_LOC_CONSTRAINTS_OP_BODY {
public:
    using EXPANDER_MAP = std::map<DEV_ELEMENT_ENUM, GANDE_EXPAND_TO_BLOCK_UTIL*>;

    explicit GANDE_EXPAND_EC_LOC_CONSTRAINTS_OP_BODY(GANDE_ENV* env)
        : m_env(env), m_debug(cfg_is_on("gande_expand_ec_loc_constraints_debug", false))
    {
    }
    GANDE_EXPAND_EC_LOC_CONSTRAINTS_OP_BODY(const GANDE_EXPAND_EC_LOC_CONSTRAINTS_OP_BODY&) = default;
    GANDE_EXPAND_EC_LOC_CONSTRAINTS_OP_BODY& operator=(const GANDE_EXPAND_EC_LOC_CONSTRAINTS_OP_BODY&) = default;

    bool work();

private:
    void get_locked_for_atom(const KRB_ATOM_NODE* atom, BOXAL_LOCKED_CONSTRAINT* atom_locked_loc) const;
    void add_atom_locked_constraint(const KRB_ATOM_NODE* atom, const BOXAL_LOCKED_CONSTRAINT& locked) const;
    static void free_expanders_from_map(EXPANDER_MAP& expanders);

    // Borrowed: the design, device and netlist are reached through it and it is not deleted here,
    // so the environment must outlive the op.
    GANDE_ENV* m_env;
    bool m_debug;
};

bool GANDE_EXPAND_EC_LOC_CONSTRAINTS_OP_BODY::work()
{
    gande_debug_printf("Starting GANDE_EXPAND_EC_LOC_CONSTRAINTS_OP_BODY . . .");
    const GANDE_DEVICE* device = m_env->get_device();
    if (device == nullptr) GANDE_INTERNAL_ERROR("device", GANDE_EXPAND_EC_SOURCE);
    EXPANDER_MAP expanders;
    try {
        const KRB_ATOM_NETLIST* netlist = m_env->get_atom_netlist();
        // Without a netlist there is nothing to hold, and work() still returns true.
        if (netlist != nullptr) {
            for (KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL)) {
                if (atom == nullptr || !atom->is_ram()) continue;
                BOXAL_LOCKED_CONSTRAINT locked;
                get_locked_for_atom(atom, &locked);
                if (!locked.is_specified_exactly()) GANDE_INTERNAL_ERROR("atom not placed", GANDE_EXPAND_EC_SOURCE);
                // The location is copied first because the next call reads one constraint and
                // writes the other; locked then holds the composite location, and the return value
                // names the element whose expander is needed.
                const BOXAL_LOCKED_CONSTRAINT exact = locked;
                const auto element = static_cast<DEV_ELEMENT_ENUM>(device->demote_subloc_to_composite(&exact, &locked));
                // operator[] inserts a null entry for a new element, and the reference lets the
                // next line fill it in place.
                GANDE_EXPAND_TO_BLOCK_UTIL*& expander = expanders[element];
                if (expander == nullptr) expander = new GANDE_EXPAND_TO_BLOCK_UTIL(m_env, element);
                // Input and output are the same object, which expand() leaves untouched if nothing
                // changed.
                expander->expand(locked, locked);
                add_atom_locked_constraint(atom, locked);
                if (m_debug) m_env->get_design()->dump_atom_assignments(atom);
            }
        }
    } catch (...) {
        // A construction that failed leaves its entry empty.
        for (auto& entry : expanders) delete entry.second;
        throw;
    }
    free_expanders_from_map(expanders);
    gande_debug_printf("Finished GANDE_EXPAND_EC_LOC_CONSTRAINTS_OP_BODY . . .");
    return true;
}

void GANDE_EXPAND_EC_LOC_CONSTRAINTS_OP_BODY::get_locked_for_atom(const KRB_ATOM_NODE* atom,
                                                                  BOXAL_LOCKED_CONSTRAINT* atom_locked_loc) const
{
    if (atom == nullptr) GANDE_INTERNAL_ERROR("atom != NULL", GANDE_EXPAND_EC_SOURCE);
    if (atom_locked_loc == nullptr) GANDE_INTERNAL_ERROR("atom_locked_loc != NULL", GANDE_EXPAND_EC_SOURCE);
    BOXAL_LOCATION_CONSTRAINT constraint;
    m_env->get_design()->get_pre_or_post_fit_location_constraint(static_cast<int>(atom->get_id()), constraint);
    *atom_locked_loc = constraint.get_locked_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING);
    if (!atom_locked_loc->is_specified_exactly())
        GANDE_INTERNAL_ERROR("The post-placement location must be specified exactly", GANDE_EXPAND_EC_SOURCE);
}

void GANDE_EXPAND_EC_LOC_CONSTRAINTS_OP_BODY::add_atom_locked_constraint(const KRB_ATOM_NODE* atom,
                                                                         const BOXAL_LOCKED_CONSTRAINT& locked) const
{
    const BOXAL_LOCATION_CONSTRAINT constraint(locked, CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING);
    GANDE_DESIGN* design = m_env->get_design();
    const int atom_id = static_cast<int>(atom->get_id());
    // The check must come before the add: it compares the block with the constraint the atom has
    // so far, which the add would change.
    if (!design->get_atom_location_constraint(atom_id).check_constraint(constraint, CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING,
                                                                        nullptr))
        GANDE_INTERNAL_ERROR("Atom appears to be placed outside of its valid area", GANDE_EXPAND_EC_SOURCE);
    design->add_atom_location_constraint(atom_id, constraint, CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING);
}

// For the normal way out, where each entry must hold an expander: a null one is an internal error
// here, while the catch block in work() accepts it.
void GANDE_EXPAND_EC_LOC_CONSTRAINTS_OP_BODY::free_expanders_from_map(EXPANDER_MAP& expanders)
{
    for (auto& [element, expander] : expanders) {
        if (expander == nullptr) GANDE_INTERNAL_ERROR("expander != NULL", GANDE_EXPAND_EC_SOURCE);
        delete expander;
        expander = nullptr;
    }
    expanders.clear();
}

GANDE_EXPAND_EC_LOC_CONSTRAINTS_OP::GANDE_EXPAND_EC_LOC_CONSTRAINTS_OP(GANDE_ENV* env)
    : m_body(new GANDE_EXPAND_EC_LOC_CONSTRAINTS_OP_BODY(env))
{
}

GANDE_EXPAND_EC_LOC_CONSTRAINTS_OP::~GANDE_EXPAND_EC_LOC_CONSTRAINTS_OP()
{
    delete m_body;
}

bool GANDE_EXPAND_EC_LOC_CONSTRAINTS_OP::work()
{
    return m_body->work();
}
