/*
 * Reads the virtual-pin option on an instance name and decides whether a user switched it on.
 * Marking the assignment as used repeats that test first, so defaults and switched-off values stay
 * unmarked.
 */
#include "db_hep/hep_virtual_io_util.h"

#include "db_zal/zal_assignment.h"
#include "db_zal/zal_instance_name.h"
#include "db_zal/zal_option.h"

#include <string>

namespace {

constexpr int HEP_VIRTUAL_PIN_VARIABLE = 2004;

} // namespace

bool HEP_VIRTUAL_IO_UTIL::has_user_vio_assignment(const ZAL_INSTANCE_NAME* name)
{
    if (name == nullptr) return false;
    const ZAL_OPTION* option = ZAL_OPTION::get_option(name, HEP_VIRTUAL_PIN_VARIABLE, false);
    // An option with no assignment object behind it passes this test and is judged by its value
    // alone.
    if (option == nullptr || (option->get_assignment() != nullptr && option->get_assignment()->is_default()))
        return false;
    std::string value = option->get_value_str();
    for (char& c : value) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    return value == "ON" || value == "TRUE";
}

void HEP_VIRTUAL_IO_UTIL::mark_user_vio_assignment_used(const ZAL_INSTANCE_NAME* name)
{
    if (!has_user_vio_assignment(name)) return;
    if (ZAL_ASSIGNMENT* assignment = ZAL_OPTION::get_option(name, HEP_VIRTUAL_PIN_VARIABLE, false)->get_assignment())
        assignment->set_visited(true);
}
