/*
 * Maps file kind numbers to extensions through one constant table, which both the query and the
 * lookup search, so a new kind needs just an enum value and a row here.
 */
#include "kfm_fio/fio_extension_type_info.h"

#include "kfm_msg/msg_internal_error.h"

#include <string>

namespace {

struct EXTENSION_ENTRY {
    int type;
    const char* extension;
};

constexpr EXTENSION_ENTRY k_extensions[] = {
    {FIO_EXTENSION_COMPILE_DATABASE, ".vdb"},
    {FIO_EXTENSION_PR_BLOCK, ".prb"},
    {FIO_EXTENSION_ROUTING_CONSTRAINTS, ".kwf"},
};

// The pointer leads into the static table and stays valid; null means an unknown type.
const EXTENSION_ENTRY* find_entry(int type)
{
    for (const EXTENSION_ENTRY& e : k_extensions)
        if (e.type == type) return &e;
    return nullptr;
}

} // namespace

bool FIO_EXTENSION_TYPE_INFO::is_known(int type)
{
    return find_entry(type) != nullptr;
}

const char* FIO_EXTENSION_TYPE_INFO::get_extension_string(int type)
{
    const EXTENSION_ENTRY* e = find_entry(type);
    // report() must not return here, because e is null and is dereferenced next.
    if (e == nullptr)
        MSG_INTERNAL_ERROR::report("Unknown file extension type " + std::to_string(type), "FIO",
                                   "platform/kfm_fio/fio_extension_type_info", __LINE__);
    return e->extension;
}

const char* fio_get_extension_string(int type)
{
    return FIO_EXTENSION_TYPE_INFO::get_extension_string(type);
}
