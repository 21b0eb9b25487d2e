// The block part of a netlist type's description: its instances (the
// top-level one marked, with directional derates), its ports (input
// capacitances, drive slews, nets) and its arcs between declared ports
// (eight delays in picoseconds, null for a transition an arc never makes,
// and a load slope in picoseconds per femtofarad), and the block's twelve
// scale factors. Every count, length and number is bounded; a fault names
// the file and line.
#include "vlg_virsk/virsk_block_description.h"

#include "kfm_blix/blix.h"
#include "vlg_dev/dev_json_document.h"
#include "vlg_virsk/virsk_timing_netlist.h"

#include <cmath>
#include <memory>
#include <set>

namespace {

using VIRSK_BD_POINTER = DEV_JSON_DOCUMENT::pointer;

// Applies to one list at a time: instances, ports and arcs may each reach it, and so may one
// instance's settings and one setting's values.
constexpr std::size_t VIRSK_BD_MAX_ITEMS = 100000;
constexpr std::size_t VIRSK_BD_MAX_PATH = 1000;
// Also the bound on negative arc delays and, in picoseconds per femtofarad, on an arc's load
// slope.
constexpr double VIRSK_BD_MAX_PS = 1e6;
constexpr double VIRSK_BD_MAX_FF = 1e6;

// The two flags tell a member that was left out from one given as zeros, since 0 is a legal
// capacitance and a legal slew. A net of -1 means none was given.
struct VIRSK_BD_PORT {
    std::string path;
    bool has_cap = false;
    std::array<float, 4> cap{};
    bool has_slew = false;
    std::array<float, 4> slew{};
    int net = -1;
    // A buried node the netlist keeps, by the name its users look it up by.
    std::string dont_touch;
};

// The ends stay as port paths because port ids exist only once a netlist's modules are being
// filled.
struct VIRSK_BD_ARC {
    std::string from;
    std::string to;
    int type = 0;
    std::array<float, 8> delays{};
    float slope = 0.0f; // seconds per farad
};

// Everything the reader gathers, already checked and converted to seconds and farads. The returned
// function only reads it, so one block can fill several netlists.
struct VIRSK_BD_BLOCK {
    std::vector<std::pair<std::string, float>> instances; // path, derate (0: none given)
    std::string top;
    std::vector<VIRSK_BD_PORT> ports;
    std::vector<VIRSK_BD_ARC> arcs;
    bool has_factors = false;
    std::array<float, 12> factors{};
    std::vector<std::pair<int, float>> corner_scales; // temperature, scale
};

const DEV_JSON_DOCUMENT::json& virsk_bd_list(const DEV_JSON_DOCUMENT& document, const VIRSK_BD_POINTER& at,
                                             const char* name)
{
    const auto& list = document.get_array(at, name);
    if (list.size() > VIRSK_BD_MAX_ITEMS) document.fail(at / name, std::string("too many ") + name);
    return list;
}

// The limit counts bytes, not letters, as std::string::size does. An empty path is refused, which
// lets other code use an empty string to mean "none".
std::string virsk_bd_path(const DEV_JSON_DOCUMENT& document, const VIRSK_BD_POINTER& at, const char* name)
{
    const std::string path = document.get_string(at, name);
    if (path.empty() || path.size() > VIRSK_BD_MAX_PATH) document.fail(at / name, "a path of 1 to 1000 characters is expected");
    return path;
}

// `count` numbers in [min, max], each times `scale`.
template <std::size_t N>
std::array<float, N> virsk_bd_numbers(const DEV_JSON_DOCUMENT& document, const VIRSK_BD_POINTER& at,
                                      const char* name, double min, double max, double scale)
{
    const auto& list = document.get_array(at, name);
    if (list.size() != N) document.fail(at / name, std::to_string(N) + " numbers are expected");
    std::array<float, N> values{};
    for (std::size_t i = 0; i < N; ++i) {
        const double v = document.as_number(at / name / i);
        // Written as a negated range test so that a NaN, which fails every comparison, is refused
        // too. The bounds are in the file's units, as the check comes before scaling.
        if (!(v >= min && v <= max))
            document.fail(at / name / i, "a number from " + std::to_string(min) + " to " + std::to_string(max) +
                                              " is expected");
        // The product is taken in double and narrowed once. A capacitance of 2.5 with a scale of
        // 1e-15 becomes 2.5e-15 farads.
        values[i] = static_cast<float>(v * scale);
    }
    return values;
}

// An arc's eight delays in picoseconds (minimum R->R, R->F, F->R, F->F,
// then maximum); null marks a transition the arc never makes (a clocked arc
// fires on one edge of its clock).
std::array<float, 8> virsk_bd_arc_delays(const DEV_JSON_DOCUMENT& document, const VIRSK_BD_POINTER& at)
{
    // Read apart from virsk_bd_numbers because an item may be null here. All eight places must
    // still be present, since a delay's position tells its transition. An arc that fires only on
    // the rising edge of its source has null at 2, 3, 6 and 7.
    const auto& list = document.get_array(at, "delays_ps");
    if (list.size() != 8) document.fail(at / "delays_ps", "8 numbers are expected");
    std::array<float, 8> values{};
    for (std::size_t i = 0; i < 8; ++i) {
        const VIRSK_BD_POINTER item = at / "delays_ps" / i;
        if (list[i].is_null()) {
            // The marker goes in unscaled, so it can't be taken for a delay of 0, which is a legal
            // value.
            values[i] = VIRSK_ARC_CORNER::ILLEGAL;
            continue;
        }
        const double v = document.as_number(item);
        if (!(v >= -VIRSK_BD_MAX_PS && v <= VIRSK_BD_MAX_PS))
            document.fail(item, "null or a number from -1000000 to 1000000 is expected");
        // Picoseconds to seconds: 80 in the file is stored as 8e-11.
        values[i] = static_cast<float>(v * 1e-12);
    }
    return values;
}

// The settings an instance takes (attribute names and their values): the
// delay-calculation library knows these names once the part's description
// is read, so a caller can set them on a netlist of the type.
void virsk_bd_read_settings(const DEV_JSON_DOCUMENT& document, const VIRSK_BD_POINTER& at)
{
    // Names and values are passed on while the description is being read. They aren't kept in the
    // block, so the function that fills the modules doesn't repeat them.
    const auto& list = virsk_bd_list(document, at, "settings");
    for (std::size_t i = 0; i < list.size(); ++i) {
        const VIRSK_BD_POINTER item = at / "settings" / i;
        document.check_members(item, {"name", "values"});
        BLIX::use(BLIX::VALUE{1}, virsk_bd_path(document, item, "name"));
        const auto& values = virsk_bd_list(document, item, "values");
        for (std::size_t v = 0; v < values.size(); ++v) {
            const std::string value = document.as_string(item / "values" / v);
            if (value.empty() || value.size() > VIRSK_BD_MAX_PATH)
                document.fail(item / "values" / v, "a value of 1 to 1000 characters is expected");
            BLIX::use(BLIX::VALUE{1}, value);
        }
    }
}

} // namespace

