/*
 * Translates port type numbers to names and back, with inputs and outputs kept apart. Two fixed
 * lists seed one NAME_TABLE per direction, which makes a numbered name on first request for an
 * unlisted value and reads such names back by parsing the number. The public functions pick the
 * table and cast the result; the symbol functions also swap the leading "DB_" for a direction
 * prefix, after the lookup when naming and before it when reading. The tables are shared by the
 * whole process and a mutex guards their maps.
 */
#include "db_krb_atom/krb_port_type.h"

#include <charconv>
#include <deque>
#include <mutex>
#include <unordered_map>

namespace {

struct NAMED {
    int value;
    const char* name;
};

const NAMED k_inputs[] = {
    {DB_CARRY_IN, "DB_CARRY_IN"},
    {DB_ACLR, "DB_ACLR"},
    {DB_CLK, "DB_CLK"},
    {DB_ENA, "DB_ENA"},
    {DB_BUFFER_IN, "DB_BUFFER_IN"},
    {DB_DATA, "DB_DATA"},
    {DB_NDATA, "DB_NDATA"},
    {DB_DATA_A, "DB_DATA_A"},
    {DB_DATA_B, "DB_DATA_B"},
    {DB_DATA_C, "DB_DATA_C"},
    {DB_DATA_D, "DB_DATA_D"},
    {DB_DATA_E, "DB_DATA_E"},
    {DB_DATA_F, "DB_DATA_F"},
    {DB_DATA_G, "DB_DATA_G"},
    {DB_DATA_H, "DB_DATA_H"},
    {DB_DATA_IN, "DB_DATA_IN"},
    {DB_OUTPUT_ENABLE, "DB_OUTPUT_ENABLE"},
    {DB_PAD_IN, "DB_PAD_IN"},
    {DB_SCLR, "DB_SCLR"},
    {DB_SYNCH_DATA, "DB_SYNCH_DATA"},
    {DB_CLOCK0, "DB_CLOCK0"},
    {DB_PORT_A_DATA_IN, "DB_PORT_A_DATA_IN"},
    {DB_PORT_A_ADDRESS, "DB_PORT_A_ADDRESS"},
    {DB_INVERTA, "DB_INVERTA"},
    {DB_TERMINATION_CONTROL, "DB_TERMINATION_CONTROL"},
    {DB_DATA_BY, "DB_DATA_BY"},
    {DB_PAD_BOUNDARY_IN, "DB_PAD_BOUNDARY_IN"},
    {DB_PLL_REFCLK, "DB_PLL_REFCLK"},
};

const NAMED k_outputs[] = {
    {DB_CARRY_OUT, "DB_CARRY_OUT"},
    {DB_PORT_OUT, "DB_PORT_OUT"},
    {DB_SUMOUT, "DB_SUMOUT"},
    {DB_COMB_OUT, "DB_COMB_OUT"},
    {DB_REG_OUT, "DB_REG_OUT"},
    {DB_PLL_CLK_OUT, "DB_PLL_CLK_OUT"},
    {DB_PORT_A_DATA_OUT, "DB_PORT_A_DATA_OUT"},
    {DB_PORT_B_DATA_OUT, "DB_PORT_B_DATA_OUT"},
    {DB_BUFFER_OUT, "DB_BUFFER_OUT"},
    {DB_BUFFER_OUT_BAR, "DB_BUFFER_OUT_BAR"},
    {DB_PAD_OUT, "DB_PAD_OUT"},
    {DB_PAD_BOUNDARY_OUT, "DB_PAD_BOUNDARY_OUT"},
    {DB_OPORT_TX_IQTXRXCLK_OUT, "DB_OPORT_TX_IQTXRXCLK_OUT"},
};

// Names of one direction, built once; generated names are kept so that the
// table's texts never move.
class NAME_TABLE {
public:
    template <size_t N>
    NAME_TABLE(const NAMED (&named)[N], const char* prefix, int maximum) : m_prefix(prefix), m_maximum(maximum)
    {
        for (const NAMED& n : named) {
            m_by_value.emplace(n.value, n.name);
            m_by_name.emplace(n.name, n.value);
        }
    }

    // There is no range check here. An unlisted value gets its name made under the lock, so two
    // threads asking at once receive the same pointer; 500 in the input table becomes
    // "DB_INPUT_PORT_500".
    const char* name(int value)
    {
        std::lock_guard lock(m_mutex);
        auto it = m_by_value.find(value);
        if (it != m_by_value.end()) return it->second;
        // m_by_value holds bare pointers, so the text must live where later additions do not move
        // it; emplace_back on a deque leaves existing elements in place.
        const std::string& made = m_generated.emplace_back(m_prefix + std::to_string(value));
        m_by_value.emplace(value, made.c_str());
        return made.c_str();
    }

