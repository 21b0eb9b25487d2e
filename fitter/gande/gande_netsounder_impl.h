#pragma once
// The work behind GANDE_NETSOUNDER: the tappable marks a fit leaves on the
// hierarchy names of output terminals, for the debug tools that tap signals
// later.
#include "fitter/gande/gande_export.h"

#include <cstdint>
#include <vector>

class DEV_PAD;
class GANDE_ENV;
class KRB_ATOM_NETLIST;
class KRB_ATOM_NODE;
class KRB_ATOM_OTERM;
class KRB_CHIP_DB_ENTRY;
class KRB_RE_NODE;
class ZAL_INSTANCE_NAME;

// Where a signal-probe assignment stands; 1 and 33 name valid sources.
enum NSD_ASSIGN_STATUS : int {
    NSD_ASSIGN_STATUS_NOT_INITIALIZED = 0,
    NSD_ASSIGN_STATUS_INITIALIZED = 1,
    NSD_ASSIGN_STATUS_UNSUPPORTED_PORT = 8,
    NSD_ASSIGN_STATUS_INPUT_PAD = 10,
    NSD_ASSIGN_STATUS_NEG_DIFF_OUTPUT_PAD = 11,
    NSD_ASSIGN_STATUS_DQS = 12,
    NSD_ASSIGN_STATUS_DDIO_OUTPUT_PAD = 13,
    NSD_ASSIGN_STATUS_HSSI = 14,
    NSD_ASSIGN_STATUS_NO_DATA_IN = 15,
    NSD_ASSIGN_STATUS_FEEDS_PLL = 16,
    NSD_ASSIGN_STATUS_FED_BY_PLL = 17,
    NSD_ASSIGN_STATUS_DDIO_COMB_OUT = 18,
    NSD_ASSIGN_STATUS_SWITCHED_TO_COMB_OUT = 33,
    NSD_ASSIGN_STATUS_UNKNOWN_ERROR = 48,
};

GANDE_EXPORT const char* convert_status_to_report_string(int status);

class GANDE_EXPORT GANDE_NETSOUNDER_IMPL {
public:
    // The mark, bit 31 of a hierarchy name's flag word.
    static constexpr unsigned VUX_TAPPABLE = 0x80000000u;
    static constexpr int NUM_ELEMENT_KINDS = 3489;

    explicit GANDE_NETSOUNDER_IMPL(GANDE_ENV* env);
    // Works on NETLIST and CHIP directly (no compile around them).
    GANDE_NETSOUNDER_IMPL(KRB_ATOM_NETLIST* netlist, KRB_CHIP_DB_ENTRY* chip);
    virtual ~GANDE_NETSOUNDER_IMPL();
    GANDE_NETSOUNDER_IMPL(const GANDE_NETSOUNDER_IMPL&) = delete;
    GANDE_NETSOUNDER_IMPL& operator=(const GANDE_NETSOUNDER_IMPL&) = delete;

    void update_oterm_zal_instance_tappable_flags();
    // Whether the signal on NODE can still reach general (vertical or
    // horizontal) routing from there.
    bool is_incremental_route_possible(const KRB_RE_NODE* node);

    static bool is_tappable(const ZAL_INSTANCE_NAME* name);

    // Whether a pin's terminal can be a probe source; an output pin's
    // combinational output turns the pin bidirectional (its pad becomes a
    // source, status 33).
    NSD_ASSIGN_STATUS check_tappable_flag_for_pins(KRB_ATOM_NODE* pin, KRB_ATOM_OTERM* oterm);
    static bool is_atom_oterm_probeable(const KRB_ATOM_NODE* atom, const KRB_ATOM_OTERM* oterm);
    static bool element_supported_as_netsounder_sink(int element_kind);

protected:
    // Device look-ups: the element kind of a routing element (-1 when the
    // device does not know it) and the class of an element kind (0 when it
    // has none).
    virtual int get_element_kind(std::uint32_t route_graph_id) const;
    virtual int get_element_class(int element_kind) const;
    // The pad a pin atom is placed at; null when it has none.
    virtual const DEV_PAD* get_pin_pad(KRB_ATOM_NODE* pin) const;

private:
    KRB_ATOM_NETLIST* netlist() const;
    KRB_CHIP_DB_ENTRY* chip() const;
    void clear_all_atom_oterm_tappable_flags();
    void update_oterm_zal_instance_tappable_flags_from_re_netlist();
    void update_oterm_zal_instance_tappable_flags_from_re_network();
    int cached_class(int element_kind);
    void write_echo_file(std::vector<KRB_ATOM_OTERM*> print_list, int print_count, bool ff_only) const;

    GANDE_ENV* m_env = nullptr;
    KRB_ATOM_NETLIST* m_netlist = nullptr;
    KRB_CHIP_DB_ENTRY* m_chip = nullptr;
    std::vector<int> m_class_cache;
};
