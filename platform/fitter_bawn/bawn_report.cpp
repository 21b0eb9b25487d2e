/*
 * Keeps requested stage names in one process-wide list, in call order and with repeats, until the
 * reset empties it.
 */
#include "fitter_bawn/bawn_report.h"

namespace {

std::vector<std::string>& requests()
{
    static std::vector<std::string> stages;
    return stages;
}

} // namespace

bool bawn_create_split_fit_message_report(const char* stage)
{
    if (stage == nullptr || *stage == '\0') return false;
    requests().emplace_back(stage);
    return true;
}

const std::vector<std::string>& bawn_get_split_fit_message_reports()
{
    return requests();
}

void bawn_reset_for_test()
{
    requests().clear();
}
