/*
 * Builds in code the whole description of a synthetic part: one block type, six wire kinds and the
 * rules that connect them. The caller sets the part name, the grid and the clock-region size; the
 * rest is fixed. The result has the keys that molp_generate_description reads and rewrites, so it
 * can serve as a base there.
 */
#include "vlg_molp/molp_lookahead_generator.h"

// The arguments go into the document as given, without a range check.
nlohmann::json molp_generate_lookahead_description(const std::string& part_name, int nx, int ny, int region)
{
    using nlohmann::json;
    json d;
    d["format"] = 1;
    d["part"] = part_name;
    d["grid"] = {{"nx", nx}, {"ny", ny}};
    // The codes tie the sections together: block types, ports, wires and connections below refer
    // to elements by the codes listed here, so a changed code has to change there too.
    d["elements"] = json::array({json{{"code", 226}, {"name", "LAB"}}, json{{"code", 279}, {"name", "LAB_LINE"}},
                                 json{{"code", 282}, {"name", "LAB_RE"}}, json{{"code", 271}, {"name", "H4"}},
                                 json{{"code", 273}, {"name", "V4"}}, json{{"code", 278}, {"name", "H8L"}},
                                 json{{"code", 1638}, {"name", "V8L"}}, json{{"code", 280}, {"name", "WIREMUX"}},
                                 json{{"code", 287}, {"name", "GAPH"}}});
    // The LAB has four LAB_LINE inputs and two LAB_OUT outputs; their route_element codes 279 and
    // 282 are the ones the connections use to reach and leave it.
    d["block_types"] = json::array(
        {json{{"element", 226},
              {"implementations",
               json::array({json{{"kind", 392},
                                 {"name", "LAB"},
                                 {"ports", json::array({json{{"name", "LAB_LINE"},
                                                             {"type", "input"},
                                                             {"port_type", 9},
                                                             {"width", 4},
                                                             {"route_element", 279}},
                                                        json{{"name", "LAB_OUT"},
                                                             {"type", "output"},
                                                             {"port_type", 114},
                                                             {"width", 2},
                                                             {"route_element", 282}}})}}})}}});
    // Implementation 392 has to match the kind given in the block type above.
    d["columns"] = json::array({json{{"block", 226}, {"implementation", 392}, {"rest", true}}});
    d["clock_regions"] = json::array({json{{"type", 0}}, json{{"type", 7}, {"width", region}, {"height", region}}});
    // None of these has a span, so molp_wires_per_tile counts them as tile wires: H4 and V4 give 2
    // * 2 = 4 each, H8L and V8L 1 / 4 each, WIREMUX and GAPH 1 each, 10.5 in total.
    d["routing"]["wires"] = json::array(
        {json{{"element", 271}, {"name", "H4"}, {"directions", {1, 2}}, {"length", 4}, {"per_tile", 2}},
         json{{"element", 273}, {"name", "V4"}, {"directions", {3, 4}}, {"length", 4}, {"per_tile", 2}},
         json{{"element", 278}, {"name", "H8L"}, {"directions", {8}}, {"orientation", "H"}, {"length", 8}, {"every", 4}},
         json{{"element", 1638}, {"name", "V8L"}, {"directions", {8}}, {"orientation", "V"}, {"length", 8}, {"every", 4}},
         json{{"element", 280}, {"name", "WIREMUX"}, {"directions", {8}}, {"length", 1}},
         json{{"element", 287}, {"name", "GAPH"}, {"directions", {1}}, {"length", 1}}});
    // H8L and V8L are entered from WIREMUX and lead back to it, so a path over a long wire runs
    // from H4 or V4 through WIREMUX, the long wire and WIREMUX to H4 or V4 before it reaches a
    // LAB_LINE. GAPH is entered from H4 and leads to H4.
    d["routing"]["connections"] = json::array({
        json{{"from", 282}, {"to", {271, 273}}, {"at", "start"}, {"fanout", 4}},
        json{{"from", 282}, {"to", {279}}, {"at", "start"}, {"fanout", 1}},
        json{{"from", 271}, {"to", {279}}, {"at", "along"}, {"fanout", 2}},
        json{{"from", 273}, {"to", {279}}, {"at", "along"}, {"fanout", 2}},
        json{{"from", 271}, {"to", {271, 273, 280, 287}}, {"at", "end"}, {"fanout", 4}},
        json{{"from", 273}, {"to", {271, 273, 280}}, {"at", "end"}, {"fanout", 3}},
        json{{"from", 280}, {"to", {278, 1638}}, {"at", "start"}, {"fanout", 1}},
        json{{"from", 280}, {"to", {271, 273}}, {"at", "start"}, {"fanout", 2}},
        json{{"from", 278}, {"to", {280}}, {"at", "along"}, {"fanout", 1}},
        json{{"from", 1638}, {"to", {280}}, {"at", "along"}, {"fanout", 1}},
        json{{"from", 287}, {"to", {271}}, {"at", "end"}, {"fanout", 2}},
        // Short wires turn onto the other axis anywhere along their span, so
        // that a block reaches every LAB line, not only those a whole number
        // of wire lengths away.
        json{{"from", 271}, {"to", {273}}, {"at", "along"}, {"fanout", 1}},
        json{{"from", 273}, {"to", {271}}, {"at", "along"}, {"fanout", 1}},
    });
    return d;
}
