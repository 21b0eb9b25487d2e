/*
 * Decides which preserved nets and destinations to keep, from a set of name ids and a map of
 * source-to-destination keys. update_names fills the set and the node list, collect_connections
 * flags those nodes and walks their fanout to build the map, and remove_connection then drops or
 * marks single connections. On the query side keep_net stores the source id in m_src_name_id and
 * keep_dest reads it, so each net must be asked about before its destinations. Building the map
 * uses the same member as its current source, so the two phases must not be interleaved.
 */
#include "fitter/gande/gande_wud_kwf_filter.h"

#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_design.h"
#include "fitter/gande/gande_env.h"

#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "fitter_boxal/boxal_env.h"
#include "fitter_boxal/boxal_utilities.h"
#include "kfm_cfg_ini/cfg_ini.h"


namespace {

constexpr const char* WUD_FILTER_SOURCE = "fitter/gande/gande_wud_kwf_filter";
// The flag sits on the atoms themselves and is still set after collect_connections returns.
constexpr std::uint32_t FILTER_FLAG = 16;

std::uint64_t connection_key(std::uint32_t source_id, std::uint32_t dest_id)
{
    // Widening comes before the shift, since shifting a 32-bit value by 32 is undefined. Source 3
    // and destination 7 give 3 * 2^32 + 7 = 12884901895, while 7 and 3 give a different key.
    return static_cast<std::uint64_t>(source_id) << 32 | dest_id;
}

} // namespace

std::string gande_wud_kwf_name(const KRB_ATOM_NODE* atom) { return atom != nullptr ? atom->get_string_hpath() : std::string(); }

GANDE_WUD_KWF_FILTER::GANDE_WUD_KWF_FILTER(const std::unordered_set<std::string>* seed_names)
    : m_kwf_names(std::make_unique<NAME_MAP>()), m_nodes(std::make_unique<std::vector<KRB_ATOM_NODE*>>())
{
    if (seed_names != nullptr)
        for (const std::string& name : *seed_names) m_kwf_names->insert(krb_intern_instance_name(name), 0);
}

GANDE_WUD_KWF_FILTER::~GANDE_WUD_KWF_FILTER() = default;

bool GANDE_WUD_KWF_FILTER::update_names(KRB_ATOM_NODE* node, bool remove)
{
    if (node == nullptr) GANDE_INTERNAL_ERROR("node", WUD_FILTER_SOURCE);
    m_nodes->push_back(node);
    // The id is stored as its own value, so a hit in keep_net directly yields the source half of a
    // connection key, and a nonzero value tells the entry from a seed.
    auto update = [&](KRB_NAME_ID id) {
        if (id == 0) GANDE_INTERNAL_ERROR("iname", WUD_FILTER_SOURCE);
        if (remove) m_kwf_names->erase(id);
        else m_kwf_names->insert(id, id);
    };
    for (const KRB_ATOM_OTERM* oterm : node->oterms())
        if (oterm != nullptr) update(oterm->get_instance_name_id());
    update(node->get_instance_name_id());
    return true;
}

void GANDE_WUD_KWF_FILTER::mark_nodes(KRB_ATOM_NETLIST* netlist, std::uint32_t flag)
{
    if (m_kwf_names->empty()) return;
    if (netlist == nullptr) GANDE_INTERNAL_ERROR("netlist", WUD_FILTER_SOURCE);
    // Clearing the whole netlist first keeps flags of an earlier run from bringing in atoms that
    // are not on the node list.
    for (KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL))
        if (atom != nullptr) atom->clear_flags(flag);
    for (KRB_ATOM_NODE* atom : *m_nodes) {
        if (atom == nullptr) GANDE_INTERNAL_ERROR("node", WUD_FILTER_SOURCE);
        atom->set_flags(flag);
    }
}

