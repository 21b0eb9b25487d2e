/*
 * Builds and posts the device library's error messages: a function fills in the text, sets the id
 * that goes with it and posts. A static object registers the ids with their types.
 */
#include "vlg_dev/dev_messages.h"

#include "kfm_msg/msg.h"

namespace {

const unsigned int s_ids[] = {DEV_MSG_DESCRIPTION_ERROR_AT_LINE, DEV_MSG_DESCRIPTION_ERROR, DEV_MSG_UNKNOWN_PART};
const MSG_POST_TYPE s_types[] = {MSG_POST_ERROR, MSG_POST_ERROR, MSG_POST_ERROR};
// The two arrays run in parallel and 3 is their length, so a new message needs an entry in both
// and a higher count.
const MSG_ID_REGISTRAR s_registrar(s_ids, s_types, 3, "DEV");

} // namespace

void dev_post_description_error(const std::string& source, int line, const std::string& reason)
{
    MSG_E msg;
    // Lines count from 1, so 0 or less selects the text without a line, where the reason moves up
    // to argument 2.
    if (line > 0) {
        msg.fill_args("Can't read device description %1!s!, line %2!d!: %3!s!/EDEV_DESCRIPTION_ERROR_AT_LINE", source,
                      line, reason);
        msg.set_id(DEV_MSG_DESCRIPTION_ERROR_AT_LINE);
    } else {
        msg.fill_args("Can't read device description %1!s!: %2!s!/EDEV_DESCRIPTION_ERROR", source, reason);
        msg.set_id(DEV_MSG_DESCRIPTION_ERROR);
    }
    msg.post();
}

void dev_post_unknown_part(const std::string& name, const std::string& known_parts)
{
    MSG_E msg;
    msg.fill_args("Can't find part %1!s!; known parts: %2!s!/EDEV_UNKNOWN_PART", name, known_parts);
    msg.set_id(DEV_MSG_UNKNOWN_PART);
    msg.post();
}
