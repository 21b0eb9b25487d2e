/*
 * Judges whether an atom's output can serve as a probe source and turns the resulting status codes
 * into report text. General atoms go through a lookup in NEP_INFO and a set of vetoes by atom
 * type; I/O pins get their own check, which combines atom bits, pad data and port type into one
 * status. That pin check is not a pure query: it can turn an output pin into a bidir and record
 * the pin's path in the chip's Netsounder info. Later calls read both the changed bits and that
 * list, so the order in which a pin's oterms are checked affects the answers.
 */
#include "fitter/gande/gande_netsounder_impl.h"

#include "db_hep/hep_atom_io.h"
#include "db_krb_atom/krb_atom_family_forms.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_hier.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_nep/nep_info.h"
#include "db_zal/zal_instance_name.h"
#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_design.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_incremental_pin_queries.h"
#include "vlg_dev/dev_pad.h"

#include <algorithm>
#include <list>
#include <optional>
#include <string>

namespace {

constexpr const char* GANDE_NETSOUNDER_PROBE_SOURCE_SOURCE = "fitter/gande/gande_netsounder";
// The output port numbers are compared with oterm->get_port_type(), while INPUT_PORT_DATA_IN is
// cast to DB_INPUT_PORT_TYPE. They belong to separate enumerations and must not be mixed.
constexpr int PORT_PAD = 7;
constexpr int PORT_COMB_OUT = 9;
constexpr int PORT_UNSUPPORTED = 253;
constexpr int INPUT_PORT_DATA_IN = 20;
constexpr int LOCKED_TO_PAD = 14;

// Legality is asked first, so a bit that does not apply to this atom reads as false instead of
// being tested.
bool atom_bit(const KRB_ATOM_NODE* atom, int bit) { return atom->bit_is_legal(bit) && atom->test_bit(bit); }

// A missing pad and an item the pad does not define both read as false, so callers need no null
// check of their own.
bool pad_bool(const DEV_PAD* pad, int item)
{
    return pad != nullptr && pad->is_valid_bool_enum(item) && pad->get_bool_data(item);
}

// A DQS pin of the two families whose I/O atoms carry DQS settings: a DQS
// clock period and, by family, a phase shift or a delay setting in range.
bool is_dqs_pin(const KRB_ATOM_NODE* atom)
{
    // A zero period rules the pin out before the family settings are looked at. For type 9 the
    // delay must be below 64: a setting of 63 counts as DQS, 64 does not. For type 8 a phase shift
    // of -1 means no.
    if (HEP_ATOM_IO::get_dqs_period(atom) == 0) return false;
    switch (atom->get_atom_type()) {
    case 8:
        return HEP_ATOM_IO::get_dqs_phase_shift(atom) != -1;
    case 9:
        return HEP_ATOM_IO::get_dqs_delay_setting(atom) < 64;
    default:
        return false;
    }
}

// Pin kinds that would need a VREF pin of their own.
bool needs_own_vref(const KRB_ATOM_NODE* atom)
{
    const int kind = HEP_ATOM_IO::get_pin_kind(atom);
    return kind == 21 || kind == 22 || kind == 43;
}

// The I/O forms of the families whose I/O atoms may be transceiver I/Os.
bool is_hssi_io(KRB_ATOM_NODE* atom)
{
    // The first form whose cast succeeds gives the answer, and an atom that fits none of the three
    // is not HSSI.
    if (auto io = KRB_ATOM_QZV_IO::cast(atom)) return io->is_hssi();
    if (auto io = KRB_ATOM_MEROVAX_IO::cast(atom)) return io->is_hssi();
    if (auto io = KRB_ATOM_OKT_IO::cast(atom)) return io->is_hssi();
    return false;
}

// Returns the RAM settings by value in the common form, so one mode test serves three families. An
// empty result means that no cast matched, which the caller treats as a reason to refuse.
std::optional<KRB_ATOM_RAM_FORM> ram_form(KRB_ATOM_NODE* atom)
{
    if (auto ram = KRB_ATOM_QZV_EC::cast(atom)) return *ram;
    if (auto ram = KRB_ATOM_OKT_EC::cast(atom)) return *ram;
    if (auto ram = KRB_ATOM_WENDRIKII_EC::cast(atom)) return *ram;
    return std::nullopt;
}

// Tests only that the atom has a DATA IN terminal, not whether anything drives it.
bool has_data_in(const KRB_ATOM_NODE* atom)
{
    return atom->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(INPUT_PORT_DATA_IN)) != nullptr;
}

} // namespace

