/*
 * Registers the two description faults as error messages when the program starts, and turns a
 * caught description error into one of them. Each factory fills a text ending in its severity
 * letter and name, sets the id and posts at once.
 */
#include "vlg_molp/molp_messages.h"

#include "kfm_msg/msg.h"

namespace {

const unsigned int s_ids[] = {MOLP_MSG_DESCRIPTION_UNREADABLE, MOLP_MSG_BAD_DESCRIPTION};
const MSG_POST_TYPE s_types[] = {MSG_POST_ERROR, MSG_POST_ERROR};
// The two arrays run in parallel, and the count passed here must match their length.
const MSG_ID_REGISTRAR s_registrar(s_ids, s_types, 2, "MOLP");

} // namespace

void molp_msg_description_unreadable(const std::string& file, const std::string& reason)
{
    MSG_E msg;
    msg.fill_args("Device description file %1!s! cannot be used: %2!s!/EMOLP_DESCRIPTION_UNREADABLE", file, reason);
    msg.set_id(MOLP_MSG_DESCRIPTION_UNREADABLE);
    msg.post();
}

void molp_msg_bad_description(const std::string& file, int line, const std::string& reason)
{
    MSG_E msg;
    msg.fill_args("Device description file %1!s!, line %2!d!: %3!s!/EMOLP_BAD_DESCRIPTION", file, line, reason);
    msg.set_id(MOLP_MSG_BAD_DESCRIPTION);
    msg.post();
}

void molp_post_description_error(const DEV_DESCRIPTION_ERROR& error)
{
    if (error.line() <= 0) molp_msg_description_unreadable(error.file(), error.reason());
    else molp_msg_bad_description(error.file(), error.line(), error.reason());
}
