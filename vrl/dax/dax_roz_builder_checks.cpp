/*
 * Settles the outcome for an atom that has no timing arcs: stop the run, or let it go on with a
 * debug line. The report function builds its message first, then asks the bypass setting, then the
 * family flag, and last a table of atom type numbers, so an earlier rule hides the later ones. The
 * bypass value is cached at its first query, while one entry of the table reads the setting again.
 */
#include "vrl/dax/dax_roz_builder_checks.h"

#include "db_kip/kip_translator.h"
#include "db_krb_atom/krb_atom_node.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_gen/gen_process.h"
#include "kfm_msg/msg_internal_error.h"
#include "vrl/dax/dax_debug.h"

#include <string>

namespace {

constexpr const char* DAX_RBC_SOURCE = "vrl/dax/dax_roz_builder";
constexpr const char* DAX_RBC_OWNER = "timing team";

bool dax_rbc_in(int type, int first, int last) { return type >= first && type <= last; }

} // namespace

void dax_report_zero_timing_arcs(const KRB_ATOM_NODE* atom, bool miradonte)
{
    // The next statement dereferences the atom, so the error macro must not return here.
    if (atom == nullptr) DAX_INTERNAL_ERROR("krb_node != NULL", DAX_RBC_SOURCE);
    const std::string message = "FOUND ATOM WITH ZERO TIMING ARCS\nATOM_TYPE = " +
                                KIP_TRANSLATOR::get_debug_string_name(atom->get_atom_type()) +
                                "\nATOM_NAME: " + atom->get_string_hpath() +
                                "\nATOM_ID: " + std::to_string(atom->get_id()) + "\n";
    const auto print = [&message] { dax_debug_printf("TIMING CHECK FAILED: %s", message.c_str()); };
    if (dax_bypass_ie_on_timing_checks()) {
        print();
        return;
    }
    if (miradonte) DAX_INTERNAL_ERROR(message, DAX_RBC_SOURCE);
    const int type = static_cast<int>(atom->get_atom_type());
    const auto banner = [](int line, int case_number, const char* description) {
        gen_hack_warning(DAX_RBC_SOURCE, line, DAX_RBC_OWNER, case_number, description);
    };
    if (type == 465) {
        banner(__LINE__, 360520, "bypass ie for korvel ram");
    } else if (type == 476) {
        // Reaching this branch means the cached bypass was off, so the fresh read lets the atom
        // pass only when the setting was switched on after the first query.
        banner(__LINE__, 0, "for rw dsp, we want to disable this check in the middle of dsp register packing by cfg_set_on");
        // Read afresh: the packer turns it on around its own passes.
        if (!cfg_is_on("bypass_ie_on_timing_checks", false)) DAX_INTERNAL_ERROR(message, DAX_RBC_SOURCE);
    } else if (type == 652 || type == 829 || type == 830) {
        // known to have no arcs
    } else if (dax_rbc_in(type, 656, 659)) {
        banner(__LINE__, 0, "bypass ie for korvel cmu");
    } else if (dax_rbc_in(type, 661, 664)) {
        banner(__LINE__, 555473, "bypass ie for dib");
    } else if (dax_rbc_in(type, 668, 670) || dax_rbc_in(type, 672, 690) || dax_rbc_in(type, 692, 696)) {
        // Types 671 and 691 lie between these ranges and match no other branch, so they end in the
        // stop below.
        banner(__LINE__, 376101, "bypass ie for korvel hps");
    } else if (dax_rbc_in(type, 697, 785) || type == 822) {
        banner(__LINE__, 0, "bypass ie for korvel hssi");
    } else if (type == 798 || type == 801 || type == 804 || type == 813 || type == 814 || type == 816 || type == 818 ||
               type == 820 || type == 821) {
        banner(__LINE__, 0, "bypass ie for korvel sdm and lsm");
    } else {
        DAX_INTERNAL_ERROR(message, DAX_RBC_SOURCE);
    }
    print();
}

bool dax_bypass_ie_on_timing_checks()
{
    // Initialised on the first call only, so later changes of the setting don't reach the callers
    // of this function.
    static const bool on = cfg_is_on("bypass_ie_on_timing_checks", false);
    return on;
}
