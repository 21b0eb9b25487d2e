#pragma once
// Converts device global ids into paths of the configuration-bit model: the
// dotted names of the configuration-bit instances from the top level down
// ("hssi_tile_x3_y7"). The converter of the current device maps a global id
// to the top-level place block that is, or contains, its block, and that
// block to the configuration-bit instance at its coordinate.
//
// A converter reads only immutable device data: any number of threads may
// use one.
#include <cstdint>
#include <memory>
#include <string>

class MOLP_DIE_INFO;
class WAPL_DEVICE;

class BIRO_CONVERTER {
public:
    BIRO_CONVERTER(const MOLP_DIE_INFO* die, const WAPL_DEVICE* device) : m_die(die), m_device(device) {}

    // The dotted path of the instance configuring the block of `gid`; empty
    // for a routing element, an unknown id or a block no instance configures.
    std::string convert(std::uint32_t gid) const;

private:
    const MOLP_DIE_INFO* m_die;
    const WAPL_DEVICE* m_device;
};

class BIRO {
public:
    // The converter of the current device's part (its die with placement
    // loaded and its configuration-bit device); null without a current
    // device or when either cannot be loaded.
    static std::unique_ptr<BIRO_CONVERTER> create_converter_for_current_device();
};
