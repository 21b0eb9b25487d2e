#pragma once
// Simulated routing delays for the placer's own delay trees: the placer
// hands a routed net's delay tree (s_tim_delay_tree_node), which becomes a
// routing-element tree, is annotated by the corner's routing-element
// annotator and gets its four delays and unateness back per node.
//
// One object serves many threads (each call makes its own circuit and
// sink); it owns its annotator alone, so it moves but never copies.
#include "fitter_boxal/boxal_tim_delay_tree.h"
#include "kfm_blix/blix_scoped_symbol.h"
#include "vlg_dev/dev_enums.h"
#include "vrl/dax/dax_export.h"
#include "vrl/dax/dax_re_delay_sink.h"
#include "vrl_roz/roz_timing_model.h"

#include <memory>
#include <tuple>
#include <vector>

class DAX_RE_TREE_ANNOTATOR;
class DAX_RE_TREE_NODE;
class KRB_CHIP_DB_ENTRY;
class VUNE_ENGINE;

// Writes each RE hop's delays into the placer node of the same index.
class DAX_EXPORT DAX_TIM_TREE_SINK : public DAX_RE_DELAY_SINK {
public:
    void store_hop_delays(int hop, const ROZ_RE_HOP& record, KRB_UNATENESS_ENUM unateness,
                          const KEVO_DETAILED_TIMING_GRAPH& graph) override;
    std::vector<s_tim_delay_tree_node*> m_nodes;
};

class DAX_EXPORT DAX_GOU_RE_TREE_ANNOTATOR {
public:
    DAX_GOU_RE_TREE_ANNOTATOR(DEV_FAMILY_ENUM family, KRB_CHIP_DB_ENTRY* chip_entry, dat_timing_models model_type,
                              bool for_placer);
    ~DAX_GOU_RE_TREE_ANNOTATOR();
    DAX_GOU_RE_TREE_ANNOTATOR(const DAX_GOU_RE_TREE_ANNOTATOR&) = delete;
    DAX_GOU_RE_TREE_ANNOTATOR& operator=(const DAX_GOU_RE_TREE_ANNOTATOR&) = delete;
    DAX_GOU_RE_TREE_ANNOTATOR(DAX_GOU_RE_TREE_ANNOTATOR&& other) noexcept;
    DAX_GOU_RE_TREE_ANNOTATOR& operator=(DAX_GOU_RE_TREE_ANNOTATOR&& other) noexcept;

    // Fills every node's delays and unateness.
    void annotate_vpr_delay_tree(s_tim_delay_tree_node* root);
    // The total capacitance of the gid's parasitic net; -1 without one.
    float get_total_cap_for_dspf_circuit(unsigned gid) const;
    VUNE_ENGINE& get_vune_engine() const;
    bool is_liberty_re(unsigned gid) const;
    // The body's liberty model bin of the gid, as block-namespace symbols.
    using BINNING_SYMBOLS = std::tuple<BLIX_SCOPED_SYMBOL<BCM_NAMESPACE>, BLIX_SCOPED_SYMBOL<BCM_NAMESPACE>,
                                       BLIX_SCOPED_SYMBOL<BCM_NAMESPACE>>;
    BINNING_SYMBOLS get_liberty_re_binning_info(unsigned gid) const;
    // The annotator doing the work (null after a move).
    DAX_RE_TREE_ANNOTATOR* get_body() const { return m_body; }

    // The placer tree as the dump shows it, one line per node.
    static void dump_vpr_delay_tree(std::string& out, const s_tim_delay_tree_node* root, const DAX_RE_TREE_ANNOTATOR& body);

private:
    DAX_RE_TREE_NODE* convert_vpr_delay_tree_to_re_delay_tree(s_tim_delay_tree_node* root, DAX_TIM_TREE_SINK& sink);

    DAX_RE_TREE_ANNOTATOR* m_body = nullptr;
    // The switches of the conversion and the dumps, read when the object is
    // made (every placer tree would otherwise look them up again).
    struct SWITCHES {
        bool partial_paths = true;
        bool dump_loading = false;
        bool dump_trees = false;
    } m_switches;
};
