/*
 * Answers typed lookups: each getter searches the map of its own value kind and falls back to a
 * neutral value when the item is not there. The string, list and row getters return references, so
 * their fallbacks are the shared constants below.
 */
#include "vlg_dev/dev_data.h"

namespace {

// These have to outlive the references handed out, which a local default could not do.
const std::string s_empty_string;
const std::vector<int> s_empty_ints;
const std::vector<std::string> s_empty_strings;
const DEV_INT_ROWS s_empty_int_rows;
const DEV_STRING_ROWS s_empty_string_rows;

} // namespace

bool DEV_DATA::get_bool_data(int item) const
{
    const bool* v = m_bool.find(item);
    return v != nullptr && *v;
}

int DEV_DATA::get_int_data(int item) const
{
    const int* v = m_int.find(item);
    // -1 can also be a stored value, so is_valid_int_enum is needed to tell the two apart.
    return v != nullptr ? *v : -1;
}

double DEV_DATA::get_double_data(int item) const
{
    const double* v = m_double.find(item);
    return v != nullptr ? *v : 0.0;
}

const std::string& DEV_DATA::get_string_data(int item) const
{
    const std::string* v = m_string.find(item);
    return v != nullptr ? *v : s_empty_string;
}

const std::vector<int>& DEV_DATA::get_vec_int_data(int item) const
{
    const std::vector<int>* v = m_vec_int.find(item);
    return v != nullptr ? *v : s_empty_ints;
}

const std::vector<std::string>& DEV_DATA::get_vec_string_data(int item) const
{
    const std::vector<std::string>* v = m_vec_string.find(item);
    return v != nullptr ? *v : s_empty_strings;
}

const DEV_INT_ROWS& DEV_DATA::get_2d_int_data(int item) const
{
    const DEV_INT_ROWS* v = m_2d_int.find(item);
    return v != nullptr ? *v : s_empty_int_rows;
}

const DEV_STRING_ROWS& DEV_DATA::get_2d_string_data(int item) const
{
    const DEV_STRING_ROWS* v = m_2d_string.find(item);
    return v != nullptr ? *v : s_empty_string_rows;
}
