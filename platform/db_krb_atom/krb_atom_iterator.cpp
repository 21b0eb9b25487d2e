/*
 * Walks the atoms of a netlist and, depending on the mode, those in the child netlists of its
 * blackboxes. m_current is the level being read; m_stack holds the outer levels, each still
 * standing on the blackbox it was left through. The constructor and increment() set a position,
 * then settle() moves on until it stands on an atom to yield or at the end. With for_blackboxes
 * off and a netlist A, B, C whose blackbox B holds port P and atom X, LOCAL yields A, B, C,
 * HIERARCHICAL A, X, C and FULL_HIERARCHICAL A, B, P, X, C.
 */
#include "db_krb_atom/krb_atom_iterator.h"

#include "db_krb_atom/krb_atom_blackbox.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_debug.h"

namespace {
const char* const k_krb_atom_iterator_source = "platform/db_krb_atom/krb_atom_iterator";
constexpr std::size_t k_krb_atom_iterator_max_depth = 4096;
// The walk's consistency checks, in the words of the code that keeps them.
const char* const k_krb_atom_iterator_at_end = "m_current.it == get_atom_iterator_end(m_current.netlist)";
const char* const k_krb_atom_iterator_not_at_end = "m_current.it != get_atom_iterator_end(m_current.netlist)";
const char* const k_krb_atom_iterator_stack_not_empty = "!m_stack.empty()";
} // namespace

KRB_ATOM_ITERATOR::KRB_ATOM_ITERATOR(const KRB_ATOM_NETLIST* netlist, KRB_TRAVERSE traverse, bool for_blackboxes)
    : m_traverse(traverse), m_for_blackboxes(for_blackboxes)
{
    KRB_ASSERT(netlist != nullptr, k_krb_atom_iterator_source);
    m_current = make_level(netlist);
    settle();
}

KRB_ATOM_ITERATOR::LEVEL KRB_ATOM_ITERATOR::make_level(const KRB_ATOM_NETLIST* netlist) const
{
    LEVEL level;
    level.netlist = netlist;
    // A modifiable netlist is walked through its full node list even when blackboxes are asked
    // for, so the walk can then yield other atoms too.
    level.boxes_only = m_for_blackboxes && !netlist->is_modifiable();
    level.it = netlist->get_raw_node_list().begin();
    return level;
}

bool KRB_ATOM_ITERATOR::level_at_end(const LEVEL& level) const
{
    if (level.boxes_only) return level.box_index >= level.netlist->blackboxes().size();
    return level.it == level.netlist->get_raw_node_list().end();
}

KRB_ATOM_NODE* KRB_ATOM_ITERATOR::level_node(const LEVEL& level) const
{
    KRB_ATOM_NODE* atom = level.boxes_only ? level.netlist->blackboxes()[level.box_index] : *level.it;
    KRB_ASSERT(atom, k_krb_atom_iterator_source);
    return atom;
}

void KRB_ATOM_ITERATOR::advance(LEVEL& level) const
{
    if (level.boxes_only) ++level.box_index;
    else ++level.it;
}

// A blackbox with no child netlist, or an empty one, fails this test and is yielded like an
// ordinary atom.
bool KRB_ATOM_ITERATOR::enterable(const KRB_ATOM_NODE* node) const
{
    const KRB_ATOM_BLACKBOX* box = node->cast_to_blackbox();
    return box != nullptr && box->get_child_netlist() != nullptr && !box->get_child_netlist()->empty();
}

// From the current position on, finds the next atom the walk yields.
void KRB_ATOM_ITERATOR::settle()
{
    while (m_current.netlist != nullptr) {
        if (level_at_end(m_current)) {
            if (m_stack.empty()) {
                // A null netlist marks the end of the walk; operator== treats two such positions
                // as equal.
                m_current = LEVEL{};
                return;
            }
            pop();
            continue;
        }
        KRB_ATOM_NODE* atom = level_node(m_current);
        if (m_traverse == KRB_TRAVERSE::HIERARCHICAL) {
            if (enterable(atom)) {
                enter();
                continue;
            }
            // An empty stack means the starting netlist, whose own ports are yielded.
            if (atom->is_port() && !m_stack.empty()) {
                advance(m_current);
                continue;
            }
        }
        return;
    }
}

