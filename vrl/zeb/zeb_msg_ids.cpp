#include "kfm_msg/msg_registrar.h"

#include <iterator>

// Registration of the library's message ids 329000 to 329020 for as long as
// it is loaded. 329000 and 329018 are registered warnings that nothing here
// posts.

namespace {

constexpr unsigned int MSG_IDS[] = {
    329000, 329001, 329002, 329003, 329004, 329005, 329006, 329007, 329008, 329009,
    329010, 329011, 329012, 329013, 329014, 329015, 329016, 329017, 329018, 329019,
    329020,
};

constexpr MSG_POST_TYPE MSG_TYPES[] = {
    MSG_POST_WARNING, MSG_POST_WARNING, MSG_POST_WARNING, MSG_POST_WARNING, MSG_POST_WARNING,
    MSG_POST_WARNING, MSG_POST_ERROR,   MSG_POST_ERROR,   MSG_POST_ERROR,   MSG_POST_ERROR,
    MSG_POST_ERROR,   MSG_POST_ERROR,   MSG_POST_ERROR,   MSG_POST_ERROR,   MSG_POST_ERROR,
    MSG_POST_WARNING, MSG_POST_INFO,    MSG_POST_ERROR,   MSG_POST_WARNING, MSG_POST_ERROR,   MSG_POST_WARNING,
};
static_assert(std::size(MSG_IDS) == std::size(MSG_TYPES));

const MSG_ID_REGISTRAR s_registrar(MSG_IDS, MSG_TYPES, static_cast<int>(std::size(MSG_IDS)), "ZEB");

} // namespace
