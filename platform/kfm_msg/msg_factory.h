#pragma once
// How the libraries' message factories build their messages. TEXT is the
// stored text with its "/<letter><mnemonic>" tail; the argument values fill
// its placeholders in number order and are never read as a format.
#include "kfm_msg/msg_index.h"
#include "kfm_msg/msg_kinds.h"

#include <string_view>

template <typename MSG, typename... ARGS>
MSG* msg_fill(MSG* msg, unsigned int id, std::string_view text, const ARGS&... args)
{
    msg->fill_args(text, args...);
    msg->set_id(id);
    return msg;
}

// Errors are never suppressed.
template <typename... ARGS>
MSG_E* msg_make_error(unsigned int id, std::string_view text, const ARGS&... args)
{
    return msg_fill(new MSG_E(nullptr), id, text, args...);
}

// A warning or information whose id the default index suppresses is the
// do-nothing variant, with no text, arguments or id.
template <typename... ARGS>
MSG_POST* msg_make_warning(unsigned int id, std::string_view text, const ARGS&... args)
{
    if (MSG_INDEX::get_default_index()->is_suppressed(id)) return new MSG_W_NULL(nullptr);
    return msg_fill(new MSG_W(nullptr), id, text, args...);
}

template <typename... ARGS>
MSG_POST* msg_make_info(unsigned int id, std::string_view text, const ARGS&... args)
{
    if (MSG_INDEX::get_default_index()->is_suppressed(id)) return new MSG_I_NULL(nullptr);
    return msg_fill(new MSG_I(nullptr), id, text, args...);
}
