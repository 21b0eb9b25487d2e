#pragma once
// The netlist-modification report table ("Netlist Optimizations" in the
// compile report's current folder): records of the netlist edits, collected
// under a reason and written as rows (node, action, operation, reason) by
// flush.
#include "fitter/gande/gande_export.h"

#include <string>
#include <vector>

class GANDE_ENV;
class KRB_ATOM_NODE;
class KRB_ATOM_OTERM;
class KUB_TABLE_OBJECT;

// One netlist modification. Action, table and reason are the enums of
// gande_kub_table_names.h; the nodes and terminals may be null.
class GANDE_EXPORT GANDE_KUB_NETLIST_MOD {
public:
    GANDE_KUB_NETLIST_MOD(std::string instance_name, int wysiwyg_type, int action, int table, int reason,
                          const KRB_ATOM_NODE* node, const KRB_ATOM_NODE* dest_node, const KRB_ATOM_OTERM* oterm,
                          const KRB_ATOM_OTERM* dest_oterm);
    ~GANDE_KUB_NETLIST_MOD() = default;

    const std::string& get_instance_name() const { return m_instance_name; }
    int get_wysiwyg_type() const { return m_wysiwyg_type; }
    int get_action() const { return m_action; }
    int get_table() const { return m_table; }
    int get_reason() const { return m_reason; }

private:
    std::string m_instance_name;
    int m_wysiwyg_type;
    int m_action;
    int m_table;
    int m_reason;
    const KRB_ATOM_NODE* m_node;
    const KRB_ATOM_NODE* m_dest_node;
    const KRB_ATOM_OTERM* m_oterm;
    const KRB_ATOM_OTERM* m_dest_oterm;
};

class GANDE_EXPORT GANDE_KUB_TABLE {
public:
    // The report table the records go to, found in (or made with its header
    // row in) the current report folder of the current hub's compile; null
    // when the compile has no report. No current hub is an internal error.
    static KUB_TABLE_OBJECT* get_kub_table();

    explicit GANDE_KUB_TABLE(GANDE_ENV* env);
    ~GANDE_KUB_TABLE();
    GANDE_KUB_TABLE(const GANDE_KUB_TABLE&) = delete;
    GANDE_KUB_TABLE& operator=(const GANDE_KUB_TABLE&) = delete;

    // Takes the record over.
    void add_netlist_modification(GANDE_KUB_NETLIST_MOD* modification);
    int get_num_modifications() const { return static_cast<int>(m_modifications.size()); }
    // Appends one row per record to the report table and forgets the
    // records.
    void flush();

private:
    GANDE_ENV* m_env;
    std::vector<GANDE_KUB_NETLIST_MOD*> m_modifications;
};
