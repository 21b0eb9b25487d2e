/*
 * Gives the generic atom attributes of each LOF kind their debug names, finds attributes by name,
 * and converts enumerated attribute values to text and back. Each kind has an accessor function
 * holding one static PIWE_LOF_NAMES, built on first use and constant from then on. The public
 * translators generated by a macro forward to that object. The two value functions at the end
 * treat LOF_ENUM_IO_RESERVED_TYPE specially by calling the reserved-pin translators declared in
 * piwe.h, and fall back to decimal numbers for the rest.
 */
#include "koj_piwe/piwe_lof.h"

#include "db_krb_atom/krb_atom_enums.h"
#include "koj_piwe/piwe.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// Puts a name of its own on one attribute; value is the attribute's number within its kind and
// serves as an index.
struct PIWE_LOF_NAMED {
    std::uint32_t value;
    const char* name;
};

// The names of one kind: generated ones with the named ones put in place.
class PIWE_LOF_NAMES {
public:
    // Order matters here: the numbered names are generated, the named ones replace some of them,
    // and only then is the index built. The index therefore holds the final names, and the
    // numbered form of a named attribute is not found. With kind "UINT" and count 3, a name "X"
    // for value 1 gives "UINT_0", "X", "UINT_2". Each value in named must be below count, as the
    // assignment does not check it.
    PIWE_LOF_NAMES(const char* kind, std::uint32_t count, std::initializer_list<PIWE_LOF_NAMED> named)
    {
        m_names.reserve(count);
        for (std::uint32_t e = 0; e < count; ++e) m_names.push_back(std::string(kind) + "_" + std::to_string(e));
        for (const PIWE_LOF_NAMED& n : named) m_names[n.value] = n.name;
        m_index.reserve(count);
        // emplace keeps an existing key, so if two attributes had the same name, the lookup would
        // give the lower number.
        for (std::uint32_t e = 0; e < count; ++e) m_index.emplace(m_names[e], e);
    }
    // The parameter is unsigned, so a negative enumeration value turns into a huge number and this
    // one comparison rejects both ends of the range. The pointer stays valid as long as the
    // object, whose strings do not change after construction.
    const char* name(std::uint32_t e) const { return e < m_names.size() ? m_names[e].c_str() : nullptr; }
    // The caller supplies none because the kinds differ in their miss value. The null test comes
    // first because the map lookup builds a std::string from name, which a null pointer does not
    // allow.
    std::uint32_t find(const char* name, std::uint32_t none) const
    {
        if (name == nullptr) return none;
        auto it = m_index.find(name);
        return it == m_index.end() ? none : it->second;
    }

private:
    // Indexed by attribute number; m_index is the reverse map over the same strings, so a change
    // to one must be mirrored in the other.
    std::vector<std::string> m_names;
    std::unordered_map<std::string, std::uint32_t> m_index;
};

const PIWE_LOF_NAMES& piwe_lof_uint_names()
{
    // The list may be in any order and have gaps, since each entry carries its own number;
    // attributes left out keep their "UINT_" name.
    static const PIWE_LOF_NAMES names("UINT", LOF_UINT_DATA_COUNT,
                                      {{LOF_UINT_IO_PRE_EMPHASIS_SETTING, "IO_PRE_EMPHASIS_SETTING"},
                                       {LOF_UINT_IO_VOD_SETTING, "IO_VOD_SETTING"},
                                       {LOF_UINT_TBORROW, "TBORROW"},
                                       {LOF_UINT_IO_DRIVE_STRENGTH_BITS_FIRST, "IO_DRIVE_STRENGTH_BITS_FIRST"},
                                       {LOF_UINT_IO_DRIVE_STRENGTH_BITS_SECOND, "IO_DRIVE_STRENGTH_BITS_SECOND"},
                                       {LOF_UINT_IO_SLEW_RATE_SETTING, "IO_SLEW_RATE_SETTING"}});
    return names;
}

