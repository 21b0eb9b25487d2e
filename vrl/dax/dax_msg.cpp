/*
 * Builds the timing library's user messages: each factory hands a fixed id, its text and, where
 * the text has a placeholder, a name to the maker for its kind, and returns the result for the
 * caller to post. The id and kind arrays go to a registrar object when the library loads, under
 * the name "DAX". A message's kind is thus stated twice, in the array and by the maker called, and
 * both must change together.
 */
#include "vrl/dax/dax_msg.h"

#include "kfm_msg/msg_factory.h"
#include "kfm_msg/msg_registrar.h"

#include <iterator>

namespace {

// Every id this library registers, with its kind; only five have texts
// here, the others are posted by no code of this library.
constexpr unsigned int MSG_IDS[] = {
    11894, 11895, 11896, 11897, 11898, 11899, 16042, 16043, 16060, 16061,
    16062, 16215, 16310, 18289, 18290, 18291, 18292, 18293, 19169, 19170,
};

// Paired with MSG_IDS by position: 18293 is the eighteenth id and the eighteenth kind is
// MSG_POST_ERROR, which fits msg_make_error below. The assertion checks the lengths, not the
// pairing.
constexpr MSG_POST_TYPE MSG_TYPES[] = {
    MSG_POST_WARNING, MSG_POST_WARNING, MSG_POST_INFO, MSG_POST_WARNING, MSG_POST_INFO,
    MSG_POST_INFO, MSG_POST_INFO, MSG_POST_INFO, MSG_POST_WARNING, MSG_POST_WARNING,
    MSG_POST_WARNING, MSG_POST_WARNING, MSG_POST_INFO, MSG_POST_INFO, MSG_POST_INFO,
    MSG_POST_WARNING, MSG_POST_WARNING, MSG_POST_ERROR, MSG_POST_ERROR, MSG_POST_ERROR,
};

static_assert(std::size(MSG_IDS) == 20 && std::size(MSG_TYPES) == std::size(MSG_IDS));

MSG_ID_REGISTRAR s_msg_id_registrar(MSG_IDS, MSG_TYPES, int(std::size(MSG_IDS)), "DAX");

} // namespace

MSG_E* dax_msg_no_dmf_file()
{
    return msg_make_error(18293,
                          "This speed grade (or min_timing) is not available in the current device./EDAX_NO_DMF_FILE");
}

MSG_POST* dax_msg_output_pin_load_assingments_will_be_ignored_on_pin(const std::string& pad_atom_name)
{
    return msg_make_info(
        11896,
        "Ignored \"Output Pin Load\" capacitance assignment on \"%1!s!\".  Assignment is "
        "obsolete./IDAX_OUTPUT_PIN_LOAD_ASSINGMENTS_WILL_BE_IGNORED_ON_PIN",
        pad_atom_name);
}

MSG_POST* dax_msg_crossing_io_dr()
{
    return msg_make_info(16310, "IO clock crossed the data register./IDAX_DAX_CROSSING_IO_DR");
}

MSG_POST* dax_msg_preliminary_timing(const std::string& device_name)
{
    return msg_make_warning(
        18291, "Timing characteristics of device %1!s! are preliminary/WDAX_PRELIMINARY_TIMING", device_name);
}

MSG_POST* dax_msg_estimated_timing(const std::string& device_name)
{
    return msg_make_warning(
        18292,
        "Advance timing characteristics for device %1!s!. Delays will change in future "
        "releases./WDAX_ESTIMATED_TIMING",
        device_name);
}
