/*
 * Converts four small atom enumerations to debug names and back in two ways. Atom bits use an
 * array of names indexed by the bit value and built on first use, whereas the other three use
 * short value and name tables scanned by a pair of shared templates. Names are compared exactly,
 * including letter case. The getters return pointers into static storage, so callers must not free
 * them.
 */
#include "koj_piwe/piwe_krb_atom.h"

#include <array>
#include <cstring>
#include <string>

namespace {

struct PIWE_KRB_NAME {
    int value;
    const char* name;
};

// Names of the atom bits 0 to 55: the named ones by their role, the others
// by number.
const std::array<std::string, KRB_ATOM_BITS_NUM>& piwe_krb_atom_bit_names()
{
    // A function-local static is initialised once, on the first call, even with several threads.
    // The array is const afterwards, so the c_str pointers handed out stay valid.
    static const std::array<std::string, KRB_ATOM_BITS_NUM> names = [] {
        std::array<std::string, KRB_ATOM_BITS_NUM> n;
        // Every slot gets its numbered name first, so a bit without an entry in the list below
        // still has one.
        for (int i = 0; i < KRB_ATOM_BITS_NUM; ++i) n[static_cast<std::size_t>(i)] = "BIT_" + std::to_string(i);
        const PIWE_KRB_NAME named[] = {
            {KRB_ATOM_BITS_QFBK_MODE, "QFBK_MODE"},       {KRB_ATOM_BITS_INPUT_PIN, "INPUT_PIN"},
            {KRB_ATOM_BITS_OUTPUT_PIN, "OUTPUT_PIN"},     {KRB_ATOM_BITS_BIDIR_PIN, "BIDIR_PIN"},
            {KRB_ATOM_BITS_OPEN_DRAIN, "OPEN_DRAIN"},     {KRB_ATOM_BITS_DDIO_INPUT, "DDIO_INPUT"},
            {KRB_ATOM_BITS_DDIO_OUTPUT, "DDIO_OUTPUT"},   {KRB_ATOM_BITS_DDIO_BIDIR, "DDIO_BIDIR"},
            {KRB_ATOM_BITS_VIRTUAL_IO, "VIRTUAL_IO"},     {KRB_ATOM_BITS_DONT_TOUCH, "DONT_TOUCH"},
            {KRB_ATOM_BITS_POST_FIT_ATOM, "POST_FIT_ATOM"}, {KRB_ATOM_BITS_UTPL_MARKED, "UTPL_MARKED"},
            {KRB_ATOM_BITS_NETSOUNDER_ATOM, "NETSOUNDER_ATOM"}, {KRB_ATOM_BITS_ROUTER_CREATED_ATOM, "ROUTER_CREATED_ATOM"},
        };
        // The value is used as an index without a check, so each listed bit must lie below
        // KRB_ATOM_BITS_NUM. Overwriting the slot also means that a named bit can no longer be
        // looked up by its BIT_ number.
        for (const PIWE_KRB_NAME& entry : named) n[static_cast<std::size_t>(entry.value)] = entry.name;
        return n;
    }();
    return names;
}

const PIWE_KRB_NAME piwe_krb_global_names[] = {
    {KRB_ATOM_ITERM_GLOBAL_TYPE_NONE, "NONE"},   {KRB_ATOM_ITERM_GLOBAL_TYPE_GLOBAL, "GLOBAL"},
    {KRB_ATOM_ITERM_GLOBAL_TYPE_NON_CLOCK, "NON_CLOCK"}, {KRB_ATOM_ITERM_GLOBAL_TYPE_GCLK, "GCLK"},
    {KRB_ATOM_ITERM_GLOBAL_TYPE_RCLK, "RCLK"},   {KRB_ATOM_ITERM_GLOBAL_TYPE_FCLK, "FCLK"},
    {KRB_ATOM_ITERM_GLOBAL_TYPE_STITCHED_FCLK, "STITCHED_FCLK"}, {KRB_ATOM_ITERM_GLOBAL_TYPE_PCLK, "PCLK"},
};
// Here -1 is a listed value, so the getter answers "INVALID" for it instead of null. Looking up
// "INVALID" gives the same -1 as an unknown name.
const PIWE_KRB_NAME piwe_krb_mif_view_names[] = {{-1, "INVALID"}, {0, "PORT_A"}, {1, "PORT_B"}};
const PIWE_KRB_NAME piwe_krb_latch_mode_names[] = {{0, "ACTIVE_HIGH"}, {1, "ACTIVE_LOW"}};

// Taking the table by array reference lets N be deduced, so a table can grow without a separate
// count.
template <std::size_t N>
const char* piwe_krb_name_of(const PIWE_KRB_NAME (&table)[N], int value)
{
    for (const PIWE_KRB_NAME& entry : table)
        if (entry.value == value) return entry.name;
    return nullptr;
}

template <std::size_t N>
int piwe_krb_value_of(const PIWE_KRB_NAME (&table)[N], const char* name)
{
    if (name != nullptr)
        for (const PIWE_KRB_NAME& entry : table)
            if (std::strcmp(entry.name, name) == 0) return entry.value;
    return -1;
}

} // namespace

const char* piwe_get_debug_string(KRB_ATOM_BITS_ENUM value)
{
    // This check must precede the indexing, because the lookup below can hand out -1, which is no
    // valid slot.
    if (value < 0 || value >= KRB_ATOM_BITS_NUM) return nullptr;
    return piwe_krb_atom_bit_names()[static_cast<std::size_t>(value)].c_str();
}

KRB_ATOM_BITS_ENUM piwe_get_krb_atom_bits_enum_by_string(const char* name)
{
    // Comparing a std::string with a null pointer is undefined, hence the guard; a null name falls
    // through to -1.
    if (name != nullptr)
        for (int i = 0; i < KRB_ATOM_BITS_NUM; ++i)
            if (piwe_krb_atom_bit_names()[static_cast<std::size_t>(i)] == name) return static_cast<KRB_ATOM_BITS_ENUM>(i);
    return static_cast<KRB_ATOM_BITS_ENUM>(-1);
}

const char* piwe_get_debug_string(KRB_ATOM_ITERM_GLOBAL_TYPE_ENUM value)
{
    return piwe_krb_name_of(piwe_krb_global_names, value);
}

KRB_ATOM_ITERM_GLOBAL_TYPE_ENUM piwe_get_krb_atom_iterm_global_type_enum_by_string(const char* name)
{
    return static_cast<KRB_ATOM_ITERM_GLOBAL_TYPE_ENUM>(piwe_krb_value_of(piwe_krb_global_names, name));
}

const char* piwe_get_debug_string(KRB_RAM_MIF_FILE_VIEW_ENUM value)
{
    return piwe_krb_name_of(piwe_krb_mif_view_names, value);
}

KRB_RAM_MIF_FILE_VIEW_ENUM piwe_get_krb_ram_mif_file_view_enum_by_string(const char* name)
{
    return static_cast<KRB_RAM_MIF_FILE_VIEW_ENUM>(piwe_krb_value_of(piwe_krb_mif_view_names, name));
}

const char* piwe_get_debug_string(KRB_LATCH_ENABLE_MODE_ENUM value)
{
    return piwe_krb_name_of(piwe_krb_latch_mode_names, value);
}

KRB_LATCH_ENABLE_MODE_ENUM piwe_get_krb_latch_enable_mode_enum_by_string(const char* name)
{
    return static_cast<KRB_LATCH_ENABLE_MODE_ENUM>(piwe_krb_value_of(piwe_krb_latch_mode_names, name));
}