const PIWE_LOF_NAMES& piwe_lof_int_names()
{
    static const PIWE_LOF_NAMES names("INT", LOF_INT_DATA_COUNT,
                                      {{LOF_INT_IO_VREF_SETTING, "IO_VREF_SETTING"},
                                       {LOF_INT_PULLUP_CURRENT_STRENGTH, "PULLUP_CURRENT_STRENGTH"},
                                       {LOF_INT_PULLDOWN_CURRENT_STRENGTH, "PULLDOWN_CURRENT_STRENGTH"},
                                       {LOF_INT_IO_OUTPUT_ENABLE_GROUP, "IO_OUTPUT_ENABLE_GROUP"},
                                       {LOF_INT_IO_OUTPUT_LOAD, "IO_OUTPUT_LOAD"},
                                       {LOF_INT_IO_INPUT_RISE_TRANSITION_TIME, "IO_INPUT_RISE_TRANSITION_TIME"},
                                       {LOF_INT_IO_INPUT_FALL_TRANSITION_TIME, "IO_INPUT_FALL_TRANSITION_TIME"},
                                       {LOF_INT_IO_DQS_PERIOD, "IO_DQS_PERIOD"},
                                       {LOF_INT_IO_DQS_PHASE_SHIFT, "IO_DQS_PHASE_SHIFT"},
                                       {LOF_INT_IO_DQS_DELAY_SETTING, "IO_DQS_DELAY_SETTING"},
                                       {LOF_INT_IO_BUFFER_PRE_EMPHASIS, "IO_BUFFER_PRE_EMPHASIS"},
                                       {LOF_INT_IO_BUFFER_VOD, "IO_BUFFER_VOD"},
                                       {LOF_INT_IO_BUFFER_SLEW_RATE, "IO_BUFFER_SLEW_RATE"},
                                       {LOF_INT_PLL_M_COUNTER, "PLL_M_COUNTER"},
                                       {LOF_INT_PLL_N_COUNTER, "PLL_N_COUNTER"},
                                       {LOF_INT_PLL_C_COUNTER, "PLL_C_COUNTER"},
                                       {LOF_INT_LC_CMU_M_COUNTER, "LC_CMU_M_COUNTER"}});
    return names;
}

const PIWE_LOF_NAMES& piwe_lof_string_names()
{
    static const PIWE_LOF_NAMES names("STRING", LOF_STRING_DATA_COUNT,
                                      {{LOF_STRING_IO_USER_PIN_NAME, "IO_USER_PIN_NAME"},
                                       {LOF_STRING_IO_COMPLEMENT_PAD, "IO_COMPLEMENT_PAD"}});
    return names;
}

const PIWE_LOF_NAMES& piwe_lof_bool_names()
{
    static const PIWE_LOF_NAMES names("BOOL", LOF_BOOL_DATA_COUNT,
                                      {{LOF_BOOL_LATCH, "LATCH"},
                                       {LOF_BOOL_LOCAL_LINE_DELAY_CHAIN, "LOCAL_LINE_DELAY_CHAIN"},
                                       {LOF_BOOL_BUS_HOLD, "BUS_HOLD"},
                                       {LOF_BOOL_WEAK_PULL_UP, "WEAK_PULL_UP"},
                                       {LOF_BOOL_OPEN_DRAIN, "OPEN_DRAIN"},
                                       {LOF_BOOL_IO_DQ, "IO_DQ"},
                                       {LOF_BOOL_IO_DQS, "IO_DQS"},
                                       {LOF_BOOL_IO_DIFFERENTIAL_POSITIVE, "IO_DIFFERENTIAL_POSITIVE"},
                                       {LOF_BOOL_PCI_IO_ENABLED, "PCI_IO_ENABLED"},
                                       {LOF_BOOL_IO_DIFFERENTIAL_NEGATIVE, "IO_DIFFERENTIAL_NEGATIVE"},
                                       {LOF_BOOL_IO_JTAG_PIN, "IO_JTAG_PIN"},
                                       {LOF_BOOL_IO_AUTO_VOLTAGE, "IO_AUTO_VOLTAGE"},
                                       {LOF_BOOL_IO_NPERST, "IO_NPERST"}});
    return names;
}

