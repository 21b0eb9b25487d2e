/*
 * Holds a package's pins in a vector whose index is the pin id, with a name map beside it for the
 * reverse lookup. Building comes first: add_pin appends pins and make_parasitic creates the value
 * table on demand. Queries by pin id then go through pin(), which checks the range, so an id past
 * the end gives a fallback value and not a bad access. Parasitic queries bypass the pin list and
 * go by pin name to the separate table.
 */
#include "vlg_dev/dev_pkg_info.h"

#include <set>

namespace {

// Getters that return a reference need an object that outlives the call, so the out-of-range
// answers refer to these shared empty values.
const std::vector<unsigned int> s_no_pads;
const std::vector<int> s_no_ints;
const std::string s_no_string;

// Joins the four texts with a separator character so that the boundaries count: "AB" with "C" and
// "A" with "BC" give different keys. Empty qualifiers still leave their separators, which keeps a
// lone q1 apart from a lone q2.
std::string parasitic_key(const std::string& parameter, const std::string& pin, const std::string& q1,
                          const std::string& q2)
{
    return parameter + '\x1f' + pin + '\x1f' + q1 + '\x1f' + q2;
}

} // namespace

bool DEV_PKG_PARASITIC::get_value(const std::string& parameter, const std::string& pin_name,
                                  const std::string& qualifier1, const std::string& qualifier2, double* value) const
{
    auto it = m_values.find(parasitic_key(parameter, pin_name, qualifier1, qualifier2));
    if (it == m_values.end()) return false;
    // A null value pointer turns the call into a plain existence test.
    if (value != nullptr) *value = it->second;
    return true;
}

void DEV_PKG_PARASITIC::set_value(const std::string& parameter, const std::string& pin_name,
                                  const std::string& qualifier1, const std::string& qualifier2, double value)
{
    m_values[parasitic_key(parameter, pin_name, qualifier1, qualifier2)] = value;
}

std::vector<std::string> DEV_PKG_PARASITIC::get_parameters() const
{
    std::set<std::string> names;
    // The text before the first separator is the parameter. The set folds its many pins into one
    // name and returns the names sorted.
    for (const auto& [key, value] : m_values) names.insert(key.substr(0, key.find('\x1f')));
    return {names.begin(), names.end()};
}

DEV_PKG_INFO::DEV_PKG_INFO(std::string name) : m_name(std::move(name)) {}

DEV_PKG_INFO::~DEV_PKG_INFO() = default;

unsigned int DEV_PKG_INFO::get_pin_id_by_string(const std::string& pin_name) const
{
    auto it = m_pin_by_name.find(pin_name);
    return it != m_pin_by_name.end() ? it->second : DEV_ILLEGAL_PIN_ID;
}

const std::vector<unsigned int>& DEV_PKG_INFO::get_list_of_pad_ids(unsigned int pin_id) const
{
    const PIN* p = pin(pin_id);
    return p != nullptr ? p->pads : s_no_pads;
}

const std::string& DEV_PKG_INFO::get_pin_name(unsigned int pin_id) const
{
    return get_pin_string_data(pin_id, DEV_PIN_STRING_USER_PIN_NAME);
}

bool DEV_PKG_INFO::is_valid_pin_bool_enum(unsigned int pin_id, DEV_PIN_BOOL_DATA_ENUM item) const
{
    const PIN* p = pin(pin_id);
    return p != nullptr && p->data.is_valid_bool_enum(item);
}

bool DEV_PKG_INFO::is_valid_pin_int_enum(unsigned int pin_id, DEV_PIN_INT_DATA_ENUM item) const
{
    const PIN* p = pin(pin_id);
    return p != nullptr && p->data.is_valid_int_enum(item);
}

bool DEV_PKG_INFO::is_valid_pin_string_enum(unsigned int pin_id, DEV_PIN_STRING_DATA_ENUM item) const
{
    const PIN* p = pin(pin_id);
    return p != nullptr && p->data.is_valid_string_enum(item);
}

bool DEV_PKG_INFO::is_valid_pin_vec_int_enum(unsigned int pin_id, DEV_PIN_VEC_INT_DATA_ENUM item) const
{
    const PIN* p = pin(pin_id);
    return p != nullptr && p->data.is_valid_vec_int_enum(item);
}

bool DEV_PKG_INFO::get_pin_bool_data(unsigned int pin_id, DEV_PIN_BOOL_DATA_ENUM item) const
{
    const PIN* p = pin(pin_id);
    return p != nullptr && p->data.get_bool_data(item);
}

int DEV_PKG_INFO::get_pin_int_data(unsigned int pin_id, DEV_PIN_INT_DATA_ENUM item) const
{
    const PIN* p = pin(pin_id);
    // The -1 stands for a pin out of range; for a pin in range the answer is whatever its DEV_DATA
    // gives.
    return p != nullptr ? p->data.get_int_data(item) : -1;
}

const std::string& DEV_PKG_INFO::get_pin_string_data(unsigned int pin_id, DEV_PIN_STRING_DATA_ENUM item) const
{
    const PIN* p = pin(pin_id);
    return p != nullptr ? p->data.get_string_data(item) : s_no_string;
}

const std::vector<int>& DEV_PKG_INFO::get_pin_vec_int_data(unsigned int pin_id, DEV_PIN_VEC_INT_DATA_ENUM item) const
{
    const PIN* p = pin(pin_id);
    return p != nullptr ? p->data.get_vec_int_data(item) : s_no_ints;
}

const DEV_DATA* DEV_PKG_INFO::get_pin_data(unsigned int pin_id) const
{
    const PIN* p = pin(pin_id);
    return p != nullptr ? &p->data : nullptr;
}

bool DEV_PKG_INFO::get_parasitic_value(const std::string& parameter, const std::string& pin_name,
                                       const std::string& qualifier1, const std::string& qualifier2,
                                       double* value) const
{
    return m_parasitic != nullptr && m_parasitic->get_value(parameter, pin_name, qualifier1, qualifier2, value);
}

DEV_DATA* DEV_PKG_INFO::add_pin(const std::string& name, std::vector<unsigned int> pad_ids)
{
    auto p = std::make_unique<PIN>();
    p->data.set_string_data(DEV_PIN_STRING_USER_PIN_NAME, name);
    p->pads = std::move(pad_ids);
    // The id is the count before the push, so the first pin gets 0 and ids match vector positions.
    unsigned int id = get_number_of_pins();
    // emplace keeps an existing entry: a second pin of the same name gets its own id, but lookup
    // by name still finds the first.
    m_pin_by_name.emplace(name, id);
    m_pins.push_back(std::move(p));
    // Each PIN is allocated on its own, so this pointer stays good when later pins make the vector
    // grow.
    return &m_pins.back()->data;
}

DEV_PKG_PARASITIC* DEV_PKG_INFO::make_parasitic()
{
    // Repeated calls return the same table, so values already set are kept.
    if (m_parasitic == nullptr) m_parasitic = std::make_unique<DEV_PKG_PARASITIC>();
    return m_parasitic.get();
}
