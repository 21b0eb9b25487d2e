#pragma once
// The routing-constraint filter of preserved routing: keeps a net when its
// source's name is in the name set, and a destination of it when the
// connection from that source to the destination was seen in the current
// atom netlist between atoms of the set (collect_connections). A name
// entered with id 0 (a seed name) keeps its whole net and counts as a
// destination of any net.
//
// Names are the atoms' and output terminals' instance-name texts, as the
// routing-constraint library writes them. The netlist interns every such
// text (one id per text), so the set holds the texts' ids: a look-up by text
// finds the text's id first, and a text never interned is in no set. Seed
// names are interned when the filter is made. A connection is the pair
// (source terminal's name id, destination's name id), kept as one 64-bit
// key (the text "<source id> -> <destination id>" names it in debug output).
#include "fitter/gande/gande_export.h"

#include "db_krb_atom/krb_instance_name.h"
#include "h/vek_hash_lite.h"
#include "modules/db_kwf/kwf_interface_wrapper.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

class KRB_ATOM_ITERM;
class KRB_ATOM_NETLIST;
class KRB_ATOM_NODE;

class GANDE_EXPORT GANDE_WUD_KWF_FILTER : public KWF_FILTER {
public:
    // A name's interned id -> its id, or 0 for a seed name.
    using NAME_MAP = VEK_HASH_LITE<KRB_NAME_ID, std::uint32_t>;
    using CONNECTION_MAP = VEK_HASH_LITE<std::uint64_t, std::uint32_t>;

    // Every seed name enters the name set with id 0.
    explicit GANDE_WUD_KWF_FILTER(const std::unordered_set<std::string>* seed_names = nullptr);
    ~GANDE_WUD_KWF_FILTER() override;
    GANDE_WUD_KWF_FILTER(const GANDE_WUD_KWF_FILTER&) = delete;
    GANDE_WUD_KWF_FILTER& operator=(const GANDE_WUD_KWF_FILTER&) = delete;

    bool keep_name(const std::string& name) override;
    bool keep_net(const std::string& name) override;
    bool keep_dest(const std::string& name, int* value) override;
    bool keep_one_hops() override { return m_keep_one_hops; }

    // Adds (or with REMOVE erases) the names of the atom's output terminals
    // and of the atom; the atom joins the node list either way. True.
    bool update_names(KRB_ATOM_NODE* node, bool remove);
    // Clears FLAG on every atom of NETLIST and sets it on the node list's.
    void mark_nodes(KRB_ATOM_NETLIST* netlist, std::uint32_t flag);
    // The connections between flagged atoms (see the header). True.
    bool collect_connections(KRB_ATOM_NETLIST* netlist);
    // Forgets the connections from the terminal's source into it; with MARK
    // they come back with value 1 (only the net's elements hold).
    void remove_connection(const KRB_ATOM_ITERM* iterm, bool mark);
    // As remove_connection, the mark from "wud_kwf_filter_use_wildcards"
    // (read once per process).
    void remove_connection_by_switch(const KRB_ATOM_ITERM* iterm);

    void set_keep_one_hops(bool keep) { m_keep_one_hops = keep; }
    bool names_empty() const { return m_kwf_names->empty(); }
    std::size_t num_names() const { return m_kwf_names->size(); }
    // Null before collect_connections.
    const CONNECTION_MAP* get_connections() const { return m_kwf_connections.get(); }
    const std::vector<KRB_ATOM_NODE*>& get_nodes() const { return *m_nodes; }

private:
    // The set's entry of a text, null when the text is not in the set.
    const std::uint32_t* find_name(const std::string& name) const;
    void add_connection(const KRB_ATOM_ITERM* iterm);
    // The keys from SOURCE_ID into the terminal's atom (see add_connection).
    void for_each_key(std::uint32_t source_id, const KRB_ATOM_ITERM* iterm, bool add, bool mark);
    void put_key(std::uint32_t source_id, std::uint32_t dest_id, bool add, bool mark);

    std::unique_ptr<NAME_MAP> m_kwf_names;
    std::unique_ptr<CONNECTION_MAP> m_kwf_connections;
    std::unique_ptr<std::vector<KRB_ATOM_NODE*>> m_nodes;
    std::uint32_t m_src_name_id = 0;
    bool m_keep_one_hops = true;
};

// The instance-name text the preservation code uses for an atom.
GANDE_EXPORT std::string gande_wud_kwf_name(const KRB_ATOM_NODE* atom);
