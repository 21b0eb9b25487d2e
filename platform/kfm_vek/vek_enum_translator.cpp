/*
 * Defines the interface's virtual destructor out of line, outside the header.
 */
#include "kfm_vek/vek_enum_translator.h"

VEK_ENUM_TRANSLATOR::~VEK_ENUM_TRANSLATOR() = default;
