/*
 * Fills the wire-mux model map by matching the engine's switch-model names against one of two
 * naming schemes. The public build_map works out the family and sizes the per-model tables, then
 * hands over to the MZ or KZ builder. Each builder scans the model ids for base names, adds a row
 * per base, and looks up the variants by names composed from the base's stem. A variant the engine
 * doesn't know is an internal error.
 */
#include "vrl/dax/dax_wm_model_map.h"

#include "vlg_dev/dev_part_manager.h"
#include "vrl/dax/dax_debug.h"
#include "vrl_vune/vune_engine.h"

#include <string>

namespace {

constexpr const char* DAX_WM_MODEL_MAP_BUILD_SOURCE = "vrl/dax/dax_wm_model_map";

// Puts the full composed name in the error, which shows which part of the naming rule did not
// match.
std::int16_t dax_wm_find_model(const VUNE_ENGINE& engine, const std::string& name)
{
    const short id = engine.get_switch_model_id(name);
    if (id == -1) DAX_INTERNAL_ERROR("Could not find WM switch model " + name, DAX_WM_MODEL_MAP_BUILD_SOURCE);
    return id;
}

} // namespace

void DAX_WM_MODEL_MAP::build_map(const VUNE_ENGINE& engine)
{
    const DEV_PART_MANAGER parts;
    build_map(engine, static_cast<int>(parts.get_family_of(parts.find_part(engine.get_part()))));
}

void DAX_WM_MODEL_MAP::build_map(const VUNE_ENGINE& engine, int family_code)
{
    const std::size_t n = static_cast<std::size_t>(engine.get_num_switch_models());
    if (family_code == 15 || family_code == 47) {
        m_is_miradonte = true;
        m_vyy_element = 1638;
        m_hxx_element = 1637;
    } else {
        m_is_miradonte = false;
        m_vyy_element = 300;
        m_hxx_element = 278;
    }
    // The builders index both tables with [] by model id, so they must have one entry per model
    // before either builder runs.
    m_base_rows.assign(n, -1);
    m_base_of_model.assign(n, -1);
    if (m_is_miradonte)
        build_map_mz(engine);
    else
        build_map_kz(engine);
}

void DAX_WM_MODEL_MAP::build_map_mz(const VUNE_ENGINE& engine)
{
    const int n = engine.get_num_switch_models();
    for (int id = 0; id < n; ++id) {
        const std::string& name = engine.get_switch_model_name(static_cast<short>(id));
        if (name != "sw_v27_mux_drv_15_6_dspf" && name != "sw_v27_mux_drv_15_6_drv1_dspf") continue;
        // Cuts the five characters of "_dspf", so that the variant number can go before that
        // ending.
        const std::string stem = name.substr(0, name.size() - 5);
        const std::int16_t base = static_cast<std::int16_t>(id);
        const int row = static_cast<int>(m_fanout_table.size());
        m_fanout_table.emplace_back();
        m_base_rows[static_cast<std::size_t>(id)] = row;
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) {
                // Only the total fan-out matters here. Totals 0 and 1 use the base itself; [1][1],
                // [0][2] and [2][0] share the "_2_dspf" model, [1][2] and [2][1] the "_3_dspf"
                // one, and [2][2] takes "_4_dspf".
                const int k = r + c;
                const std::int16_t model =
                    k < 2 ? base : dax_wm_find_model(engine, stem + "_" + std::to_string(k) + "_dspf");
                FANOUT_MODELS& cell = m_fanout_table[static_cast<std::size_t>(row)][static_cast<std::size_t>(3 * r + c)];
                cell.m_vyy_variant = model;
                cell.m_hxx_variant = model;
                cell.m_model = base;
                // With totals below 2 this records the base as its own base.
                m_base_of_model[static_cast<std::size_t>(model)] = base;
            }
        }
    }
}

void DAX_WM_MODEL_MAP::build_map_kz(const VUNE_ENGINE& engine)
{
    const int n = engine.get_num_switch_models();
    for (int id = 0; id < n; ++id) {
        const std::string& name = engine.get_switch_model_name(static_cast<short>(id));
        const std::size_t cut = name.rfind('_');
        // Tests the last part of the name. Variants such as "<stem>_v16_h24_0_v16_0" end in "_0",
        // so they are not taken for bases.
        if (cut == std::string::npos || name.compare(cut, std::string::npos, "_v16") != 0) continue;
        const std::string stem = name.substr(0, cut);
        const std::int16_t base = static_cast<std::int16_t>(id);
        const short partner = engine.get_switch_model_id(stem + "_h24");
        if (partner == -1) DAX_INTERNAL_ERROR("hxx_base_model != -1", DAX_WM_MODEL_MAP_BUILD_SOURCE);
        const int row = static_cast<int>(m_fanout_table.size());
        m_fanout_table.emplace_back();
        m_base_rows[static_cast<std::size_t>(id)] = row;
        // The h24 partner shares the row, so a lookup from either base reaches the same cells.
        m_base_rows[static_cast<std::size_t>(partner)] = row;
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) {
                FANOUT_MODELS& cell = m_fanout_table[static_cast<std::size_t>(row)][static_cast<std::size_t>(3 * r + c)];
                // Stays the selection in cell [0][0] alone, where neither side has a variant and
                // both variant fields remain -1.
                cell.m_model = base;
                // The variant named "<stem><side><other><x><side>_<y>" with
                // base `of` becomes the selection; the vyy one, set last, wins.
                auto variant = [&](const char* side, const char* other, int x, int y, short of) {
                    const std::int16_t found = dax_wm_find_model(
                        engine, stem + side + other + std::to_string(x) + side + "_" + std::to_string(y));
                    // The h24-side variants get the partner as base and the v16-side ones the v16
                    // model, which is what lets change_vyy_to_hxx_base_model cross from one to the
                    // other.
                    m_base_of_model[static_cast<std::size_t>(found)] = of;
                    cell.m_model = found;
                    return found;
                };
                // A side needs at least one fan-out of its own, and its name counts from zero,
                // hence the minus 1. For r = 1, c = 2 the names are "<stem>_h24_v16_1_h24_1" and
                // "<stem>_v16_h24_2_v16_0", and the second becomes m_model. For r = 0, c = 1 there
                // is just "<stem>_h24_v16_0_h24_0", which is then the selection.
                if (c >= 1) cell.m_hxx_variant = variant("_h24", "_v16_", r, c - 1, partner);
                if (r >= 1) cell.m_vyy_variant = variant("_v16", "_h24_", c, r - 1, base);
            }
        }
    }
}
