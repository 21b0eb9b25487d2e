/*
 * Runs the hide and show cycle of the empty flow on one shared toolkit instance. choose_hide_set()
 * records the atoms the filter rejects, hide() detaches them from their netlists, and show() puts
 * them back. Between hide and show the toolkit owns the detached atoms.
 */
#include "db_jex/jex_empty_util.h"

#include "db_jex/jex_empty_filter.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"

#include <memory>

namespace {
std::unique_ptr<JEX_EMPTY_UTIL>& instance()
{
    static std::unique_ptr<JEX_EMPTY_UTIL> util;
    return util;
}
} // namespace

// A null node counts as one to keep, so it is never chosen for hiding through this filter.
bool JEX_EMPTY_WUD_FILTER::accept(const KRB_ATOM_NODE* node) const { return node == nullptr || !node->is_placed(); }

JEX_EMPTY_UTIL* JEX_EMPTY_UTIL::get_instance() { return instance().get(); }

JEX_EMPTY_UTIL* JEX_EMPTY_UTIL::create_instance(KRB_ATOM_NETLIST* netlist, int family)
{
    // Replacing the instance destroys the previous toolkit, along with atoms it still had hidden.
    instance() = std::make_unique<JEX_EMPTY_UTIL>(netlist, family);
    return instance().get();
}

void JEX_EMPTY_UTIL::destroy() { instance().reset(); }

JEX_EMPTY_UTIL* JEX_EMPTY_UTIL::install_instance(std::unique_ptr<JEX_EMPTY_UTIL> toolkit)
{
    instance() = std::move(toolkit);
    return instance().get();
}

bool JEX_EMPTY_UTIL::is_empty_flow_enabled()
{
    return instance() != nullptr && instance()->m_netlist != nullptr;
}

JEX_EMPTY_UTIL::~JEX_EMPTY_UTIL()
{
    // show() empties this list, so only atoms that were never given back are freed here.
    for (const HIDDEN& hidden : m_hidden) delete hidden.atom;
}

bool JEX_EMPTY_UTIL::is_applicable() const { return m_netlist != nullptr && !m_netlist->empty(); }

void JEX_EMPTY_UTIL::choose_hide_set(const JEX_EMPTY_FILTER* filter, KWF_INTERFACE_WRAPPER* vpr_kwf,
                                     KWF_INTERFACE_WRAPPER* re_kwf, std::vector<KRB_ATOM_NODE*>& hide)
{
    m_vpr_kwf = vpr_kwf;
    m_re_kwf = re_kwf;
    m_chosen.clear();
    if (m_netlist == nullptr) return;
    for (KRB_ATOM_NODE* atom : m_netlist->nodes(KRB_TRAVERSE::HIERARCHICAL))
        if (filter == nullptr || !filter->accept(atom)) m_chosen.push_back(atom);
    // The choice is appended, so entries already in the caller's list stay; hide() works from the
    // toolkit's own copy.
    hide.insert(hide.end(), m_chosen.begin(), m_chosen.end());
}

void JEX_EMPTY_UTIL::hide(std::vector<KRB_ATOM_NODE*>& /*insert*/, std::vector<KRB_ATOM_NODE*>& remove)
{
    for (KRB_ATOM_NODE* atom : m_chosen) {
        // The parent is read before the removal and kept, because the walk crosses hierarchy and
        // atoms can come from different netlists.
        KRB_ATOM_NETLIST* home = atom->get_parent_netlist();
        if (home == nullptr) continue;
        home->delete_node(atom);
        m_hidden.push_back(HIDDEN{atom, home});
        remove.push_back(atom);
    }
    m_chosen.clear();
}

void JEX_EMPTY_UTIL::show(std::vector<KRB_ATOM_NODE*>& insert, std::vector<KRB_ATOM_NODE*>& /*remove*/,
                          bool /*success*/)
{
    for (const HIDDEN& hidden : m_hidden) {
        // The delete flag is cleared first, so the atom does not rejoin its netlist marked for
        // deletion.
        hidden.atom->clear_flags(KRB_ATOM_FLAG_DELETE);
        hidden.home->add_node(hidden.atom);
        insert.push_back(hidden.atom);
    }
    m_hidden.clear();
}
