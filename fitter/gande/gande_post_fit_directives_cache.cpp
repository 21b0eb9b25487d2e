/*
 * Holds pending netlist changes as heap objects, one list per kind, and checks their pointers and
 * ids as they are built. A directive made with new goes to insert_directive, which files it by its
 * own get_type; a consumer reads the list of a kind and then clears it, which deletes the objects.
 * Pointers read from a list are therefore valid only until that kind is cleared or the cache is
 * destroyed.
 */
#include "fitter/gande/gande_post_fit_directives_cache.h"

#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_re/krb_re_node.h"
#include "fitter/gande/gande_debug.h"

#include <algorithm>

namespace {

constexpr const char* GANDE_POST_FIT_DIRECTIVES_SOURCE = "fitter/gande/gande_post_fit_directives_cache";
// The checks report these two values as DEV_ILLEGAL_QX_ID and DEV_ILLEGAL_GLOBAL_ID; the QX id is
// signed and the global id unsigned, hence the two forms.
constexpr std::int32_t GANDE_DIRECTIVE_ILLEGAL_QX_ID = -1;
constexpr std::uint32_t GANDE_DIRECTIVE_ILLEGAL_GLOBAL_ID = 0xFFFFFFFFu;

// The routing nodes that are not null, in argument order.
std::vector<KRB_RE_NODE*> gande_directive_nodes(KRB_RE_NODE* re1, KRB_RE_NODE* re2, KRB_RE_NODE* re3, KRB_RE_NODE* re4)
{
    // One node is enough, at any position, so a null re1 passes as long as a later argument is
    // set.
    if (!(re1 != nullptr || re2 != nullptr || re3 != nullptr || re4 != nullptr))
        GANDE_INTERNAL_ERROR("re1 != 0 || re2 != 0 || re3 != 0 || re4 != 0", GANDE_POST_FIT_DIRECTIVES_SOURCE);
    std::vector<KRB_RE_NODE*> nodes;
    // Nulls are squeezed out, so (null, a, null, b) gives {a, b}: an index in the result does not
    // tell which argument the node came from. A node passed twice is kept twice.
    for (KRB_RE_NODE* node : {re1, re2, re3, re4})
        if (node != nullptr) nodes.push_back(node);
    return nodes;
}

} // namespace

// ---------------------------------------------------------------------------
// The cache.

GANDE_POST_FIT_DIRECTIVES_CACHE::GANDE_POST_FIT_DIRECTIVES_CACHE(GANDE_ENV* env) : m_env(env)
{
    if (m_env == nullptr) GANDE_INTERNAL_ERROR("m_env != 0", GANDE_POST_FIT_DIRECTIVES_SOURCE);
}

// Deletes through the base pointer, which works for every kind because the base destructor is
// virtual. The environment is borrowed and stays alive.
GANDE_POST_FIT_DIRECTIVES_CACHE::~GANDE_POST_FIT_DIRECTIVES_CACHE()
{
    for (std::vector<GANDE_POST_FIT_DIRECTIVE*>& list : m_directives) {
        for (GANDE_POST_FIT_DIRECTIVE* directive : list) delete directive;
        list.clear();
    }
}

// Guards the array index, which operator[] does not check. The argument is a plain int, so callers
// can pass values outside the enum; 0 to 5 pass, while 6, the count itself, is refused.
void GANDE_POST_FIT_DIRECTIVES_CACHE::check_type(int type)
{
    if (!(type >= 0 && type < NUM_DIRECTIVE_TYPES))
        GANDE_INTERNAL_ERROR("type >= 0 && type < NUM_DIRECTIVE_TYPES", GANDE_POST_FIT_DIRECTIVES_SOURCE);
}

void GANDE_POST_FIT_DIRECTIVES_CACHE::insert_directive(GANDE_POST_FIT_DIRECTIVE* directive)
{
    // Must come before get_type, which is a virtual call on the pointer.
    if (directive == nullptr) GANDE_INTERNAL_ERROR("directive != 0", GANDE_POST_FIT_DIRECTIVES_SOURCE);
    const int type = directive->get_type();
    check_type(type);
    // The object must have been made with new and be inserted only once, since each entry in the
    // lists is deleted separately.
    m_directives[static_cast<std::size_t>(type)].push_back(directive);
}

