#pragma once
// Helpers of the delay-chain tests on the example design io_delay_chains
// (KVS10): the part's description changed in the fixture's private folder,
// the design's atoms by name, their chain settings, and a small timing
// netlist over the design's terminals.
#include "fitter/holma/test/holma_fit_fixture.h"

#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_atom/krb_port_type.h"
#include "fitter/gande/gande_env.h"
#include "koj_lof/lof_interface.h"
#include "vrl_roz/roz_netlist.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

namespace holma_dc_test {

// Changes KVS10's description in the fixture's private folder.
inline std::function<void(const std::filesystem::path&)> edit_kvs10(std::function<void(nlohmann::json&)> edit)
{
    return [edit](const std::filesystem::path& dir) {
        const std::filesystem::path file = dir / "KVS10.json";
        nlohmann::json part = nlohmann::json::parse(std::ifstream(file));
        edit(part);
        std::ofstream(file) << part.dump(2);
    };
}

inline HUB_SETUP delay_chain_setup(std::function<void(nlohmann::json&)> edit = nullptr)
{
    HUB_SETUP setup;
    setup.design = "io_delay_chains";
    setup.part = "KVS10";
    if (edit) setup.edit_devices = edit_kvs10(std::move(edit));
    return setup;
}

// KVS10 moved to another family, described with the Korvel family's traits.
inline HUB_SETUP delay_chain_setup_on_family(int family)
{
    HUB_SETUP setup = delay_chain_setup();
    setup.edit_devices = [family](const std::filesystem::path& dir) {
        edit_kvs10([family](nlohmann::json& p) { p["part"]["family"] = family; })(dir);
        nlohmann::json families = nlohmann::json::parse(std::ifstream(dir / "families.json"));
        nlohmann::json entry = families["families"][0];
        entry["family"] = family;
        entry["base_family"] = family;
        entry.erase("typical_part");
        families["families"].push_back(entry);
        std::ofstream(dir / "families.json") << families.dump(2);
    };
    return setup;
}

inline KRB_ATOM_NODE* atom_named(const std::string& name)
{
    for (KRB_ATOM_NODE* atom : GANDE_ENV::get_env()->get_atom_netlist()->nodes(KRB_TRAVERSE::HIERARCHICAL))
        if (atom->get_string_hpath() == name) return atom;
    ADD_FAILURE() << "no atom " << name;
    return nullptr;
}

inline unsigned setting_of(const std::string& pin, unsigned kind)
{
    std::uint32_t value = 0;
    lof_current_interface()->get_uint_data(atom_named(pin), static_cast<LOF_UINT_DATA_ENUM>(kind), &value);
    return value;
}

// A small timing netlist over the design's terminals: one node per
// terminal an edge needs, edges by (driver terminal, sink terminal).
struct EDGE_NETLIST {
    ROZ_NETLIST netlist;
    ROZ_NODE* node(const KRB_ATOM_OTERM* oterm)
    {
        ROZ_NODE* n = netlist.get_node_for_oterm(oterm);
        return n != nullptr ? n : netlist.create_node(0, oterm);
    }
    ROZ_NODE* node(const KRB_ATOM_ITERM* iterm)
    {
        ROZ_NODE* n = netlist.get_node_for_iterm(iterm);
        return n != nullptr ? n : netlist.create_node(0, iterm);
    }
    // With a slack, the edge carries it as its worst-case slack.
    ROZ_EDGE* edge(const std::string& from, const std::string& to, DB_INPUT_PORT_TYPE port,
                   std::optional<int> slack = std::nullopt)
    {
        const KRB_ATOM_OTERM* oterm = atom_named(from)->get_preferred_oterm();
        const KRB_ATOM_ITERM* iterm = atom_named(to)->get_input_term_by_type(port);
        ROZ_EDGE* e = netlist.create_edge(node(oterm), node(iterm), iterm);
        if (e != nullptr && slack) e->set_wc_slack(*slack);
        return e;
    }
    // A clock edge from an atom's output into the node an edge ends on.
    ROZ_EDGE* clock_into(const std::string& from, const ROZ_EDGE* data)
    {
        return netlist.create_edge_in_fanin_group(node(atom_named(from)->get_preferred_oterm()), data->get_dst_node(), 0);
    }
};

} // namespace holma_dc_test
