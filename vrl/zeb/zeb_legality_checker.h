#pragma once
// The check of the user's board-trace assignments on output pins, run when
// the periphery library reads a design's I/O assignments. Every illegal
// value becomes one error, located at its pad; all of them are posted
// together below one parent error. Assignments on the negative pad of a
// differential pair are not checked but warned about, one warning each.
//
// The checker exists only inside check_legality; it is not to be entered
// from two threads at once.
#include "vrl/h/zeb_enums.h"
#include "vrl/zeb/zeb_export.h"

#include <string>

class HEP_MSGR;
class KRB_ATOM_NETLIST;
class KRB_ATOM_NODE;
class MSG_E;
class MSG_POST;
class PAK_ORACLE;
class PAK_PIN;

class ZEB_EXPORT ZEB_LEGALITY_CHECKER {
public:
    // True when every examined pin is legal, or when the switch
    // enable_zeb_legality_checker is off (then nothing is made or posted).
    static bool check_legality(KRB_ATOM_NETLIST* netlist);

    static ZEB_LEGALITY_CHECKER* create_utility();
    // Null when no checker exists.
    static ZEB_LEGALITY_CHECKER* get_utility();
    static void destroy_utility();

    // Checks the positive pad of every simulated output pin of NETLIST and
    // warns about assignments on negative pads; posts the collected errors.
    bool work(KRB_ATOM_NETLIST* netlist);
    // Runs every test on an output pin (an input pin is legal); one pin can
    // yield several errors.
    bool is_legal(const PAK_PIN* pin);
    // Posting outside work is not offered: an internal error.
    bool post();

    ZEB_LEGALITY_CHECKER(const ZEB_LEGALITY_CHECKER&) = delete;
    ZEB_LEGALITY_CHECKER& operator=(const ZEB_LEGALITY_CHECKER&) = delete;

private:
    ZEB_LEGALITY_CHECKER();
    ~ZEB_LEGALITY_CHECKER();

    bool add_error(MSG_POST* msg, const KRB_ATOM_NODE* atom);
    bool check_capacitor_value(const PAK_PIN* pin, ZEB_BOARD_MODEL_PARAMETER_ENUM parameter);
    bool check_series_resistor_value(const PAK_PIN* pin, ZEB_BOARD_MODEL_PARAMETER_ENUM parameter);
    bool check_parallel_resistor_value(const PAK_PIN* pin, ZEB_BOARD_MODEL_PARAMETER_ENUM parameter);
    // The three element tests: LIMIT is the largest legal number, LIMIT_TEXT
    // how the message shows it, TOO_LARGE the message's factory.
    bool check_element_value(const PAK_PIN* pin, ZEB_BOARD_MODEL_PARAMETER_ENUM parameter, double limit,
                             const char* limit_text,
                             MSG_E* (*too_large)(const std::string&, const std::string&, const std::string&));
    bool check_tline_value(const PAK_PIN* pin, bool near);
    bool check_vmeas(const PAK_PIN* pin);
    void check_negative_terminal(const PAK_PIN* pin);

    HEP_MSGR* m_msgr = nullptr;
    PAK_ORACLE* m_oracle = nullptr;

    static ZEB_LEGALITY_CHECKER* s_checker;
};
