#pragma once
// The block-to-column name table of the MIRADONTE generic clock tiles, in
// row order (dax_mz_generic_name_table.cpp).
struct DAX_MZ_GENERIC_NAME {
    const char* die;
    const char* block_name;
    const char* column_name;
};

inline constexpr int DAX_MZ_GENERIC_NAME_COUNT = 409;
extern const DAX_MZ_GENERIC_NAME DAX_MZ_GENERIC_NAMES[DAX_MZ_GENERIC_NAME_COUNT];
