/*
 * Provides small helpers for timing, error lookup, regression-test results and atom
 * classification. They keep no state of their own: each one works from its arguments and from what
 * the process-wide services hold at the moment of the call, so the answer can differ from one call
 * to the next.
 */
#include "fitter/gande/gande_expert_support.h"

#include "db_krb_atom/krb_atom_node.h"
#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_msgr.h"
#include "kfm_gen/gen_time.h"
#include "kfm_msg/msg_report.h"
#include "kfm_tst/tst_regtest.h"

#include <ctime>

namespace gande_expert_support {

double processor_seconds()
{
    // The cast comes before the division to keep fractions: 1500000 ticks at 1000000 per second
    // give 1.5, not 1.
    return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

bool default_report_has_errors()
{
    const MSG_REPORT* report = msg_get_default_report();
    // Without a default report the answer is false, the same as for a report with no errors.
    return report != nullptr && report->get_count(MSG_POST_ERROR) >= 1;
}

const GANDE_FAMILY_EXPERT* family_expert()
{
    const GANDE_FAMILY_EXPERT* family = GANDE_ENV::get_family_expert();
    if (family == nullptr) GANDE_INTERNAL_ERROR("family_expert", SOURCE);
    return family;
}

void post_elapsed(GANDE_ENV* env, MSG_POST* (*factory)(const std::string&), std::int64_t start)
{
    std::int64_t elapsed = gen_get_current_time_seconds() - start;
    // The wall clock may be set back between the two readings, so a negative difference is shown
    // as zero.
    if (elapsed < 0) elapsed = 0;
    GANDE_MSGR::post_now(env, factory(gen_format_elapsed_time(elapsed)));
}

void set_regtest_status(const char* key, bool ok)
{
    if (!tst_is_regtest_mode()) return;
    std::string value;
    // Only a value still at "ON" is replaced, so the first result stands: a later call finds
    // "SUCCESS" or "FAILED" and changes nothing.
    if (tst_get_value("General Section", key, value) && value == "ON")
        tst_set_value("General Section", key, ok ? "SUCCESS" : "FAILED");
}

bool is_io_kind(const KRB_ATOM_NODE* atom)
{
    const KRB_ATOM_TYPE_INFO& info = atom->get_type_info();
    for (KRB_ATOM_KIND kind : {KRB_KIND_IO_PAD, KRB_KIND_IO_IBUF, KRB_KIND_IO_OBUF, KRB_KIND_PSEUDO_DIFF_OUT,
                               KRB_KIND_PIN, KRB_KIND_IOPLL, KRB_KIND_TERMINATION})
        if (info.has_kind(kind)) return true;
    return false;
}

} // namespace gande_expert_support
