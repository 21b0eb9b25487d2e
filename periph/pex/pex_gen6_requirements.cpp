// What an I/O cluster asks of its location: the pad's I/O standard and the
// supply voltages it may run on, how its VREF is produced, and the pad's
// special functions (bonded pad, programming and JTAG pins, HPS, reference
// clocks, 3V I/O).
#include "db_hep/hep_atom_io.h"
#include "db_hep/hep_msgr.h"
#include "db_krb_atom/krb_atom_netlist_all.h"
#include "db_zal/zal.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "koj_lof/lof_interface.h"
#include "periph/pex/pex_debug.h"
#include "periph/pex/pex_gen6.h"
#include "periph/pex/pex_io_standard_changer.h"
#include "periph/pex/pex_io_standard_util.h"
#include "periph/pex/pex_wob.h"
#include "periph_jov/jov_env.h"
#include "periph_zud/zud_design.h"
#include "periph_zud/zud_location.h"

#include <algorithm>
#include <vector>

namespace {

// Turns the properties of an I/O pad atom into requirements on its cluster cell, which a location
// then has to meet. Each method looks at one aspect of the pad and adds nothing when that aspect
// does not apply. They share no results except through the cluster: add_3v_io_requirement reads
// back the VCCIO and IOSTD requirements that add_io_standard_requirements wrote, so it has to run
// after it. HPS pads also ask for an IO_FUNCTION value, which ties them to the options that
// PEX_GEN6::add_io_function_options puts on the locations.
constexpr const char* PEX_GEN6_REQ_SOURCE = "periph/pex/pex_gen6";

constexpr int PEX_GEN6_REQ_STANDARD_NONE = 1;
constexpr int PEX_GEN6_REQ_STANDARD_GENERIC = 122;
constexpr int PEX_GEN6_REQ_JTAG_STANDARD = 12;
constexpr int PEX_GEN6_REQ_3V_STANDARD = 5;
constexpr int PEX_GEN6_REQ_3V_VOLTAGE = 35;
constexpr int PEX_GEN6_REQ_3V_VARIABLE = 1104;
constexpr int PEX_GEN6_REQ_DEFAULT_ASSIGNMENT_FLAG = 9;
constexpr int MIN_INTERNAL_VREF_SETTING = 0;
constexpr int MAX_INTERNAL_VREF_SETTING = 50;
constexpr DB_OUTPUT_PORT_TYPE PEX_GEN6_REQ_IBUF_OUT = static_cast<DB_OUTPUT_PORT_TYPE>(114);
constexpr DB_INPUT_PORT_TYPE PEX_GEN6_REQ_OBUF_IN = static_cast<DB_INPUT_PORT_TYPE>(9);

// A terminal can carry several usages, so the whole list is searched instead of comparing a single
// value.
bool pex_gen6_req_iterm_used_as(const KRB_ATOM_ITERM* iterm, int usage)
{
    return std::find(iterm->begin_usage(), iterm->end_usage(), static_cast<std::int16_t>(usage)) !=
           iterm->end_usage();
}

} // namespace

#define PEX_GEN6_REQ_ASSERT(condition) PEX_ASSERT(condition, PEX_GEN6_REQ_SOURCE)
#define PEX_GEN6_REQ_ERROR(text) PEX_INTERNAL_ERROR(text, PEX_GEN6_REQ_SOURCE)