// Hands out the stored list itself, not a copy. An entry the caller erases from it is no longer
// deleted by the cache, and an insertion of the same kind may invalidate iterators into it.
std::vector<GANDE_POST_FIT_DIRECTIVE*>& GANDE_POST_FIT_DIRECTIVES_CACHE::get_directive_list(int type)
{
    check_type(type);
    return m_directives[static_cast<std::size_t>(type)];
}

const std::vector<GANDE_POST_FIT_DIRECTIVE*>& GANDE_POST_FIT_DIRECTIVES_CACHE::get_directive_list(int type) const
{
    check_type(type);
    return m_directives[static_cast<std::size_t>(type)];
}

void GANDE_POST_FIT_DIRECTIVES_CACHE::clear_directives(int type)
{
    check_type(type);
    std::vector<GANDE_POST_FIT_DIRECTIVE*>& list = m_directives[static_cast<std::size_t>(type)];
    for (GANDE_POST_FIT_DIRECTIVE* directive : list) delete directive;
    // Emptying the list right after the deletes keeps the destructor or a later clear from
    // deleting the same objects again. References from get_directive_list stay usable and now show
    // an empty list.
    list.clear();
}

void GANDE_POST_FIT_DIRECTIVES_CACHE::clear_directives()
{
    for (int type = 0; type < NUM_DIRECTIVE_TYPES; ++type) clear_directives(type);
}

// Directives carry no processed mark, so one counts as unprocessed for as long as it stays in its
// list; the consumer has to clear the list for this to turn false.
bool GANDE_POST_FIT_DIRECTIVES_CACHE::has_unprocessed_directives() const
{
    return std::any_of(m_directives.begin(), m_directives.end(),
                       [](const std::vector<GANDE_POST_FIT_DIRECTIVE*>& list) { return !list.empty(); });
}

// ---------------------------------------------------------------------------
// The directives.

GANDE_POST_FIT_DIRECTIVE::~GANDE_POST_FIT_DIRECTIVE() = default;

// Only the first atom is required; second_atom may be null, and the port and value are taken
// unchecked.
GANDE_POST_FIT_WIRE_LUT_DIRECTIVE::GANDE_POST_FIT_WIRE_LUT_DIRECTIVE(KRB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE iport,
                                                                     std::int32_t value, KRB_ATOM_NODE* second_atom)
    : m_atom(atom), m_second_atom(second_atom), m_iport(iport), m_value(value)
{
    if (m_atom == nullptr) GANDE_INTERNAL_ERROR("m_atom != 0", GANDE_POST_FIT_DIRECTIVES_SOURCE);
}

GANDE_POST_FIT_LCELL_INSERTION_DIRECTIVE::GANDE_POST_FIT_LCELL_INSERTION_DIRECTIVE(KRB_ATOM_OTERM* oterm,
                                                                                   DB_INPUT_PORT_TYPE iport,
                                                                                   KRB_RE_NODE* re1, KRB_RE_NODE* re2,
                                                                                   KRB_RE_NODE* re3, KRB_RE_NODE* re4,
                                                                                   std::int32_t value)
    : m_oterm(oterm), m_iport(iport), m_value(value)
{
    if (oterm == nullptr) GANDE_INTERNAL_ERROR("oterm != 0", GANDE_POST_FIT_DIRECTIVES_SOURCE);
    // Filled in the body rather than the initializer list, so the terminal is checked first.
    m_re_nodes = gande_directive_nodes(re1, re2, re3, re4);
    if (iport == DB_MAX_INPUT_PORT_TYPE)
        GANDE_INTERNAL_ERROR("iport != DB_MAX_INPUT_PORT_TYPE", GANDE_POST_FIT_DIRECTIVES_SOURCE);
}

// Follows the same terminal and node rules as the logic cell insertion, but has no port to check.
GANDE_POST_FIT_LOGIC_DUPLICATION_DIRECTIVE::GANDE_POST_FIT_LOGIC_DUPLICATION_DIRECTIVE(KRB_ATOM_OTERM* oterm,
                                                                                       KRB_RE_NODE* re1,
                                                                                       KRB_RE_NODE* re2,
                                                                                       KRB_RE_NODE* re3,
                                                                                       KRB_RE_NODE* re4, bool flag)
    : m_oterm(oterm), m_flag(flag)
{
    if (oterm == nullptr) GANDE_INTERNAL_ERROR("oterm != 0", GANDE_POST_FIT_DIRECTIVES_SOURCE);
    m_re_nodes = gande_directive_nodes(re1, re2, re3, re4);
}

