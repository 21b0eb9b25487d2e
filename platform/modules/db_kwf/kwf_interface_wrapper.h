#pragma once
// The routing-constraint module "db_kwf", loaded by name. Routing
// constraints are a set of nets; a net (an atom output terminal whose
// signal the router carries) is a list of routing steps, and each step
// offers one or more routing elements (choices) the router may use there.
//
// The module keeps one current wrapper for the whole process, which the
// router reads: the factory makes a new, empty wrapper and installs it;
// installing another deletes the one before; deleting the current one
// leaves none current. KWF_DB_MANAGER keeps persistent copies addressed by
// a path. Callers include only this header: the functions below load the
// module on first use and call its one entry, "kwf_drl_get_api". When the
// module can't be loaded they answer null or false and do nothing.
#include "kfm_thr/thr_drl.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_molp/molp_types.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

class KRB_ATOM_NETLIST;
class KRB_ATOM_NODE;
class KRB_RE_NETLIST;
class MOLP_DIE_INFO;

// Step flags, by kind (the bit number in KWF_STEP::flags).
enum KWF_STEP_FLAG : int {
    // The step may take any element of its choices' kind (a wildcard).
    KWF_STEP_FLAG_WILDCARD = 0,
    // Demoted: the router starts from the step but may leave it.
    KWF_STEP_FLAG_DEMOTED = 3,
    // The router never rips the step up.
    KWF_STEP_FLAG_IS_HARD = 7,
};

struct KWF_STEP {
    std::vector<MOLP_GID> choices;
    std::uint32_t flags = 0;
    bool operator==(const KWF_STEP&) const = default;
    bool test_flag(int kind) const { return kind >= 0 && kind < 32 && (flags >> kind & 1u) != 0; }
    void set_flag(int kind, bool on)
    {
        if (kind < 0 || kind >= 32) return;
        if (on) flags |= 1u << kind;
        else flags &= ~(1u << kind);
    }
};

// A destination the net's routing reaches: an atom's name (or the name of
// one of its output terminals), where that atom stood (MOLP_ILLEGAL_GID
// when unknown), and a value: 0 the connection holds as it was, 1 only the
// net's elements hold (the router may reach this destination another way).
struct KWF_DEST {
    std::string name;
    MOLP_GID gid = MOLP_ILLEGAL_GID;
    int value = 0;
    bool operator==(const KWF_DEST&) const = default;
};

// Decides what of a constraint set stays (KWF_INTERFACE_WRAPPER::filter,
// demote). For each net the wrapper asks keep_net with its name, then
// keep_dest for each destination in order; a net without destinations
// applies to all of them and stays only when keep_any_dest says so.
class KWF_FILTER {
public:
    virtual ~KWF_FILTER() = default;
    virtual bool keep_name(const std::string& name) = 0;
    virtual bool keep_net(const std::string& name) = 0;
    // VALUE (may be null) receives the destination's new value.
    virtual bool keep_dest(const std::string& name, int* value) = 0;
    // False: nets of a single step are dropped.
    virtual bool keep_one_hops() { return true; }
    virtual bool keep_any_dest() { return true; }
};

// Told of each routing element that two nets claim (see check_conflicts).
class KWF_CONFLICT_MESSENGER {
public:
    virtual ~KWF_CONFLICT_MESSENGER() = default;
    virtual void report_conflict(const std::string& name1, const std::string& name2, const std::string& resource) = 0;
};

struct KWF_NET {
    // The terminal's name: its own hierarchical name, else its atom's
    // followed by "." and the output port type.
    std::string name;
    // The driving atom's hierarchical name and the terminal's port type.
    std::string atom;
    int port_type = -1;
    std::vector<KWF_STEP> steps;
    // The destinations; none: the constraints hold for every destination.
    std::vector<KWF_DEST> dests;
    // Where the driving atom stood; MOLP_ILLEGAL_GID when unknown.
    MOLP_GID gid = MOLP_ILLEGAL_GID;
    bool operator==(const KWF_NET&) const = default;
};

