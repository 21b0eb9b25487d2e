/*
 * Defines the virtual destructor out of line, outside the header.
 */
#include "kfm_vek/vek_enum_base.h"

VEK_ENUM_BASE::~VEK_ENUM_BASE() = default;