KRB_ATOM_NODE* KRB_ATOM_ITERATOR::operator*() const
{
    KRB_ASSERT(!at_end(), k_krb_atom_iterator_source);
    return level_node(m_current);
}

void KRB_ATOM_ITERATOR::increment()
{
    KRB_ASSERT(!at_end(), k_krb_atom_iterator_source);
    // settle() stopped on the blackbox so that it was yielded first; its contents follow now.
    if (m_traverse == KRB_TRAVERSE::FULL_HIERARCHICAL && enterable(level_node(m_current))) {
        enter();
    } else {
        advance(m_current);
    }
    settle();
}

KRB_ATOM_ITERATOR KRB_ATOM_ITERATOR::post_increment()
{
    KRB_ATOM_ITERATOR old = *this;
    increment();
    return old;
}

bool KRB_ATOM_ITERATOR::is_at_leaf() const
{
    return at_end() || !enterable(level_node(m_current));
}

void KRB_ATOM_ITERATOR::enter()
{
    KRB_ATOM_NODE* atom = level_node(m_current);
    KRB_ASSERT(enterable(atom), k_krb_atom_iterator_source);
    // A netlist that contains itself through its blackboxes would otherwise deepen the stack
    // without end.
    KRB_ASSERT(m_stack.size() < k_krb_atom_iterator_max_depth, k_krb_atom_iterator_source);
    m_stack.push_back(m_current);
    m_current = make_level(atom->cast_to_blackbox()->get_child_netlist());
    if (level_at_end(m_current)) KRB_INTERNAL_ERROR(k_krb_atom_iterator_not_at_end, k_krb_atom_iterator_source);
}

// Back from an exhausted child netlist to the atom after its blackbox.
void KRB_ATOM_ITERATOR::pop()
{
    if (!level_at_end(m_current)) KRB_INTERNAL_ERROR(k_krb_atom_iterator_at_end, k_krb_atom_iterator_source);
    if (m_stack.empty()) KRB_INTERNAL_ERROR(k_krb_atom_iterator_stack_not_empty, k_krb_atom_iterator_source);
    m_current = m_stack.back();
    m_stack.pop_back();
    if (level_at_end(m_current)) KRB_INTERNAL_ERROR(k_krb_atom_iterator_not_at_end, k_krb_atom_iterator_source);
    // The saved level still stands on the blackbox; without this step a HIERARCHICAL walk would
    // enter it again.
    advance(m_current);
}

// Enters the current blackbox whatever the mode, so a LOCAL walk can descend by hand. The atom
// must be enterable, which is_at_leaf() tells beforehand. When the child is exhausted, settle()
// comes back out by itself.
void KRB_ATOM_ITERATOR::push_blackbox_level()
{
    KRB_ASSERT(!at_end(), k_krb_atom_iterator_source);
    enter();
    settle();
}

// Needs at least one entered level. The position is first set to the end because pop() accepts
// only an exhausted level.
void KRB_ATOM_ITERATOR::pop_level()
{
    if (m_stack.empty()) KRB_INTERNAL_ERROR(k_krb_atom_iterator_stack_not_empty, k_krb_atom_iterator_source);
    // The rest of the child netlist is skipped.
    if (m_current.boxes_only) m_current.box_index = m_current.netlist->blackboxes().size();
    else m_current.it = m_current.netlist->get_raw_node_list().end();
    pop();
    settle();
}

bool operator==(const KRB_ATOM_ITERATOR& a, const KRB_ATOM_ITERATOR& b)
{
    if (a.m_current.netlist != b.m_current.netlist) return false;
    if (a.m_current.netlist == nullptr) return true;
    // Index and list position each count only in their own mode, so the modes must match before
    // either is compared.
    return a.m_stack.size() == b.m_stack.size() && a.m_current.boxes_only == b.m_current.boxes_only &&
           (a.m_current.boxes_only ? a.m_current.box_index == b.m_current.box_index : a.m_current.it == b.m_current.it);
}
