#pragma once
// How the message factories of this library build their messages. Private to
// the factories: callers use the factories of gande_msg.h.
#include "kfm_msg/msg_index.h"
#include "kfm_msg/msg_kinds.h"

#include <string_view>

// TEXT is the stored text with its "/<letter><mnemonic>" tail; the argument
// values fill its placeholders in number order.
template <typename MSG, typename... ARGS>
MSG* gande_fill_msg(MSG* msg, unsigned int id, std::string_view text, const ARGS&... args)
{
    msg->fill_args(text, args...);
    msg->set_id(id);
    return msg;
}

// Errors are never suppressed.
template <typename... ARGS>
MSG_E* gande_make_error(unsigned int id, std::string_view text, const ARGS&... args)
{
    return gande_fill_msg(new MSG_E(nullptr), id, text, args...);
}

// A suppressed warning or information is the do-nothing variant, with no
// text, arguments or id.
template <typename... ARGS>
MSG_POST* gande_make_warning(unsigned int id, std::string_view text, const ARGS&... args)
{
    if (MSG_INDEX::get_default_index()->is_suppressed(id)) return new MSG_W_NULL(nullptr);
    return gande_fill_msg(new MSG_W(nullptr), id, text, args...);
}

template <typename... ARGS>
MSG_POST* gande_make_info(unsigned int id, std::string_view text, const ARGS&... args)
{
    if (MSG_INDEX::get_default_index()->is_suppressed(id)) return new MSG_I_NULL(nullptr);
    return gande_fill_msg(new MSG_I(nullptr), id, text, args...);
}
