// Computes the programming-file ids of the example design with nested
// reconfigurable partitions and prints, as JSON, what each id was built
// from: the region digest, the wire-LUT items of the enclosed partitions'
// boundaries in terminal order and the id the netlist stores, and the same
// after one wire-LUT moved. The script gande_pr_hash_test.py recomputes the
// ids.
#include "fitter/gande/test/gande_hub_fixture.h"

#include "comp_tov/tov_design.h"
#include "comp_tov/tov_partition.h"
#include "comp_tov/tov_root.h"
#include "db_krb_atom/krb_atom_blackbox.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_r9w/r9w_directives.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_pr_bits_utility.h"
#include "fitter/gande/gande_pr_pof_utility.h"
#include "fitter/gande/gande_tov_pr_utility.h"
#include "kfm_blix/blix.h"
#include "kfm_vek/vek_sha256.h"
#include "legality_tuskarn/tuskarn_pr_bits_utility.h"
#include "vlg_molp/molp_die_info.h"

#include <iostream>
#include <nlohmann/json.hpp>

namespace {

std::string hex(const std::string& bytes)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

} // namespace

int main()
{
    MOLP_DIE_INFO::reset_for_test();
    int status = 0;
    {
        HUB_SETUP setup;
        setup.design = "pr_nested";
        HUB_FIXTURE fixture(setup);
        if (fixture.cmp == nullptr) return 2;
        auto env = std::make_unique<GANDE_ENV>(fixture.cmp, 0, nullptr);
        GANDE_TOV_PR_UTILITY* util = GANDE_TOV_PR_UTILITY::get_new_instance();
        const TOV_DESIGN* design = TOV_ROOT::get()->get_design("");
        const TOV_PARTITION* pr1 = design->find_partition("pr1");
        const TOV_PARTITION* pr2 = design->find_partition("pr2");
        const int pr1_region = static_cast<int>(util->get_pr_region_of_partition(static_cast<std::uint32_t>(pr1->get_id())));
        GANDE_PR_BITS_UTILITY* bits = GANDE_PR_BITS_UTILITY::get_instance();
        // pr1 owns routing nodes 5 and 9 and the cell (2, 3); the static
        // region owns node 7 and the cell (0, 0).
        std::vector<int>& table = bits->get_node_region();
        std::fill(table.begin(), table.end(), -1);
        for (int x = 0; x < bits->get_nx(); ++x)
            for (int y = 0; y < bits->get_ny(); ++y)
                bits->get_pr_bits()->set_region(TUSKARN_PR_BITS_UTILITY::BLOCK, x, y, -1);
        table[5] = table[9] = pr1_region;
        table[7] = bits->get_root_region_id();
        bits->get_pr_bits()->set_region(TUSKARN_PR_BITS_UTILITY::BLOCK, 2, 3, pr1_region);
        bits->get_pr_bits()->set_region(TUSKARN_PR_BITS_UTILITY::BLOCK, 0, 0, bits->get_root_region_id());
        // Wire-LUT places on the boundary terminals of pr2 (hashed into
        // pr1's id) and of pr1 (into the top's), whose port names (clk, a,
        // y) are not in byte order.
        R9W_INTERFACE* r9w = R9W_INTERFACE::get_or_create_instance();
        const BLIX key = BLIX::use(4u, "WIRELUT_LOCATION");
        const char* places[] = {"LABCELL_X4_Y3_N1", "LABCELL_X3_Y2_N0", "FF_X5_Y4_N2"};
        // Places the wire-LUTs of a partition's box (the first one at
        // FIRST_PLACE when given) and lists its items in terminal order.
        auto place = [&](const TOV_PARTITION* p, const char* first_place) {
            const KRB_ATOM_BLACKBOX* box = p->get_netlist()->get_parent_blackbox();
            nlohmann::json items = nlohmann::json::array();
            int n = 0;
            auto one = [&](const auto* term) {
                const char* at = n == 0 && first_place != nullptr ? first_place : places[n % 3];
                r9w->set_port_metadata(term, key, BLIX::use(4u, at));
                items.push_back(box->get_port_by_index(box->get_index(term)) + at);
                ++n;
            };
            for (const KRB_ATOM_ITERM* term : box->iterms()) one(term);
            for (const KRB_ATOM_OTERM* term : box->oterms()) one(term);
            return items;
        };
        auto stored_id = [](const TOV_PARTITION* p) {
            std::string stored;
            GANDE_PR_POF_UTILITY::check_prpof_id(p->get_netlist(), stored);
            return hex(stored);
        };
        const std::unordered_map<int, std::string> digests = bits->generate_sha256_hash_for_pr_regions();
        nlohmann::json out = nlohmann::json::array();
        const std::vector<std::pair<const TOV_PARTITION*, const TOV_PARTITION*>> enclosing{
            {design->get_top_partition(), pr1}, {pr1, pr2}};
        for (const auto& [p, inner] : enclosing) {
            const int region = p->is_top() ? bits->get_root_region_id() : pr1_region;
            nlohmann::json renamed_items = place(inner, "LABCELL_X9_Y9_N9");
            util->set_partition_hashes();
            const std::string renamed_id = stored_id(p);
            nlohmann::json items = place(inner, nullptr);
            util->set_partition_hashes();
            out.push_back({{"partition", p->get_name()},
                           {"region_hash", hex(digests.at(region))},
                           {"items", items},
                           {"id", stored_id(p)},
                           {"renamed_items", renamed_items},
                           {"renamed_id", renamed_id}});
        }
        std::cout << out.dump(1) << "\n";
        GANDE_TOV_PR_UTILITY::destroy_instance();
        R9W_INTERFACE::destroy_instance();
        env.reset();
    }
    MOLP_DIE_INFO::reset_for_test();
    return status;
}