// Works in two steps: the whole description is checked and copied into a block, then a function
// that replays the block is returned. A fault therefore throws before any timing modules are
// touched. Ports are read before arcs because arcs are checked against the ports' paths.
std::function<void(VIRSK_TIMING_MODULES_INTERFACE&)> virsk_read_block_description(const DEV_JSON_DOCUMENT& document,
                                                                                const VIRSK_BD_POINTER& at)
{
    // Presence counts, not content: an empty "ports" list still gives a function, one that adds
    // nothing. With none of the five members the result is an empty std::function, which a caller
    // must test for, as calling it throws std::bad_function_call.
    const bool any = document.has_member(at, "instances") || document.has_member(at, "ports") ||
                     document.has_member(at, "arcs") || document.has_member(at, "scale_factors") ||
                     document.has_member(at, "corner_scale");
    if (!any) return {};
    // Shared ownership keeps the block alive after this call returns, and copies of the returned
    // function use the same block instead of duplicating its lists.
    auto block = std::make_shared<VIRSK_BD_BLOCK>();
    std::set<std::string> instances;
    if (document.has_member(at, "instances")) {
        const auto& list = virsk_bd_list(document, at, "instances");
        for (std::size_t i = 0; i < list.size(); ++i) {
            const VIRSK_BD_POINTER item = at / "instances" / i;
            document.check_members(item, {"path", "top", "derate", "settings"});
            const std::string path = virsk_bd_path(document, item, "path");
            if (!instances.insert(path).second) document.fail(item / "path", "instance given twice: " + path);
            const double derate = document.get_number(item, "derate", 0.0);
            // The range is tested only when the member is there, because the default of 0 would
            // fail it. A given derate must be above 0, so a stored 0 can stand for "none given".
            if (document.has_member(item, "derate") && !(derate > 0.0 && derate <= 100.0))
                document.fail(item / "derate", "a derate above 0 and at most 100 is expected");
            if (document.get_bool(item, "top", false)) {
                // Paths are never empty, so a non-empty top means an earlier instance was already
                // marked. Having no marked instance at all is accepted.
                if (!block->top.empty()) document.fail(item / "top", "a second top-level instance");
                block->top = path;
            }
            block->instances.emplace_back(path, static_cast<float>(derate));
            if (document.has_member(item, "settings")) virsk_bd_read_settings(document, item);
        }
    }
    // Declared outside the branch because the arcs need it too. In a description without "ports"
    // the set stays empty and every arc is refused.
    std::set<std::string> ports;
    if (document.has_member(at, "ports")) {
        const auto& list = virsk_bd_list(document, at, "ports");
        for (std::size_t i = 0; i < list.size(); ++i) {
            const VIRSK_BD_POINTER item = at / "ports" / i;
            document.check_members(item, {"path", "cap_ff", "drive_slew_ps", "net", "dont_touch"});
            VIRSK_BD_PORT port;
            port.path = virsk_bd_path(document, item, "path");
            if (!ports.insert(port.path).second) document.fail(item / "path", "port given twice: " + port.path);
            if (document.has_member(item, "cap_ff")) {
                port.has_cap = true;
                port.cap = virsk_bd_numbers<4>(document, item, "cap_ff", 0.0, VIRSK_BD_MAX_FF, 1e-15);
            }
            if (document.has_member(item, "drive_slew_ps")) {
                port.has_slew = true;
                port.slew = virsk_bd_numbers<4>(document, item, "drive_slew_ps", 0.0, VIRSK_BD_MAX_PS, 1e-12);
            }
            // The default lies outside the accepted range of 0 to 1000000, so a file can't give -1
            // itself and net 0 remains a real net.
            port.net = static_cast<int>(document.get_int(item, "net", 0, 1000000, -1));
            if (document.has_member(item, "dont_touch")) {
                port.dont_touch = document.get_string(item, "dont_touch");
                if (port.dont_touch.empty() || port.dont_touch.size() > VIRSK_BD_MAX_PATH)
                    document.fail(item / "dont_touch", "a name of 1 to 1000 characters is expected");
            }
            block->ports.push_back(std::move(port));
        }
    }
    if (document.has_member(at, "arcs")) {
        const auto& list = virsk_bd_list(document, at, "arcs");
        for (std::size_t i = 0; i < list.size(); ++i) {
            const VIRSK_BD_POINTER item = at / "arcs" / i;
            document.check_members(item, {"from", "to", "type", "delays_ps", "ps_per_ff"});
            VIRSK_BD_ARC arc;
            arc.from = virsk_bd_path(document, item, "from");
            arc.to = virsk_bd_path(document, item, "to");
            // Both ends are checked while the place in the file is still known, so the fault can
            // name it. The function returned below then looks up only paths it has added as ports.
            if (ports.count(arc.from) == 0) document.fail(item / "from", "no such port: " + arc.from);
            if (ports.count(arc.to) == 0) document.fail(item / "to", "no such port: " + arc.to);
            arc.type = static_cast<int>(document.get_int(item, "type", 0, 11, 0));
            arc.delays = virsk_bd_arc_delays(document, item);
            const double slope = document.get_number(item, "ps_per_ff", 0.0);
            if (!(slope >= 0.0 && slope <= VIRSK_BD_MAX_PS))
                document.fail(item / "ps_per_ff", "a slope from 0 to 1000000 is expected");
            // Picoseconds per femtofarad to seconds per farad is a factor of 1e-12 / 1e-15, or
            // 1000, so 1.5 in the file is stored as about 1500.
            arc.slope = static_cast<float>(slope * 1e-12 / 1e-15);
            block->arcs.push_back(std::move(arc));
        }
    }
    if (document.has_member(at, "scale_factors")) {
        block->has_factors = true;
        // The factors are plain ratios, hence the scale of 1. Zero is allowed, so has_factors, not
        // the values, tells whether they were given.
        block->factors = virsk_bd_numbers<12>(document, at, "scale_factors", 0.0, 1000.0, 1.0);
    }
    if (document.has_member(at, "corner_scale")) {
        const auto& list = virsk_bd_list(document, at, "corner_scale");
        std::set<int> temperatures;
        for (std::size_t i = 0; i < list.size(); ++i) {
            const VIRSK_BD_POINTER item = at / "corner_scale" / i;
            document.check_members(item, {"temperature", "scale"});
            const int temperature = static_cast<int>(document.get_int(item, "temperature", -100, 200));
            // Each temperature may appear once, so no later entry can silently replace an earlier
            // scale.
            if (!temperatures.insert(temperature).second)
                document.fail(item / "temperature", "temperature given twice: " + std::to_string(temperature));
            // The default of 0 is outside the accepted range, so a missing scale is reported as a
            // fault. For an arc's slope, by contrast, 0 is valid and simply means no load
            // dependence was given.
            const double scale = document.get_number(item, "scale", 0.0);
            if (!(scale > 0.0 && scale <= 10.0)) document.fail(item / "scale", "a scale above 0 and at most 10 is expected");
            block->corner_scales.emplace_back(temperature, static_cast<float>(scale));
        }
    }
    // Replays the block in a fixed order: instances, ports, arcs, then the scales. Ports must come
    // before arcs, whose ends are looked up by path.
    return [block](VIRSK_TIMING_MODULES_INTERFACE& modules) {
        for (const auto& [path, derate] : block->instances) {
            const VIRSK_INSTANCE_ID id = modules.add_instance(path);
            if (derate > 0.0f) modules.set_dir_derate(id, derate);
            // Instance paths are unique, so this matches at most once. When no instance was
            // marked, top is empty and matches nothing.
            if (path == block->top) modules.set_top_level_instance(id);
        }
        for (const VIRSK_BD_PORT& port : block->ports) {
            const VIRSK_PORT_ID id = modules.add_port(port.path);
            // Setters are called only for what the description gave, so anything left out keeps
            // whatever the modules hold for a new port.
            if (port.has_cap) modules.set_input_cap(id, port.cap);
            if (port.has_slew) modules.set_drive_slew(id, port.slew);
            if (port.net >= 0) modules.set_port_net(id, port.net);
            if (!port.dont_touch.empty()) modules.set_dont_touch_port(id, port.dont_touch);
        }
        for (const VIRSK_BD_ARC& arc : block->arcs) {
            VIRSK_TIMING_MODULES_INTERFACE::ARC_TEMPLATE t;
            // Ids are looked up afresh on each call because they belong to the modules being
            // filled, not to the description.
            t.src = modules.get_virsk_port_id(arc.from);
            t.dst = modules.get_virsk_port_id(arc.to);
            t.timing_type = arc.type;
            t.delays = arc.delays;
            t.load_slope = arc.slope;
            modules.add_arc_template(t);
        }
        if (block->has_factors) modules.set_block_scale_factors(block->factors);
        // Temperatures are passed on in the file's order, and a description without "corner_scale"
        // makes no call here.
        for (const auto& [temperature, scale] : block->corner_scales) modules.set_corner_scale(temperature, scale);
    };
}