class KWF_INTERFACE_WRAPPER {
public:
    virtual ~KWF_INTERFACE_WRAPPER() = default;

    virtual int get_num_nets() const = 0;
    // The nets in the order they were added or read.
    virtual const std::vector<KWF_NET>& get_nets() const = 0;
    // Null when no net has NAME.
    virtual const KWF_NET* find_net(const std::string& name) const = 0;
    // Adds NET, replacing a net of the same name.
    virtual void add_net(const KWF_NET& net) = 0;
    virtual int get_kind() const = 0;
    virtual int get_level() const = 0;

    // Replaces the constraints with the routing of RE_NETLIST: every output
    // terminal attached to routing elements is a net taking the elements of
    // the routes that start there one step each, each element once: a route
    // from its first element out, branch by branch, the routes in global-id
    // order of their first elements. KIND and LEVEL are recorded as what the
    // constraints preserve. False (and no nets) without either netlist.
    virtual bool build_from_re_netlist(const KRB_ATOM_NETLIST* netlist, const KRB_RE_NETLIST* re_netlist, int kind,
                                       int level) = 0;

    // Writes the constraints as a ".kwf" file (format in kwf_text.h). With
    // WITH_NAMES and a NETLIST, a comment before each net says whether its
    // atom is still in the netlist. Never written through a symbolic link;
    // false when the file can't be written.
    virtual bool write_text_file(const std::string& file, bool with_names, const KRB_ATOM_NETLIST* netlist) const = 0;
    // Replaces the constraints with those of a ".kwf" file. A file that
    // can't be read or is malformed is one user error naming the file (and
    // the line); the answer is false and the wrapper keeps what it had.
    virtual bool read_text_file(const std::string& file) = 0;

    // RAMs that were split: the nets they drive lose their constraints (the
    // parts are routed anew). False for a null atom in the list.
    virtual bool adjust_for_ram_split(const std::vector<KRB_ATOM_NODE*>& rams) = 0;
    // Renames each net to the current name of its atom's terminal of the
    // same port type in NETLIST. A net whose atom or terminal is gone is
    // dropped, unless QUICKMEND is on (quickmend brings changed logic back
    // under the same names). False without a netlist.
    virtual bool adjust_port_names(const KRB_ATOM_NETLIST* netlist, bool quickmend) = 0;
    // Before routing: drops empty steps, repeated choices within a step and
    // nets left without steps.
    virtual void complete() = 0;
    virtual bool is_complete() const = 0;
    // After a load: indexes the nets by name (until then find_net searches).
    virtual void post_load() = 0;

    // ---- preserved routing ----
    // Reads a ".kwf" file in place of the constraints: with REPORT a bad file
    // posts its user error, else nothing is posted; with POST_LOAD the nets
    // are indexed. False (and the constraints as they were) for a bad file.
    virtual bool read_file(const std::string& file, bool report, bool post_load) = 0;
    // Keeps what FILTER keeps (FLAGS unused): a net whose name keep_net
    // refuses goes; a destination keep_dest refuses goes, one it keeps takes
    // the value it gives; a net that had destinations and keeps none goes; a
    // net without destinations stays only when keep_any_dest; without
    // keep_one_hops, a net of one step goes. The nets kept.
    virtual int filter(KWF_FILTER* filter, int flags) = 0;
    // Adds the nets of OTHER. FLAGS 0: a net already here stays as it is;
    // 1: OTHER's replaces it.
    virtual void merge(const KWF_INTERFACE_WRAPPER& other, int flags) = 0;
    // Each routing element that a step of one choice claims for two nets is
    // reported once per later net (the atoms driving the first claimant
    // and the later net, the element as "0x%08x"); the later net loses that step, so no element stays
    // claimed twice. The number of conflicts.
    virtual int check_conflicts(KWF_CONFLICT_MESSENGER* messenger) = 0;
    // Demotes every step of the nets FILTER names (keep_name of the net's
    // name or atom, or of one destination): the step loses IS_HARD and is
    // flagged DEMOTED. The nets demoted.
    virtual int demote(KWF_FILTER* filter) = 0;
    // Drops the nets without destinations (those that hold for all of
    // them); the number dropped.
    virtual int remove_all_dest_constraints() = 0;
    // Name test: some net is named NAME, is driven by the atom NAME, or
    // reaches a destination NAME.
    virtual bool has_name(const std::string& name) const = 0;
    // Location test: nothing in the constraints places the atom NAME
    // anywhere but GID (the nets it drives and the destinations naming it
    // that record a place).
    virtual bool location_matches(const std::string& name, MOLP_GID gid) const = 0;
    // Where the constraints place each atom they name (a net's driving atom,
    // a destination) at a legal global id: its first such place. Null while
    // the nets are not indexed (a file read without POST_LOAD).
    virtual const std::unordered_map<std::string, MOLP_GID>* get_gid_map() const = 0;
};