// Adds the I/O standard first, then the legal VCCIO values, the VREF voltage and mode, and the
// VCCPD. The input buffer may be null as long as the pad needs no VREF; a pad that does need one
// has its VREF type and setting read from that buffer, not from the pad.
void PEX_GEN6::add_io_standard_requirements(ZUD_CELL* cluster, KRB_ATOM_NODE* pad, KRB_ATOM_NODE* ibuf_atom)
{
    const int iostd = HEP_ATOM_IO::get_atom_io_std_using_lof(pad);
    // With a flexible default standard a pad may still have none here: it
    // then asks for nothing that depends on a standard.
    if (flexible_default_io_standard && iostd <= PEX_GEN6_REQ_STANDARD_NONE) return;
    // The standard is used below as an index into io_standard_symbols and required_vref, so it is
    // limited to 2 through 121. Without flexible_default_io_standard, a pad that has no standard
    // is an error here.
    if (!(iostd > PEX_GEN6_REQ_STANDARD_NONE)) PEX_GEN6_REQ_ERROR("iostd > DEV_IO_STANDARD_NONE");
    if (!(iostd < PEX_GEN6_REQ_STANDARD_GENERIC)) PEX_GEN6_REQ_ERROR("iostd < DEV_IO_STANDARD_GENERIC");
    const ZUD_SYMBOL standard = io_standard_symbols[iostd];
    cluster->add_requirement(ZUD_REQUIREMENT(IOSTD, ZUD_VAL(standard), 1, 0));
    // An auto-voltage pin keeps its standard requirement but asks for no VCCIO, VREF or VCCPD.
    if (m_hep_atom_io != nullptr && m_hep_atom_io->is_auto_voltage_pin(pad)) return;

    const ZUD_SYMBOL vccpd = get_required_vccpd(pad);
    // The VREF voltage counts for input pads only: a bidirectional pad
    // (which the netlist also calls an input) does not ask for it.
    const bool input_only = pad->is_input() && !pad->is_bidir();
    // The voltage also stays null when the input must match its VCCIO, and then the whole VREF
    // part below is skipped, mode included.
    const ZUD_SYMBOL vref =
        input_only && !input_requires_matching_vccio(pad) ? required_vref[iostd] : ZUD_SYMBOL::NULL_VALUE;
    std::vector<ZUD_SYMBOL> vccios;
    get_legal_vccio_values(pad, vccios);
    if (!vccios.empty()) {
        std::vector<ZUD_VAL> values;
        zud_symbols_to_vals(vccios, values);
        // All legal voltages go into one requirement as alternatives. One requirement per voltage
        // would ask for all of them at once.
        cluster->add_requirement(ZUD_REQUIREMENT(VCCIO, values, 1, 0));
        if (pex_debug)
            for (ZUD_SYMBOL v : vccios)
                pex_debug_printf("Adding vccio %s for iostd %s pin %s", ZUD_VAL(v).to_string().c_str(),
                                 ZUD_VAL(standard).to_string().c_str(), cluster->cname());
    }
    if (!vref.is_null()) {
        if (ibuf_atom == nullptr) PEX_GEN6_REQ_ERROR("I/O with VREF requirement should have an input buffer");
        int vref_type = 0;
        int vref_setting = 0;
        const LOF_INTERFACE* lof = lof_current_interface();
        // A VREF pad must have both values set on its input buffer; there is no fallback, so the
        // zeros above are never used as a type or setting.
        if (lof == nullptr || !lof->get_enum_data(ibuf_atom, LOF_ENUM_IO_VREF_TYPE, &vref_type))
            PEX_GEN6_REQ_ERROR("lof_current_interface()->get_enum_data(ibuf_atom, LOF_ENUM_IO_VREF_TYPE, &vref_type)");
        if (!lof->get_int_data(ibuf_atom, LOF_INT_IO_VREF_SETTING, &vref_setting))
            PEX_GEN6_REQ_ERROR(
                "lof_current_interface()->get_int_data(ibuf_atom, LOF_INT_IO_VREF_SETTING, &vref_setting)");
        const std::string std_text = ZUD_VAL(standard).to_string();
        switch (vref_type) {
        case 3:
            // The external mode is the one case that also asks for a VREF voltage; the three
            // others add a mode alone.
            cluster->add_requirement(ZUD_REQUIREMENT(VREF, ZUD_VAL(vref), 1, 0));
            cluster->add_requirement(ZUD_REQUIREMENT(VREF_MODE, ZUD_VAL(VREF_EXTERNAL), 1, 0));
            if (pex_debug)
                pex_debug_printf("Adding vref %s for iostd %s pin %s", ZUD_VAL(vref).to_string().c_str(),
                                 std_text.c_str(), cluster->cname());
            break;
        case 4:
            cluster->add_requirement(ZUD_REQUIREMENT(VREF_MODE, ZUD_VAL(VREF_CALIBRATED), 1, 0));
            if (pex_debug)
                pex_debug_printf("Adding calibrated vref for iostd %s pin %s", std_text.c_str(), cluster->cname());
            break;
        case 5:
            cluster->add_requirement(ZUD_REQUIREMENT(VREF_MODE, ZUD_VAL(VREF_CALIBRATED_SSTL), 1, 0));
            if (pex_debug)
                pex_debug_printf("Adding calibrated-sstl vref for iostd %s pin %s", std_text.c_str(),
                                 cluster->cname());
            break;
        case 6:
            // For this type the mode is the number itself: a setting of 20 asks for VREF_MODE 20,
            // so pads with different settings ask for different modes. The setting must lie
            // between 0 and 50, both included.
            PEX_GEN6_REQ_ASSERT(vref_setting >= MIN_INTERNAL_VREF_SETTING);
            PEX_GEN6_REQ_ASSERT(vref_setting <= MAX_INTERNAL_VREF_SETTING);
            cluster->add_requirement(ZUD_REQUIREMENT(VREF_MODE, ZUD_VAL(vref_setting), 1, 0));
            if (pex_debug)
                pex_debug_printf("Adding non-calibrated vref %d for iostd %s pin %s", vref_setting, std_text.c_str(),
                                 cluster->cname());
            break;
        default:
            PEX_GEN6_REQ_ERROR("Illegal Vref type");
        }
        // Reached only for pads with a VREF requirement, so a differential standard without one
        // does not ask for this buffer.
        if (m_io_standard_util != nullptr &&
            m_io_standard_util->is_differential(static_cast<DEV_IO_STANDARD_ENUM>(iostd)) &&
            m_hep_atom_io != nullptr && m_hep_atom_io->device_has_dqs_in_buffer_reduction())
            cluster->add_requirement(ZUD_REQUIREMENT(NEED_DIFF_SSTL_BUF, ZUD_VAL(), 1, 0));
    }
    if (!vccpd.is_null()) {
        cluster->add_requirement(ZUD_REQUIREMENT(VCCPD, ZUD_VAL(vccpd), 1, 0));
        if (pex_debug)
            pex_debug_printf("Adding vccpd %s for iostd %s pin %s", ZUD_VAL(vccpd).to_string().c_str(),
                             ZUD_VAL(standard).to_string().c_str(), cluster->cname());
    }
}

