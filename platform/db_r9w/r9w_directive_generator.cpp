#include "db_r9w/r9w_directive_generator.h"

#include "db_r9w/r9w_directives.h"

std::unique_ptr<R9W_DIRECTIVE_GENERATOR> R9W_DIRECTIVE_GENERATOR::create(int base_family,
                                                                         KRB_CHIP_DB_ENTRY* chip_entry,
                                                                         WAPL_BUNDLE* bundle)
{
    return std::unique_ptr<R9W_DIRECTIVE_GENERATOR>(
        new R9W_DIRECTIVE_GENERATOR(base_family, chip_entry, bundle, R9W_INTERFACE::get_or_create_instance()));
}