    // Listed names win; otherwise the text must be a decimal number, with or without the prefix,
    // so "DB_INPUT_PORT_12" and "12" both give 12, the value of DB_DATA_A. Generated names are not
    // in m_by_name and come back this way.
    std::optional<int> value(std::string_view name)
    {
        {
            std::lock_guard lock(m_mutex);
            auto it = m_by_name.find(std::string(name));
            if (it != m_by_name.end()) return it->second;
        }
        std::string_view digits = name;
        if (digits.substr(0, m_prefix.size()) == m_prefix) digits.remove_prefix(m_prefix.size());
        int v = -1;
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
        // Refuses trailing characters, an empty rest, overflow and numbers from the maximum
        // upward; from_chars accepts a minus sign, hence the test for v < 0.
        if (ec != std::errc() || end != digits.data() + digits.size() || digits.empty() || v < 0 || v >= m_maximum)
            return std::nullopt;
        return v;
    }

private:
    std::mutex m_mutex;
    std::string m_prefix;
    int m_maximum;
    std::unordered_map<int, const char*> m_by_value;
    std::unordered_map<std::string, int> m_by_name;
    std::deque<std::string> m_generated;
};

NAME_TABLE& inputs()
{
    // Allocated once and never deleted, so name pointers remain usable while other static objects
    // are destroyed at exit.
    static NAME_TABLE* t = new NAME_TABLE(k_inputs, "DB_INPUT_PORT_", DB_MAX_INPUT_PORT_TYPE);
    return *t;
}

NAME_TABLE& outputs()
{
    static NAME_TABLE* t = new NAME_TABLE(k_outputs, "DB_OUTPUT_PORT_", DB_MAX_OUTPUT_PORT_TYPE);
    return *t;
}

} // namespace

const KRB_PORT_TYPE_STRING_TABLE DB_INPUT_PORT_TYPE_STRING{true};
const KRB_PORT_TYPE_STRING_TABLE DB_OUTPUT_PORT_TYPE_STRING{false};

const char* KRB_PORT_TYPE_STRING_TABLE::operator[](int type) const
{
    return is_input ? inputs().name(type) : outputs().name(type);
}

std::string krb_input_port_type_name(int type)
{
    return inputs().name(type);
}

std::string krb_output_port_type_name(int type)
{
    return outputs().name(type);
}

std::optional<DB_INPUT_PORT_TYPE> krb_input_port_type_by_name(std::string_view name)
{
    auto v = inputs().value(name);
    if (!v) return std::nullopt;
    return static_cast<DB_INPUT_PORT_TYPE>(*v);
}

std::optional<DB_OUTPUT_PORT_TYPE> krb_output_port_type_by_name(std::string_view name)
{
    auto v = outputs().value(name);
    if (!v) return std::nullopt;
    return static_cast<DB_OUTPUT_PORT_TYPE>(*v);
}

namespace {

// Needs a name that starts with "DB_", as the tables' names do. Input type 500 goes from
// "DB_INPUT_PORT_500" to "DB_IPORT_INPUT_PORT_500".
std::string symbol_name(const std::string& name, const char* prefix)
{
    if (name.rfind(prefix, 0) == 0) return name;
    return prefix + name.substr(3);  // after "DB_"
}

// Undoes symbol_name: "DB_IPORT_DATA_A" is looked up as "DB_DATA_A". "DB_OPORT_TX_IQTXRXCLK_OUT"
// is first tried as "DB_TX_IQTXRXCLK_OUT", which is not listed, and then matches as given. Names
// without the prefix go straight to the table.
std::optional<int> type_by_symbol(std::string_view name, const char* prefix, NAME_TABLE& table)
{
    std::string_view p(prefix);
    if (name.substr(0, p.size()) == p) {
        std::string plain = "DB_" + std::string(name.substr(p.size()));
        if (auto v = table.value(plain)) return v;
    }
    return table.value(name);  // the few names that carry the prefix themselves
}

} // namespace

std::string krb_input_port_symbol_name(int type)
{
    return symbol_name(inputs().name(type), "DB_IPORT_");
}

std::string krb_output_port_symbol_name(int type)
{
    return symbol_name(outputs().name(type), "DB_OPORT_");
}

std::optional<DB_INPUT_PORT_TYPE> krb_input_port_type_by_symbol_name(std::string_view name)
{
    auto v = type_by_symbol(name, "DB_IPORT_", inputs());
    if (!v) return std::nullopt;
    return static_cast<DB_INPUT_PORT_TYPE>(*v);
}

std::optional<DB_OUTPUT_PORT_TYPE> krb_output_port_type_by_symbol_name(std::string_view name)
{
    auto v = type_by_symbol(name, "DB_OPORT_", outputs());
    if (!v) return std::nullopt;
    return static_cast<DB_OUTPUT_PORT_TYPE>(*v);
}
