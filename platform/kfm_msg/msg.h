#pragma once
// Everything a library needs to build, register and post messages.
#include "kfm_msg/msg_ase_location.h"
#include "kfm_msg/msg_debug.h"
#include "kfm_msg/msg_e_errc.h"
#include "kfm_msg/msg_gen_location.h"
#include "kfm_msg/msg_index.h"
#include "kfm_msg/msg_internal_error.h"
#include "kfm_msg/msg_kinds.h"
#include "kfm_msg/msg_ppl_location.h"
#include "kfm_msg/msg_registrar.h"
#include "kfm_msg/msg_report.h"
#include "kfm_msg/msg_sink.h"
