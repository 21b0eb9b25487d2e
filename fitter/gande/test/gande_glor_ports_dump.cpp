// Binds the example analyser's probes and prints, as JSON, the ports the
// binding made (their names and the partitions they lead out of) and the
// interface description each of those partitions carries, for a script to
// check against its own digest of the target names.
#include "fitter/gande/gande_glor_utility.h"
#include "fitter/gande/test/gande_hub_fixture.h"

#include "comp_tov/tov_design.h"
#include "comp_tov/tov_partition.h"
#include "comp_tov/tov_root.h"
#include "comp_tov/tov_state.h"
#include "comp_tov/tov_utils.h"
#include "db_zal/zal_if_json.h"

#include <iostream>

int main()
{
    HUB_FIXTURE fixture(HUB_SETUP().of_design("postfit_taps"));
    if (fixture.cmp == nullptr) return 2;
    TOV_DESIGN* design = TOV_ROOT::get()->get_design("");
    TOV_DATABASE_UTILS::set_current_snapshot(design, TOV_STATE::PLANNED, false, false);
    auto env = std::make_unique<GANDE_ENV>(fixture.cmp, 0, nullptr);
    if (!GANDE_GLOR_UTILITY::process_postfit_wavetrap_assignments_if_necessary(nullptr, nullptr)) return 3;
    nlohmann::json out;
    out["targets"] = {"u_a|cnt", "u_a|u_b|deep"};
    out["ports"] = nlohmann::json::array();
    for (const KRB_ATOM_NODE* node : env->get_atom_netlist()->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL))
        if (node->is_port() && node->get_string_hpath().find("VELTRIM_CREATED_PORT") != std::string::npos)
            out["ports"].push_back(node->get_string_hpath());
    for (const TOV_PARTITION* partition : design->get_partitions()) {
        const std::string text = ZAL_IF_JSON::get_stored_text(partition->get_instance_name());
        if (!text.empty()) out["interfaces"][partition->get_instance_name()->get_short_hpath()] = nlohmann::json::parse(text);
    }
    env.reset();
    GANDE_GLOR_UTILITY::reset_for_test();
    ZAL_IF_JSON::reset();
    std::cout << out.dump(2) << "\n";
    return 0;
}
