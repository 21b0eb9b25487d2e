/*
 * Builds a fixed set of delay data as a JSON document, in the layout that GOU_MODEL_DATA::read
 * takes. Only the part name varies between calls.
 */
#include "vlg_gou_data/gou_lookahead_generator.h"

nlohmann::json gou_generate_lookahead_delays(const std::string& part_name)
{
    using nlohmann::json;
    // Starts as a JSON null and becomes an object at the first member assignment. The reader's
    // optional members, such as cells and crossings, are left out.
    json d;
    d["format"] = 1;
    d["part"] = part_name;
    // The timing model numbers must differ, since the reader refuses a repeated one. The fast
    // corner's scale is half the slow corner's.
    d["corners"] = json::array({json{{"timing_model", 7}, {"kind", 0}, {"name", "SLOW"}, {"scale", 1.0}},
                                json{{"timing_model", 8}, {"kind", 1}, {"name", "FAST"}, {"scale", 0.5}}});
    // Picoseconds: max rise, max fall, min rise, min fall.
    const auto ps = [](int mr, int mf, int nr, int nf) { return json::array({mr, mf, nr, nf}); };
    // In each group of four the first value must not be below the third, nor the second below the
    // fourth, or read_ps4 refuses the entry.
    d["elements"] = json::array({json{{"element", 271}, {"delay", ps(190, 180, 120, 115)}},
                                 json{{"element", 273}, {"delay", ps(200, 190, 130, 125)}},
                                 json{{"element", 278}, {"delay", ps(300, 320, 200, 210)}},
                                 json{{"element", 1638}, {"delay", ps(310, 330, 205, 215)}},
                                 json{{"element", 280}, {"delay", ps(40, 38, 26, 25)}},
                                 json{{"element", 287}, {"delay", ps(60, 58, 40, 39)}},
                                 json{{"element", 279}, {"delay", ps(80, 76, 54, 52)}},
                                 json{{"element", 282}, {"delay", ps(60, 58, 40, 39)}}});
    // The last four entries have no per_tile, which the reader takes as zero; their base equals
    // the delay of the same element in the list above.
    d["wire_classes"] =
        json::array({json{{"element", 271}, {"base", ps(30, 28, 20, 19)}, {"per_tile", ps(40, 38, 25, 24)}},
                     json{{"element", 273}, {"base", ps(32, 30, 21, 20)}, {"per_tile", ps(42, 40, 27, 26)}},
                     json{{"element", 278}, {"base", ps(60, 62, 40, 41)}, {"per_tile", ps(30, 32, 20, 21)}},
                     json{{"element", 1638}, {"base", ps(62, 64, 41, 42)}, {"per_tile", ps(31, 33, 21, 22)}},
                     json{{"element", 280}, {"base", ps(40, 38, 26, 25)}},
                     json{{"element", 287}, {"base", ps(60, 58, 40, 39)}},
                     json{{"element", 279}, {"base", ps(80, 76, 54, 52)}},
                     json{{"element", 282}, {"base", ps(60, 58, 40, 39)}}});
    // Each target in a list becomes a separate pair in the reader, so these seven entries give 19
    // switches. A pair may appear only once. Element 282 is only ever a source and 279 only a
    // target.
    d["switches"] = json::array({json{{"from", 282}, {"to", {271, 273, 279}}, {"delay", ps(20, 19, 13, 12)}},
                                 json{{"from", 271}, {"to", {271, 273, 279, 280, 287}}, {"delay", ps(25, 24, 16, 15)}},
                                 json{{"from", 273}, {"to", {271, 273, 279, 280}}, {"delay", ps(26, 25, 17, 16)}},
                                 json{{"from", 280}, {"to", {271, 273, 278, 1638}}, {"delay", ps(15, 14, 10, 9)}},
                                 json{{"from", 278}, {"to", {280}}, {"delay", ps(35, 34, 23, 22)}},
                                 json{{"from", 1638}, {"to", {280}}, {"delay", ps(36, 35, 24, 23)}},
                                 json{{"from", 287}, {"to", {271}}, {"delay", ps(45, 44, 30, 29)}}});
    return d;
}
