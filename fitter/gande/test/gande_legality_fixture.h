#pragma once
// Helpers of the fit legality check tests: edits of the private device
// descriptions, and atoms made in the hub's netlist and design.
#include "fitter/gande/test/gande_hub_fixture.h"

#include "db_krb_atom/krb_atom_factory.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "fitter_boxal/boxal_location_constraint.h"
#include "kfm_gen/gen_profile_bins.h"

// Sets (or, with a null value, removes) a typed datum of an element
// description of PART in the description folder DIR: KIND is "bool" or
// "int", KEY the datum's name.
inline void edit_element_datum(const std::filesystem::path& dir, const std::string& part, const std::string& element,
                               const std::string& kind, const std::string& key, const nlohmann::json& value)
{
    const std::filesystem::path file = dir / (part + ".json");
    nlohmann::json device = nlohmann::json::parse(std::ifstream(file));
    for (auto& desc : device["basic_info"]["elements"]) {
        if (desc["element"] != element) continue;
        if (value.is_null()) {
            if (desc.contains(kind)) desc[kind].erase(key);
        } else {
            desc[kind][key] = value;
        }
    }
    std::ofstream(file) << device.dump(1);
}

// Removes a datum from every element description of PART.
inline void remove_element_datum_everywhere(const std::filesystem::path& dir, const std::string& part,
                                            const std::string& kind, const std::string& key)
{
    const std::filesystem::path file = dir / (part + ".json");
    nlohmann::json device = nlohmann::json::parse(std::ifstream(file));
    for (auto& desc : device["basic_info"]["elements"])
        if (desc.contains(kind)) desc[kind].erase(key);
    std::ofstream(file) << device.dump(1);
}

// The number of closed runs of a profiling bin.
inline long long profile_bin_calls(const std::string& name)
{
    long long calls = 0;
    for (const GEN_PROFILE_BIN_INFO& bin : GEN_PROFILE_BINS::snapshot())
        if (bin.name == name) calls += bin.calls;
    return calls;
}

// An atom of TYPE added to the hub's netlist and design under NAME.
inline KRB_ATOM_NODE* add_design_atom(GANDE_ENV& env, KRB_ATOM_TYPE type, const std::string& name)
{
    KRB_ATOM_NODE* atom = KRB_ATOM_FACTORY::create_node(type, false);
    env.get_atom_netlist()->add_node(atom, true);
    atom->set_instance_name(env.get_cmp()->get_cap_inst()->create_instance_name_from_path(name, nullptr, true));
    EXPECT_TRUE(env.get_design()->insert_atom(atom, false)) << name;
    return atom;
}

// Connects output PORT[INDEX] of FROM to input PORT_IN[INDEX_IN] of TO.
inline KRB_ATOM_ITERM* connect_atoms(KRB_ATOM_NODE* from, int port, unsigned index, KRB_ATOM_NODE* to, int port_in,
                                     unsigned index_in)
{
    KRB_ATOM_OTERM* oterm = from->create_oterm_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(port), index);
    KRB_ATOM_ITERM* iterm = to->create_iterm_by_type(static_cast<DB_INPUT_PORT_TYPE>(port_in), index_in);
    iterm->insert_fanin(oterm);
    return iterm;
}

// Locks ATOM to an exact location (the user's assignment source).
inline void lock_exactly(GANDE_ENV& env, const KRB_ATOM_NODE* atom, int element, int x, int y, int z)
{
    env.get_design()->add_atom_location_constraint(
        atom->get_id(), BOXAL_LOCATION_CONSTRAINT(BOXAL_LOCKED_CONSTRAINT(element, x, y, z), CONSTRAINT_SOURCE_USER_HARD_CONSTRAINT),
        CONSTRAINT_SOURCE_USER_HARD_CONSTRAINT);
}
