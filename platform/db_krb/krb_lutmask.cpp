/*
 * Stores a truth table as an input count and a 64-bit value, and derives its answers by looking up
 * rows of that table. The constructor, the factories and from_string all go through set_value,
 * which checks the count and clears bits beyond the table. Thus equal functions of the same input
 * count compare equal. The dependence checks compare pairs of rows that differ in one input.
 */
#include "db_krb/krb_lutmask.h"

#include "kfm_msg/msg_internal_error.h"

#include <cctype>
#include <cstdio>

namespace {

const char* const k_source = "platform/db_krb/krb_lutmask";

// Two inputs give (1 << 4) - 1 = 0xF. Six inputs need their own case, since shifting a 64-bit
// value by 64 is undefined.
std::uint64_t table_mask(int num_inputs)
{
    return num_inputs >= 6 ? ~std::uint64_t(0) : ((std::uint64_t(1) << (1u << num_inputs)) - 1);
}

// The caller passes its own line, so the report points at the method that got the bad count.
void check_inputs(int num_inputs, int line)
{
    if (num_inputs < 0 || num_inputs > KRB_LUTMASK::MAX_INPUTS)
        MSG_INTERNAL_ERROR::report("num_inputs >= 0 && num_inputs <= KRB_LUTMASK::MAX_INPUTS", "KRB", k_source,
                                   line);
}

} // namespace

int KRB_LUTMASK::max_num_inputs = KRB_LUTMASK::MAX_INPUTS;

void KRB_LUTMASK::set_value(int num_inputs, std::uint64_t value)
{
    check_inputs(num_inputs, __LINE__);
    m_num_inputs = num_inputs;
    m_value = value & table_mask(num_inputs);
}

bool KRB_LUTMASK::evaluate(unsigned inputs) const
{
    // Bits beyond the input count are ignored: with three inputs, 9 reads row 1.
    unsigned index = inputs & ((1u << m_num_inputs) - 1);
    return (m_value >> index) & 1u;
}

bool KRB_LUTMASK::is_independent_of(int input) const
{
    if (input < 0 || input >= m_num_inputs) return true;
    for (unsigned i = 0; i < (1u << m_num_inputs); ++i) {
        // Starts from rows where the input is 0, so each pair of rows is compared once.
        if (i & (1u << input)) continue;
        if (evaluate(i) != evaluate(i | (1u << input))) return false;
    }
    return true;
}

KRB_LUTMASK KRB_LUTMASK::inverted() const
{
    // The complement also sets the bits above the table; the constructor drops them, so 2'h6
    // becomes 2'h9.
    return KRB_LUTMASK(m_num_inputs, ~m_value);
}

KRB_LUTMASK KRB_LUTMASK::imask(int num_inputs, int input)
{
    check_inputs(num_inputs, __LINE__);
    if (input < 0 || input >= num_inputs)
        MSG_INTERNAL_ERROR::report("input >= 0 && input < num_inputs", "KRB", k_source, __LINE__);
    std::uint64_t value = 0;
    // For two inputs and input 1, rows 2 and 3 are set, which gives 0xC.
    for (unsigned i = 0; i < (1u << num_inputs); ++i)
        if (i & (1u << input)) value |= std::uint64_t(1) << i;
    return KRB_LUTMASK(num_inputs, value);
}

KRB_LUTMASK KRB_LUTMASK::get_vcc_mask(int num_inputs)
{
    return KRB_LUTMASK(num_inputs, ~std::uint64_t(0));
}

KRB_LUTMASK KRB_LUTMASK::get_gnd_mask(int num_inputs)
{
    return KRB_LUTMASK(num_inputs, 0);
}

KRB_LUTMASK KRB_LUTMASK::get_sub_lutmask_from_4luts(bool lut0, bool lut1, bool lut2, bool lut3) const
{
    if (m_num_inputs != 6)
        MSG_INTERNAL_ERROR::report("get_num_inputs() == 6", "KRB", k_source, __LINE__);
    const bool keep[4] = {lut0, lut1, lut2, lut3};
    std::uint64_t value = 0;
    // Table q sits 16 * q bits up, so q = 1 keeps 0xFFFF0000.
    for (int q = 0; q < 4; ++q)
        if (keep[q]) value |= m_value & (std::uint64_t(0xFFFF) << (16 * q));
    return KRB_LUTMASK(6, value);
}

std::string KRB_LUTMASK::to_string() const
{
    // A hex digit covers four rows: four inputs have 16 rows and need 4 digits, while two or fewer
    // fit in one.
    int digits = m_num_inputs <= 2 ? 1 : 1 << (m_num_inputs - 2);
    char text[40];
    std::snprintf(text, sizeof text, "%d'h%0*llx", m_num_inputs, digits,
                  static_cast<unsigned long long>(m_value));
    return text;
}

bool KRB_LUTMASK::from_string(const std::string& text)
{
    auto quote = text.find("'h");
    if (quote == std::string::npos || quote == 0 || quote + 2 >= text.size()) return false;
    int inputs = 0;
    for (size_t i = 0; i < quote; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
        inputs = inputs * 10 + (text[i] - '0');
        // Tested after each digit, so a long count cannot overflow.
        if (inputs > MAX_INPUTS) return false;
    }
    std::uint64_t value = 0;
    size_t digits = 0;
    for (size_t i = quote + 2; i < text.size(); ++i) {
        char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
        if (c == '_') continue;
        int d = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : -1;
        // Leading zeros count towards the 16 digits, underscores do not; the limit keeps the shift
        // from losing bits.
        if (d < 0 || ++digits > 16) return false;
        value = (value << 4) | static_cast<std::uint64_t>(d);
    }
    // Text with only underscores after the prefix has no digits and fails. The mask is first
    // written after this test.
    if (digits == 0 || (value & ~table_mask(inputs)) != 0) return false;
    set_value(inputs, value);
    return true;
}

int KRB_LUTMASK::get_unateness(int input) const
{
    if (input < 0 || input >= m_num_inputs) return 3;
    bool rises = false;
    bool falls = false;
    // For 2'h8 and input 0, rows 0 and 1 are both 0 while rows 2 and 3 go from 0 to 1, so only
    // rises is set and the result is 0.
    for (unsigned i = 0; i < (1u << m_num_inputs); ++i) {
        if (i & (1u << input)) continue;
        const bool low = evaluate(i);
        const bool high = evaluate(i | (1u << input));
        if (!low && high) rises = true;
        if (low && !high) falls = true;
    }
    if (rises && falls) return 2;
    if (rises) return 0;
    if (falls) return 1;
    return 3;
}
