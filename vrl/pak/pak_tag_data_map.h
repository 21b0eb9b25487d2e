#pragma once
// The tag data a pin carries: text values under text keys that compare
// without case. A lookup with operator[] is find-or-insert (a missing key is
// added with an empty value). The map starts with 61 buckets and an entry
// limit of four fifths of them, and grows by half once the limit is passed.
#include "h/vek_hash_lite.h"
#include "vrl/pak/pak_caseless.h"

#include <string>

using PAK_TAG_DATA_MAP = VEK_HASH_LITE<std::string, std::string, PAK_CASELESS_STRING_OPS>;