bool GANDE_WUD_KWF_FILTER::collect_connections(KRB_ATOM_NETLIST* netlist)
{
    // With no names, an earlier connection map is left as it was. Otherwise the map is built anew,
    // which discards removals and marks made before, so remove_connection belongs after this call.
    if (m_kwf_names->empty()) return true;
    if (netlist == nullptr) GANDE_INTERNAL_ERROR("netlist", WUD_FILTER_SOURCE);
    mark_nodes(netlist, FILTER_FLAG);
    // About as many connections as names (an atom and its output, each
    // driving a load or two): sized once rather than grown step by step.
    m_kwf_connections = std::make_unique<CONNECTION_MAP>(static_cast<std::uint32_t>(m_kwf_names->size()));
    const BOXAL_CLKBUF_FIX_ATOM_NETLIST* fixer = BOXAL_ENV::get_boxal_clkbuf_fix_atom_netlist();
    // Records the loads under whatever m_src_name_id holds at that moment, so the caller must set
    // it first.
    auto add_flagged_fanouts = [&](const KRB_ATOM_OTERM* oterm) {
        for (const KRB_ATOM_ITERM* iterm : oterm->fanout()) {
            const KRB_ATOM_NODE* dst_node = iterm != nullptr ? iterm->get_node() : nullptr;
            if (dst_node == nullptr) GANDE_INTERNAL_ERROR("dst_node", WUD_FILTER_SOURCE);
            if (dst_node->test_flags(FILTER_FLAG)) add_connection(iterm);
        }
    };
    for (KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL)) {
        if (atom == nullptr || !atom->test_flags(FILTER_FLAG)) continue;
        for (const KRB_ATOM_OTERM* oterm : atom->oterms()) {
            if (oterm == nullptr) continue;
            m_src_name_id = oterm->get_instance_name_id();
            add_flagged_fanouts(oterm);
        }
        // Either buffer of a clock-buffer pair may drive the other's loads.
        const int alternate_id = fixer != nullptr ? fixer->get_alternate_clkbuf(atom->get_id()) : -1;
        const GANDE_ENV* env = alternate_id >= 0 ? GANDE_ENV::get_env() : nullptr;
        const GANDE_DESIGN* design = env != nullptr ? env->get_design() : nullptr;
        const KRB_ATOM_NODE* alternate = design != nullptr ? design->get_krb_atom_node(alternate_id) : nullptr;
        if (alternate == nullptr) continue;
        const KRB_ATOM_OTERM* o1 = atom->get_preferred_oterm();
        const KRB_ATOM_OTERM* o2 = alternate->get_preferred_oterm();
        if (o1 == nullptr || o2 == nullptr) continue;
        // The sources are crossed: if this atom drives X and its alternate drives Y, this adds
        // alternate to X and atom to Y, provided X and Y are flagged. The loop above has already
        // added atom to X.
        m_src_name_id = o2->get_instance_name_id();
        add_flagged_fanouts(o1);
        m_src_name_id = o1->get_instance_name_id();
        add_flagged_fanouts(o2);
    }
    // keep_dest takes 0 as "no particular source"; a leftover id would tie it to the last atom
    // walked.
    m_src_name_id = 0;
    return true;
}

void GANDE_WUD_KWF_FILTER::put_key(std::uint32_t source_id, std::uint32_t dest_id, bool add, bool mark)
{
    const std::uint64_t key = connection_key(source_id, dest_id);
    if (add) {
        m_kwf_connections->insert(key, 0);
        return;
    }
    m_kwf_connections->erase(key);
    // The marked key is inserted whether or not it was collected before.
    if (mark) m_kwf_connections->insert(key, 1);
}

