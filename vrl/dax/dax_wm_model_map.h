#pragma once
// The simulator's wire-mux switch models grouped by base model: for every
// base model a three-by-three table of fan-out variants, indexed by the
// number of internal fan-outs on the map's two wire elements (vyy and
// hxx), and for every variant its base model. Filled once per simulator
// engine, then read-only and shared by the annotation threads.
#include "vrl/dax/dax_export.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

class VUNE_ENGINE;

class DAX_EXPORT DAX_WM_MODEL_MAP {
public:
    // Fills the map from the engine's switch-model names by the naming rule
    // of the engine's family (MZ for family codes 15 and 47, else KZ).
    // Building twice appends a second set of rows.
    void build_map(const VUNE_ENGINE& engine);
    // The same with the family given.
    void build_map(const VUNE_ENGINE& engine, int family_code);

    // Switch-model ids, -1 when absent.
    struct FANOUT_MODELS {
        std::int16_t m_vyy_variant = -1; // driven from the vyy side
        std::int16_t m_hxx_variant = -1; // driven from the hxx side
        std::int16_t m_model = -1;       // the variant to use
    };

    // The variants [i][j] (i and j 0 to 2; others are an internal error) of
    // the base model's row; null when the model has no row. -1 is an
    // internal error.
    const FANOUT_MODELS* get_fanout_models(std::int16_t base_model, int i, int j) const;
    // -1 is an internal error.
    std::int16_t get_base_model(std::int16_t fanout_model) const;
    bool is_base_model(std::int16_t model) const;
    // The hxx base model paired with this vyy base model (the base of the
    // hxx-side variant [0][1] of its row). -1 is an internal error.
    std::int16_t change_vyy_to_hxx_base_model(std::int16_t base_model) const;
    // MZ maps: the argument itself; others: the base of the vyy-side
    // variant [1][0] of the first row.
    std::int16_t get_arbitrary_vyy_base_model(std::int16_t model) const;

    int get_vyy_element() const { return m_vyy_element; }
    int get_hxx_element() const { return m_hxx_element; }
    bool is_miradonte() const { return m_is_miradonte; }

    // ---- filling (the map's builder, and tests) ---------------------------
    // Empties the map for `num_switch_models` models (no rows, no bases).
    void reset(std::size_t num_switch_models, int vyy_element, int hxx_element, bool is_miradonte);
    // A new row of absent variants shared by the given base models (-1 for
    // none); answers its index.
    int add_row(std::int16_t base_model, std::int16_t twin_base_model);
    FANOUT_MODELS& row_entry(int row, int i, int j);
    void set_base_of(std::int16_t model, std::int16_t base_model);

private:
    void build_map_mz(const VUNE_ENGINE& engine);
    void build_map_kz(const VUNE_ENGINE& engine);

    std::vector<std::int32_t> m_base_rows;
    std::vector<std::array<FANOUT_MODELS, 9>> m_fanout_table;
    std::vector<std::int16_t> m_base_of_model;
    std::int16_t m_vyy_element = -1;
    std::int16_t m_hxx_element = -1;
    bool m_is_miradonte = false;
};
