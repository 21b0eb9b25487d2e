// Black-boxing: the module's state names, snapshot-name parsing, typed model
// look-up, the atom-id reset and the hierarchical atom walk.
#include "fitter/holma/holma_bbic.h"

#include "db_krb_atom/krb_atom_blackbox.h"
#include "db_krb_atom/krb_atom_netlist_all.h"
#include "db_krb_atom/krb_atom_wif_model.h"
#include "kfm_cfg_ini/cfg_ini.h"

#include <cstdio>

namespace {

// Position is meaning here: the parser below casts the index of the matching entry straight to
// TOV_STATE::TYPE_BASE, so "placed" at index 8 becomes value 8. Entries must keep the enum's
// order, and the table needs at least TOV_STATE::NUM_TYPES of them, because the loop reads that
// many.
const char* const k_state_names[] = {"none",   "source",  "elaborated", "partitioned", "wysiwyg", "synthesized",
                                     "planned", "early_placed", "placed", "routed",      "retimed", "fastforward",
                                     "final",   "_all",    "legacy",     "invalid"};

} // namespace

// The string is built on the first call and lives until program exit, so callers may hold on to
// the reference.
const std::string& bbic_empty_state_name()
{
    static const std::string s_name = "bbic_empty";
    return s_name;
}

// Matching is exact and case-sensitive. A caller that passes ok learns of an unknown name through
// false, with state left untouched; with a null ok the same name is raised as an internal error.
// An empty string is reported as an error either way.
void holma_tov_state_enum_from_string(TOV_STATE_ENUM& state, const std::string& str, bool* ok)
{
    if (str.empty()) HOLMA_INTERNAL_ERROR("!str.empty()", HOLMA_BBIC_SOURCE);
    for (int i = 0; i < TOV_STATE::NUM_TYPES; ++i) {
        if (str == k_state_names[i]) {
            state.set_value(static_cast<TOV_STATE::TYPE_BASE>(i));
            if (ok) *ok = true;
            return;
        }
    }
    if (ok != nullptr) {
        *ok = false;
        return;
    }
    char text[4096];
    // snprintf cuts an overlong name to fit the buffer and still terminates it.
    std::snprintf(text, sizeof text, "Parse error: invalid enum string '%s'.", str.c_str());
    HOLMA_INTERNAL_ERROR(text, HOLMA_BBIC_SOURCE);
}

void bbic_report_model_type_error(const std::string& name, const char* type)
{
    char text[4096];
    std::snprintf(text, sizeof text, "Model %s does not have type %s", name.c_str(), type);
    HOLMA_INTERNAL_ERROR(text, HOLMA_BBIC_SOURCE);
}

KRB_ATOM_NETLIST* get_state_netlist(const WIF_STATE* state)
{
    KRB_ATOM_WIF_MODEL* nm = get_typed_model<KRB_ATOM_WIF_MODEL>(state, "netlist");
    if (nm == nullptr) HOLMA_INTERNAL_ERROR("nm", HOLMA_BBIC_SOURCE);
    return nm->get_netlist();
}

// When id manipulation is forbidden, the setting is switched off just for the reset and switched
// on again on both the normal and the exception path. If it was not forbidden, the reset runs
// directly and the setting is not touched.
void reset_next_atom_id(unsigned id)
{
    if (!KRB_ATOM_NODE::is_id_manipulation_forbidden()) {
        KRB_ATOM_NODE::reset_next_id(static_cast<int>(id));
        return;
    }
    cfg_set_off("forbid_atom_id_manipulation");
    KRB_ATOM_NODE::forbid_id_manipulation();
    try {
        KRB_ATOM_NODE::reset_next_id(static_cast<int>(id));
    } catch (...) {
        // The lock goes back on also when the reset fails.
        cfg_set_on("forbid_atom_id_manipulation");
        KRB_ATOM_NODE::forbid_id_manipulation();
        throw;
    }
    cfg_set_on("forbid_atom_id_manipulation");
    KRB_ATOM_NODE::forbid_id_manipulation();
    // Confirms that the lock is really back before returning, since later code would otherwise run
    // with ids open to change.
    if (!KRB_ATOM_NODE::is_id_manipulation_forbidden())
        HOLMA_INTERNAL_ERROR("KRB_ATOM_NODE::is_id_manipulation_forbidden()", HOLMA_BBIC_SOURCE);
}

// ---- hierarchical atom walk ---------------------------------------------------

