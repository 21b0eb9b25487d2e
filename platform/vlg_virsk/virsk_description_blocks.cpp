// A netlist type's block netlist as its part's description gives it: the
// top-level instance (named as the type), its own ports and arcs, and cells
// below it ("<type>/<cell>_<i>", or "<type>/<cell>" for a single one), each
// with the same ports and arcs. Arcs give one minimum and one maximum delay
// in picoseconds for every transition, or only for those that start on the
// source's rising or falling edge ("from_edge": "rise" / "fall"; a clocked
// arc triggers on one edge).
//
//   "block": {"ports": ["clk"], "arcs": [...],
//             "cells": [{"name": "alm", "count": 10, "ports": ["data_a", "comb_out"],
//                        "arcs": [{"from": "data_a", "to": "comb_out", "type": 0, "ps": [80, 120]}]}]}
#include "vlg_virsk/virsk_description_blocks.h"

#include "vlg_virsk/virsk_timing_netlist.h"

#include <string>
#include <unordered_set>
#include <vector>

namespace {

// Far above any real block, low enough that a hostile file cannot make us
// allocate without end.
constexpr std::size_t VIRSK_BLOCK_MAX_CELLS = 64;
constexpr long long VIRSK_BLOCK_MAX_CELL_COUNT = 256;
constexpr std::size_t VIRSK_BLOCK_MAX_PORTS = 1024;
constexpr std::size_t VIRSK_BLOCK_MAX_ARCS = 4096;
constexpr double VIRSK_BLOCK_MAX_PS = 1.0e7;

struct VIRSK_BLOCK_ARC {
    std::string from, to;
    int type = 0;
    int from_edge = 0; // 0 both, 1 rise, 2 fall
    float min_ps = 0, max_ps = 0;
};

struct VIRSK_BLOCK_SCOPE {
    std::string name; // empty: the top-level instance
    int count = 1;
    std::vector<std::string> ports;
    std::vector<VIRSK_BLOCK_ARC> arcs;
};

using VIRSK_BLOCK_POINTER = DEV_JSON_DOCUMENT::pointer;

std::string virsk_block_name(const DEV_JSON_DOCUMENT& document, const VIRSK_BLOCK_POINTER& at, std::string name)
{
    if (name.empty() || name.size() > 200 || name.find('/') != std::string::npos)
        document.fail(at, "a name of one level (1 to 200 characters, no '/') is needed");
    return name;
}

// The ports and arcs of one scope, checked against each other.
void virsk_block_read_scope(const DEV_JSON_DOCUMENT& document, const VIRSK_BLOCK_POINTER& at,
                            VIRSK_BLOCK_SCOPE& scope)
{
    std::unordered_set<std::string> known;
    if (document.has_member(at, "ports")) {
        const auto& ports = document.get_array(at, "ports");
        if (ports.size() > VIRSK_BLOCK_MAX_PORTS) document.fail(at / "ports", "too many ports");
        for (std::size_t p = 0; p < ports.size(); ++p) {
            const VIRSK_BLOCK_POINTER port = at / "ports" / p;
            std::string name = virsk_block_name(document, port, document.as_string(port));
            if (!known.insert(name).second) document.fail(port, "port given twice: " + name);
            scope.ports.push_back(std::move(name));
        }
    }
    if (!document.has_member(at, "arcs")) return;
    const auto& arcs = document.get_array(at, "arcs");
    if (arcs.size() > VIRSK_BLOCK_MAX_ARCS) document.fail(at / "arcs", "too many arcs");
    for (std::size_t a = 0; a < arcs.size(); ++a) {
        const VIRSK_BLOCK_POINTER arc_at = at / "arcs" / a;
        document.check_members(arc_at, {"from", "to", "type", "from_edge", "ps"});
        VIRSK_BLOCK_ARC arc;
        arc.from = document.get_string(arc_at, "from");
        arc.to = document.get_string(arc_at, "to");
        for (const std::string* end : {&arc.from, &arc.to})
            if (known.count(*end) == 0) document.fail(arc_at, "an arc between ports not given: " + *end);
        arc.type = static_cast<int>(document.get_int(arc_at, "type", VIRSK_TIMING_COMBINATIONAL,
                                                     VIRSK_TIMING_PULSE_WIDTH_LOW, VIRSK_TIMING_COMBINATIONAL));
        const std::string edge = document.get_string(arc_at, "from_edge", "both");
        if (edge != "both" && edge != "rise" && edge != "fall")
            document.fail(arc_at / "from_edge", "\"rise\", \"fall\" or \"both\" is needed");
        arc.from_edge = edge == "rise" ? 1 : edge == "fall" ? 2 : 0;
        const auto& ps = document.get_array(arc_at, "ps");
        if (ps.size() != 2) document.fail(arc_at / "ps", "a minimum and a maximum delay are needed");
        const double min = document.as_number(arc_at / "ps" / 0);
        const double max = document.as_number(arc_at / "ps" / 1);
        if (!(min >= -VIRSK_BLOCK_MAX_PS && max <= VIRSK_BLOCK_MAX_PS && min <= max))
            document.fail(arc_at / "ps", "delays out of range or minimum above maximum");
        arc.min_ps = static_cast<float>(min);
        arc.max_ps = static_cast<float>(max);
        scope.arcs.push_back(std::move(arc));
    }
}

void virsk_block_add_scope(VIRSK_TIMING_MODULES_INTERFACE& modules, const std::string& path,
                           const VIRSK_BLOCK_SCOPE& scope)
{
    for (const std::string& port : scope.ports) modules.add_port(path + "/" + port);
    for (const VIRSK_BLOCK_ARC& arc : scope.arcs) {
        VIRSK_TIMING_MODULES_INTERFACE::ARC_TEMPLATE t;
        t.src = modules.get_virsk_port_id(path + "/" + arc.from);
        t.dst = modules.get_virsk_port_id(path + "/" + arc.to);
        t.timing_type = arc.type;
        const float min = arc.min_ps * 1e-12f, max = arc.max_ps * 1e-12f;
        t.delays = {min, min, min, min, max, max, max, max};
        // Min R->R, R->F, F->R, F->F, then max: a source edge that does not
        // trigger the arc has no transitions.
        for (int side = 0; side < 2; ++side)
            for (int k = 0; k < 4; ++k)
                if ((arc.from_edge == 1 && k >= 2) || (arc.from_edge == 2 && k < 2))
                    t.delays[static_cast<std::size_t>(side * 4 + k)] = VIRSK_ARC_CORNER::ILLEGAL;
        modules.add_arc_template(t);
    }
}

} // namespace

