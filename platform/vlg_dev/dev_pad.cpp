/*
 * Looks up a pad's I/O standard descriptor by linear search; the first match wins.
 */
#include "vlg_dev/dev_pad.h"

#include "vlg_dev/dev_io_standard_desc.h"

const DEV_IO_STANDARD_DESC* DEV_PAD::get_io_standard_desc_by_enum(DEV_IO_STANDARD_ENUM standard) const
{
    for (const DEV_IO_STANDARD_DESC* desc : m_descs)
        if (desc->get_io_standard_enum() == standard) return desc;
    return nullptr;
}
