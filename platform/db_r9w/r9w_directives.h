#pragma once
// Atom-to-cell directives: for atom terminals, the cell ports they map to
// (a list of symbols), and for atoms, metadata values under keys (symbols).
// A terminal is known by its atom id, direction, port type and literal index,
// or by its logical port (whose port symbol names the direction and type).
#include "db_krb_atom/krb_atom_logical_port.h"
#include "db_wif/wif_model.h"
#include "kfm_blix/blix.h"

#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

class KRB_ATOM_ITERM;
class KRB_ATOM_NETLIST;
class KRB_ATOM_OTERM;

struct R9W_TERM_KEY {
    int atom_id = -1;
    bool output = false;
    int port_type = 0;
    unsigned literal_index = 0;
    auto operator<=>(const R9W_TERM_KEY&) const = default;
    static R9W_TERM_KEY of(const KRB_ATOM_ITERM* term);
    static R9W_TERM_KEY of(const KRB_ATOM_OTERM* term);
    // A port symbol outside the input and output port-type namespaces is an
    // internal error.
    static R9W_TERM_KEY of(const KRB_ATOM_LOGICAL_PORT& port);
};

class R9W_DIRECTIVES {
public:
    using SYMBOLS = std::vector<BLIX>;

    virtual ~R9W_DIRECTIVES() = default;

    // Maps a terminal to a cell port: `append` adds to the list, otherwise
    // the list becomes that one symbol.
    void set_atom_mapping(const R9W_TERM_KEY& term, BLIX port, bool append = true);
    void set_atom_mapping(const KRB_ATOM_ITERM* term, BLIX port, bool append = true);
    void set_atom_mapping(const KRB_ATOM_OTERM* term, BLIX port, bool append = true);
    void set_atom_mapping(const KRB_ATOM_LOGICAL_PORT& term, BLIX port, bool append = true);
    // The list of the terminal; empty when it has none.
    const SYMBOLS& get_atom_mapping(const R9W_TERM_KEY& term) const;
    const SYMBOLS& get_atom_mapping(const KRB_ATOM_ITERM* term) const;
    const SYMBOLS& get_atom_mapping(const KRB_ATOM_OTERM* term) const;
    const SYMBOLS& get_atom_mapping(const KRB_ATOM_LOGICAL_PORT& term) const;
    void delete_atom_mapping(const R9W_TERM_KEY& term) { m_mappings.erase(term); }
    // Every mapping of the atom.
    void delete_atom_mapping(int atom_id);

    void set_atom_metadata(int atom_id, BLIX key, BLIX value);
    // BLIX::NULL_VALUE when the atom has no value under the key.
    BLIX get_atom_metadata(int atom_id, BLIX key) const;
    // Every (key, value) pair of the atom, in key order; empty when none.
    std::vector<std::pair<BLIX, BLIX>> get_atom_metadata(int atom_id) const;
    // One key of the atom, or (with a null key) all of them.
    void delete_atom_metadata(int atom_id, BLIX key = BLIX::NULL_VALUE);

    // Metadata of one terminal under a key (e.g. the location a wire-LUT
    // took beside it), kept with the directives for the next compile.
    void set_port_metadata(const R9W_TERM_KEY& term, BLIX key, BLIX value);
    void set_port_metadata(const KRB_ATOM_ITERM* term, BLIX key, BLIX value);
    void set_port_metadata(const KRB_ATOM_OTERM* term, BLIX key, BLIX value);
    // BLIX::NULL_VALUE when the terminal has no value under the key.
    BLIX get_port_metadata(const R9W_TERM_KEY& term, BLIX key) const;
    BLIX get_port_metadata(const KRB_ATOM_LOGICAL_PORT& term, BLIX key) const;
    size_t get_port_metadata_count() const { return m_port_metadata.size(); }
    // Every terminal with a value under the key, in terminal order.
    std::vector<std::pair<R9W_TERM_KEY, BLIX>> get_port_metadata_of_key(BLIX key) const;

    bool empty() const { return m_mappings.empty() && m_metadata.empty() && m_port_metadata.empty(); }
    size_t get_mapping_count() const { return m_mappings.size(); }
    size_t get_metadata_count() const { return m_metadata.size(); }
    void clear();

    // Takes over the other's entries (the other's win); with `keys`, only
    // metadata under those keys, and no mappings.
    void merge(const R9W_DIRECTIVES& other, const std::set<BLIX>* keys = nullptr);
    // Keeps only the entries of the given atoms.
    void filter(const std::set<int>& atom_ids);
    // One line per entry, sorted: "MAP <atom> <in|out> <port> <index> <symbols>",
    // "META <atom> <key> <value>" and "PMETA <atom> <in|out> <port> <index>
    // <key> <value>"; false when the file can't be written.
    bool debug_dump(const KRB_ATOM_NETLIST* netlist, const std::string& path) const;
    std::string to_text() const;
    // Reads what to_text wrote; false (nothing changed) on a malformed line.
    bool from_text(const std::string& text);

private:
    std::map<R9W_TERM_KEY, SYMBOLS> m_mappings;
    std::map<std::pair<int, BLIX::VALUE>, BLIX> m_metadata;
    std::map<std::pair<R9W_TERM_KEY, BLIX::VALUE>, BLIX> m_port_metadata;
};

// The directives of the running compile (one per process).
class R9W_INTERFACE : public R9W_DIRECTIVES {
public:
    static R9W_INTERFACE* get_instance();
    static R9W_INTERFACE* get_or_create_instance();
    static R9W_INTERFACE* create_instance();
    static void destroy_instance();

    // Writes the directives under a name and reads them back: the file is
    // get_saved_directives_path of the name, written as a new file (never
    // through an existing file or a link). False when the file can't be
    // written, or is missing or damaged on reading (nothing changed then).
    bool save(const std::string& name) const;
    bool restore(const std::string& name, const KRB_ATOM_NETLIST* netlist);
    static bool delete_saved_directives(const std::string& name);
    // "<name>.r9w", a relative name taken in the database folder.
    static std::string get_saved_directives_path(const std::string& name);
    void debug_dump(const std::string& path) const { R9W_DIRECTIVES::debug_dump(nullptr, path); }

    // Atom clusters: groups of atoms whose port maps are rebuilt together.
    // Answers the new cluster's number.
    unsigned add_atom_cluster(const std::vector<int>& atom_ids);
    unsigned get_num_clusters() const { return static_cast<unsigned>(m_clusters.size()); }
    // Empty for a number out of range.
    const std::vector<int>& get_cluster_of_atoms(unsigned cluster) const;
    void clear_atom_clusters() { m_clusters.clear(); }

private:
    std::vector<std::vector<int>> m_clusters;
};

// A stored set of directives of one partition state: a model of the
// compilation database of type "r9w". Depopulating it frees the directives
// it holds until its owner fills it again.
class R9W_WIF_MODEL : public WIF_MODEL {
public:
    static const char* const s_model_type_string;
    R9W_WIF_MODEL() { get_header().set_type(s_model_type_string); }
    R9W_DIRECTIVES* get_r9w() { return &m_directives; }
    void depopulate()
    {
        m_directives.clear();
        m_populated = false;
    }
    bool is_populated() const { return m_populated; }
    void set_populated() { m_populated = true; }
    void set_atom_netlist(KRB_ATOM_NETLIST* netlist) { m_netlist = netlist; }
    KRB_ATOM_NETLIST* get_atom_netlist() const { return m_netlist; }

private:
    R9W_DIRECTIVES m_directives;
    KRB_ATOM_NETLIST* m_netlist = nullptr;
    bool m_populated = true;
};
