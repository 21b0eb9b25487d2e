#pragma once
// The netlist-modification report table ("<folder> Netlist Optimizations" in
// the compile report's current folder): records of the netlist edits,
// rewritten so that an atom's story reads as its outcome (created then
// deleted leaves nothing), ordered by node name and written by flush as
// seven columns.
#include "fitter/gande/gande_export.h"
#include "fitter/gande/gande_kub_table_names.h"

#include "db_krb_atom/krb_port_type.h"
#include "kfm_blix/blix.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <unordered_map>
#include <string>
#include <vector>

class GANDE_ENV;
class KRB_ATOM_NODE;
class KRB_ATOM_OTERM;
class KUB_TABLE_OBJECT;
class ZAL_INSTANCE_NAME;

// One netlist modification. Names are kept as ids in the hierarchy
// namespace of the record's partition (-1: the global namespace).
class GANDE_EXPORT GANDE_KUB_NETLIST_MOD {
public:
    // Every field empty; takes no sequence index.
    GANDE_KUB_NETLIST_MOD();
    // A record of NAME (null: no name). An action outside 1..12 is an
    // internal error. A merged-PLL record needs a source node or a source
    // oterm; one made from terminals (a destination oterm too, no nodes) is
    // indented by three spaces. The nodes and terminals are not kept.
    GANDE_KUB_NETLIST_MOD(const ZAL_INSTANCE_NAME* name, int wysiwyg_type, int action, int operation, int reason,
                          const KRB_ATOM_NODE* source_node, const KRB_ATOM_NODE* dest_node,
                          const KRB_ATOM_OTERM* source_oterm, const KRB_ATOM_OTERM* dest_oterm);

    const ZAL_INSTANCE_NAME* get_node_name() const { return get_iname(m_node_name_id); }
    const ZAL_INSTANCE_NAME* get_dest_node_name() const { return get_iname(m_dest_name_id); }
    std::uint32_t get_node_name_id() const { return m_node_name_id; }
    std::uint32_t get_dest_node_name_id() const { return m_dest_name_id; }
    int get_partition_id() const { return m_partition_id; }
    void set_dest_node(const ZAL_INSTANCE_NAME* name);

    int get_operation() const { return m_operation; }
    void set_operation(int operation) { m_operation = operation; }
    int get_reason() const { return m_reason; }
    void set_reason(int reason) { m_reason = reason; }
    int get_action() const { return m_action; }
    unsigned get_indent_size() const { return m_indent_size; }
    unsigned get_index() const { return m_index; }
    int get_nep_type() const { return m_nep_type; }
    int get_dest_nep_type() const { return m_dest_nep_type; }
    void set_dest_nep_type(int type) { m_dest_nep_type = type; }

    void set_output_port(BLIX symbol) { m_output_port = symbol.value(); }
    void set_output_port(DB_OUTPUT_PORT_TYPE type);
    void set_dest_input_port(BLIX symbol) { m_dest_input_port = symbol.value(); }
    void set_dest_input_port(DB_INPUT_PORT_TYPE type);
    void set_dest_output_port(BLIX symbol) { m_dest_output_port = symbol.value(); }
    void set_dest_output_port(DB_OUTPUT_PORT_TYPE type);
    DB_OUTPUT_PORT_TYPE get_output_port() const;
    DB_INPUT_PORT_TYPE get_dest_input_port() const;
    DB_OUTPUT_PORT_TYPE get_dest_output_port() const;
    BLIX get_output_port_symbol() const { return BLIX(m_output_port); }
    BLIX get_dest_input_port_symbol() const { return BLIX(m_dest_input_port); }
    BLIX get_dest_output_port_symbol() const { return BLIX(m_dest_output_port); }

    // The primitive's port names of the output port and of the destination
    // port (input first); empty when unset.
    void get_port_str(std::string& out) const;
    void get_dest_port_str(std::string& out) const;

    // The sequence index the next record takes.
    static std::uint32_t s_static_index;

private:
    const ZAL_INSTANCE_NAME* get_iname(std::uint32_t id) const;
    void set_tov_id(const ZAL_INSTANCE_NAME* name);

