#pragma once
// The configurable delay chains of one PLL kind: one chain
// (GANDE_DELAY_CHAIN_INFO), the chains that together delay one path, coarsest
// first (GANDE_DELAY_CHAIN_GROUP), and the input, feedback, output-counter
// and LVDS groups of a PLL kind bound to the current timing corner
// (GANDE_PLL_CONFIGURABLE_DELAY_MODEL). Settings live in the atom's
// parameters; the classes turn wanted delays into settings and settings back
// into delays. Delays are whole picoseconds unless a name says otherwise.
#include "fitter/gande/gande_export.h"

#include "h/vek_hash_lite.h"
#include "kfm_big/big_time.h"
#include "kfm_blix/blix_scoped_symbol.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class KRB_ATOM_NODE;

// A parameter symbol of the atom-parameter namespace.
using GANDE_LOF_PARAM_SYMBOL = BLIX_SCOPED_SYMBOL<struct LOF_PARAM_NAMESPACE>;

// The increment that stands for "not known".
inline constexpr int GANDE_UNDEFINED_DELAY_INCREMENT = -2147483647;

class GANDE_EXPORT GANDE_DELAY_CHAIN_INFO {
public:
    // A GOU cell delay (seconds) of 1e30 or more, or of 0 or less, is none.
    GANDE_DELAY_CHAIN_INFO(GANDE_LOF_PARAM_SYMBOL setting_name, const BIG_TIME& step, std::uint32_t max_setting,
                           int default_increment, float gou_cell_delay_fast, float gou_cell_delay_other,
                           VEK_HASH_LITE<std::string, int> corner_increments);
    GANDE_DELAY_CHAIN_INFO(const GANDE_DELAY_CHAIN_INFO&) = default;
    GANDE_DELAY_CHAIN_INFO(GANDE_DELAY_CHAIN_INFO&&) = default;
    GANDE_DELAY_CHAIN_INFO& operator=(const GANDE_DELAY_CHAIN_INFO&) = default;
    GANDE_DELAY_CHAIN_INFO& operator=(GANDE_DELAY_CHAIN_INFO&&) = default;

    GANDE_LOF_PARAM_SYMBOL get_setting_name() const { return m_setting_name; }
    const BIG_TIME& get_step() const { return m_step; }
    std::uint32_t get_max_setting() const { return m_max_setting; }
    int get_default_increment() const { return m_default_increment; }
    float get_gou_cell_delay_fast() const { return m_gou_fast; }
    float get_gou_cell_delay_other() const { return m_gou_other; }

    // The corner's entry, else the default increment.
    int get_delay_increment(const std::string& corner) const;
    // The GOU cell delay of the corner's kind ("fast" in its name) when it is
    // usable (above 0, below 1e30, not the value 123, not more than 80 %
    // below the default), else the default increment.
    int get_gou_cell_delay_increment(const std::string& corner) const;
    // step × maximum setting.
    BIG_TIME max_legal_setting() const;

private:
    GANDE_LOF_PARAM_SYMBOL m_setting_name;
    BIG_TIME m_step;
    std::uint32_t m_max_setting;
    VEK_HASH_LITE<std::string, int> m_corner_increments;
    int m_default_increment;
    float m_gou_fast;
    float m_gou_other;
};

class GANDE_EXPORT GANDE_DELAY_CHAIN_GROUP {
public:
    GANDE_DELAY_CHAIN_GROUP() = default;

    // Appends a copy; a finalized group, or a step larger than the last
    // chain's, is an internal error.
    void add_delay_chain_info(const GANDE_DELAY_CHAIN_INFO& info);
    // The boolean parameter written true with every chain write.
    void set_enable_key(GANDE_LOF_PARAM_SYMBOL key);
    void finalize() { m_finalized = true; }
    bool is_finalized() const { return m_finalized; }
    GANDE_LOF_PARAM_SYMBOL get_enable_key() const { return m_enable_key; }
    const std::vector<GANDE_DELAY_CHAIN_INFO>& get_chains() const { return m_chains; }

    int get_delay_from_current_settings(const KRB_ATOM_NODE* atom, const std::string& corner) const;
    int get_gou_cell_delay_from_current_settings(const KRB_ATOM_NODE* atom, const std::string& corner) const;
    int get_maximum_possible_delay(const std::string& corner) const;
    int get_maximum_possible_gou_cell_delay(const std::string& corner) const;
    // Exact: true when the whole delay was written (a negative delay is an
    // internal error). Every chain is written, greedily coarsest first.
    bool set_delay_chains_to_engineering_value(KRB_ATOM_NODE* atom, BIG_TIME engineering_delay) const;
    // Greedy by increment; answers the delay the settings now give.
    int set_delay_chains_to_mimic_delay(KRB_ATOM_NODE* atom, int delay, const std::string& corner) const;
    int set_gou_cell_delay_chains_to_mimic_delay(KRB_ATOM_NODE* atom, int delay, const std::string& corner) const;

private:
    int delay_from_settings(const KRB_ATOM_NODE* atom, const std::string& corner, bool gou) const;
    int mimic(KRB_ATOM_NODE* atom, int delay, const std::string& corner, bool gou) const;
    int maximum(const std::string& corner, bool gou) const;

