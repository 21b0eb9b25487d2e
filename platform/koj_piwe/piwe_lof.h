#pragma once
// Debug names of the generic atom attributes (koj_lof), both ways, and the
// texts of enumerated attribute values. An attribute with a name of its own
// reads as that name without its kind prefix ("IO_VOD_SETTING" for
// LOF_UINT_IO_VOD_SETTING); every other one as its kind and number
// ("UINT_7", "INT_VEC_3", "INT_2D_0"). Getters answer null outside the
// kind's range; the by-string lookups answer, for a name they do not know,
// the kind's count, which no set operation takes (the uint kind:
// LOF_UINT_DATA_INVALID). Names are matched exactly.
#include "koj_lof/lof_enums.h"

#include <string>

#define PIWE_DECLARE_LOF_TRANSLATOR(TYPE, NAME)                                                                     \
    const char* piwe_get_debug_string(TYPE value);                                                                  \
    TYPE piwe_get_lof_##NAME##_data_enum_by_string(const char* name);

PIWE_DECLARE_LOF_TRANSLATOR(LOF_UINT_DATA_ENUM, uint)
PIWE_DECLARE_LOF_TRANSLATOR(LOF_INT_DATA_ENUM, int)
PIWE_DECLARE_LOF_TRANSLATOR(LOF_QWORD_DATA_ENUM, qword)
PIWE_DECLARE_LOF_TRANSLATOR(LOF_STRING_DATA_ENUM, string)
PIWE_DECLARE_LOF_TRANSLATOR(LOF_BOOL_DATA_ENUM, bool)
PIWE_DECLARE_LOF_TRANSLATOR(LOF_LUTMASK_DATA_ENUM, lutmask)
PIWE_DECLARE_LOF_TRANSLATOR(LOF_TIME_DATA_ENUM, time)
PIWE_DECLARE_LOF_TRANSLATOR(LOF_ENUM_DATA_ENUM, enum)
PIWE_DECLARE_LOF_TRANSLATOR(LOF_BITVEC_DATA_ENUM, bitvec)
PIWE_DECLARE_LOF_TRANSLATOR(LOF_FLAG_DATA_ENUM, flag)
PIWE_DECLARE_LOF_TRANSLATOR(LOF_UINT_VEC_DATA_ENUM, uint_vec)
PIWE_DECLARE_LOF_TRANSLATOR(LOF_INT_VEC_DATA_ENUM, int_vec)
PIWE_DECLARE_LOF_TRANSLATOR(LOF_STRING_VEC_DATA_ENUM, string_vec)
PIWE_DECLARE_LOF_TRANSLATOR(LOF_FLAG_VEC_DATA_ENUM, flag_vec)
PIWE_DECLARE_LOF_TRANSLATOR(LOF_INT_2D_DATA_ENUM, int_2d)

#undef PIWE_DECLARE_LOF_TRANSLATOR

// The text of value `value` of the enumerated attribute e: the reserved-pin
// kind's debug names for LOF_ENUM_IO_RESERVED_TYPE ("RESERVED_USER_PIN"),
// the value in decimal for every other attribute and for values without a
// name.
std::string piwe_get_enum_data_debug_string(LOF_ENUM_DATA_ENUM e, int value);
// Back from such a text: a name of the attribute's values, else a decimal
// number within the signed 32-bit range; -1 for any other text.
int piwe_get_enum_data_by_string(LOF_ENUM_DATA_ENUM e, const char* text);
