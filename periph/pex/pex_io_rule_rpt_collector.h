#pragma once
// The I/O rules report: the device's I/O rules that this library knows,
// evaluated over every user pin of the design, written as three tables of
// the compiler's current report folder (the rules with their outcome, the
// pin-by-rule matrix and a summary). Built, run and destroyed in one call.
#include "periph/pex/pex_export.h"
#include "vlg_dev/dev_enums.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class DEV_DEVICE;
class DEV_IO_RULE;
class DEV_PAD;
class HEP_ATOM_IO;
class KRB_ATOM_NETLIST;
class KRB_ATOM_NODE;
class KUB_TABLE_OBJECT;
class MARKU_ENV;
class PEX_IO_RULE_RPT_COLLECTOR;
class PEX_IO_STANDARD_UTIL;

class PEX_EXPORT PEX_IO_RULE_INFO {
public:
    PEX_IO_RULE_INFO(const DEV_IO_RULE& rule, PEX_IO_RULE_RPT_COLLECTOR* collector);
    virtual ~PEX_IO_RULE_INFO();
    PEX_IO_RULE_INFO(const PEX_IO_RULE_INFO&) = delete;
    PEX_IO_RULE_INFO& operator=(const PEX_IO_RULE_INFO&) = delete;

    virtual std::string get_extra_information() const { return ""; }
    // The information cell of a rule no pin applied to.
    virtual std::string get_inapplicable_information() const;
    virtual bool is_victim(const KRB_ATOM_NODE* pin) const;
    virtual bool is_attacker(const KRB_ATOM_NODE* pin) const;
    virtual void after_pin_check(const KRB_ATOM_NODE*) {}
    virtual bool is_applicable(const KRB_ATOM_NODE* pin);
    virtual DEV_IO_RULE_STATUS_ENUM check_pin(const KRB_ATOM_NODE*) { return DEV_IO_RULE_STATUS_UNCHECKED; }
    virtual void before_pin_checks(const std::vector<KRB_ATOM_NODE*>&) {}

    // Runs the rule over the pins and aggregates the statuses.
    void evaluate(const std::vector<KRB_ATOM_NODE*>& pins);
    // The pin's status; DEV_IO_RULE_STATUS_INVALID when it has none.
    DEV_IO_RULE_STATUS_ENUM get_pin_status(const KRB_ATOM_NODE* pin) const;

    DEV_IO_RULE_ENUM get_kind() const { return m_kind; }
    const std::string& get_identifier() const { return m_identifier; }
    const std::string& get_description() const { return m_description; }
    int get_category() const { return m_category; }
    int get_severity() const { return m_severity; }
    int get_area() const { return m_area; }
    DEV_IO_RULE_STATUS_ENUM get_status() const { return m_status; }
    int get_num_passed() const { return m_num_passed; }
    int get_num_failed() const { return m_num_failed; }
    int get_num_unchecked() const { return m_num_unchecked; }
    int get_num_inapplicable() const { return m_num_inapplicable; }
    bool is_victim_attacker_applicable() const { return false; }

protected:
    PEX_IO_RULE_RPT_COLLECTOR* m_io_rule_rpt_collector;
    DEV_IO_RULE_STATUS_ENUM m_status = DEV_IO_RULE_STATUS_UNCHECKED;
    // The information of an inapplicable rule whose pins lack assignments
    // of the variable: "No <its name> assignments found.".
    std::string no_assignments_found(int variable) const;

private:
    DEV_IO_RULE_ENUM m_kind;
    std::string m_identifier;
    std::string m_description;
    int m_category = 0;
    int m_severity = 0;
    int m_area = 0;
    std::vector<int> m_pin_order; // atom ids in insertion order
    std::unordered_map<int, DEV_IO_RULE_STATUS_ENUM> m_io_rule_status_map;
    int m_num_passed = 0;
    int m_num_inapplicable = 0;
    int m_num_unchecked = 0;
    int m_num_failed = 0;
    bool m_victims_known = false;
    bool m_has_victim = false;
    bool m_has_attacker = false;
};

class PEX_EXPORT PEX_IO_RULE_RPT_COLLECTOR {
public:
    // Reads the flow environment and the current device (internal errors
    // without them) and makes the two utilities.
    PEX_IO_RULE_RPT_COLLECTOR();
    ~PEX_IO_RULE_RPT_COLLECTOR();
    PEX_IO_RULE_RPT_COLLECTOR(const PEX_IO_RULE_RPT_COLLECTOR&) = delete;
    PEX_IO_RULE_RPT_COLLECTOR& operator=(const PEX_IO_RULE_RPT_COLLECTOR&) = delete;

    // The three phases, in their order.
    void build_rules();
    void collect_pins_and_evaluate();
    void write_report();
    void run()
    {
        build_rules();
        collect_pins_and_evaluate();
        write_report();
    }

    const std::vector<std::unique_ptr<PEX_IO_RULE_INFO>>& get_rules() const { return m_rules; }
    const std::vector<KRB_ATOM_NODE*>& get_pins() const { return m_pins; }

    // Shared queries of the rules.
    const DEV_DEVICE* get_device() const { return m_device; }
    KRB_ATOM_NETLIST* get_netlist() const { return m_netlist; }
    HEP_ATOM_IO* get_hep_atom_io() const { return m_hep_atom_io.get(); }
    const PEX_IO_STANDARD_UTIL* get_io_standard_util() const { return m_io_standard_util.get(); }
    MARKU_ENV* get_env() const { return m_env; }
    // The global id of the pad the pin is exactly locked to; -1 otherwise.
    long long get_location_gid(const KRB_ATOM_NODE* pin) const;
    const DEV_PAD* get_pad(const KRB_ATOM_NODE* pin) const;
    // The pin's I/O bank (by its pad, else its bank assignment); -1 when none.
    int get_bank_id(const KRB_ATOM_NODE* pin) const;
    // Whether the pin's location constraint comes from the user's
    // assignment.
    bool has_user_location(const KRB_ATOM_NODE* pin) const;
    bool has_migration_parts() const;

    static void reset_for_test();

private:
    void add_disclaimer_rows(KUB_TABLE_OBJECT* table) const;
    void replace_in_report(KUB_TABLE_OBJECT* table) const;

    MARKU_ENV* m_env = nullptr;
    const DEV_DEVICE* m_device = nullptr;
    KRB_ATOM_NETLIST* m_netlist = nullptr;
    std::unique_ptr<HEP_ATOM_IO> m_hep_atom_io;
    std::unique_ptr<PEX_IO_STANDARD_UTIL> m_io_standard_util;
    std::vector<std::unique_ptr<PEX_IO_RULE_INFO>> m_rules;
    std::vector<KRB_ATOM_NODE*> m_pins;
};
