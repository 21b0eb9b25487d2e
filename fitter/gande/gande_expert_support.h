#pragma once
// Helpers the fitter expert's source files share; private to them.
#include "kfm_msg/msg_kinds.h"

#include <cstdint>
#include <string>

class GANDE_ENV;
class GANDE_FAMILY_EXPERT;
class KRB_ATOM_NODE;

namespace gande_expert_support {

inline constexpr const char* SOURCE = "fitter/gande/gande_expert";

// Processor seconds of this process so far.
double processor_seconds();
// The default message report already counts an error.
bool default_report_has_errors();
// The installed family hooks; none installed is the internal error
// "family_expert".
const GANDE_FAMILY_EXPERT* family_expert();
// Posts the message the factory makes with the wall-clock time since
// `start` (seconds), formatted as elapsed time.
void post_elapsed(GANDE_ENV* env, MSG_POST* (*factory)(const std::string&), std::int64_t start);
// In regression-test mode: the value of `key` in "General Section" that is
// exactly "ON" becomes "SUCCESS" or "FAILED".
void set_regtest_status(const char* key, bool ok);
// The atom kinds a check-I/Os compile leaves where they are.
bool is_io_kind(const KRB_ATOM_NODE* atom);

} // namespace gande_expert_support
