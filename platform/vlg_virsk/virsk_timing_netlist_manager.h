#pragma once
// The delay-calculation library's netlist manager.
//
// Process-wide, it caches loaded cell timing models by model name; common
// models (shared by every corner and part) may be kept when the others are
// unloaded.
//
// An instance serves one family and a list of timing corners: its timing
// database names the block netlist types of the current part, each with the
// database version and block traits of its timing modules, as the part's
// "<PART>.virsk.json" description gives them (tests may describe a part in
// memory instead). Timing corners are loaded per netlist type or for all;
// every load of a type is counted. Loading, counting and look-ups may run on
// any number of threads; a type's timing modules do not move once the
// database is loaded.
#include "vlg_virsk/virsk_timing_model.h"
#include "vlg_virsk/virsk_timing_modules.h"
#include "vlg_virsk/virsk_timing_netlist.h"

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class DEV_JSON_DOCUMENT;
class VIRSK_TIMING_NETLIST;
struct VIRSK_TIMING_ARC;

// What every netlist generated for a block netlist type starts from: the
// timing modules naming its ports and instances, and its arcs.
struct VIRSK_NETLIST_PROTOTYPE {
    std::shared_ptr<const VIRSK_TIMING_MODULES_INTERFACE> modules;
    std::vector<VIRSK_TIMING_ARC> arcs;
};

struct VIRSK_NETLIST_TYPE_DESCRIPTION {
    std::string name;
    int version = 0;
    std::vector<int> traits;
    // Fills the type's modules (ports, nets, capacitances, arcs) for a
    // description made in memory; may be empty.
    std::function<void(VIRSK_TIMING_MODULES_INTERFACE&)> build;
};

class VIRSK_TIMING_NETLIST_MANAGER {
public:
    // Loading a model that is loaded already changes nothing.
    static void load_cell_model(const std::string& name, bool common);
    static bool is_cell_model_loaded(const std::string& name);
    static std::size_t get_num_loaded_cell_models();
    // Drops every model, or every model but the common ones.
    static void unload_cell_models(bool keep_common_models);

    VIRSK_TIMING_NETLIST_MANAGER(int family, std::vector<VIRSK_TIMING_MODEL> models);
    ~VIRSK_TIMING_NETLIST_MANAGER();
    VIRSK_TIMING_NETLIST_MANAGER(const VIRSK_TIMING_NETLIST_MANAGER&) = delete;
    VIRSK_TIMING_NETLIST_MANAGER& operator=(const VIRSK_TIMING_NETLIST_MANAGER&) = delete;

    int get_family() const { return m_family; }
    const std::vector<VIRSK_TIMING_MODEL>& get_models() const { return m_models; }

    // Reads the netlist types of the current device's part: the part's
    // description registered in memory, else its description file. False
    // (no types) when there is no current device or no description; a
    // malformed file is reported as DEV_DESCRIPTION_ERROR by the reader.
    bool load_timing_db();
    // The netlist types of the database, in description order.
    std::vector<std::string> get_all_netlist_types() const;
    // Loads the timing corners of one netlist type, or of all. An unknown
    // type loads nothing.
    void load_timing_corner(const std::string& netlist_type);
    void load_timing_corner();
    bool is_timing_corner_loaded(const std::string& netlist_type) const;
    // How often the corners of a type were loaded by this manager.
    int get_num_timing_corner_loads(const std::string& netlist_type) const;
    // The timing modules of a type; null for a type the database lacks.
    const VIRSK_TIMING_MODULES_INTERFACE* get_timing_modules_interface(const std::string& netlist_type) const;

    // Describes a part in memory (replacing its file); an empty list removes
    // the description.
    static void register_part_description(const std::string& part_name,
                                          std::vector<VIRSK_NETLIST_TYPE_DESCRIPTION> types);
    // Called with the netlist type at the start of every load of one type,
    // on the loading thread (tests hold a load with it); empty: none.
    static void set_load_hook(std::function<void(const std::string&)> hook);
    // Parses a description document's text; throws DEV_DESCRIPTION_ERROR.
    static std::vector<VIRSK_NETLIST_TYPE_DESCRIPTION> parse_description(const std::string& text,
                                                                          const std::string& file_name);

    // The types of a description file: those parsed at the last read of
    // the same path when its text has not changed since. Throws
    // DEV_DESCRIPTION_ERROR.
    static std::shared_ptr<const std::vector<VIRSK_NETLIST_TYPE_DESCRIPTION>> read_description_file(
        const std::string& path);

    // Prototypes of netlist types, process-wide (tests describe blocks with
    // them); null removes a type's prototype.
    static void register_netlist_prototype(const std::string& netlist_type,
                                           std::shared_ptr<const VIRSK_NETLIST_PROTOTYPE> prototype);
    // A new netlist of the type with one corner per timing model of this
    // manager, over the prototype's modules and arcs; null without a
    // prototype. Any thread.
    std::unique_ptr<VIRSK_TIMING_NETLIST> generate_netlist(const std::string& netlist_type,
                                                           const std::string& name) const;
    // A new timing netlist of one block of the type (of the database's own
    // version, or of the one given): the type's ports and arcs, one corner
    // per timing model. Null for a type the database lacks. The types are
    // fixed once the database is loaded, so this takes no lock.
    std::unique_ptr<VIRSK_TIMING_NETLIST> generate_netlist(const std::string& netlist_type) const;
    std::unique_ptr<VIRSK_TIMING_NETLIST> generate_netlist(const std::string& netlist_type,
                                                           VIRSK_TIMING_DB_VERSION_ENUM version) const;
    // As generate_netlist, into `netlist`: a netlist the manager made before
    // (for any type) is renewed, its arcs written over the room its old arcs
    // took, so that a thread annotating one block after another allocates
    // next to nothing once its first netlist is made; null gets a new one.
    // False, the netlist untouched, for a type the database lacks.
    bool renew_netlist(std::unique_ptr<VIRSK_TIMING_NETLIST>& netlist, const std::string& netlist_type) const;
    bool renew_netlist(std::unique_ptr<VIRSK_TIMING_NETLIST>& netlist, const std::string& netlist_type,
                       VIRSK_TIMING_DB_VERSION_ENUM version) const;

private:
    struct TYPE {
        std::unique_ptr<VIRSK_TIMING_MODULES_INTERFACE> modules;
        int loads = 0;
    };
    static std::vector<VIRSK_NETLIST_TYPE_DESCRIPTION> read_description(const DEV_JSON_DOCUMENT& document);
    void add_types(const std::vector<VIRSK_NETLIST_TYPE_DESCRIPTION>& types);

    int m_family;
    std::vector<VIRSK_TIMING_MODEL> m_models;
    std::vector<std::string> m_order;
    std::map<std::string, TYPE> m_types;
    mutable std::mutex m_mutex;
};
