#pragma once
// The fitter's per-compile model of the design: one record per atom of the
// atom netlist, indexed by atom id, holding the atom and the first unique
// pin id of its output and input pins. The hub makes it over its netlist;
// construction performs the basic load of the table.
#include "fitter/gande/gande_device.h"
#include "fitter/gande/gande_export.h"
#include "db_krb_atom/krb_port_type.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class BOXAL_LOCKED_CONSTRAINT;
class GANDE_ENV;
class GANDE_LCELL_ATOM_UTIL;
class KRB_ATOM_ITERM;
class KRB_ATOM_NODE;
class KRB_ATOM_OTERM;
class ZAL_INSTANCE_NAME;

struct GANDE_ATOM_INFORMATION {
    KRB_ATOM_NODE* atom_node;
    int first_unique_pin_id[GANDE_DEVICE::NUM_PORT_PIN_DIRECTIONS];
};

class GANDE_EXPORT GANDE_DESIGN {
public:
    // Switches read at construction, in this order.
    enum SWITCH : int {
        NETLIST_CHANGE_DEBUG,
        ATOM_ASSIGN_DEBUG,
        VERBOSE_DEBUG,
        DUMP_USER_LOCATION_CONSTRAINTS,
        CORRAL_OLD_STYLE,
        ALWAYS_ENFORCE_COMPATIBLE_LOCATION_CONSTRAINTS,
        FLR_PROPAGATE_DEBUG,
        NO_DEMOTE_EC_ASSIGNMENTS,
        PREFER_ABSOLUTE_ASGNS,
        MERGE_ZRG_AND_CSF_LOCATION_CONSTRAINTS,
        MERGE_LOCKED_ZRG_AND_LOCATION,
        ALWAYS_USE_THIRD,
        DUMP_NETLIST_COOKIE,
        COOKIE_IGNORES_ATOM_IDS,
        CONSIDER_MAX_FANOUT_REQUIREMENTS,
        NUM_SWITCHES
    };
    static constexpr std::uint32_t NO_LOCATION = 0xFFFFFFFFu;
    static constexpr int MAX_PIN_ID = 2126008811;

    explicit GANDE_DESIGN(GANDE_ENV* env);
    virtual ~GANDE_DESIGN();
    GANDE_DESIGN(const GANDE_DESIGN&) = delete;
    GANDE_DESIGN& operator=(const GANDE_DESIGN&) = delete;

    GANDE_ENV* get_env() const { return m_env; }
    bool is_switch_on(SWITCH s) const { return m_switches[s]; }

    // Rebuilds the table, the record pool and the pin numbering from the
    // hub's atom netlist (its whole hierarchy).
    void load_basic_atom_information();

    // Ids and nodes.
    std::uint32_t get_atom_id(const KRB_ATOM_NODE* atom_node) const;
    int get_num_atoms() const;
    // Without `recount` the largest id of the table (-1 when empty); with it
    // the largest id met by a walk of the netlist.
    int get_max_atom_id(bool recount) const;
    // Null for an id without an atom; an id outside the table is an
    // internal error.
    KRB_ATOM_NODE* get_krb_atom_node(int atom_id) const;
    // Enters an atom made after the load, growing the table as needed; an
    // id already taken is an internal error. The flag asks for the atom's
    // user constraints to be loaded too (there are none to load yet).
    bool insert_atom(KRB_ATOM_NODE* atom, bool load_constraints);
    const std::vector<KRB_ATOM_NODE*>& get_new_atom_list() const { return m_new_atom_list; }
    void reset_new_atom_list() { m_new_atom_list.clear(); }

    // Names.
    std::string get_atom_name(int atom_id) const;
    std::string get_atom_type_name_for_atom(int atom_id, bool debug) const;
    std::string get_atom_short_debug_name(int atom_id) const;
    std::string get_atom_debug_name(int atom_id) const;
    std::string get_oterm_name(int atom_id, int output_port_type, unsigned short literal_index) const;
    const ZAL_INSTANCE_NAME* get_zal_instance_name(int atom_id) const;

    // Region block types: the one atom type a region holds (990 when none or
    // several), and every (atom type, implementation) pair it accepts.
    int get_region_block_type(const BOXAL_LOCKED_CONSTRAINT* region) const;
    bool get_all_region_block_types(const BOXAL_LOCKED_CONSTRAINT* region,
                                    std::vector<std::pair<int, int>>* region_block_types) const;

    // Unique pin ids: per direction a dense numbering over all atoms.
    int get_unique_pin_id(int atom_id, GANDE_DEVICE::PORT_PIN_DIRECTION direction, int port_type,
                          int literal_index) const;
    int get_unique_pin_id(int atom_id, DB_INPUT_PORT_TYPE port_type, int literal_index) const;
    int get_unique_pin_id(int atom_id, DB_OUTPUT_PORT_TYPE port_type, int literal_index) const;
    int get_unique_pin_id(const KRB_ATOM_ITERM* iterm) const;
    int get_unique_pin_id(const KRB_ATOM_OTERM* oterm) const;
    int get_max_assigned_unique_pin_id(int port_direction) const;

    // Netlist cookie and dumps.
    std::uint64_t get_cookie() const;
    void dump_locations_annotated_on_atoms(const char* file_name) const;

    // printf into one static buffer shared by every call (texts longer than
    // the buffer are cut).
    static const char* printf_string_to_cstr(const char* format, ...) __attribute__((format(printf, 1, 2)));

    // Process-wide element tables, rebuilt from the current device by each
    // construction.
    static bool element_uses_third_coordinate(int element);
    static bool element_is_atom_level(int element);
    static bool element_648_seen();

    // The family's logic-cell maker; not owned.
    void set_lcell_atom_util(GANDE_LCELL_ATOM_UTIL* util) { m_lcell_atom_util = util; }
    GANDE_LCELL_ATOM_UTIL* get_lcell_atom_util() const { return m_lcell_atom_util; }

    // Records taken from the pool so far (for load-cost tracing).
    static std::size_t get_num_pool_blocks_made();

private:
    class RECORD_POOL;

    void free_atom_information();
    void check_atom_id(int atom_id) const;
    const GANDE_ATOM_INFORMATION& record_of(int atom_id) const;
    void build_element_tables() const;
    void report_unsupported_atoms(const std::vector<KRB_ATOM_NODE*>& unsupported) const;

    GANDE_ENV* m_env;
    std::vector<GANDE_ATOM_INFORMATION*> m_atom_information_vector;
    std::vector<KRB_ATOM_NODE*> m_new_atom_list;
    std::unique_ptr<RECORD_POOL> m_pool;
    int m_unique_pin_id_counter[GANDE_DEVICE::NUM_PORT_PIN_DIRECTIONS] = {0, 0};
    bool m_switches[NUM_SWITCHES] = {};
    GANDE_LCELL_ATOM_UTIL* m_lcell_atom_util = nullptr;
};
