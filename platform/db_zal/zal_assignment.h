#pragma once
// One assignment of a section: "set variable V to value X on target T"
// (from F for point-to-point ones). It owns the options it creates; the
// options hang on their targets.
#include <bitset>
#include <map>
#include <memory>
#include <string>
#include <vector>

class ZAL_NAMESPACE;
class ZAL_OPTION;
class ZAL_OPTION_INTERFACE;
class ZAL_OPTION_TARGET;
class ZAL_SECTION;

// Extra arguments of an assignment by WOB_ARGUMENT_TYPE_ENUM.
class ZAL_ASGN_ARGUMENTS {
public:
    void add_argument(int type, const std::string& text) { m_arguments[type] = text; }
    bool has_argument(int type) const { return m_arguments.count(type) != 0; }
    std::string get_argument(int type) const
    {
        auto it = m_arguments.find(type);
        return it == m_arguments.end() ? "" : it->second;
    }
    const std::map<int, std::string>& all() const { return m_arguments; }

private:
    std::map<int, std::string> m_arguments;
};

// What a new assignment (or a new section) is made from.
struct ZAL_CREATE_ASGN_INFO {
    ZAL_CREATE_ASGN_INFO() = default;
    ZAL_CREATE_ASGN_INFO(int section_type, int variable, std::string value)
        : section_type(section_type), variable(variable), value(std::move(value))
    {
    }
    int section_type = 0; // the "kind": the section the assignment goes to
    std::string section_name;
    int variable = 0;
    std::string value;
    std::string target_text; // hierarchy path or wildcard of the target
    std::string from_text;   // from-end of a point-to-point assignment
    std::string source_text; // where it came from (a file, "compiler", ...)
    std::string origin_text;
    std::string entity;
    std::string parameter;
    unsigned flags = 0; // bit n = assignment flag n
    ZAL_ASGN_ARGUMENTS arguments;
};

class ZAL_ASSIGNMENT {
public:
    // Flags with a meaning here; the others are kept as set.
    enum : int {
        FLAG_FROM_NETLIST = 4, // made by the compiler from the netlist
        FLAG_GENERATED = 5,    // made by the compiler, not written by a user
        FLAG_DEFAULT = 9,      // a default setting, not a user assignment
        FLAG_USED = 14,        // visited: consulted (honoured) by the compile
    };

    ZAL_ASSIGNMENT(ZAL_SECTION* section, const ZAL_CREATE_ASGN_INFO& info);
    ~ZAL_ASSIGNMENT();
    ZAL_ASSIGNMENT(const ZAL_ASSIGNMENT&) = delete;
    ZAL_ASSIGNMENT& operator=(const ZAL_ASSIGNMENT&) = delete;

    int get_wob_type() const { return m_variable; }
    const std::string& get_value_str() const { return m_value; }
    const std::string& get_target_str() const { return m_target_text; }
    const std::string& get_from_str() const { return m_from_text; }
    const std::string& get_source_str() const { return m_source_text; }
    const std::string& get_origin_str() const { return m_origin_text; }
    const std::string& get_entity() const { return m_entity; }
    const std::string& get_parameter() const { return m_parameter; }
    const ZAL_ASGN_ARGUMENTS& get_arguments() const { return m_arguments; }
    ZAL_SECTION* get_section() const { return m_section; }
    // The order in which assignments were made (later wins among equals).
    unsigned long long get_serial() const { return m_serial; }

    // Flags are kept per assignment; the namespace argument is accepted for
    // callers that scope a flag and is not needed here.
    void set_flag(int flag, ZAL_NAMESPACE* = nullptr) { m_flags.set(static_cast<size_t>(flag)); }
    void clear_flag(int flag, ZAL_NAMESPACE* = nullptr) { m_flags.reset(static_cast<size_t>(flag)); }
    bool test_flag(int flag, ZAL_NAMESPACE* = nullptr) const { return m_flags.test(static_cast<size_t>(flag)); }
    bool is_default() const { return test_flag(FLAG_DEFAULT); }
    // The visited mark is flag 14.
    bool is_visited() const { return test_flag(FLAG_USED); }
    void set_visited(bool visited) { visited ? set_flag(FLAG_USED) : clear_flag(FLAG_USED); }

    // Applies the assignment to a target: a new option on it (null target:
    // a project-wide option of the scope's namespace). `from` is the
    // from-end of a point-to-point assignment.
    ZAL_OPTION* create_option(ZAL_OPTION_TARGET* target, const ZAL_OPTION_INTERFACE* scope,
                              ZAL_OPTION_TARGET* from = nullptr);
    // Removes one of its options from its target and frees it.
    void destroy_option(ZAL_OPTION* option);
    const std::vector<std::unique_ptr<ZAL_OPTION>>& options() const { return m_options; }
    bool has_options() const { return !m_options.empty(); }

    // Bookkeeping used by ZAL_OPTION_TARGET.
    ZAL_OPTION* adopt_new_option(std::unique_ptr<ZAL_OPTION> option);
    std::unique_ptr<ZAL_OPTION> release_option(ZAL_OPTION* option);

private:
    ZAL_SECTION* m_section;
    int m_variable;
    std::string m_value;
    std::string m_target_text;
    std::string m_from_text;
    std::string m_source_text;
    std::string m_origin_text;
    std::string m_entity;
    std::string m_parameter;
    ZAL_ASGN_ARGUMENTS m_arguments;
    std::bitset<32> m_flags;
    unsigned long long m_serial;
    std::vector<std::unique_ptr<ZAL_OPTION>> m_options;
};