const PIWE_LOF_NAMES& piwe_lof_enum_names()
{
    static const PIWE_LOF_NAMES names("ENUM", LOF_ENUM_DATA_COUNT,
                                      {{LOF_ENUM_IO_PIN_KIND, "IO_PIN_KIND"},
                                       {LOF_ENUM_IO_BUFFER_STANDARD, "IO_BUFFER_STANDARD"},
                                       {LOF_ENUM_IO_BUFFER_CURRENT_STRENGTH, "IO_BUFFER_CURRENT_STRENGTH"},
                                       {LOF_ENUM_IO_BUFFER_OCT_IMPEDANCE, "IO_BUFFER_OCT_IMPEDANCE"},
                                       {LOF_ENUM_IO_RESERVED_TYPE, "IO_RESERVED_TYPE"},
                                       {LOF_ENUM_IO_VREF_TYPE, "IO_VREF_TYPE"},
                                       {LOF_ENUM_OPERAND_SOURCE_MAX, "OPERAND_SOURCE_MAX"},
                                       {LOF_ENUM_IO_STANDARD, "IO_STANDARD"},
                                       {LOF_ENUM_IO_CURRENT_STRENGTH, "IO_CURRENT_STRENGTH"},
                                       {LOF_ENUM_IO_OCT_IMPEDANCE, "IO_OCT_IMPEDANCE"},
                                       {LOF_ENUM_IO_INPUT_OCT_IMPEDANCE, "IO_INPUT_OCT_IMPEDANCE"},
                                       {LOF_ENUM_IO_OUTPUT_OCT_IMPEDANCE, "IO_OUTPUT_OCT_IMPEDANCE"},
                                       {LOF_ENUM_PM_CGB_MASTER_X1_DIV_M_SEL, "PM_CGB_MASTER_X1_DIV_M_SEL"},
                                       {LOF_ENUM_PM_CGB_MASTER_SER_MODE, "PM_CGB_MASTER_SER_MODE"},
                                       {LOF_ENUM_CMU_FPLL_DSM_MODE, "CMU_FPLL_DSM_MODE"},
                                       {LOF_ENUM_LC_CMU_FB_SELECT, "LC_CMU_FB_SELECT"},
                                       {LOF_ENUM_LC_CMU_DSM_MODE, "LC_CMU_DSM_MODE"},
                                       {LOF_ENUM_LC_CMU_IQCLK_SEL, "LC_CMU_IQCLK_SEL"}});
    return names;
}

// Defines the accessor for a kind without individually named attributes: the empty list leaves the
// generated names as they are. NAME must be the same token that the translator macro further down
// pastes into its calls.
#define PIWE_LOF_PLAIN_NAMES(NAME, KIND, COUNT)                                                                     \
    const PIWE_LOF_NAMES& piwe_lof_##NAME##_names()                                                                 \
    {                                                                                                               \
        static const PIWE_LOF_NAMES names(KIND, COUNT, {});                                                         \
        return names;                                                                                               \
    }

PIWE_LOF_PLAIN_NAMES(qword, "QWORD", LOF_QWORD_DATA_COUNT)
PIWE_LOF_PLAIN_NAMES(lutmask, "LUTMASK", LOF_LUTMASK_DATA_COUNT)
PIWE_LOF_PLAIN_NAMES(time, "TIME", LOF_TIME_DATA_COUNT)
PIWE_LOF_PLAIN_NAMES(bitvec, "BITVEC", LOF_BITVEC_DATA_COUNT)
PIWE_LOF_PLAIN_NAMES(flag, "FLAG", LOF_FLAG_DATA_COUNT)
PIWE_LOF_PLAIN_NAMES(uint_vec, "UINT_VEC", LOF_UINT_VEC_DATA_COUNT)
PIWE_LOF_PLAIN_NAMES(int_vec, "INT_VEC", LOF_INT_VEC_DATA_COUNT)
PIWE_LOF_PLAIN_NAMES(string_vec, "STRING_VEC", LOF_STRING_VEC_DATA_COUNT)
PIWE_LOF_PLAIN_NAMES(flag_vec, "FLAG_VEC", LOF_FLAG_VEC_DATA_COUNT)
PIWE_LOF_PLAIN_NAMES(int_2d, "INT_2D", LOF_INT_2D_DATA_COUNT)
#undef PIWE_LOF_PLAIN_NAMES

} // namespace

