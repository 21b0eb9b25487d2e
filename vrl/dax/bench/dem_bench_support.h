#pragma once
// Shared pieces of the delay estimation model's benchmarks: a generated
// netlist of LUTs and the fastest-run bookkeeping.
#include "db_krb_atom/krb_atom_factory.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"

#include <random>
#include <vector>

// `num_luts` LUTs with `inputs` inputs each: each input is driven by a LUT
// anywhere in the design, the last input of each LUT by one of `num_hubs`
// hubs. The input terminals are appended to `iterm_map` in order.
inline KRB_ATOM_NETLIST* dem_bench_lut_netlist(int num_luts, int inputs, int num_hubs, std::mt19937& random,
                                               std::vector<KRB_ATOM_ITERM*>& iterm_map)
{
    auto* netlist = new KRB_ATOM_NETLIST();
    std::vector<KRB_ATOM_NODE*> luts;
    luts.reserve(static_cast<std::size_t>(num_luts));
    for (int i = 0; i < num_luts; ++i) {
        KRB_ATOM_NODE* atom = KRB_ATOM_FACTORY::create_node(KRB_ATOM_LCELL_COMB_ENUM, false);
        atom->create_oterm_by_type(DB_COMB_OUT);
        netlist->add_node(atom);
        luts.push_back(atom);
    }
    std::uniform_int_distribution<int> any(0, num_luts - 1);
    for (int i = 0; i < num_luts; ++i) {
        for (int k = 0; k < inputs; ++k) {
            KRB_ATOM_ITERM* iterm = luts[i]->create_iterm_by_type(static_cast<DB_INPUT_PORT_TYPE>(DB_DATA_A + k));
            iterm->set_used(true);
            const int driver = k == inputs - 1 ? (i * 7) % num_hubs : any(random);
            luts[driver]->get_output_term_by_type(DB_COMB_OUT)->insert_fanout(iterm);
            iterm_map.push_back(iterm);
        }
    }
    return netlist;
}
