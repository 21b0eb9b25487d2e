#pragma once
// The fitter-operations library's netlist operations that the flow library
// runs before placement: register power-up, the pre-fit adjustment, global
// signal assignment, metastability-register conversion, the dynamic
// add/subtract merge, programmable clock skew, the RAM location check, the
// RAM address-line grounding and data duplication, and the netlist check.
//
// Each works on the hub's atom netlist. The pre-fit adjustment and the
// netlist check answer from the netlist itself (sources and fan-outs agree,
// every required input is driven); the RAM location check from the user's
// locked RAM locations and the device's RAM sites. The others change the
// netlist as described at each and succeed; a test can make any of them
// fail by name (vosk_fail_operation_for_test).
#include <string>

class GANDE_ENV;
class KRB_ATOM_NETLIST;

// Applies the power-up setting: mode 0 gives every register without a
// legal power-up value the low one. Counts what it set.
class VOSK_FF_POWER_UP_OP {
public:
    explicit VOSK_FF_POWER_UP_OP(GANDE_ENV* env) : m_env(env) {}
    bool work(int mode);
    int get_num_set() const { return m_num_set; }

private:
    GANDE_ENV* m_env;
    int m_num_set = 0;
};

// The pre-fit netlist adjustment: the netlist must pass the netlist check.
class VOSK_PRE_FIT_NETLIST_ADJUST_OP {
public:
    explicit VOSK_PRE_FIT_NETLIST_ADJUST_OP(GANDE_ENV* env) : m_env(env) {}
    bool work();

private:
    GANDE_ENV* m_env;
};

// Global signal assignment: counts the register clock inputs, which the
// global networks carry.
class VOSK_GLOBAL_ASGN_OP {
public:
    explicit VOSK_GLOBAL_ASGN_OP(GANDE_ENV* env) : m_env(env) {}
    bool work();
    int get_num_global_inputs() const { return m_num_global; }

private:
    GANDE_ENV* m_env;
    int m_num_global = 0;
};

// Metastability registers (synchroniser chains: a register fed directly
// by another register's output) are counted as converted.
class VOSK_METASTABLE_FF_CONVERSION_OP {
public:
    explicit VOSK_METASTABLE_FF_CONVERSION_OP(GANDE_ENV* env) : m_env(env) {}
    bool work();
    int get_num_converted() const { return m_num_converted; }
    // Runs since the last vosk_fail_operation_for_test.
    static int get_run_count_for_test();

private:
    GANDE_ENV* m_env;
    int m_num_converted = 0;
};

// Merges dynamic add and dynamic subtract controls into one add/subtract
// control; the netlists here carry none, so it only checks the hub.
bool vosk_dll_adjust_dynamic_add_and_dynamic_sub_to_dynamic_addnsub(GANDE_ENV* env);

// Programmable clock skew; records each run (mode and count).
class VOSK_PROGRAMMABLE_CLOCK_SKEW_OP {
public:
    explicit VOSK_PROGRAMMABLE_CLOCK_SKEW_OP(GANDE_ENV* env) : m_env(env) {}
    bool work(int mode);
    static int get_run_count_for_test();
    // The mode of the last run since the last vosk_fail_operation_for_test
    // (-1: none).
    static int get_last_mode_for_test();

private:
    GANDE_ENV* m_env;
};

// A RAM atom locked exactly to a location where the device has no RAM site
// is the error "Can't place RAM %1!s! at location X%2!d!_Y%3!d!: the
// location has no RAM block" (a user error posted through the hub).
class VOSK_RAM_LOCATION_CHECK {
public:
    static bool check_legality(GANDE_ENV* env, bool post_fit);
};

// Ties every undriven address input of each RAM to ground; false, changing
// nothing, when a RAM has an address input tied high.
class VOSK_ADD_GROUND_ADDRESS_LINES_TO_RAM_OP {
public:
    explicit VOSK_ADD_GROUND_ADDRESS_LINES_TO_RAM_OP(GANDE_ENV* env) : m_env(env) {}
    bool work();
    int get_num_grounded() const { return m_num_grounded; }

private:
    GANDE_ENV* m_env;
    int m_num_grounded = 0;
};

// Data duplication of RAMs: each RAM data output driving more than one
// input is counted; fails for a RAM without outputs.
class VOSK_RAM_DUP_DATA_OP {
public:
    explicit VOSK_RAM_DUP_DATA_OP(GANDE_ENV* env) : m_env(env) {}
    bool work();

private:
    GANDE_ENV* m_env;
};

// Test entry: the operation of that class name (or function name) fails
// on its next runs until cleared with an empty name.
void vosk_fail_operation_for_test(const std::string& name);