// NAME is only ever pasted into longer identifiers, so keywords such as int, bool and enum work as
// arguments. Where NONE is the kind's count, passing a failed lookup's result to the getter gives
// null, because the count is one past the last name.
#define PIWE_DEFINE_LOF_TRANSLATOR(TYPE, NAME, NONE)                                                                \
    const char* piwe_get_debug_string(TYPE value) { return piwe_lof_##NAME##_names().name(value); }                 \
    TYPE piwe_get_lof_##NAME##_data_enum_by_string(const char* name)                                                \
    {                                                                                                               \
        return static_cast<TYPE>(piwe_lof_##NAME##_names().find(name, (NONE)));                                     \
    }

PIWE_DEFINE_LOF_TRANSLATOR(LOF_UINT_DATA_ENUM, uint, LOF_UINT_DATA_INVALID)
PIWE_DEFINE_LOF_TRANSLATOR(LOF_INT_DATA_ENUM, int, LOF_INT_DATA_COUNT)
PIWE_DEFINE_LOF_TRANSLATOR(LOF_QWORD_DATA_ENUM, qword, LOF_QWORD_DATA_COUNT)
PIWE_DEFINE_LOF_TRANSLATOR(LOF_STRING_DATA_ENUM, string, LOF_STRING_DATA_COUNT)
PIWE_DEFINE_LOF_TRANSLATOR(LOF_BOOL_DATA_ENUM, bool, LOF_BOOL_DATA_COUNT)
PIWE_DEFINE_LOF_TRANSLATOR(LOF_LUTMASK_DATA_ENUM, lutmask, LOF_LUTMASK_DATA_COUNT)
PIWE_DEFINE_LOF_TRANSLATOR(LOF_TIME_DATA_ENUM, time, LOF_TIME_DATA_COUNT)
PIWE_DEFINE_LOF_TRANSLATOR(LOF_ENUM_DATA_ENUM, enum, LOF_ENUM_DATA_COUNT)
PIWE_DEFINE_LOF_TRANSLATOR(LOF_BITVEC_DATA_ENUM, bitvec, LOF_BITVEC_DATA_COUNT)
PIWE_DEFINE_LOF_TRANSLATOR(LOF_FLAG_DATA_ENUM, flag, LOF_FLAG_DATA_COUNT)
PIWE_DEFINE_LOF_TRANSLATOR(LOF_UINT_VEC_DATA_ENUM, uint_vec, LOF_UINT_VEC_DATA_COUNT)
PIWE_DEFINE_LOF_TRANSLATOR(LOF_INT_VEC_DATA_ENUM, int_vec, LOF_INT_VEC_DATA_COUNT)
PIWE_DEFINE_LOF_TRANSLATOR(LOF_STRING_VEC_DATA_ENUM, string_vec, LOF_STRING_VEC_DATA_COUNT)
PIWE_DEFINE_LOF_TRANSLATOR(LOF_FLAG_VEC_DATA_ENUM, flag_vec, LOF_FLAG_VEC_DATA_COUNT)
PIWE_DEFINE_LOF_TRANSLATOR(LOF_INT_2D_DATA_ENUM, int_2d, LOF_INT_2D_DATA_COUNT)
#undef PIWE_DEFINE_LOF_TRANSLATOR

std::string piwe_get_enum_data_debug_string(LOF_ENUM_DATA_ENUM e, int value)
{
    // The cast selects the reserved-pin overload of piwe_get_debug_string. It answers null for a
    // value it does not list, and such a value then falls through to decimal, so the result is
    // never empty.
    if (e == LOF_ENUM_IO_RESERVED_TYPE) {
        if (const char* name = piwe_get_debug_string(static_cast<KRB_IO_RESERVED_TYPE_ENUM>(value))) return name;
    }
    return std::to_string(value);
}

int piwe_get_enum_data_by_string(LOF_ENUM_DATA_ENUM e, const char* text)
{
    if (text == nullptr || *text == '\0') return -1;
    // Names are tried before numbers. Asking the exists function first separates a real match from
    // the lookup's invalid answer, so that unmatched text can still be read as decimal. The match
    // ignores letter case and accepts user names too, so "user pin" works as well as
    // "RESERVED_USER_PIN".
    if (e == LOF_ENUM_IO_RESERVED_TYPE && piwe_exists_krb_io_reserved_type_enum_by_string(text))
        return piwe_get_krb_io_reserved_type_enum_by_string(text);
    // Decimal: an optional minus, digits, nothing else, within 32 bits.
    const char* p = text;
    bool negative = *p == '-';
    if (negative) ++p;
    // Without this test a lone "-" would skip the loop and come out as 0.
    if (*p == '\0') return -1;
    // The sum is kept in 64 bits because the magnitude of the lowest int, 2147483648, does not fit
    // in an int.
    std::int64_t value = 0;
    for (; *p != '\0'; ++p) {
        // This rejects a plus sign, spaces and trailing characters, whereas leading zeros pass, so
        // "007" gives 7.
        if (*p < '0' || *p > '9') return -1;
        value = value * 10 + (*p - '0');
        // Checking after each digit bounds the sum however long the text is: at most 2147483648 is
        // carried into the next step, giving no more than 21474836489.
        if (value > 2147483648LL) return -1;
    }
    if (negative) value = -value;
    // The loop lets 2147483648 through for the sake of "-2147483648"; without the minus it is one
    // too large and is refused here.
    if (value > 2147483647LL) return -1;
    return static_cast<int>(value);
}