// Either atom may be null alone, so the directive can name a combinational atom, a register or
// both. The default constructor skips this check and leaves both null.
GANDE_POST_FIT_INTRA_ALE_DUPLICATION_DIRECTIVE::GANDE_POST_FIT_INTRA_ALE_DUPLICATION_DIRECTIVE(
    KRB_ATOM_NODE* comb_atom, KRB_ATOM_NODE* ff_atom)
    : m_comb_atom(comb_atom), m_ff_atom(ff_atom)
{
    if (!(m_comb_atom != nullptr || m_ff_atom != nullptr))
        GANDE_INTERNAL_ERROR("m_comb_atom != 0 || m_ff_atom != 0", GANDE_POST_FIT_DIRECTIVES_SOURCE);
}

GANDE_POST_FIT_INTRA_HALF_ALE_DUPLICATION_DIRECTIVE::GANDE_POST_FIT_INTRA_HALF_ALE_DUPLICATION_DIRECTIVE(
    KRB_ATOM_NODE* ff_atom)
    : m_ff_atom(ff_atom)
{
    if (m_ff_atom == nullptr) GANDE_INTERNAL_ERROR("m_ff_atom != 0", GANDE_POST_FIT_DIRECTIVES_SOURCE);
}

// Starts with no fan-outs; they are added one by one with add_buffered_fanout, which dereferences
// m_first_re and so relies on the null check here.
GANDE_POST_FIT_BUFFER_INSERTION_DIRECTIVE::GANDE_POST_FIT_BUFFER_INSERTION_DIRECTIVE(std::int32_t dev_qx_id,
                                                                                     std::uint32_t gid,
                                                                                     KRB_ATOM_OTERM* oterm,
                                                                                     KRB_RE_NODE* first_re)
    : m_dev_qx_id(dev_qx_id), m_gid(gid), m_oterm(oterm), m_first_re(first_re)
{
    // Only -1 is refused; other negative ids pass.
    if (dev_qx_id == GANDE_DIRECTIVE_ILLEGAL_QX_ID)
        GANDE_INTERNAL_ERROR("dev_qx_id != DEV_ILLEGAL_QX_ID", GANDE_POST_FIT_DIRECTIVES_SOURCE);
    if (m_gid == GANDE_DIRECTIVE_ILLEGAL_GLOBAL_ID)
        GANDE_INTERNAL_ERROR("m_gid != DEV_ILLEGAL_GLOBAL_ID", GANDE_POST_FIT_DIRECTIVES_SOURCE);
    if (m_oterm == nullptr) GANDE_INTERNAL_ERROR("m_oterm != NULL", GANDE_POST_FIT_DIRECTIVES_SOURCE);
    if (m_first_re == nullptr) GANDE_INTERNAL_ERROR("m_first_re != NULL", GANDE_POST_FIT_DIRECTIVES_SOURCE);
}

// Walks back from the fan-out node to its single input terminal, then to the output terminal
// driving it, and accepts the node only if that driver is among those of m_first_re. If the first
// node lists drivers {A, B}, a fan-out fed by B is added and one fed by C is an internal error.
// The driver is not compared with m_oterm.
void GANDE_POST_FIT_BUFFER_INSERTION_DIRECTIVE::add_buffered_fanout(KRB_RE_NODE* fanout)
{
    if (fanout == nullptr) GANDE_INTERNAL_ERROR("fanout != NULL", GANDE_POST_FIT_DIRECTIVES_SOURCE);
    const KRB_ATOM_ITERM* fanout_iterm = fanout->get_single_iterm();
    if (fanout_iterm == nullptr) GANDE_INTERNAL_ERROR("fanout_iterm != NULL", GANDE_POST_FIT_DIRECTIVES_SOURCE);
    // The input terminal's driver leaves its block through the first node.
    const KRB_ATOM_OTERM* source = fanout_iterm->get_source();
    const std::vector<KRB_ATOM_OTERM*>& first_oterms = m_first_re->get_oterms();
    // The node can list several output terminals, so membership is searched instead of comparing
    // one pointer.
    if (source == nullptr || std::find(first_oterms.begin(), first_oterms.end(), source) == first_oterms.end())
        GANDE_INTERNAL_ERROR("fanout_iterm->get_source()->get_my_node() == m_first_re", GANDE_POST_FIT_DIRECTIVES_SOURCE);
    // Kept in call order, without filtering out duplicates.
    m_buffered_fanouts.push_back(fanout);
}
