#pragma once
// The I/O module base: what every I/O module of this library shares on top
// of the periphery framework's module. The constructor interns the
// placement symbols of the supply voltages and I/O standards and works out,
// per standard, the VCCIO, VREF and VCCPD voltages a pin of the standard
// requires (the empty symbol where none). The subclass sets the I/O
// standard tables, the standard changer, the default standard and the
// flexible-default flag in its constructor, and fills the bank locations in
// its device step. Every pass over the design visits the atoms with
// walk_atoms.
#include "periph/pex/pex_export.h"
#include "periph_jov/jov_module.h"
#include "periph_zud/zud_region.h"
#include "periph_zud/zud_symbol.h"
#include "vlg_dev/dev_enums.h"

#include <array>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

class HEP_MSGR;
class KRB_ATOM_NETLIST;
class KRB_ATOM_NODE;
class PEX_IO_STANDARD_CHANGER;
class PEX_IO_STANDARD_UTIL;
class DEV_PAD;
class ZUD_CELL;
class ZUD_LOCATION;

// A bank's VCCIO requirement cell and who last set it: a pad (its short
// hierarchical name) or a bank assignment (the bank name it was written
// with; no pad).
struct PEX_BANK_RECORD {
    ZUD_CELL* cell = nullptr;
    KRB_ATOM_NODE* pad = nullptr;
    std::string source_text;
    bool from_bank_assignment = false;
};

// Orders bank locations by their identifier.
struct PEX_EXPORT PEX_LOCATION_ID_LESS {
    bool operator()(const ZUD_LOCATION* a, const ZUD_LOCATION* b) const;
};

class PEX_EXPORT PEX_BASE : public JOV_MODULE {
public:
    ~PEX_BASE() override;
    PEX_BASE(const PEX_BASE&) = delete;
    PEX_BASE& operator=(const PEX_BASE&) = delete;

    // Answers true and does nothing; the final I/O check calls it for the
    // I/O cluster cells of modules that override it.
    virtual bool check_io_cluster_cell(ZUD_CELL* cell);

    // Visits the design's atoms: every atom of the netlist and, depth first,
    // of the child netlists of its blackboxes. A blackbox with a non-empty
    // child netlist is entered, not visited; an empty one is visited like an
    // atom; boundary ports are visited only in the top netlist. In a netlist
    // that can't be modified the walk lists its blackboxes.
    static void walk_atoms(const KRB_ATOM_NETLIST* netlist, const std::function<void(KRB_ATOM_NODE*)>& visit);

    ZUD_SYMBOL get_voltage_symbol(int voltage) const;
    ZUD_SYMBOL get_io_standard_symbol(int io_standard) const;
    // The user text of a standard's symbol; empty for an unknown symbol.
    std::string get_io_standard_user_name(ZUD_SYMBOL symbol) const;
    ZUD_SYMBOL get_required_vccio(int io_standard) const;
    ZUD_SYMBOL get_required_vref(int io_standard) const;
    ZUD_SYMBOL get_required_vccpd(int io_standard) const;

    bool is_debug_on() const { return pex_debug; }
    bool is_dump_io_bank_info_on() const { return dump_io_bank_info; }
    PEX_IO_STANDARD_UTIL* get_io_standard_util() const { return m_io_standard_util; }
    PEX_IO_STANDARD_CHANGER* get_io_standard_changer() const { return m_io_standard_changer; }
    DEV_IO_STANDARD_ENUM get_default_io_standard() const { return m_default_io_standard; }
    bool is_flexible_default_io_standard() const { return flexible_default_io_standard; }

    // ---- the user's I/O assignments (pex_base_assignments.cpp) -------------
    // Each answers true on success; user errors go to the messenger given.
    // The configuration-voltage check, once per compile.
    bool update_netlist_with_project_level_user_assignments(HEP_MSGR* msgr);
    // Every pad's user standard with its direction and open-drain checks.
    bool update_netlist_with_atom_level_user_assignments(HEP_MSGR* msgr);
    // The pad loop of the above; it gives up after 20 failing pads.
    bool apply_user_io_standards(HEP_MSGR* msgr);
    bool apply_user_io_standard_to_pad(KRB_ATOM_NODE* pad, HEP_MSGR* msgr);
    // The default standard for every pad that has none.
    bool apply_default_io_standards(HEP_MSGR* msgr);
    bool apply_default_io_standard_to_pad(KRB_ATOM_NODE* pad, HEP_MSGR* msgr);
    // Complement pins of differential pins that lack one; posts its own
    // messages.
    bool create_complement_pins();
    bool create_complement_pin(KRB_ATOM_NODE* pad, HEP_MSGR* msgr);
    // Copies (or, with compare_only, compares) the pad settings of one half
    // of a pair onto the other.
    bool copy_io_settings_to_complement(KRB_ATOM_NODE* from, KRB_ATOM_NODE* to, bool compare_only, HEP_MSGR* msgr);
    // Gives both halves of a pair one standard: the differential one, else
    // the one the other half has; false (error 12972) when the user gave
    // them two.
    bool harmonise_pair_io_standards(KRB_ATOM_NODE* from, KRB_ATOM_NODE* to, HEP_MSGR* msgr);
    // Wires the pin's OCT-control inputs (16 on an output buffer, else 14)
    // to the block's control outputs, made where missing. Always true.
    bool connect_oct_control(KRB_ATOM_NODE* pin, KRB_ATOM_NODE* oct_block);
    bool check_io_standard_direction(KRB_ATOM_NODE* pad, DEV_IO_STANDARD_ENUM io_standard, HEP_MSGR* msgr);
    bool check_open_drain_on_differential(KRB_ATOM_NODE* pad, HEP_MSGR* msgr);

