#pragma once
// One setting applied to one target: the variable, its value text, the
// assignment that made it, the target it applies to (null for a project-wide
// option) and, for point-to-point assignments, the from-target.
//
// Precedence of lookups with inheritance: the option on the name itself
// wins over one on its bus group, which wins over one on an enclosing level
// (the nearest level wins), which wins over a project-wide option. At one
// level, a user assignment wins over a default one (assignment flag 9), and
// among equals the one made last wins.
#include "db_wob/wob_variable.h"
#include "db_zal/zal_option_target.h"

#include "kfm_big/big_time.h"

#include <string>
#include <vector>

class ZAL_ASSIGNMENT;
class ZAL_INSTANCE_NAME;

// Processing flags of the lookups.
enum : unsigned {
    ZAL_PROCESSING_NONE = 0,
    // Marks the assignment of every option found as visited.
    ZAL_PROCESSING_MARK_VISITED = 1,
};

class ZAL_OPTION {
public:
    virtual ~ZAL_OPTION() = default;
    ZAL_OPTION(const ZAL_OPTION&) = delete;
    ZAL_OPTION& operator=(const ZAL_OPTION&) = delete;

    int get_variable() const { return m_variable; }
    // The variable's user name ("LOCATION").
    std::string get_name() const { return wob_get_variable_user_name(m_variable); }
    const std::string& get_value_str() const { return m_value; }
    ZAL_ASSIGNMENT* get_assignment() const { return m_assignment; }
    ZAL_OPTION_TARGET* get_target() const { return m_target; }
    ZAL_OPTION_TARGET* get_from_target() const { return m_from_target; }
    // The target as a hierarchy name; null for a project-wide option.
    ZAL_INSTANCE_NAME* cast_target_to_iname() const;

    // The value read as each type. Boolean texts: ON/OFF, TRUE/FALSE, 1/0;
    // enumerated texts: a value name or its number. A text that does not
    // read as the type gives false, 0, WOB_ENUM_VALUE_INVALID or zero time.
    const std::string& get_string_value() const { return m_value; }
    bool get_bool_value() const;
    int get_int_value() const;
    int get_enum_value() const;
    BIG_TIME get_time_value() const;

    // Whether a text is a valid value of the variable; `why` says what is
    // wrong when it is not.
    static bool is_valid_value(int variable, const std::string& text, std::string* why = nullptr);

    // The option of a variable for a scope (see precedence above); null when
    // none applies. Without `inherit` only the scope itself is searched.
    static ZAL_OPTION* get_option(const ZAL_OPTION_INTERFACE* scope, int variable, bool inherit,
                                  unsigned processing_flags = ZAL_PROCESSING_NONE);
    // Every option of a variable at the first level that has any (with
    // `inherit`), or at the scope itself; for multi-valued and
    // point-to-point variables.
    static std::vector<ZAL_OPTION*> get_multi_options(const ZAL_OPTION_INTERFACE* scope, int variable,
                                                      unsigned processing_flags, bool inherit);
    // Placement-style resolution of a name's option: the name, then (unless
    // `exact_only`) its enclosing levels; project-wide options never apply.
    static ZAL_OPTION* generic_placement_resolution(const ZAL_INSTANCE_NAME* name, int variable,
                                                    bool exact_only, unsigned processing_flags);

    // Made only by ZAL_ASSIGNMENT::create_option, as the derived type of the
    // variable's value type.
    static ZAL_OPTION* create(ZAL_ASSIGNMENT* assignment, ZAL_OPTION_TARGET* target,
                              ZAL_OPTION_TARGET* from_target);
    void set_target(ZAL_OPTION_TARGET* target) { m_target = target; }

protected:
    ZAL_OPTION(ZAL_ASSIGNMENT* assignment, ZAL_OPTION_TARGET* target, ZAL_OPTION_TARGET* from_target);

private:
    int m_variable;
    std::string m_value;
    ZAL_ASSIGNMENT* m_assignment;
    ZAL_OPTION_TARGET* m_target;
    ZAL_OPTION_TARGET* m_from_target;
};

