#pragma once
// What a quickmend compile knows of the atoms of its netlist.
class KRB_ATOM_NETLIST;
class KRB_ATOM_NODE;

class JEX_QM_UTILITY {
public:
    // The atom came from the previous compile's post-fit netlist (atom bit
    // 46, KRB_ATOM_BITS_POST_FIT_ATOM); false for a null atom.
    static bool is_post_fit_atom(const KRB_ATOM_NODE* atom);
    // The running compile is a quickmend whose request asks for the hold
    // fix-up flow.
    static bool is_fitter_quickmend_hold_fixup_flow_enabled();
    // The demotions the merge of a quickmend leaves to the fitter. Nothing
    // here depends on them: the call is only recorded (the netlist and the
    // number of calls), for tests.
    static void perform_post_merge_demotions(KRB_ATOM_NETLIST* netlist);
    static int get_num_post_merge_demotions();
    static const KRB_ATOM_NETLIST* get_last_post_merge_demotion_netlist();
    static void reset_post_merge_demotions();
};
