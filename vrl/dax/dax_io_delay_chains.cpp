/*
 * Finds which delay chain, if any, sits on an I/O buffer's input edge, and what delay its setting
 * adds. A caller first gets the kind from the buffer and input port type, then passes that kind on
 * for the delay. Kind 0 means no chain and yields a delay of 0, so the first result can be handed
 * over unchecked.
 */
#include "vrl/dax/dax_io_delay_chains.h"

#include "db_hep/hep_atom_io.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_port_type.h"
#include "koj_lof/lof_interface.h"
#include "vlg_biq/biq_node.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_pad.h"
#include "vlg_dev/dev_pad_info.h"
#include "vlg_yust/yust_utility.h"

namespace {

// The device timing model's node of the delay chains and its codes.
constexpr int DAX_IODC_NODE = 8;
constexpr int DAX_IODC_HORIZONTAL_CODE = 46;
constexpr int DAX_IODC_VERTICAL_CODE = 47;
// Location index of a pad that has not been placed.
constexpr std::uint32_t DAX_IODC_NO_LOCATION = 0xFFFFFFFFu;

bool dax_iodc_placed_on_horizontal_pad(const KRB_ATOM_NODE* pad)
{
    // Pads whose side cannot be determined, whether unplaced or unknown to the device, count as
    // horizontal.
    if (pad->get_location_index() == DAX_IODC_NO_LOCATION) return true;
    const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    const DEV_PAD_INFO* pads = device != nullptr ? device->get_pad_info() : nullptr;
    const DEV_PAD* dev_pad = pads != nullptr ? pads->get_pad_by_global_id(pad->get_location_index()) : nullptr;
    if (dev_pad == nullptr) return true;
    for (const int side : {DEV_PAD_BOOL_LEFT, DEV_PAD_BOOL_RIGHT})
        if (dev_pad->is_valid_bool_enum(side) && dev_pad->get_bool_data(side)) return true;
    return false;
}

} // namespace

std::uint32_t dax_io_delay_chain_kind(const KRB_ATOM_NODE* buffer, int input_port_type)
{
    if (buffer == nullptr) return 0;
    if (buffer->is_io_ibuf() && input_port_type == DB_DATA) return LOF_UINT_INPUT_DELAY_CHAIN;
    if (buffer->is_io_obuf() && input_port_type == DB_BUFFER_IN) return LOF_UINT_OUTPUT_DELAY_CHAIN;
    if (buffer->is_io_obuf() && input_port_type == DB_OUTPUT_ENABLE) return LOF_UINT_OE_DELAY_CHAIN;
    return 0;
}

int dax_io_delay_chain_delay(const KRB_ATOM_NODE* buffer, std::uint32_t kind, int model_kind)
{
    const LOF_INTERFACE* lof = lof_current_interface();
    const KRB_ATOM_NODE* pad = buffer != nullptr ? HEP_ATOM_IO::get_pad_from_buffer(buffer, true) : nullptr;
    std::uint32_t setting = 0;
    // The range test on the kind comes before its cast to the enum, and a setting of 0 ends here
    // without consulting the timing model.
    if (pad == nullptr || lof == nullptr || kind == 0 || kind >= LOF_UINT_DATA_COUNT ||
        !lof->get_uint_data(pad, static_cast<LOF_UINT_DATA_ENUM>(kind), &setting) || setting == 0)
        return 0;
    const BIQ_NODE* root = YUST_UTILITY::retrieve_biq_root_node_for_loaded_model(model_kind);
    const BIQ_NODE* node = root != nullptr ? root->get_node({DAX_IODC_NODE}) : nullptr;
    // The upper limit also keeps the conversion to int below from overflowing.
    if (node == nullptr || setting > 1000) return 0;
    const int s = static_cast<int>(setting);
    // The setting is split into tens and units to address the table: 37 reads index 3, point 7,
    // and the largest, 1000, reads index 100, point 0.
    const int delay = node->get_value(static_cast<int>(kind), s / 10, BIQ_NODE::get_biq_point_enum_for_index(s % 10),
                                      dax_iodc_placed_on_horizontal_pad(pad) ? DAX_IODC_HORIZONTAL_CODE : DAX_IODC_VERTICAL_CODE);
    // The model's marker for a missing value must not reach a caller as a delay.
    return delay == BIQ_ILLEGAL_VALUE ? 0 : delay;
}