// The status is the index into the table, so the entries must stay in the numeric order of the
// status enumeration, and a new text has to go in at the matching position. Index 6 is a
// deliberate gap. With 49 entries, 48 gives "unknown error", while -1, 6 and 49 give "Status
// undefined". The DQS text is two adjacent literals that join into one entry.
const char* convert_status_to_report_string(int status)
{
    static const char* const TEXTS[] = {
        "assignment not initialized",
        "assignment initialized successfully",
        "the atoms in the assignments are ready to be connected in the netlist",
        "no pin reservation required",
        "pin reserved successfully but no valid source signal",
        "connection made successfully",
        nullptr,
        "oterm of given name name not found: so is invalid",
        "oterm has an unsupported port type: so is invalid",
        "oterm of not marked on wysiwyg atom as tappable",
        "oterm is the physical pad of an input pin",
        "oterm is the physical pad of a negative differential output pin: so can't be converted to a bidir for tapping",
        "can't connect a DQS pin - DQS outputs don't have access to core routing, only dedicated access to DQ I/O "
        "registers",
        "oterm is the physical pad of a DDIO output pin: so can't be converted to a bidir for tapping",
        "oterm is the physical pad of a HSSI LVDS pin, or would require a new VREF pin: so is invalid",
        "oterm is the physical pad of an output pin which has no DATA IN: so is invalid",
        "oterm feed a PLL enable, so can't fan-out to any other atom",
        "oterm is the physical pad of an output pin which is fed by a PLL, so can't be probed by conversion to a bi-dir",
        "oterm is COMB_OUT of a DDIO pin: so is invalid",
        "atom is a dedicated clock: so is invalid",
        "oterm has no fanout: so is invalid",
        "atom was created for Netsounder: so may or may not be in next compilation. Not tappable.",
        "oterm is a group or bus: so is invalid",
        "oterm is cloaked - i.e. reserved for internal use: so is invalid",
        "pin name not unique",
        "didn't find a pin location assignment",
        "pin location does not appear in the usable pins list: so it is either used or invalid",
        "pin location is already assigned to",
        "the IO manager tells us that pin location cannnot be used",
        "the chosen sink cannot be used for Netsounder internal node to internal node connections",
        "failed to route",
        "location assignment not successfully parsed",
        "assigned location not a valid IOC location",
        "switched from a physical pad to a comb out",
        "Wavetrap - couldn't find a oterm matching the target name in the oterm map",
        "Wavetrap - target is a device pin which isn't in the valid pins list",
        "Wavetrap - target is a device pin which doesn't have a corresponding reserve pin assignment",
        "Wavetrap - target is a device pin which didn't have a location assignment. Attempt to assign one.",
        "Wavetrap - target is not a virtual or device pin",
        "Wavetrap - no iterm found corresponding to the target oterm name",
        "Wavetrap - assignment has set the LUT mask. No connection necessary.",
        "Wavetrap - couldn't find a oterm matching the source name in the oterm map",
        "Wavetrap - the source virtual pin has no fan-in nodes",
        "Wavetrap - the source virtual pin has multiple fan-in nodes. Which to use?",
        "Clock is illegal",
        "A num_register has been set but no clock has been specified",
        "A clock has been specified but no num_register has been set",
        "pin reserved successfully but no valid clock signal",
        "unknown error",
    };
    // Taken from the array itself, so the bound follows when an entry is added.
    constexpr int COUNT = static_cast<int>(sizeof(TEXTS) / sizeof(TEXTS[0]));
    if (status < 0 || status >= COUNT || TEXTS[status] == nullptr) return "Status undefined";
    return TEXTS[status];
}

