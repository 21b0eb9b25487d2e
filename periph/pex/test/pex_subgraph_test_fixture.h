#pragma once
// Atoms and a translator for the subgraph document tests: a combinational
// cell with an adder output and a flip-flop it can drive, and the attribute
// marks and values they leave, all cleared again at the end of each test.
#include "periph/pex/pex_netlist_subgraph_attributes.h"

#include "db_krb_atom/krb_atom_netlist_all.h"
#include "db_krb_atom/test/krb_atom_test_fixture.h"
#include "kfm_msg/msg_internal_error.h"
#include "kfm_msg/msg_test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

class PEX_SUBGRAPH_FIXTURE : public ::testing::Test {
protected:
    void SetUp() override
    {
        lof_init_for(PEX_SUBGRAPH_FAMILY);
        lof = lof_current_interface();
        netlist.set_own_all_nodes(true);
        lut = krb_test::add_atom(netlist, KRB_ATOM_LCELL_COMB_ENUM, "lut");
        other_lut = krb_test::add_atom(netlist, KRB_ATOM_LCELL_COMB_ENUM, "other_lut");
        ff = krb_test::add_atom(netlist, KRB_ATOM_FF_ENUM, "ff");
    }
    void TearDown() override
    {
        for (KRB_ATOM_NODE* atom : {lut, other_lut, ff}) lof->clear_data(atom);
        lof_reset_transient();
    }

    // The node object the five group writers make for the atom.
    json::Object write(const KRB_ATOM_NODE* atom)
    {
        json::Object node;
        write_all_typed_attributes(lof, atom, node);
        return node;
    }
    static std::vector<std::string> names(const json::Object& node)
    {
        std::vector<std::string> result;
        for (const json::Object::Member& member : node) result.push_back(member.name);
        return result;
    }
    static std::string text(const json::Object& node, const std::string& name)
    {
        auto it = node.Find(name);
        return it == node.End() ? "<absent>" : static_cast<const json::String&>(it->element).Value();
    }
    static constexpr int PEX_SUBGRAPH_FAMILY = 47;
    LOF_INTERFACE* lof = nullptr;
    KRB_ATOM_NETLIST netlist;
    KRB_ATOM_NODE* lut = nullptr;
    KRB_ATOM_NODE* other_lut = nullptr;
    KRB_ATOM_NODE* ff = nullptr;
};