// Asks for bonded pads when the location is still open, since a placed or constrained pad has
// already settled the question. Two cases ask even for a known location: 3V I/Os are disabled and
// its bank is a 3V bank, or the environment forces the check.
void PEX_GEN6::add_bonded_pad_requirement(ZUD_CELL* cluster, KRB_ATOM_NODE* pad)
{
    const ZUD_LOCATION* loc = placed_or_constrained_location(pad);
    bool needed = loc == nullptr;
    // This runs only for a known location, where needed is false so far; a location outside an
    // IO_BANK leaves it false.
    if (disable_3v_ios && loc != nullptr)
        if (const ZUD_LOCATION* bank = loc->ancestor(IO_BANK)) needed = bank->has_resource(IO_BANK_TYPE_3V);
    const JOV_ENV* env = JOV_ENV::get();
    if (!needed && !(env != nullptr && env->force_bonded_pads())) return;
    std::vector<ZUD_CELL*> pads;
    cluster->get_descendants(pads, IO_PAD);
    PEX_GEN6_REQ_ASSERT(pads.size() > 0);
    // The amount is the number of pads in the cluster, so one with two pads asks for two bonded
    // pads and not just one.
    cluster->add_requirement(ZUD_REQUIREMENT(BONDED_IO_PAD, ZUD_VAL(), static_cast<int>(pads.size()), 0));
}

