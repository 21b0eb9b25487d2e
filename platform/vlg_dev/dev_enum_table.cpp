/*
 * Maps the integers from 0 up to a fixed size to debug and user names and back. The constructor
 * fills both name lists and then a reverse index from them, which find() searches; the getters
 * read the lists directly.
 */
#include "vlg_dev/dev_enum_table.h"

#include "kfm_msg/msg_internal_error.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace {

std::string lower(std::string_view text)
{
    std::string out(text);
    // The unsigned char cast is needed because tolower is undefined for negative char values.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

} // namespace

DEV_ENUM_TABLE::DEV_ENUM_TABLE(const char* generic_prefix, int size, std::vector<DEV_ENUM_NAME> names)
    : m_debug(static_cast<size_t>(size)), m_user(static_cast<size_t>(size)), m_named(static_cast<size_t>(size)),
      m_prefix(generic_prefix)
{
    for (int v = 0; v < size; ++v) {
        // Every value starts with a placeholder, so prefix "X_" gives value 3 the name "X_3"; it
        // is indexed too, but is_named() stays false for it.
        m_debug[v] = m_prefix + std::to_string(v);
        m_user[v] = m_debug[v];
    }
    for (const DEV_ENUM_NAME& n : names) {
        if (n.value < 0 || n.value >= size || n.debug_name == nullptr)
            MSG_INTERNAL_ERROR::report("n.value >= 0 && n.value < size", "DEV", "platform/vlg_dev/dev_enum_table",
                                       __LINE__);
        m_debug[n.value] = n.debug_name;
        m_user[n.value] = n.user_name != nullptr ? n.user_name : n.debug_name;
        m_named[n.value] = true;
    }
    // Debug names win over user names, exact spellings over other cases.
    for (int v = 0; v < size; ++v) m_index.emplace(m_debug[v], v);
    for (int v = 0; v < size; ++v) m_index.emplace(m_user[v], v);
    for (int v = 0; v < size; ++v) m_index.emplace(lower(m_debug[v]), v);
}

const char* DEV_ENUM_TABLE::get_debug_string(int value) const
{
    // The pointer refers to the table's own string, so it must not outlive the table.
    return is_valid(value) ? m_debug[value].c_str() : nullptr;
}

const char* DEV_ENUM_TABLE::get_user_string(int value) const
{
    return is_valid(value) ? m_user[value].c_str() : nullptr;
}

bool DEV_ENUM_TABLE::is_named(int value) const { return is_valid(value) && m_named[value]; }

int DEV_ENUM_TABLE::find(std::string_view name) const
{
    if (name.empty()) return -1;
    int number = 0;
    auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), number);
    // Text that is wholly a number counts as a value and is never looked up as a name: with size
    // 4, "3" gives 3 and "7" gives -1, while "3D" goes on to the index.
    if (ec == std::errc() && end == name.data() + name.size()) return is_valid(number) ? number : -1;
    auto it = m_index.find(std::string(name));
    if (it == m_index.end()) it = m_index.find(lower(name));
    return it != m_index.end() ? it->second : -1;
}

std::vector<int> DEV_ENUM_TABLE::get_named_values() const
{
    std::vector<int> values;
    for (int v = 0; v < size(); ++v)
        if (m_named[v]) values.push_back(v);
    return values;
}