// Two element kinds are accepted. The -1 that get_element_kind returns when it has no device data
// is refused like any other number.
bool GANDE_NETSOUNDER_IMPL::element_supported_as_netsounder_sink(int element_kind)
{
    return element_kind == 162 || element_kind == 649;
}

// Atom type 420 is refused before the table is asked. Otherwise NEP_INFO decides from the WYSIWYG
// type and the WYSIWYG output that matches the oterm's usage. The RE netlist pass applies the same
// rule when it compares its own result with NEP, so a change here belongs there too.
bool GANDE_NETSOUNDER_IMPL::is_atom_oterm_probeable(const KRB_ATOM_NODE* atom, const KRB_ATOM_OTERM* oterm)
{
    if (atom->get_atom_type() == 420) return false;
    return NEP_INFO::is_port_tappable(static_cast<int>(atom->get_wysiwyg_type()),
                                      atom->get_wysiwyg_output_type(static_cast<int>(oterm->get_any_usage_as())), 1);
}

// Returns true when the oterm must not be tapped. The switch applies the tests for one atom type,
// and the general tests after it can only add a refusal, never lift one.
bool GANDE_NETSOUNDER_IMPL::catch_tappable_mistakes_in_wysiwyg(KRB_ATOM_NODE* atom, const KRB_ATOM_OTERM* oterm) const
{
    if (atom == nullptr) GANDE_INTERNAL_ERROR("atom_node != NULL", GANDE_NETSOUNDER_PROBE_SOURCE_SOURCE);
    if (oterm == nullptr) GANDE_INTERNAL_ERROR("atom_oterm != NULL", GANDE_NETSOUNDER_PROBE_SOURCE_SOURCE);
    const DB_OUTPUT_PORT_TYPE usage = oterm->get_any_usage_as();
    const int use = static_cast<int>(usage);
    bool untappable = false;
    switch (static_cast<int>(atom->get_atom_type())) {
    case 14:
    case 298:
        untappable = use == 13;
        break;
    case 8:
    case 9:
    case 301:
        untappable = is_hssi_io(atom);
        break;
    case 12:
    case 302:
    case 316: {
        const std::optional<KRB_ATOM_RAM_FORM> ram = ram_form(atom);
        // Only usage 41 is at risk here. It is refused in RAM mode (3, 0) and also when no RAM
        // form could be read, while other usages of the same atom pass this test.
        untappable = (!ram || ram->ram_mode_is(3, 0)) && use == 41;
        break;
    }
    case 13: {
        const auto pll = KRB_ATOM_QZV_PLL::cast(atom);
        // A failed cast gives type 0, which matches neither refused PLL type, so only the family
        // 61 rule can then refuse the oterm. In that family every usage except 13 is refused.
        const int pll_type = pll ? pll->get_pll_type() : 0;
        untappable = pll_type == 6 || pll_type == 1 || (get_internal_family_code() == 61 && use != 13);
        break;
    }
    default:
        break;
    }
    if (krb_is_never_tappable(atom) || krb_is_output_never_tappable(atom, usage)) untappable = true;
    // An oterm with no connection is refused, but pins and logic cells are exempt from this rule.
    if (!krb_is_connected(oterm, KRB_TRAVERSE::HIERARCHICAL) && !atom->is_pin() && !atom->is_lcell())
        untappable = true;
    return untappable;
}

// Gives 0 without an environment, so comparisons with a particular family simply fail.
int GANDE_NETSOUNDER_IMPL::get_internal_family_code() const
{
    return m_env != nullptr ? static_cast<int>(m_env->get_internal_family_code()) : 0;
}

