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
#include "vlg_molp/molp_types.h"

#include <string>
#include <vector>

class KRB_ATOM_NETLIST;
class KRB_ATOM_NODE;
class KRB_RE_NETLIST;

struct KWF_STEP {
    std::vector<MOLP_GID> choices;
    bool operator==(const KWF_STEP&) const = default;
};

struct KWF_NET {
    // The terminal's name: its own hierarchical name, else its atom's
    // followed by "." and the output port type.
    std::string name;
    // The driving atom's hierarchical name and the terminal's port type.
    std::string atom;
    int port_type = -1;
    std::vector<KWF_STEP> steps;
    bool operator==(const KWF_NET&) const = default;
};

// Which nets keep their routing constraints when a wrapper is filtered.
class KWF_FILTER {
public:
    virtual ~KWF_FILTER() = default;
    // True: NET keeps its constraints.
    virtual bool keep_net(const KWF_NET& net) const = 0;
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
    // terminal attached to routing elements is a net taking those elements
    // one step each, in global-id order. KIND and LEVEL are recorded as what
    // the constraints preserve. False (and no nets) without either netlist.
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
    // Drops the nets FILTER does not keep (MODE 0, the only mode, keeps the
    // order of the rest). False without a filter or for another mode.
    virtual bool filter_nets(int mode, const KWF_FILTER* filter) = 0;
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
