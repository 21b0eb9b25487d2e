#include "fitter/gande/gande_expand_to_block_util.h"

#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_device.h"
#include "fitter/gande/gande_env.h"
#include "fitter_boxal/boxal_locked_constraint.h"
#include "vlg_molp/molp_block_type.h"
#include "vlg_molp/molp_place_info.h"

#include <algorithm>
#include <array>
#include <vector>

namespace {

constexpr const char* GANDE_EXPAND_TO_BLOCK_UTIL_SOURCE = "fitter/gande/gande_expand_to_block_util";

} // namespace

// The distinct areas (xmin, ymin, xmax, ymax) of the kind's blocks.
struct GANDE_EXPAND_TO_BLOCK_UTIL::BODY {
    std::vector<std::array<int, 4>> blocks;
};

GANDE_EXPAND_TO_BLOCK_UTIL::GANDE_EXPAND_TO_BLOCK_UTIL(const GANDE_ENV* env, DEV_ELEMENT_ENUM element)
    : m_env(env), m_element(element)
{
    const GANDE_DEVICE* device = m_env != nullptr ? m_env->get_device() : nullptr;
    const MOLP_PLACE_INFO* place_info = device != nullptr ? device->get_place_info() : nullptr;
    if (place_info == nullptr) GANDE_INTERNAL_ERROR("m_body", GANDE_EXPAND_TO_BLOCK_UTIL_SOURCE);
    m_body = std::make_unique<BODY>();
    for (int i = 0, n = place_info->get_num_element(element); i < n; ++i) {
        const MOLP_PLACE_BLOCK* block = place_info->get_place_block(place_info->get_global_id(element, i));
        if (block == nullptr) continue;
        const MOLP_PHYS_IMPL* impl = block->get_physical_implementation();
        const int width = impl != nullptr ? std::max(impl->get_width(), 1) : 1;
        const int height = impl != nullptr ? std::max(impl->get_height(), 1) : 1;
        const std::array<int, 4> area{block->get_x(), block->get_y(), block->get_x() + width - 1,
                                      block->get_y() + height - 1};
        if (std::find(m_body->blocks.begin(), m_body->blocks.end(), area) == m_body->blocks.end())
            m_body->blocks.push_back(area);
    }
}

GANDE_EXPAND_TO_BLOCK_UTIL::~GANDE_EXPAND_TO_BLOCK_UTIL() = default;

bool GANDE_EXPAND_TO_BLOCK_UTIL::expand(const BOXAL_LOCKED_CONSTRAINT& in, BOXAL_LOCKED_CONSTRAINT& out) const
{
    if (in.is_empty() || in.is_specified_exactly()) return false;
    bool found = false;
    std::array<int, 4> cover{};
    for (const std::array<int, 4>& block : m_body->blocks) {
        const bool touches = block[0] <= in.get_xmax() && block[2] >= in.get_xmin() && block[1] <= in.get_ymax() &&
                             block[3] >= in.get_ymin();
        if (!touches) continue;
        if (!found) {
            cover = block;
            found = true;
            continue;
        }
        cover[0] = std::min(cover[0], block[0]);
        cover[1] = std::min(cover[1], block[1]);
        cover[2] = std::max(cover[2], block[2]);
        cover[3] = std::max(cover[3], block[3]);
    }
    if (!found) return false;
    out = BOXAL_LOCKED_CONSTRAINT::make_region(m_element, cover[0], cover[1], cover[2], cover[3]);
    return true;
}
