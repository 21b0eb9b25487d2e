#include "periph_jov/jov_translator.h"

#include "vlg_dev/dev_enum_table.h"

namespace {

struct JOV_TRANSLATOR_NAME {
    DEV_ELEMENT_ENUM element;
    const char* name;
};

const JOV_TRANSLATOR_NAME k_jov_translator_names[] = {
    {DEV_ELEMENT_IBUF, "IO_INPUT_BUFFER"},
    {DEV_ELEMENT_OBUF, "IO_OUTPUT_BUFFER"},
};

} // namespace

ZUD_SYMBOL JOV_TRANSLATOR::get(DEV_ELEMENT_ENUM element)
{
    for (const JOV_TRANSLATOR_NAME& n : k_jov_translator_names)
        if (n.element == element) return ZUD_SYMBOL::use(n.name);
    if (element == DEV_ELEMENT_INVALID) return ZUD_SYMBOL::NULL_VALUE;
    const char* name = dev_enum_table(DEV_ENUM_ELEMENT).get_debug_string(element);
    return name != nullptr ? ZUD_SYMBOL::use(name) : ZUD_SYMBOL::NULL_VALUE;
}

bool JOV_TRANSLATOR::get(ZUD_SYMBOL symbol, DEV_ELEMENT_ENUM& element)
{
    if (symbol.is_null()) return false;
    for (const JOV_TRANSLATOR_NAME& n : k_jov_translator_names)
        if (symbol.name() == n.name) {
            element = n.element;
            return true;
        }
    const DEV_ENUM_TABLE& table = dev_enum_table(DEV_ENUM_ELEMENT);
    const int value = table.find(symbol.name());
    // Only names of their own: "3" or a generated name is no kind's symbol.
    if (value <= 0 || !table.is_named(value) || symbol.name() != table.get_debug_string(value)) return false;
    // A kind with a name of its own here is not named by the device's name.
    for (const JOV_TRANSLATOR_NAME& n : k_jov_translator_names)
        if (n.element == value) return false;
    element = static_cast<DEV_ELEMENT_ENUM>(value);
    return true;
}
