#pragma once
// The micro-tnode names: the keys of the micro-tnode DAG paths and the
// vocabulary of the micro-tnode text files (5592 values, generated table in
// zeb_tables/zeb_micro_tnodes.def; -1 is the invalid value).

enum ZEB_MICRO_TNODES_ENUM : int {
    ZEB_MICRO_TNODES_INVALID = -1,
#define ZEB_ENUM_VALUE(name, debug, user) ZEB_MICRO_TNODES_##name,
#include "vrl/h/zeb_tables/zeb_micro_tnodes.def"
#undef ZEB_ENUM_VALUE
};

// How many values the enumeration has.
inline constexpr int ZEB_MICRO_TNODES_VALUE_COUNT = 0
#define ZEB_ENUM_VALUE(name, debug, user) +1
#include "vrl/h/zeb_tables/zeb_micro_tnodes.def"
#undef ZEB_ENUM_VALUE
    ;