// The choices of one step, one at a time, with what the die says of each:
// whether it is a placement block or a routing element, the element's code,
// its coordinates (x, y, third and the index within its tile) and its power
// tile. A die that does not know the choice answers -1 for them.
class KWF_ROUTE_CONSTRAINT_CHOICE_ITERATOR {
public:
    KWF_ROUTE_CONSTRAINT_CHOICE_ITERATOR(const KWF_STEP& step, const MOLP_DIE_INFO* die)
        : m_step(&step), m_die(die)
    {
    }
    bool valid() const { return m_at < m_step->choices.size(); }
    void next() { ++m_at; }
    MOLP_GID get_gid() const { return m_step->choices[m_at]; }
    bool is_block() const { return !molp_is_router_id(get_gid()) && get_gid() != MOLP_ILLEGAL_GID; }
    bool is_routing_element() const { return molp_is_router_id(get_gid()); }
    // Query 0: the element code (MOLP_ELEMENT); -1 when unknown.
    int get_type(int query) const
    {
        if (query != 0 || !knows_choice()) return -1;
        return static_cast<int>(m_die->get_element_enum_of_gid(get_gid()));
    }
    // Queries 0 to 3: x, y, third coordinate, index of the gid; -1 unknown.
    int get_coordinate(int query) const
    {
        if (query == 3) return static_cast<int>(molp_gid_index(get_gid()));
        int xyz[3] = {-1, -1, -1};
        if (query < 0 || query > 2 || !knows_choice() ||
            !m_die->get_location_of_gid(get_gid(), &xyz[0], &xyz[1], &xyz[2]))
            return -1;
        return xyz[query];
    }
    // The power tile; -1 without one.
    int get_tile() const { return knows_choice() ? molp_get_tile_id(m_die, get_gid()) : -1; }

private:
    // The die has the side of the choice loaded.
    bool knows_choice() const
    {
        if (m_die == nullptr || !valid() || get_gid() == MOLP_ILLEGAL_GID) return false;
        if (m_die->get_place_info() == nullptr) return false;
        return !is_routing_element() || m_die->get_route_info() != nullptr;
    }

    const KWF_STEP* m_step;
    const MOLP_DIE_INFO* m_die;
    std::size_t m_at = 0;
};

// Same kind, level and nets in the same order.
inline bool kwf_wrappers_equal(const KWF_INTERFACE_WRAPPER& a, const KWF_INTERFACE_WRAPPER& b)
{
    return a.get_kind() == b.get_kind() && a.get_level() == b.get_level() && a.get_nets() == b.get_nets();
}

