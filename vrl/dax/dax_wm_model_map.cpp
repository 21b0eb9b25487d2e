/*
 * Answers which fan-out variants belong to a base switch model and which base a variant belongs
 * to. m_base_rows leads from a base model to a row of nine cells in m_fanout_table, and
 * m_base_of_model leads from a variant back to its base. Both are indexed by model id and hold -1
 * for no entry, so reset must size them before rows and bases are added.
 */
#include "vrl/dax/dax_wm_model_map.h"

#include "vrl/dax/dax_debug.h"

namespace {

constexpr const char* DAX_WM_MODEL_MAP_SOURCE = "vrl/dax/dax_wm_model_map";

} // namespace

const DAX_WM_MODEL_MAP::FANOUT_MODELS* DAX_WM_MODEL_MAP::get_fanout_models(std::int16_t base_model, int i,
                                                                            int j) const
{
    if (base_model == -1) DAX_INTERNAL_ERROR("base_model != -1", DAX_WM_MODEL_MAP_SOURCE);
    // The row holds three by three entries: other indices would read past it.
    if (i < 0 || i > 2 || j < 0 || j > 2) DAX_INTERNAL_ERROR("i >= 0 && i < 3 && j >= 0 && j < 3", DAX_WM_MODEL_MAP_SOURCE);
    const std::int32_t row = m_base_rows.at(static_cast<std::size_t>(base_model));
    if (row < 0) return nullptr;
    // Cells lie row by row: [1][0] is entry 3 and [2][1] is entry 7. The pointer goes into a
    // vector, so adding a row may invalidate it.
    return &m_fanout_table.at(static_cast<std::size_t>(row))[static_cast<std::size_t>(3 * i + j)];
}

std::int16_t DAX_WM_MODEL_MAP::get_base_model(std::int16_t fanout_model) const
{
    if (fanout_model == -1) DAX_INTERNAL_ERROR("fanout_model != -1", DAX_WM_MODEL_MAP_SOURCE);
    // Gives -1 for a model with no base recorded; an id beyond the table makes at() throw.
    return m_base_of_model.at(static_cast<std::size_t>(fanout_model));
}

bool DAX_WM_MODEL_MAP::is_base_model(std::int16_t model) const
{
    if (model == -1) DAX_INTERNAL_ERROR("base_model != -1", DAX_WM_MODEL_MAP_SOURCE);
    // True for both bases that share a row, not just the first.
    return m_base_rows.at(static_cast<std::size_t>(model)) >= 0;
}

std::int16_t DAX_WM_MODEL_MAP::change_vyy_to_hxx_base_model(std::int16_t base_model) const
{
    const FANOUT_MODELS* entry = get_fanout_models(base_model, 0, 1);
    if (entry == nullptr) DAX_INTERNAL_ERROR("is_base_model(base_model)", DAX_WM_MODEL_MAP_SOURCE);
    // In a KZ map, cell [0][1] holds a variant whose recorded base is the h24 partner.
    return get_base_model(entry->m_hxx_variant);
}

std::int16_t DAX_WM_MODEL_MAP::get_arbitrary_vyy_base_model(std::int16_t model) const
{
    if (m_is_miradonte) return model;
    // Entry 3 is cell [1][0]. The argument plays no part here, and a map without rows makes at()
    // throw.
    return get_base_model(m_fanout_table.at(0)[3].m_vyy_variant);
}

void DAX_WM_MODEL_MAP::reset(std::size_t num_switch_models, int vyy_element, int hxx_element, bool is_miradonte)
{
    m_base_rows.assign(num_switch_models, -1);
    m_base_of_model.assign(num_switch_models, -1);
    m_fanout_table.clear();
    m_vyy_element = static_cast<std::int16_t>(vyy_element);
    m_hxx_element = static_cast<std::int16_t>(hxx_element);
    m_is_miradonte = is_miradonte;
}

int DAX_WM_MODEL_MAP::add_row(std::int16_t base_model, std::int16_t twin_base_model)
{
    const int row = static_cast<int>(m_fanout_table.size());
    m_fanout_table.emplace_back();
    // Pointing both bases at one row lets either find the same variants. A base that already had a
    // row is moved to the new one.
    for (std::int16_t base : {base_model, twin_base_model})
        if (base >= 0) m_base_rows.at(static_cast<std::size_t>(base)) = row;
    return row;
}

// The reference is good until the next add_row, which may move the rows.
DAX_WM_MODEL_MAP::FANOUT_MODELS& DAX_WM_MODEL_MAP::row_entry(int row, int i, int j)
{
    if (i < 0 || i > 2 || j < 0 || j > 2) DAX_INTERNAL_ERROR("i >= 0 && i < 3 && j >= 0 && j < 3", DAX_WM_MODEL_MAP_SOURCE);
    return m_fanout_table.at(static_cast<std::size_t>(row))[static_cast<std::size_t>(3 * i + j)];
}

void DAX_WM_MODEL_MAP::set_base_of(std::int16_t model, std::int16_t base_model)
{
    m_base_of_model.at(static_cast<std::size_t>(model)) = base_model;
}
