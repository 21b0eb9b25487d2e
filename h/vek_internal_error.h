#pragma once
// Broken invariants of the container templates end the run as internal
// errors of the library that holds the instance. The module token comes from
// the library being built (each product library defines <TOKEN>_BUILDING);
// a build may also set VEK_MODULE_TOKEN itself.
#include "kfm_msg/msg_internal_error.h"

#ifndef VEK_MODULE_TOKEN
#if defined(DAX_BUILDING)
#define VEK_MODULE_TOKEN "DAX"
#elif defined(ZEB_BUILDING)
#define VEK_MODULE_TOKEN "ZEB"
#elif defined(PAK_BUILDING)
#define VEK_MODULE_TOKEN "PAK"
#elif defined(PEX_BUILDING)
#define VEK_MODULE_TOKEN "PEX"
#elif defined(GANDE_BUILDING)
#define VEK_MODULE_TOKEN "GANDE"
#elif defined(HOLMA_BUILDING)
#define VEK_MODULE_TOKEN "HOLMA"
#else
#define VEK_MODULE_TOKEN "VEK"
#endif
#endif

// SOURCE is the header stem the error names, such as "vek_hash_lite_sys".
#define VEK_TEMPLATE_INTERNAL_ERROR(condition_text, source) \
    MSG_INTERNAL_ERROR::report((condition_text), VEK_MODULE_TOKEN, (source), __LINE__)