// Without an environment or a design the result is null, and pad_bool then answers false for every
// pad item.
const DEV_PAD* GANDE_NETSOUNDER_IMPL::get_pin_pad(KRB_ATOM_NODE* pin) const
{
    return m_env != nullptr && m_env->get_design() != nullptr ? m_env->get_design()->get_pad_from_atom(pin, LOCKED_TO_PAD)
                                                              : nullptr;
}

// Needs an oterm and a pin atom. The result is the reason for a refusal, or one of two accepted
// values: INITIALIZED, or SWITCHED_TO_COMB_OUT when the signal has to be taken from the pin's
// COMB_OUT.
NSD_ASSIGN_STATUS GANDE_NETSOUNDER_IMPL::check_tappable_flag_for_pins(KRB_ATOM_NODE* pin, KRB_ATOM_OTERM* oterm)
{
    if (oterm == nullptr || pin == nullptr || !pin->is_pin())
        GANDE_INTERNAL_ERROR("atom_oterm != NULL && atom_node != NULL && atom_node->is_pin()", GANDE_NETSOUNDER_PROBE_SOURCE_SOURCE);
    const ZAL_INSTANCE_NAME* iname = pin->get_instance_name();
    if (iname == nullptr) GANDE_INTERNAL_ERROR("atom_iname != 0", GANDE_NETSOUNDER_PROBE_SOURCE_SOURCE);
    const std::string pin_name = iname->get_hierarchy_path();
    const int port = static_cast<int>(oterm->get_port_type());
    const DEV_PAD* pad = get_pin_pad(pin);
    KRB_NETSOUNDER_INFO* info = chip() != nullptr ? chip()->get_netsounder_info() : nullptr;
    // Looks the pin up by hierarchical path in the list of converted pins. It is evaluated anew on
    // each use, so it sees a name pushed earlier in the same call; without Netsounder info it
    // answers false.
    auto converted = [&] {
        return info != nullptr && std::find(info->m_output_to_bidir_names.begin(), info->m_output_to_bidir_names.end(),
                                            pin_name) != info->m_output_to_bidir_names.end();
    };

    // The three directions exclude each other: bidir wins over input, and input over output. They
    // are read once, so they keep describing the pin as it was on entry even if it is converted
    // below.
    const bool bidir = atom_bit(pin, 6);
    const bool input = !bidir && atom_bit(pin, 4);
    const bool output = !bidir && !input && atom_bit(pin, 5);
    const bool ddio = (bidir && atom_bit(pin, 26)) || (input && atom_bit(pin, 24)) || (output && atom_bit(pin, 25));
    // At most one of these three flags is true. Pad item 9 switches all of them off, then item 69
    // comes before item 70, and the DQS test comes last.
    const bool flag_v = !pad_bool(pad, 9) && pad_bool(pad, 69);
    const bool flag_l = !pad_bool(pad, 9) && !flag_v && pad_bool(pad, 70);
    const bool dqs = !pad_bool(pad, 9) && !flag_v && !flag_l && pad_bool(pad, 24) && is_dqs_pin(pin);

    NSD_ASSIGN_STATUS status = NSD_ASSIGN_STATUS_INITIALIZED;
    if (atom_bit(pin, KRB_ATOM_BITS_NETSOUNDER_ATOM)) {
        // Probing's own pins may be gone in the next compile.
        status = NSD_ASSIGN_STATUS_NETSOUNDER_ATOM;
    } else if (input) {
        // The pad of an input pin is refused whatever else holds. The later tests concern its
        // other ports, and the first that matches supplies the reported reason.
        if (port == PORT_PAD) status = NSD_ASSIGN_STATUS_INPUT_PAD;
        else if (ddio && port == PORT_COMB_OUT) status = NSD_ASSIGN_STATUS_DDIO_COMB_OUT;
        else if (gande_is_hssi_pin(pin) && flag_v) status = NSD_ASSIGN_STATUS_HSSI;
        else if (gande_does_oterm_feed_pll(oterm)) status = NSD_ASSIGN_STATUS_FEEDS_PLL;
    } else if (output && port == PORT_PAD) {
        if (ddio) status = NSD_ASSIGN_STATUS_DDIO_OUTPUT_PAD;
        else if (gande_is_differential_neg_pin(pin)) status = NSD_ASSIGN_STATUS_NEG_DIFF_OUTPUT_PAD;
        else if ((gande_is_hssi_pin(pin) && flag_l) || needs_own_vref(pin)) status = NSD_ASSIGN_STATUS_HSSI;
        else if (!has_data_in(pin)) status = NSD_ASSIGN_STATUS_NO_DATA_IN;
        else if (gande_is_atom_fed_by_pll(pin)) status = NSD_ASSIGN_STATUS_FED_BY_PLL;
        else if (dqs) status = NSD_ASSIGN_STATUS_DQS;
        else {
            // The pad can be used only through a conversion, and this branch does not perform it.
            // The direction bits change only in the next branch, when the COMB_OUT oterm of the
            // pin is checked.
            status = NSD_ASSIGN_STATUS_SWITCHED_TO_COMB_OUT;
            gande_debug_printf("%s is an output pin signal which needs conversion before use as a Netsounder source",
                               oterm->get_string_hpath().c_str());
        }
    } else if (output && port == PORT_COMB_OUT) {
        gande_debug_printf("marking %s as bi-directional", pin_name.c_str());
        if (info == nullptr) GANDE_INTERNAL_ERROR(("output-to-bidir list for pin " + pin_name).c_str(), GANDE_NETSOUNDER_PROBE_SOURCE_SOURCE);
        if (!converted()) {
            // The list is kept sorted and free of duplicates, since a name is added only when
            // converted() did not find it.
            info->m_output_to_bidir_names.push_back(pin_name);
            info->m_output_to_bidir_names.sort();
            gande_debug_printf(".. and added to converted bi-dir list");
        }
        // The pin keeps its id and connections; only its direction changes.
        pin->clear_bit(5);
        // From here on the pin counts as bidir. A later check of its COMB_OUT goes through the
        // DDIO, DQS and DATA IN tests below, and a check of its pad is accepted because the path
        // is in the list.
        pin->set_bit(6);
        status = NSD_ASSIGN_STATUS_SWITCHED_TO_COMB_OUT;
    } else if ((output || bidir) && port == PORT_UNSUPPORTED) {
        status = NSD_ASSIGN_STATUS_UNSUPPORTED_PORT;
    } else if (bidir && port == PORT_COMB_OUT) {
        if (ddio) status = NSD_ASSIGN_STATUS_DDIO_COMB_OUT;
        else if (dqs) status = NSD_ASSIGN_STATUS_DQS;
        // Comes after the DDIO and DQS tests on purpose of precedence: a missing DATA IN replaces
        // either of those reasons.
        if (!has_data_in(pin)) status = NSD_ASSIGN_STATUS_NO_DATA_IN;
    } else if (bidir && port == PORT_PAD) {
        // A pin that was bidir from the start is not in the list, so its pad is refused; only a
        // pin converted from an output is accepted.
        status = converted() ? NSD_ASSIGN_STATUS_SWITCHED_TO_COMB_OUT : NSD_ASSIGN_STATUS_UNSUPPORTED_PORT;
    }
    // Runs after the whole chain, so pad item 54 overrides any status chosen above, accepted ones
    // included.
    if (pad != nullptr && pad->is_valid_bool_enum(54) && pad->get_bool_data(54)) status = NSD_ASSIGN_STATUS_UNSUPPORTED_PORT;

    const bool valid = status == NSD_ASSIGN_STATUS_INITIALIZED || status == NSD_ASSIGN_STATUS_SWITCHED_TO_COMB_OUT;
    gande_debug_printf("...... %s%s%s pin source check: %s (%d) %s %s", input ? "input" : "", output ? "output" : "",
                       bidir ? "bidir" : "", oterm->get_string_hpath().c_str(), port, valid ? "ok" : "INVALID",
                       valid ? (bidir && converted() ? "created from output pin" : "")
                             : convert_status_to_report_string(status));
    return status;
}
