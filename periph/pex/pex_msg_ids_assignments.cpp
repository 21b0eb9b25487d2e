#include "kfm_msg/msg_registrar.h"

// Registration of the errors that applying the user's I/O assignments adds
// to the library's catalogue.

namespace {

constexpr unsigned int PEX_MSG_IDS_ASSIGNMENTS[] = {12971, 12972, 12973, 12974};
constexpr MSG_POST_TYPE PEX_MSG_TYPES_ASSIGNMENTS[] = {MSG_POST_ERROR, MSG_POST_ERROR, MSG_POST_ERROR, MSG_POST_ERROR};

const MSG_ID_REGISTRAR s_pex_registrar_assignments(PEX_MSG_IDS_ASSIGNMENTS, PEX_MSG_TYPES_ASSIGNMENTS, 4, "PEX");

} // namespace