// The module's entry table.
struct KWF_DRL_API {
    KWF_INTERFACE_WRAPPER* (*get_current)();
    void (*set_current)(KWF_INTERFACE_WRAPPER* wrapper);
    KWF_INTERFACE_WRAPPER* (*factory)();
    void (*destroy)(KWF_INTERFACE_WRAPPER* wrapper);
    KWF_INTERFACE_WRAPPER* (*make_detached)();
    bool (*db_exists)(const std::string& path);
    KWF_INTERFACE_WRAPPER* (*db_load)(const std::string& path);
    bool (*db_save)(const std::string& path, const KWF_INTERFACE_WRAPPER* wrapper);
    bool (*db_remove)(const std::string& path);
};
using KWF_DRL_GET_API_FN = const KWF_DRL_API* (*)();

// The module's entries; null when it can't be loaded. The module stays
// loaded from the first use on.
inline const KWF_DRL_API* kwf_drl_api()
{
    static const KWF_DRL_API* api = []() -> const KWF_DRL_API* {
        THR_DRL_HANDLE module = thr_drl_load("db_kwf");
        if (module == nullptr) return nullptr;
        auto get = reinterpret_cast<KWF_DRL_GET_API_FN>(thr_drl_find_function(module, "kwf_drl_get_api"));
        return get != nullptr ? get() : nullptr;
    }();
    return api;
}

// The process's current wrapper; null when there is none.
inline KWF_INTERFACE_WRAPPER* kwf_drl_get_kwf_wrapper_ptr()
{
    const KWF_DRL_API* api = kwf_drl_api();
    return api != nullptr ? api->get_current() : nullptr;
}
// Installs WRAPPER (owned from now on) as the current one; a current one
// before it is deleted. Null leaves none current.
inline void kwf_drl_set_kwf_wrapper_ptr(KWF_INTERFACE_WRAPPER* wrapper)
{
    if (const KWF_DRL_API* api = kwf_drl_api()) api->set_current(wrapper);
}
// A new empty wrapper, installed as the current one.
inline KWF_INTERFACE_WRAPPER* kwf_drl_kwf_wrapper_factory()
{
    const KWF_DRL_API* api = kwf_drl_api();
    return api != nullptr ? api->factory() : nullptr;
}
// Deletes WRAPPER; when it is the current one, none is current afterwards.
inline void kwf_drl_kwf_wrapper_delete(KWF_INTERFACE_WRAPPER* wrapper)
{
    if (const KWF_DRL_API* api = kwf_drl_api()) api->destroy(wrapper);
}
// A new empty wrapper that is not installed (the caller deletes it with
// kwf_drl_kwf_wrapper_delete or installs it).
inline KWF_INTERFACE_WRAPPER* kwf_drl_kwf_wrapper_make_detached()
{
    const KWF_DRL_API* api = kwf_drl_api();
    return api != nullptr ? api->make_detached() : nullptr;
}

// Persistent copies of wrappers, one per path (a ".kwf" file there).
class KWF_DB_MANAGER {
public:
    static bool exists_yem(const std::string& path)
    {
        const KWF_DRL_API* api = kwf_drl_api();
        return api != nullptr && api->db_exists(path);
    }
    // A new wrapper (not installed) read from the copy at PATH; null when
    // there is none or it can't be read (nothing is posted: a missing or
    // damaged copy is the caller's to report).
    static KWF_INTERFACE_WRAPPER* load_yem(const std::string& path)
    {
        const KWF_DRL_API* api = kwf_drl_api();
        return api != nullptr ? api->db_load(path) : nullptr;
    }
    // Replaces the copy at PATH with WRAPPER; false when it can't be written.
    static bool save_yem(const std::string& path, const KWF_INTERFACE_WRAPPER* wrapper)
    {
        const KWF_DRL_API* api = kwf_drl_api();
        return api != nullptr && wrapper != nullptr && api->db_save(path, wrapper);
    }
    // Removes the copy at PATH; false when there was none.
    static bool remove_yem(const std::string& path)
    {
        const KWF_DRL_API* api = kwf_drl_api();
        return api != nullptr && api->db_remove(path);
    }
};
