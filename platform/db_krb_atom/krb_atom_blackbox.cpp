/*
 * Gives a netlist node named ports and a child netlist. Ports live in a vector, with a map from
 * name to position, and each can hold an input and an output terminal. Binding through
 * set_port_by_name also enters the terminal in the node's own lists, while the lookups go from
 * name to terminal or from terminal back to index and name. The child points back to its blackbox,
 * and that link is kept in step when the child is replaced or the box goes away.
 */
#include "db_krb_atom/krb_atom_blackbox.h"

#include "db_krb_atom/krb_atom_netlist.h"

namespace {
// Lives as long as the program, so the name getters can return a reference to it.
const std::string k_no_name;
}

KRB_ATOM_BLACKBOX::KRB_ATOM_BLACKBOX() : KRB_ATOM_NODE(KRB_ATOM_BLACKBOX_ENUM, SUBCLASS_TAG{}) {}

KRB_ATOM_BLACKBOX::~KRB_ATOM_BLACKBOX()
{
    // Clears the back link only if it still names this box, and before the owned child is
    // destroyed.
    if (m_child != nullptr && m_child->get_parent_blackbox() == this) m_child->set_parent_blackbox(nullptr);
    m_owned_child.reset();
    // The terminals leave through the node's destructor; their bindings go
    // with the ports.
    m_ports.clear();
    m_port_index.clear();
}

void KRB_ATOM_BLACKBOX::adopt_child_netlist(std::unique_ptr<KRB_ATOM_NETLIST> netlist)
{
    // Must come before the move below, which destroys a child owned so far. A null netlist leaves
    // the box without a child.
    if (m_child != nullptr && m_child->get_parent_blackbox() == this) m_child->set_parent_blackbox(nullptr);
    m_owned_child = std::move(netlist);
    m_child = m_owned_child.get();
    if (m_child != nullptr) m_child->set_parent_blackbox(this);
}

const KRB_ATOM_BLACKBOX::PORT* KRB_ATOM_BLACKBOX::find(std::string_view name) const
{
    auto it = m_port_index.find(std::string(name));
    return it == m_port_index.end() ? nullptr : &m_ports[static_cast<size_t>(it->second)];
}

void KRB_ATOM_BLACKBOX::set_port_by_name(std::string_view name, KRB_ATOM_ITERM* iterm, KRB_ATOM_OTERM* oterm)
{
    // A new name goes to the end of the vector, so existing ports keep their index; a known name
    // yields its old position.
    auto [it, added] = m_port_index.emplace(std::string(name), static_cast<int>(m_ports.size()));
    if (added) m_ports.push_back(PORT{std::string(name)});
    const auto index = static_cast<size_t>(it->second);
    // A null terminal leaves that side of the port as it was.
    if (iterm != nullptr) {
        // Moving a terminal to another port clears its old binding first. It is already in the
        // node's list then, and has_iterm prevents a second entry.
        unbind(iterm);
        if (!has_iterm(iterm)) insert_unordered_fanin_term(iterm);
        m_ports[index].iterm = iterm;
    }
    if (oterm != nullptr) {
        unbind(oterm);
        if (!has_oterm(oterm)) insert_unordered_fanout_term(oterm);
        m_ports[index].oterm = oterm;
    }
}

KRB_ATOM_ITERM* KRB_ATOM_BLACKBOX::get_port_by_name(std::string_view name) const
{
    const PORT* port = find(name);
    return port ? port->iterm : nullptr;
}

KRB_ATOM_OTERM* KRB_ATOM_BLACKBOX::get_oterm_port_by_name(std::string_view name) const
{
    const PORT* port = find(name);
    return port ? port->oterm : nullptr;
}

int KRB_ATOM_BLACKBOX::index_of(const KRB_ATOM_TERM* term) const
{
    // Unbound sides are null, so without this test a null terminal would match the first of them.
    if (term == nullptr) return -1;
    for (size_t i = 0; i < m_ports.size(); ++i)
        if (static_cast<const KRB_ATOM_TERM*>(m_ports[i].iterm) == term ||
            static_cast<const KRB_ATOM_TERM*>(m_ports[i].oterm) == term)
            return static_cast<int>(i);
    return -1;
}

// A terminal bound to no port has index -1, for which get_port_by_index returns the shared
// fallback name.
const std::string& KRB_ATOM_BLACKBOX::get_name(const KRB_ATOM_ITERM* iterm) const
{
    return get_port_by_index(index_of(iterm));
}

const std::string& KRB_ATOM_BLACKBOX::get_name(const KRB_ATOM_OTERM* oterm) const
{
    return get_port_by_index(index_of(oterm));
}

int KRB_ATOM_BLACKBOX::get_index(const KRB_ATOM_ITERM* iterm) const
{
    return index_of(iterm);
}

int KRB_ATOM_BLACKBOX::get_index(const KRB_ATOM_OTERM* oterm) const
{
    return index_of(oterm);
}

const std::string& KRB_ATOM_BLACKBOX::get_port_by_index(int index) const
{
    if (index < 0 || index >= static_cast<int>(m_ports.size())) return k_no_name;
    return m_ports[static_cast<size_t>(index)].name;
}

// Clears just the binding: the port keeps its name and index, and the terminal stays in the node's
// lists.
void KRB_ATOM_BLACKBOX::unbind(const KRB_ATOM_TERM* term)
{
    for (PORT& port : m_ports) {
        if (static_cast<const KRB_ATOM_TERM*>(port.iterm) == term) port.iterm = nullptr;
        if (static_cast<const KRB_ATOM_TERM*>(port.oterm) == term) port.oterm = nullptr;
    }
}