namespace {

std::vector<KRB_ATOM_NODE*> node_list(const KRB_ATOM_NETLIST* netlist)
{
    // Copying the pointers gives the walk a stable list to index; atoms added to the netlist after
    // its level is entered are not visited.
    std::vector<KRB_ATOM_NODE*> out;
    for (KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::LOCAL)) out.push_back(atom);
    return out;
}

// Returns null for anything the walk must treat as a leaf: a null atom, a non-box, a box without a
// child netlist, or one whose child is empty.
KRB_ATOM_NETLIST* enterable_child(const KRB_ATOM_NODE* atom)
{
    if (atom == nullptr || atom->get_basic_type() != KRB_ATOM_BASIC_TYPE_BOX) return nullptr;
    const auto* box = dynamic_cast<const KRB_ATOM_BLACKBOX*>(atom);
    KRB_ATOM_NETLIST* child = box != nullptr ? box->get_child_netlist() : nullptr;
    return child != nullptr && !child->empty() ? child : nullptr;
}

} // namespace

void holma_hier_atom_iterator_start(HOLMA_HIER_ATOM_ITERATOR& it, const KRB_ATOM_NETLIST* top)
{
    it.stack.clear();
    it.atoms.clear();
    it.current = nullptr;
    if (top == nullptr) return;
    it.stack.push_back({top, 0});
    it.atoms.push_back(node_list(top));
    holma_hier_atom_iterator_settle(it);
}

bool holma_hier_atom_iterator_is_leaf(const HOLMA_HIER_ATOM_ITERATOR& it)
{
    return enterable_child(it.current) == nullptr;
}

// Only pushes the new level; current still points at the box until settle runs.
void holma_hier_atom_iterator_descend(HOLMA_HIER_ATOM_ITERATOR& it)
{
    KRB_ATOM_NETLIST* child = enterable_child(it.current);
    if (child == nullptr) HOLMA_INTERNAL_ERROR("!holma_hier_atom_iterator_is_leaf(it)", HOLMA_BBIC_SOURCE);
    it.stack.push_back({child, 0});
    it.atoms.push_back(node_list(child));
}

// stack and atoms are parallel, one entry per level, so they must grow and shrink together.
void holma_hier_atom_iterator_pop(HOLMA_HIER_ATOM_ITERATOR& it)
{
    if (it.stack.empty()) HOLMA_INTERNAL_ERROR("!it.stack.empty()", HOLMA_BBIC_SOURCE);
    it.stack.pop_back();
    it.atoms.pop_back();
    // Resume after the blackbox that led into the level just left.
    if (!it.stack.empty()) ++it.stack.back().index;
}

// Moves from the present index to the next reportable atom, or leaves current null at the end.
// Boxes with contents are replaced by those contents. With top [a, B, c] and B holding [port, x],
// the walk yields a, x, c: the port is skipped at depth 2, and popping B's level moves the top
// index from 1 to 2.
void holma_hier_atom_iterator_settle(HOLMA_HIER_ATOM_ITERATOR& it)
{
    it.current = nullptr;
    while (!it.stack.empty()) {
        HOLMA_HIER_ATOM_ITERATOR::LEVEL& level = it.stack.back();
        const std::vector<KRB_ATOM_NODE*>& list = it.atoms.back();
        if (level.index >= list.size()) {
            holma_hier_atom_iterator_pop(it);
            continue;
        }
        KRB_ATOM_NODE* atom = list[level.index];
        it.current = atom;
        if (!holma_hier_atom_iterator_is_leaf(it)) {
            // The push may reallocate both vectors, so level and list must not be used after this
            // call; the loop fetches them again.
            holma_hier_atom_iterator_descend(it);
            continue;
        }
        // Boundary ports count in the netlist the walk started in only.
        if (atom->get_basic_type() == KRB_ATOM_BASIC_TYPE_BOUNDARY_PORT && it.stack.size() > 1) {
            ++level.index;
            continue;
        }
        return;
    }
    it.current = nullptr;
}

// Does nothing once the walk has ended, so extra calls are harmless.
void holma_hier_atom_iterator_next(HOLMA_HIER_ATOM_ITERATOR& it)
{
    if (it.stack.empty()) return;
    ++it.stack.back().index;
    holma_hier_atom_iterator_settle(it);
}

std::vector<KRB_ATOM_NODE*> holma_hier_atoms(const KRB_ATOM_NETLIST* top)
{
    std::vector<KRB_ATOM_NODE*> out;
    HOLMA_HIER_ATOM_ITERATOR it;
    for (holma_hier_atom_iterator_start(it, top); it.current != nullptr; holma_hier_atom_iterator_next(it))
        out.push_back(it.current);
    return out;
}