void PEX_GEN6::add_programming_pad_requirement(ZUD_CELL* cluster, KRB_ATOM_NODE* pad)
{
    if (m_hep_atom_io != nullptr && m_hep_atom_io->is_programming_io_atom(pad))
        cluster->add_requirement(ZUD_REQUIREMENT(PROGRAMMING_PAD, ZUD_VAL(), 1, 0));
}

// Marks a JTAG pad and works out which JTAG pin it is from the netlist connection behind its
// buffer, not from its name. The pad's I/O standard is changed on the way, so this method alters
// the design as well as the cluster.
void PEX_GEN6::add_jtag_requirements(ZUD_CELL* cluster, KRB_ATOM_NODE* pad)
{
    if (m_hep_atom_io == nullptr || !m_hep_atom_io->is_jtag_io_atom(pad)) return;
    if (m_io_standard_changer != nullptr) {
        HEP_MSGR msgr(0);
        m_io_standard_changer->change_io_standard_and_legalize(pad, PEX_IO_STANDARD_CHANGER::DEFAULT_IO_STANDARD,
                                                               &msgr,
                                                               static_cast<DEV_IO_STANDARD_ENUM>(PEX_GEN6_REQ_JTAG_STANDARD));
        msgr.post();
    }
    cluster->add_requirement(ZUD_REQUIREMENT(JTAG_PAD, ZUD_VAL(), 1, 0));
    const KRB_ATOM_NODE* ibuf = input_buffer_of_pad(pad, nullptr);
    const KRB_ATOM_NODE* obuf = output_buffer_of_pad(pad, nullptr);
    // A JTAG pad has either an input or an output buffer. Both or neither is an error, and the
    // else branch relies on this when it uses obuf without a null test.
    PEX_GEN6_REQ_ASSERT((ibuf == nullptr) ^ (obuf == nullptr));
    if (ibuf != nullptr) {
        const KRB_ATOM_OTERM* ibuf_out = ibuf->get_output_term_by_type(PEX_GEN6_REQ_IBUF_OUT, 0);
        PEX_GEN6_REQ_ASSERT(ibuf_out);
        // The three input pins are told apart by how the loads of the input buffer use the signal:
        // a load with usage 194, for example, makes this the JTAG_TCK pad. If no load has one of
        // these usages, the cluster keeps just the general JTAG_PAD requirement.
        const std::pair<int, ZUD_SYMBOL> usages[] = {{195, JTAG_TDI}, {194, JTAG_TCK}, {193, JTAG_TMS}};
        for (const KRB_ATOM_ITERM* load : ibuf_out->fanout())
            for (const auto& [usage, name] : usages)
                if (pex_gen6_req_iterm_used_as(load, usage))
                    cluster->add_requirement(ZUD_REQUIREMENT(name, ZUD_VAL(), 1, 0));
    } else {
        const KRB_ATOM_ITERM* obuf_in = obuf->get_input_term_by_type(PEX_GEN6_REQ_OBUF_IN, 0);
        PEX_GEN6_REQ_ASSERT(obuf_in);
        const KRB_ATOM_OTERM* oterm = obuf_in->get_source();
        PEX_GEN6_REQ_ASSERT(oterm);
        // For an output pad the evidence is on the driving side: usage 129 on the terminal that
        // feeds the buffer marks the pad as JTAG_TDO.
        if (static_cast<int>(oterm->get_any_usage_as()) == 129)
            cluster->add_requirement(ZUD_REQUIREMENT(JTAG_TDO, ZUD_VAL(), 1, 0));
    }
}

void PEX_GEN6::add_hps_requirements(ZUD_CELL* cluster, KRB_ATOM_NODE* pad)
{
    if (m_hps_pads_set.count(pad) == 0) return;
    cluster->add_requirement(ZUD_REQUIREMENT(HPS_IO, ZUD_VAL(), 1, 0));
    // The first requirement asks for a location that has HPS_IO, this one for the function chosen
    // there. As the clusters of a lane share one IO_FUNCTION option, it also commits the pad's
    // neighbours in that lane to HPS_IO.
    cluster->add_requirement(ZUD_REQUIREMENT(IO_FUNCTION, ZUD_VAL(HPS_IO), 1, 0));
}

