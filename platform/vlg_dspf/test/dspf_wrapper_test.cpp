#include "dspf_test_support.h"

#include "vlg_gou_data/gou_model_data.h"
#include "vlg_dev/dev_json_document.h"
#include "vlg_molp/molp_description.h"

#include <gtest/gtest.h>

#include <cstdio>

TEST(DspfCalibration, Print)
{
    for (const std::string part : {"KVS10", "MDS20"}) {
        DSPF_TEST_PART p = dspf_test_part(part);
        ASSERT_TRUE(p.wrapper && p.engine);
        const GOU_MODEL_DATA gou = GOU_MODEL_DATA::read(DEV_JSON_DOCUMENT::read_file(molp_description_path(part, ".gou.json")));
        for (MOLP_ELEMENT kind : p.route->get_element_kinds()) {
            const auto gids = p.route->gids(kind);
            std::uint32_t first = *gids.begin();
            const double rise = dspf_test_whole_wire_delay(p, first, VUNE_TRANSITION_RISING);
            const double fall = dspf_test_whole_wire_delay(p, first, VUNE_TRANSITION_FALLING);
            const auto it = gou.elements.find(kind);
            std::printf("CAL %s %d %g %g %g %g len %d fo %d\n", part.c_str(), kind, rise * 1e12, fall * 1e12,
                        it != gou.elements.end() ? it->second[0] : -1.0, it != gou.elements.end() ? it->second[1] : -1.0,
                        p.route->get_route_element(first)->get_length(),
                        p.route->get_route_element(first)->get_fanout_size_incl_purely_redundant_edges());
        }
    }
}