// Value type V (WOB_VALUE_TYPE_ENUM), unit U (8 for times, else 0).
template <int V, int U> struct ZAL_OPTION_VALUE;
template <> struct ZAL_OPTION_VALUE<1, 0> { using TYPE = bool; };
template <> struct ZAL_OPTION_VALUE<2, 0> { using TYPE = std::string; };
template <> struct ZAL_OPTION_VALUE<3, 0> { using TYPE = std::string; };
template <> struct ZAL_OPTION_VALUE<4, 0> { using TYPE = int; };
template <> struct ZAL_OPTION_VALUE<5, 0> { using TYPE = int; };
template <> struct ZAL_OPTION_VALUE<6, 0> { using TYPE = int; };
template <> struct ZAL_OPTION_VALUE<7, 8> { using TYPE = BIG_TIME; };

// An option of a known value type. Options are created as the derived type
// of their variable's value type, so a typed lookup of a variable of another
// type finds nothing.
template <int V, int U>
class ZAL_DERIVED_OPTION : public ZAL_OPTION {
public:
    using VALUE = typename ZAL_OPTION_VALUE<V, U>::TYPE;

    VALUE get_value() const
    {
        if constexpr (V == 1) return get_bool_value();
        else if constexpr (V == 2 || V == 3) return get_string_value();
        else if constexpr (V == 4) return get_int_value();
        else if constexpr (V == 5 || V == 6) return get_enum_value();
        else return get_time_value();
    }

    // A consumer that uses the value asks for ZAL_PROCESSING_MARK_VISITED,
    // so that the report of ignored assignments does not list it.
    static const ZAL_DERIVED_OPTION* get_single_option(const ZAL_OPTION_INTERFACE* scope, int variable,
                                                       bool inherit,
                                                       unsigned processing_flags = ZAL_PROCESSING_NONE)
    {
        return dynamic_cast<const ZAL_DERIVED_OPTION*>(
            ZAL_OPTION::get_option(scope, variable, inherit, processing_flags));
    }
    static std::vector<const ZAL_DERIVED_OPTION*> get_all_options(const ZAL_OPTION_INTERFACE* scope,
                                                                  int variable, bool inherit)
    {
        std::vector<const ZAL_DERIVED_OPTION*> out;
        for (ZAL_OPTION* o : ZAL_OPTION::get_multi_options(scope, variable, ZAL_PROCESSING_NONE, inherit))
            if (auto* d = dynamic_cast<const ZAL_DERIVED_OPTION*>(o)) out.push_back(d);
        return out;
    }

    ZAL_DERIVED_OPTION(ZAL_ASSIGNMENT* assignment, ZAL_OPTION_TARGET* target, ZAL_OPTION_TARGET* from_target)
        : ZAL_OPTION(assignment, target, from_target)
    {
    }
};

// A location text split into its parts: "PIN_A3" (a package pin),
// "X10_Y5_N2" or "FF_X10_Y5_N2" (an element at x, y, sub-location n),
// "X1_Y2_X4_Y6" (a region). Any other text is kept raw (kind 0).
struct ZAL_PARSED_LOCATION {
    enum KIND { RAW = 0, PIN = 1, POINT = 2, REGION = 3 };
    int kind = RAW;
    std::string element; // "FF" in "FF_X10_Y5_N2"; empty when absent
    std::string pin;     // "A3" in "PIN_A3"
    int x = -1, y = -1, n = -1, x2 = -1, y2 = -1;
    std::string raw;
    std::string fault; // why a RAW text of a location's shape is not one ("the value ... is out of range")

    static ZAL_PARSED_LOCATION parse(const std::string& text);
};

class ZAL_LOCATION_OPTION {
public:
    // The LOCATION option of a name: with `inherit`, also from enclosing
    // levels.
    static ZAL_OPTION* get_option(const ZAL_INSTANCE_NAME* name, bool inherit,
                                  unsigned processing_flags = ZAL_PROCESSING_NONE);
    // The canonical assignment text of a parsed location.
    static std::string create_asgn_string(const ZAL_PARSED_LOCATION& location);
};

constexpr int ZAL_LOCATION_VARIABLE = 189;