// A destination may be named by its atom or by an output, so one connection yields several keys.
// Adding and removing share this walk to reach the same keys, which for atoms other than RAMs
// holds only while their output fanout is unchanged.
void GANDE_WUD_KWF_FILTER::for_each_key(std::uint32_t source_id, const KRB_ATOM_ITERM* iterm, bool add, bool mark)
{
    const KRB_ATOM_NODE* node = iterm->get_node();
    if (node == nullptr) GANDE_INTERNAL_ERROR("node", WUD_FILTER_SOURCE);
    put_key(source_id, node->get_instance_name_id(), add, mark);
    if (node->is_ram()) {
        for (const KRB_ATOM_OTERM* oterm : node->oterms())
            if (oterm != nullptr) put_key(source_id, oterm->get_instance_name_id(), add, mark);
        return;
    }
    const KRB_ATOM_OTERM* preferred = node->get_preferred_oterm();
    if (preferred != nullptr) put_key(source_id, preferred->get_instance_name_id(), add, mark);
    // When the preferred output is missing or drives nothing, the first output with fanout also
    // stands for the atom. An idle preferred output and a driving second one thus give three keys:
    // atom, preferred and second.
    if (preferred == nullptr || !preferred->has_fanout()) {
        for (const KRB_ATOM_OTERM* oterm : node->oterms())
            if (oterm != nullptr && oterm->has_fanout()) {
                put_key(source_id, oterm->get_instance_name_id(), add, mark);
                break;
            }
    }
}

void GANDE_WUD_KWF_FILTER::add_connection(const KRB_ATOM_ITERM* iterm) { for_each_key(m_src_name_id, iterm, true, false); }

void GANDE_WUD_KWF_FILTER::remove_connection(const KRB_ATOM_ITERM* iterm, bool mark)
{
    // The source comes from the terminal itself, so m_src_name_id is neither needed nor changed
    // here.
    const KRB_ATOM_OTERM* src = iterm != nullptr ? iterm->get_source() : nullptr;
    if (src == nullptr) GANDE_INTERNAL_ERROR("src", WUD_FILTER_SOURCE);
    if (m_kwf_connections == nullptr) m_kwf_connections = std::make_unique<CONNECTION_MAP>();
    for_each_key(src->get_instance_name_id(), iterm, false, mark);
}

void GANDE_WUD_KWF_FILTER::remove_connection_by_switch(const KRB_ATOM_ITERM* iterm)
{
    static const bool use_wildcards = cfg_is_on("wud_kwf_filter_use_wildcards", true);
    // With the switch on, keep_dest still accepts the connection and reports value 1; with it off,
    // the connection is rejected.
    remove_connection(iterm, use_wildcards);
}

// Null means absent, while a pointer to 0 means a seed, so callers must test the pointer before
// the value. It points into the set and should be used before the set changes.
const std::uint32_t* GANDE_WUD_KWF_FILTER::find_name(const std::string& name) const
{
    if (m_kwf_names->empty()) return nullptr;
    // "" is id 0; any other text the set holds was interned.
    const KRB_NAME_ID id = krb_find_instance_name(name);
    if (id == 0 && !name.empty()) return nullptr;
    auto it = m_kwf_names->find(id);
    return it != m_kwf_names->end() ? &it->second : nullptr;
}

bool GANDE_WUD_KWF_FILTER::keep_name(const std::string& name) { return find_name(name) != nullptr; }

bool GANDE_WUD_KWF_FILTER::keep_net(const std::string& name)
{
    const std::uint32_t* entry = find_name(name);
    // A seed and an unknown name both store 0, so only the return value tells them apart.
    m_src_name_id = entry != nullptr ? *entry : 0;
    return entry != nullptr;
}

bool GANDE_WUD_KWF_FILTER::keep_dest(const std::string& name, int* value)
{
    // Source 0 accepts any destination, even one outside the name set, which is how a seed keeps
    // its whole net.
    if (m_src_name_id == 0) return true;
    const std::uint32_t* entry = find_name(name);
    if (entry == nullptr) return false;
    if (*entry == 0) return true;
    if (m_kwf_connections == nullptr) return false;
    auto found = m_kwf_connections->find(connection_key(m_src_name_id, *entry));
    if (found == m_kwf_connections->end()) return false;
    // Written only for a connection found in the map: 0 if collected, 1 if marked. The earlier
    // true returns leave the caller's value untouched.
    if (value != nullptr) *value = static_cast<int>(found->second);
    return true;
}
