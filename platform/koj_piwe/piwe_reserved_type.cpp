/*
 * Implements the reserved-pin functions declared in piwe.h over one table, which is scanned by
 * value or by text through two find overloads. The public functions turn a missing row into null,
 * the invalid enumerator or false.
 */
#include "db_krb_atom/krb_atom_enums.h"
#include "koj_piwe/piwe.h"

#include <cstring>
#include <strings.h>

namespace {

struct RESERVED_TYPE_NAME {
    KRB_IO_RESERVED_TYPE_ENUM value;
    const char* debug;
    const char* user;
};

const RESERVED_TYPE_NAME NAMES[] = {
    {KRB_ATOM_IO_NOT_RESERVED, "NOT_RESERVED", "Not Reserved"},
    {KRB_ATOM_IO_RESERVED_USER_PIN, "RESERVED_USER_PIN", "User Pin"},
    {KRB_ATOM_IO_RESERVED_PROGRAMMING_PIN, "RESERVED_PROGRAMMING_PIN", "Programming Pin"},
    {KRB_ATOM_IO_RESERVED_JTAG_PIN, "RESERVED_JTAG_PIN", "JTAG Pin"},
};

// The row returned lies in the static table, so its strings outlive the call.
const RESERVED_TYPE_NAME* find(KRB_IO_RESERVED_TYPE_ENUM value)
{
    for (const RESERVED_TYPE_NAME& name : NAMES)
        if (name.value == value) return &name;
    return nullptr;
}

// Debug or user name, in any letter case.
const RESERVED_TYPE_NAME* find(const char* text)
{
    if (text == nullptr) return nullptr;
    // Both spellings lead to the same row: "user pin" and "reserved_user_pin" each give
    // KRB_ATOM_IO_RESERVED_USER_PIN.
    for (const RESERVED_TYPE_NAME& name : NAMES)
        if (strcasecmp(name.debug, text) == 0 || strcasecmp(name.user, text) == 0) return &name;
    return nullptr;
}

} // namespace

const char* piwe_get_debug_string(KRB_IO_RESERVED_TYPE_ENUM value)
{
    const RESERVED_TYPE_NAME* name = find(value);
    return name ? name->debug : nullptr;
}

const char* piwe_get_user_string(KRB_IO_RESERVED_TYPE_ENUM value)
{
    const RESERVED_TYPE_NAME* name = find(value);
    return name ? name->user : nullptr;
}

KRB_IO_RESERVED_TYPE_ENUM piwe_get_krb_io_reserved_type_enum_by_string(const char* text)
{
    const RESERVED_TYPE_NAME* name = find(text);
    return name ? name->value : KRB_IO_RESERVED_TYPE_INVALID;
}

bool piwe_exists_krb_io_reserved_type_enum_by_string(const char* text) { return find(text) != nullptr; }

// Valid means listed in NAMES, so a new enumerator counts as invalid until it has a row there.
bool piwe_is_valid_krb_io_reserved_type_enum(KRB_IO_RESERVED_TYPE_ENUM value) { return find(value) != nullptr; }