std::function<void(VIRSK_TIMING_MODULES_INTERFACE&)> virsk_read_block_description(
    const DEV_JSON_DOCUMENT& document, const DEV_JSON_DOCUMENT::pointer& at, const std::string& type_name)
{
    document.check_members(at, {"ports", "arcs", "cells"});
    std::vector<VIRSK_BLOCK_SCOPE> scopes(1);
    virsk_block_read_scope(document, at, scopes.front());
    if (document.has_member(at, "cells")) {
        const auto& cells = document.get_array(at, "cells");
        if (cells.size() > VIRSK_BLOCK_MAX_CELLS) document.fail(at / "cells", "too many cells");
        for (std::size_t c = 0; c < cells.size(); ++c) {
            const VIRSK_BLOCK_POINTER cell = at / "cells" / c;
            document.check_members(cell, {"name", "count", "ports", "arcs"});
            VIRSK_BLOCK_SCOPE scope;
            scope.name = virsk_block_name(document, cell / "name", document.get_string(cell, "name"));
            for (const VIRSK_BLOCK_SCOPE& known : scopes)
                if (known.name == scope.name) document.fail(cell / "name", "cell given twice: " + scope.name);
            scope.count = static_cast<int>(document.get_int(cell, "count", 1, VIRSK_BLOCK_MAX_CELL_COUNT, 1));
            virsk_block_read_scope(document, cell, scope);
            scopes.push_back(std::move(scope));
        }
    }
    return [type_name, scopes](VIRSK_TIMING_MODULES_INTERFACE& modules) {
        modules.set_top_level_instance(modules.add_instance(type_name));
        for (const VIRSK_BLOCK_SCOPE& scope : scopes) {
            if (scope.name.empty()) {
                virsk_block_add_scope(modules, type_name, scope);
                continue;
            }
            for (int i = 0; i < scope.count; ++i) {
                const std::string path =
                    type_name + "/" + (scope.count == 1 ? scope.name : scope.name + "_" + std::to_string(i));
                modules.add_instance(path);
                virsk_block_add_scope(modules, path, scope);
            }
        }
    };
}
