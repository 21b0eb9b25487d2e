#pragma once
// Assignment variables: the catalogue of project and instance settings that
// the assignment database stores, with their names, value types, the
// sections they may appear in and the device families they apply to.
// Variables are addressed by number; the names are what users write.
#include <string>
#include <vector>
#include <utility>

// A variable number. Any number may be used; only catalogued ones have a
// name and a value type other than string.
enum WOB_VARIABLE_TYPE_ENUM : int {
    WOB_VARIABLE_TYPE_NONE = 0,
    WOB_VARIABLE_TYPE_MAX = 4096,
};

// The kind of value a variable holds; the numbers are the first argument of
// ZAL_DERIVED_OPTION.
enum WOB_VALUE_TYPE_ENUM : int {
    WOB_VALUE_TYPE_NONE = 0,
    WOB_VALUE_TYPE_BOOL = 1,
    WOB_VALUE_TYPE_STRING = 2,
    WOB_VALUE_TYPE_FILE = 3,
    WOB_VALUE_TYPE_INT = 4,
    WOB_VALUE_TYPE_ENUM_SET = 5,
    WOB_VALUE_TYPE_ENUM = 6,
    WOB_VALUE_TYPE_TIME = 7,
};

// Settings of user placement (Corral) regions, made in a section of kind
// CORRAL_REGION named after the region.
// The period of the clock named by the target, in ns (or ps with "ps"); the
// timing analysis of the fit checks the value.
enum : int { WOB_VARIABLE_MUV_CLOCK_PERIOD = 2201 };

// A probe of the embedded logic analyser: the target is a boundary port of
// the analyser's logic, the value the short hierarchical path of the design
// signal the port is to observe once the design is fitted.
enum : int { WOB_VARIABLE_POST_FIT_TAP = 2411 };

enum WOB_CORRAL_REGION_VARIABLE : int {
    WOB_VARIABLE_CORRAL_REGION_STATE = 2101,
    WOB_VARIABLE_CORRAL_REGION_ORIGIN = 2102,
    WOB_VARIABLE_CORRAL_REGION_WIDTH = 2103,
    WOB_VARIABLE_CORRAL_REGION_HEIGHT = 2104,
    WOB_VARIABLE_CORRAL_REGION_PARENT = 2105,
    WOB_VARIABLE_CORRAL_REGION_RESERVED = 2106,
    WOB_VARIABLE_CORRAL_REGION_MEMBER = 2107,
};

// Sections that hold assignments.
enum WOB_SECTION_TYPE_ENUM : int {
    WOB_SECTION_TYPE_INVALID = 0,
    WOB_SECTION_TYPE_PROJECT = 12,
    WOB_SECTION_TYPE_REVISION = 13,
    WOB_SECTION_TYPE_IO_BANK = 23,
    WOB_SECTION_TYPE_BOARD = 24,
    WOB_SECTION_TYPE_CHIP = 25,
    WOB_SECTION_TYPE_GENERATED = 26,
    WOB_SECTION_TYPE_DEFAULT_TIMING_REQUIREMENTS = 30,
    WOB_SECTION_TYPE_PARTITION = 37,
    WOB_SECTION_TYPE_CORRAL_REGION = 40,
};

// Arguments of an assignment (what a copied assignment carries over).
enum WOB_ARGUMENT_TYPE_ENUM : int {
    WOB_ARGUMENT_TYPE_SOURCE = 0,
    WOB_ARGUMENT_TYPE_ORIGIN = 1,
    WOB_ARGUMENT_TYPE_TARGET = 2,
    WOB_ARGUMENT_TYPE_FROM = 3,
    WOB_ARGUMENT_TYPE_VALUE = 4,
    WOB_ARGUMENT_TYPE_FIRST_QUALIFIER = 5,
    WOB_ARGUMENT_TYPE_SECOND_QUALIFIER = 6,
    WOB_ARGUMENT_TYPE_ENTITY = 7,
    WOB_ARGUMENT_TYPE_SECTION_ID = 8,
    WOB_ARGUMENT_TYPE_PARAMETER = 9,
    WOB_ARGUMENT_TYPE_TAG = 10,
    WOB_ARGUMENT_TYPE_COMMENT = 11,
    WOB_ARGUMENT_TYPE_DISABLE = 12,
    WOB_ARGUMENT_TYPE_LIBRARY = 13,
    WOB_ARGUMENT_TYPE_HDL_VERSION = 14,
    WOB_ARGUMENT_TYPE_COUNT = 15,
};

// Values of enumerated variables, by number; names through
// wob_enum_type_to_string.
using WOB_ENUM_VALUE_ENUM = int;
constexpr WOB_ENUM_VALUE_ENUM WOB_ENUM_VALUE_INVALID = -1;

// Value type of a variable; WOB_VALUE_TYPE_STRING for one not catalogued.
int wob_get_value_type(int variable);
// The name users write ("LOCATION"); "" for an unknown variable.
std::string wob_get_variable_user_name(int variable);
// The readable name shown in reports ("Location").
std::string wob_get_variable_ui_name_string(int variable);
// The enumerator's own name ("WOB_VARIABLE_TYPE_LOCATION").
std::string wob_variable_type_to_string(int variable);
// A user name, a second name (PRPOF_ID_VALUE for PARTIAL_RECONFIGURATION_ID)
// or an enumerator name back to the number (case-insensitive);
// WOB_VARIABLE_TYPE_NONE when unknown.
int wob_string_to_variable_type_enum(const std::string& name);

bool wob_variable_takes_multiple_values(int variable);
// Whether the variable is assigned to a node (a target) rather than to the
// whole project.
bool wob_variable_takes_target(int variable);
// Whether the variable is a point-to-point assignment (from and to) in any
// of its sections.
bool wob_variable_takes_src_dest(int variable);
// Whether the variable applies to the device family; a variable without a
// family list applies to all.
bool wob_variable_includes_family(int variable, int family);
// The section types the variable may appear in.
std::vector<int> wob_get_variable_section_types(int variable);
// Numbered traits of a variable (e.g. 1 "the fitter reads it").
bool wob_test_variable_trait_of(int variable, int trait);
// Which settings file keeps the variable's assignments: 1 the project's
// settings file, 5 the settings the compiler keeps for the project's
// partitions and Corral regions; 0 for a variable not catalogued.
int wob_get_file_category(int variable);
// The action text that an interactive compile shows when the variable
// changes ("" when changing it needs no recompile).
std::string wob_get_variable_cmp_smart_action_string(int variable);

// Names of enumerated values ("ON", "OFF", "AUTO", ...) and back; an
// unknown number gives "", an unknown name WOB_ENUM_VALUE_INVALID.
std::string wob_enum_type_to_string(int value);
int wob_string_to_enum_value(const std::string& name);
// The words of an enumerated variable that takes words of its own, with
// their values (null for a variable that takes every name above).
const std::vector<std::pair<int, std::string>>* wob_get_variable_enum_words(int variable);
// The value of TEXT for VARIABLE: for a variable with words of its own one
// of them (any case) or the number of one, else any name above;
// WOB_ENUM_VALUE_INVALID when it is none of these.
int wob_variable_word_value(int variable, const std::string& text);

// Names of section types ("PROJECT", "CHIP", ...) and back.
std::string wob_section_type_to_string(int section_type);
int wob_string_to_section_type(const std::string& name);