    bool m_finalized = false;
    GANDE_LOF_PARAM_SYMBOL m_enable_key;
    std::vector<GANDE_DELAY_CHAIN_INFO> m_chains;
};

class GANDE_EXPORT GANDE_PLL_CONFIGURABLE_DELAY_MODEL {
public:
    GANDE_PLL_CONFIGURABLE_DELAY_MODEL() = default;
    GANDE_PLL_CONFIGURABLE_DELAY_MODEL(const GANDE_PLL_CONFIGURABLE_DELAY_MODEL&) = default;
    GANDE_PLL_CONFIGURABLE_DELAY_MODEL& operator=(const GANDE_PLL_CONFIGURABLE_DELAY_MODEL&) = default;

    // Building: only finalized groups, only into an unfinalized model.
    void set_input_delay_chains(const GANDE_DELAY_CHAIN_GROUP& group);
    void set_feedback_delay_chains(const GANDE_DELAY_CHAIN_GROUP& group);
    void add_output_delay_chains(const GANDE_DELAY_CHAIN_GROUP& group);
    void add_lvds_delay_chains(const GANDE_DELAY_CHAIN_GROUP& group);
    // Reads the current corner, then marks the model finalized.
    void finalize();
    bool is_finalized() const { return m_finalized; }
    // The corner becomes the timing netlist's timing-model name when a
    // timing netlist exists.
    void on_timing_corner_change();
    const std::string& get_timing_corner() const { return m_timing_corner; }
    const GANDE_DELAY_CHAIN_GROUP& get_input_delay_chains() const { return m_input; }
    const GANDE_DELAY_CHAIN_GROUP& get_feedback_delay_chains() const { return m_feedback; }

    std::size_t get_number_of_output_delay_chains() const { return m_output_delay_chains_vec.size(); }
    std::size_t get_number_of_lvds_delay_chains() const { return m_lvds_delay_chains_vec.size(); }
    const GANDE_DELAY_CHAIN_GROUP& get_output_delay_chains(std::size_t index) const;
    const GANDE_DELAY_CHAIN_GROUP& get_lvds_delay_chains(std::size_t index) const;

    int get_input_delay_from_current_settings(const KRB_ATOM_NODE* atom) const;
    int get_input_gou_cell_delay_from_current_settings(const KRB_ATOM_NODE* atom) const;
    int get_feedback_delay_from_current_settings(const KRB_ATOM_NODE* atom) const;
    int get_feedback_gou_cell_delay_from_current_settings(const KRB_ATOM_NODE* atom) const;
    int get_output_delay_from_current_settings(const KRB_ATOM_NODE* atom, std::size_t index) const;
    int get_lvds_delay_from_current_settings(const KRB_ATOM_NODE* atom, std::size_t index) const;

    int get_maximum_possible_input_delay() const;
    int get_maximum_possible_input_gou_cell_delay() const;
    int get_maximum_possible_feedback_delay() const;
    int get_maximum_possible_feedback_gou_cell_delay() const;
    int get_maximum_possible_output_delay(std::size_t index) const;
    int get_maximum_possible_lvds_delay(std::size_t index) const;

    // Input and feedback as one signed delay: positive delays the input
    // path, negative the feedback path; the other path gets 0 ps only when
    // the first took its share.
    bool set_delay_chains_to_engineering_value(KRB_ATOM_NODE* atom, const BIG_TIME& delay) const;
    bool set_output_delay_chains_to_engineering_value(KRB_ATOM_NODE* atom, std::size_t index,
                                                      const BIG_TIME& delay) const;
    bool set_lvds_delay_chains_to_engineering_value(KRB_ATOM_NODE* atom, std::size_t index,
                                                    const BIG_TIME& delay) const;
    int set_delay_chains_to_mimic_delay(KRB_ATOM_NODE* atom, int delay) const;
    int set_gou_cell_delay_chains_to_mimic_delay(KRB_ATOM_NODE* atom, int delay) const;
    int set_output_delay_chains_to_mimic_delay(KRB_ATOM_NODE* atom, std::size_t index, int delay) const;
    int set_lvds_delay_chains_to_mimic_delay(KRB_ATOM_NODE* atom, std::size_t index, int delay) const;
    // Moves input minus feedback by `amount`; answers the change achieved.
    int adjust_delay_chains_by_amount(KRB_ATOM_NODE* atom, int amount) const;
    int adjust_gou_cell_delay_chains_by_amount(KRB_ATOM_NODE* atom, int amount) const;

private:
    void check_can_take(const GANDE_DELAY_CHAIN_GROUP& group, const char* finalized_text) const;
    const GANDE_DELAY_CHAIN_GROUP& output(std::size_t index) const;
    const GANDE_DELAY_CHAIN_GROUP& lvds(std::size_t index) const;

    GANDE_DELAY_CHAIN_GROUP m_input;
    GANDE_DELAY_CHAIN_GROUP m_feedback;
    std::vector<GANDE_DELAY_CHAIN_GROUP> m_output_delay_chains_vec;
    std::vector<GANDE_DELAY_CHAIN_GROUP> m_lvds_delay_chains_vec;
    std::string m_timing_corner;
    bool m_finalized = false;
};