void PEX_GEN6::add_esram_refclk_requirement(ZUD_CELL* cluster, KRB_ATOM_NODE* pad)
{
    // The set is filled elsewhere and must be complete before this runs; the ini setting drops the
    // requirement even for pads in the set.
    if (m_esram_pads_set.count(pad) != 0 && !cfg_is_on("disable_esram_refclk_constraint", false))
        cluster->add_requirement(ZUD_REQUIREMENT(ESRAM_REFCLK, ZUD_VAL(), 1, 0));
}

void PEX_GEN6::add_uib_refclk_requirement(ZUD_CELL* cluster, KRB_ATOM_NODE* pad)
{
    if (m_uib_pads_set.count(pad) != 0) cluster->add_requirement(ZUD_REQUIREMENT(UIB_REFCLK, ZUD_VAL(), 1, 0));
}

// Asks for a 3V I/O location on the two Korvel families when enable_korvel_3vio is on. A user
// assignment that is on settles it; otherwise the VCCIO and IOSTD requirements already on the
// cluster are searched for the 3V voltage and the 3V standard.
void PEX_GEN6::add_3v_io_requirement(ZUD_CELL* cluster, KRB_ATOM_NODE* pad)
{
    if (!enable_korvel_3vio || (m_family != DEV_FAMILY_KORVEL && m_family != DEV_FAMILY_KORVELA)) return;
    HEP_MSGR msgr(0);
    PEX_INAME_LIST names;
    HEP_ATOM_IO::collect_all_inames_for_io_assignments_reading(pad, names, false, false, false);
    const PEX_BOOL_OPTION* option = PEX::get_bool_assignment_for_atom(pad, names, PEX_GEN6_REQ_3V_VARIABLE, &msgr);
    msgr.post();
    // A user assignment decides by its value, as the module's 3V output test
    // does: on marks the pad, off leaves the voltage and standard to decide.
    const ZAL_ASSIGNMENT* assignment = option != nullptr ? option->get_assignment() : nullptr;
    // An assignment that carries the default flag does not count as the user's choice, so its
    // value is ignored and the requirements decide.
    if (assignment != nullptr && !assignment->test_flag(PEX_GEN6_REQ_DEFAULT_ASSIGNMENT_FLAG, nullptr) &&
        option->get_value()) {
        cluster->add_requirement(ZUD_REQUIREMENT(PLOVA_3VIO, ZUD_VAL(), 1, 0));
        return;
    }
    // The cluster must have a VCCIO requirement at all before its values are compared. A pad that
    // returned early from add_io_standard_requirements has none and is judged by its standard, if
    // it has one.
    if (cluster->has_requirement(VCCIO, ZUD_VAL()) &&
        cluster->has_requirement(VCCIO, ZUD_VAL(voltage_symbols[PEX_GEN6_REQ_3V_VOLTAGE])))
        cluster->add_requirement(ZUD_REQUIREMENT(PLOVA_3VIO, ZUD_VAL(), 1, 0));
    std::vector<const ZUD_REQUIREMENT*> standards;
    cluster->get_requirements(standards, IOSTD, ZUD_VAL(), 0);
    for (const ZUD_REQUIREMENT* r : standards) {
        bool found = false;
        // A requirement can list several values, and the 3V standard among them is enough to mark
        // the pad.
        for (const ZUD_VAL& v : r->values())
            if (v == ZUD_VAL(io_standard_symbols[PEX_GEN6_REQ_3V_STANDARD])) {
                found = true;
                break;
            }
        if (found) {
            cluster->add_requirement(ZUD_REQUIREMENT(PLOVA_3VIO, ZUD_VAL(), 1, 0));
            // One marked standard is enough, so the remaining requirements are not read and this
            // loop adds the requirement at most once.
            break;
        }
    }
}