    // ---- I/O banks and their VCCIO requirements (pex_base_banks.cpp) ------
    std::vector<ZUD_SYMBOL> get_legal_vccpd_values() const;
    // The VCCIO voltages the pad can work with, appended; none means any.
    void get_legal_vccio_values(const KRB_ATOM_NODE* pad, std::vector<ZUD_SYMBOL>& out) const;
    ZUD_SYMBOL get_required_vccpd(const KRB_ATOM_NODE* pad) const;
    bool io_standard_input_uses_vccpd(DEV_IO_STANDARD_ENUM io_standard) const;
    bool input_requires_matching_vccio(const KRB_ATOM_NODE* pad) const;
    // The bank location named by the atom's location assignment (an I/O
    // bank of the device); false when it names none.
    bool get_user_io_bank_name(const KRB_ATOM_NODE* atom, std::string& name) const;
    // The one bank holding every pad location inside the box, or null.
    ZUD_LOCATION* get_io_bank_of_bbox(const ZUD_BBOX& bbox) const;
    bool read_bank_vccio_assignments();
    bool create_pad_bank_requirements();
    // Adds the bank's requirement or narrows it to the values both accept;
    // false (with the conflict reported) when none is left.
    bool add_bank_requirement(const std::string& bank_name, KRB_ATOM_NODE* pad, ZUD_SYMBOL requirement,
                              const std::vector<ZUD_SYMBOL>& values, const std::string& source_text,
                              bool from_bank_assignment);
    void report_bank_conflict(const PEX_BANK_RECORD* record, const std::string& bank_name, KRB_ATOM_NODE* pad,
                              ZUD_SYMBOL requirement, const std::vector<ZUD_SYMBOL>& values,
                              const std::string& source_text, bool from_bank_assignment);
    const std::map<const ZUD_LOCATION*, PEX_BANK_RECORD, PEX_LOCATION_ID_LESS>& get_bank_cells() const
    {
        return bank_cells;
    }

    // ---- I/O assignment warnings and the legality pass (pex_base_legality.cpp)
    // A row of "I/O Assignment Warnings" and warning 12677 for every pad
    // (transceiver negative halves and special pads aside) whose pad and
    // sub-block pads all lack an exact location.
    void report_missing_location_assignments();
    void add_io_assignment_warning(const KRB_ATOM_NODE* atom, const std::string& reason);
    // The atom utility's legality check on every I/O atom; the walk goes on
    // after a failure.
    bool check_io_legality();
    // The device pad of the atom's location constraint; null when none.
    const DEV_PAD* get_user_constrained_pad(const KRB_ATOM_NODE* atom) const;
    // Error 18108 per pad with more than one pin constrained to it.
    bool check_pins_sharing_a_location();

protected:
    // Needs a current device (internal error otherwise).
    PEX_BASE();

    bool pex_debug = false;
    bool dump_io_bank_info = false;
    PEX_IO_STANDARD_UTIL* m_io_standard_util = nullptr;
    PEX_IO_STANDARD_CHANGER* m_io_standard_changer = nullptr;
    DEV_IO_STANDARD_ENUM m_default_io_standard = DEV_IO_STANDARD_NONE;
    bool flexible_default_io_standard = false;
    std::array<ZUD_SYMBOL, DEV_VOLTAGE_MAX> voltage_symbols{};
    std::array<ZUD_SYMBOL, DEV_IO_STANDARD_MAX> io_standard_symbols{};
    std::unordered_map<ZUD_SYMBOL, std::string> io_standard_user_names;
    std::array<ZUD_SYMBOL, DEV_IO_STANDARD_MAX> required_vccio{};
    std::array<ZUD_SYMBOL, DEV_IO_STANDARD_MAX> required_vref{};
    std::array<ZUD_SYMBOL, DEV_IO_STANDARD_MAX> required_vccpd{};
    std::vector<ZUD_LOCATION*> m_io_bank_locations;
    std::map<const ZUD_LOCATION*, PEX_BANK_RECORD, PEX_LOCATION_ID_LESS> bank_cells;
};

// The process-wide "pex_debug" switch, read when the library is loaded.
PEX_EXPORT bool pex_debug_switch();

// The four-line banner of a temporary code path, once per process and
// FLAG: source path, line, tracking case and description.
PEX_EXPORT void pex_hack_banner(bool& flag, const char* source, int line, int tracking_case, const char* description);