    std::int32_t m_operation = 0;
    std::int32_t m_action = 0;
    std::int32_t m_reason = 0;
    std::uint32_t m_node_name_id = 0;
    std::uint32_t m_dest_name_id = 0;
    std::int32_t m_partition_id = -1;
    std::int32_t m_nep_type;
    std::uint32_t m_output_port;
    std::int32_t m_dest_nep_type;
    std::uint32_t m_dest_input_port;
    std::uint32_t m_dest_output_port;
    std::uint32_t m_indent_size = 0;
    std::uint32_t m_index = 0;
};

// Sequence order: older first; two records of one index are an internal
// error.
struct GANDE_EXPORT GANDE_KUB_NETLIST_MOD_CHRONO_COMPARATOR {
    bool operator()(const GANDE_KUB_NETLIST_MOD& lhs, const GANDE_KUB_NETLIST_MOD& rhs) const;
};

// Report order: by name (the same name object first, then
// ZAL_INSTANCE_NAME::compare), then by index, then by action. Merged-PLL
// records are not ordered apart here: a table of nothing but merged-PLL
// records is written in sequence order by flush instead, which keeps the
// report's order one consistent order.
struct GANDE_EXPORT GANDE_KUB_NETLIST_MOD_COMPARATOR {
    bool operator()(const GANDE_KUB_NETLIST_MOD& lhs, const GANDE_KUB_NETLIST_MOD& rhs) const;
};

class GANDE_EXPORT GANDE_KUB_TABLE {
public:
    // The records of each node name (by name id), in report order among
    // themselves; the names are put in order when the table is written.
    using MOD_SET = std::unordered_map<std::uint32_t, std::vector<GANDE_KUB_NETLIST_MOD>>;

    // The written table in the current report folder of the current hub's
    // compile; null when there is none. No current hub is an internal
    // error.
    static KUB_TABLE_OBJECT* get_kub_table();
    // "<folder name> Netlist Optimizations".
    static std::string get_table_name(const std::string& folder_name);

    explicit GANDE_KUB_TABLE(GANDE_ENV* env);
    // Flushes. A failing flush and a reason still pushed are internal
    // errors, posted (a destructor does not throw).
    ~GANDE_KUB_TABLE();
    GANDE_KUB_TABLE(const GANDE_KUB_TABLE& other);
    GANDE_KUB_TABLE& operator=(const GANDE_KUB_TABLE& other);

    void set_gande_kub_table_algorithm(int operation) { m_current_algorithm = operation; }
    int get_gande_kub_table_algorithm() const { return m_current_algorithm; }
    void push_reason(int reason);
    void pop_reason();
    int get_current_reason() const;

    void add_netlist_modification(const GANDE_KUB_NETLIST_MOD& netlist_mod);
    // A record of the atom's name and type with this action, under the
    // current algorithm and reason; nothing without a current algorithm.
    void place_this_atom_in_gande_kub_table(const KRB_ATOM_NODE* atom, int action);
    bool table_has_data() const { return m_num_mods > 0; }
    int get_num_modifications() const { return static_cast<int>(m_num_mods); }
    // The records in the order flush writes them.
    std::vector<GANDE_KUB_NETLIST_MOD> get_netlist_mods() const;
    void clear();
    // Writes the records as rows into the current report folder (merged
    // into a table already there) and clears.
    void flush();

    // Forgets that the process has decided about the self-test. For tests
    // only.
    static void reset_self_test_for_test();

private:
    void set_up_report_table();
    void run_self_test();

    GANDE_ENV* m_env;
    std::unique_ptr<MOD_SET> m_netlist_mods;
    std::size_t m_num_mods = 0;
    int m_current_algorithm = GANDE_NO_TABLE;
    std::vector<int> m_reasons;
    // Exceptions in flight when the table was made: more at its end means
    // the stack is unwinding.
    int m_uncaught_exceptions = std::uncaught_exceptions();
};
