#pragma once
// The per-atom I/O legality plug-ins that the atom utility's legality
// checker runs for the I/O atoms of two device families: the I/O pad, the
// input and output buffers and the PSEUDO_DIFF_OUT primitive. Each check
// looks at the atom's connections and, for a pad, at its settings against
// its I/O standard, reports every violation as an error through the running
// checker and answers whether the atom is legal. The two plug-ins run the
// same checks; the Korvel one adds register-pair checks at bidirectional
// pads and input buffers and two slew-rate limits, and also accepts the
// buffers of the Drumwellis atom types.
#include "db_hep/hep_atom_legality.h"
#include "db_krb_atom/krb_port_type.h"
#include "periph/pex/pex_export.h"
#include "vlg_dev/dev_enums.h"

#include <memory>
#include <string>

class DEV_DEVICE;
class HEP_ATOM_IO;
class KRB_ATOM_ITERM;
class KRB_ATOM_OTERM;
class MSG_POST;
class PEX_IO_STANDARD_FEATURES;
class PEX_IO_STANDARD_UTIL;

class PEX_EXPORT PEX_ATOM_LEGALITY_PLUGIN_BASE : public HEP_ATOM_LEGALITY_PLUGIN {
public:
    ~PEX_ATOM_LEGALITY_PLUGIN_BASE() override;

    // True when the atom is legal. A null atom, or an atom of a type the
    // plug-in does not accept, is an internal error.
    bool check(HEP_ATOM_LEGALITY* legality, KRB_ATOM_NODE* atom) override;

    // The device the tables were built for (null before the first check).
    const DEV_DEVICE* get_device() const { return m_dev_device; }
    PEX_IO_STANDARD_UTIL* get_io_standard_util() const { return m_io_standard_util.get(); }

    // Forgets the once-read switches of both plug-ins, the banner flags and
    // which plug-ins were registered (tests; after the checker's own reset).
    static void reset_for_test();

    // An atom of basic type 5 or 371 (a boundary port); false for null.
    static bool is_boundary_port_atom(const KRB_ATOM_NODE* atom);

protected:
    struct PEX_PLUGIN_TYPES {
        KRB_ATOM_TYPE pad;
        KRB_ATOM_TYPE ibuf;
        KRB_ATOM_TYPE obuf;
        KRB_ATOM_TYPE pseudo_diff_out;
        KRB_ATOM_TYPE other_ibuf; // also accepted; the pad's type when none
        KRB_ATOM_TYPE other_obuf;
        const char* pad_text; // the type assertions' texts
        const char* ibuf_text;
        const char* obuf_text;
        const char* pseudo_diff_out_text;
    };
    PEX_ATOM_LEGALITY_PLUGIN_BASE(const PEX_PLUGIN_TYPES& types, bool korvel, const char* source);

private:
    // Builds the tables of the current device; rebuilds them when another
    // device has become current since.
    void initialize_utilities();

    bool check_io_pad(KRB_ATOM_NODE* pad);
    bool check_io_ibuf(HEP_ATOM_LEGALITY* legality, KRB_ATOM_NODE* buffer);
    bool check_io_obuf(HEP_ATOM_LEGALITY* legality, KRB_ATOM_NODE* buffer);
    bool check_pseudo_diff_out(HEP_ATOM_LEGALITY* legality, KRB_ATOM_NODE* primitive);
    bool check_obuf_registers(KRB_ATOM_NODE* buffer);
    bool check_ibuf_registers(KRB_ATOM_NODE* buffer);
    bool check_register_sources(const KRB_ATOM_NODE* a, const KRB_ATOM_NODE* b, bool data_ports);
    bool check_partition_port(const KRB_ATOM_NODE* pad);
    bool check_termination_controls(const KRB_ATOM_NODE* obuf, const KRB_ATOM_NODE* ibuf);
    bool check_termination_sources(HEP_ATOM_LEGALITY* legality, const KRB_ATOM_NODE* buffer, bool output_buffer);

    // The pad's setting checks, in their order.
    bool check_io_standard_usage(const KRB_ATOM_NODE* pad, DEV_IO_STANDARD_ENUM io_standard);
    bool check_current_strength(const KRB_ATOM_NODE* pad, DEV_IO_STANDARD_ENUM io_standard);
    bool check_termination(const KRB_ATOM_NODE* pad, DEV_IO_STANDARD_ENUM io_standard);
    bool check_slew_rate(const KRB_ATOM_NODE* pad, DEV_IO_STANDARD_ENUM io_standard);
    bool check_slew_rate_by_current_strength(const KRB_ATOM_NODE* pad, DEV_IO_STANDARD_ENUM io_standard, int slew);
    bool applies_current_strength_slew_limit(const KRB_ATOM_NODE* pad, DEV_IO_STANDARD_ENUM io_standard) const;
    int effective_current_strength(const KRB_ATOM_NODE* pad, DEV_IO_STANDARD_ENUM io_standard) const;
    bool check_bus_hold_and_pull_up(const KRB_ATOM_NODE* pad, DEV_IO_STANDARD_ENUM io_standard);
    bool check_open_drain(const KRB_ATOM_NODE* pad, DEV_IO_STANDARD_ENUM io_standard);
    bool check_preemphasis(const KRB_ATOM_NODE* pad, DEV_IO_STANDARD_ENUM io_standard);
    bool check_vod(const KRB_ATOM_NODE* pad, DEV_IO_STANDARD_ENUM io_standard);

    const PEX_IO_STANDARD_FEATURES& features(DEV_IO_STANDARD_ENUM io_standard) const;
    int output_buffer_setting(const KRB_ATOM_NODE* pad, int attribute) const;
    std::string atom_name(const KRB_ATOM_NODE* atom) const;
    std::string iport_name(const KRB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE port) const;
    std::string oport_name(const KRB_ATOM_NODE* atom, DB_OUTPUT_PORT_TYPE port) const;
    std::string pin_direction_string(const KRB_ATOM_NODE* pad) const;
    // Hands the error (with the atom as its location, when given) to the
    // running check and deletes it.
    void report(MSG_POST* msg, const KRB_ATOM_NODE* location) const;
    bool is_none_standard_pad(const KRB_ATOM_NODE* atom) const;
    [[noreturn]] void internal_error(const char* condition, int line) const;

    PEX_PLUGIN_TYPES m_types;
    bool m_korvel;
    const char* m_source;
    const DEV_DEVICE* m_dev_device = nullptr;
    // The current device's generation the tables were built for.
    unsigned long long m_device_generation = 0;
    std::unique_ptr<PEX_IO_STANDARD_UTIL> m_io_standard_util;
    std::unique_ptr<HEP_ATOM_IO> m_hep_atom_io;
    bool m_skip_pll_refclk_io_std_check;
};

class PEX_EXPORT PEX_ATOM_MZ_LEGALITY_PLUGIN : public PEX_ATOM_LEGALITY_PLUGIN_BASE {
public:
    PEX_ATOM_MZ_LEGALITY_PLUGIN();
};

class PEX_EXPORT PEX_ATOM_KZ_LEGALITY_PLUGIN : public PEX_ATOM_LEGALITY_PLUGIN_BASE {
public:
    PEX_ATOM_KZ_LEGALITY_PLUGIN();
};

namespace PEX {
// Registers one plug-in of each family with the atom utility's legality
// checker. A second call while both are registered does nothing; the
// plug-ins are removed from the checker when the library is unloaded.
PEX_EXPORT void load_hep_atom_legality_plugin();
} // namespace PEX
