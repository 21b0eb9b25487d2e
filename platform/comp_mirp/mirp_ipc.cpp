/*
 * Holds the current bar name in one static string, returned by reference, so a kept reference
 * shows later names.
 */
#include "comp_mirp/mirp_ipc.h"

namespace {

std::string& current_bar()
{
    static std::string name;
    return name;
}

} // namespace

const std::string& mirp_ipc_progress_bar_name()
{
    return current_bar();
}

void mirp_ipc_set_progress_bar_name(const std::string& name)
{
    current_bar() = name;
}
