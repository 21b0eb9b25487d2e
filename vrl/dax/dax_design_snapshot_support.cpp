/*
 * Gives the snapshot code one place for its switches, its device lookups and its checked JSON
 * reads. The device lookups build on each other: die information first, then its device-graph
 * side, then the routing information, with null passed down when a step has nothing to give. The
 * gid and name helpers work on that routing information. Each reader helper skips whitespace and
 * looks at the next character before it consumes a value, so a wrong kind of value ends in
 * dax_snapshot_fail with the parser's current line. The switches and the atom-id map are the state
 * that outlives a call.
 */
#include "vrl/dax/dax_design_snapshot_support.h"

#include "kfm_cfg_ini/cfg_ini.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_yust/yust_utility.h"
#include "db_krb_atom/krb_atom_node.h"
#include "vrl/dax/dax_debug.h"
#include "vrl/dax/dax_design_snapshot.h"
#include "vrl/dax/dax_json_parser.h"
#include "vrl/dax/dax_re_tree_annotator_keys.h"

#include <charconv>
#include <system_error>

namespace {

const char* const DAX_DESIGN_SNAPSHOT_SUPPORT_SOURCE = "vrl/dax/dax_design_snapshot";
constexpr int DAX_DESIGN_SNAPSHOT_SUPPORT_DIE_DATA_ROUTING = 2;

DAX_SNAPSHOT_SWITCHES dax_design_snapshot_support_read_switches()
{
    DAX_SNAPSHOT_SWITCHES s;
    s.replace_reserved_zal_characters = cfg_is_on("dax_replace_reserved_zal_characters", false);
    s.use_liberty_for_routing = dax_re_switch_on(dax_re_key::use_liberty_for_routing);
    s.save_invalid_bcms = cfg_is_on("dax_save_invalid_bcms", true);
    s.dump_isolate_re_hops = cfg_is_on("dax_dump_isolate_re_hops", false);
    s.preload_haz = cfg_is_on("dax_preload_haz", false);
    s.save_all_iterms = cfg_is_on("dax_save_all_iterms", false);
    return s;
}

DAX_SNAPSHOT_SWITCHES& dax_design_snapshot_support_switches()
{
    // A function-local static is set up on its first use, so a caller that runs during the
    // start-up of another source file still gets switches that have been read.
    static DAX_SNAPSHOT_SWITCHES s = dax_design_snapshot_support_read_switches();
    return s;
}

// Read when the library loads, as the other switches of the library are.
const bool s_switches_read = (dax_design_snapshot_support_switches(), true);

} // namespace

const DAX_SNAPSHOT_SWITCHES& dax_snapshot_switches() { return dax_design_snapshot_support_switches(); }

// Assigns into the same object, so references handed out earlier by dax_snapshot_switches see the
// new values. Nothing locks it against readers on other threads.
void dax_design_snapshot_reload_switches_for_test() { dax_design_snapshot_support_switches() = dax_design_snapshot_support_read_switches(); }

VEK_HASH_LITE<int, int>& dax_snapshot_original_atom_ids()
{
    // One map for the whole process, handed out by mutable reference. Nothing here empties it, so
    // entries stay until a caller removes them.
    static VEK_HASH_LITE<int, int> ids;
    return ids;
}

DEV_DIE_INFO* dax_snapshot_die_info()
{
    DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    DEV_DIE_INFO* die = device != nullptr ? device->get_die_info() : nullptr;
    if (die != nullptr) {
        // Both kinds of data are requested on each call, before the pointer is handed out, so that
        // callers need not load anything themselves.
        die->load_data(DEV_DIE_DATA_PLACE, "");
        die->load_data(DAX_DESIGN_SNAPSHOT_SUPPORT_DIE_DATA_ROUTING, "");
    }
    return die;
}

MOLP_DIE_INFO* dax_snapshot_molp_die()
{
    DEV_DIE_INFO* die = dax_snapshot_die_info();
    return die != nullptr ? die->get_molp_die_info() : nullptr;
}

const MOLP_ROUTE_INFO* dax_snapshot_route_info()
{
    MOLP_DIE_INFO* die = dax_snapshot_molp_die();
    return die != nullptr ? die->get_route_info() : nullptr;
}

MOLP_GID dax_snapshot_re_gid(const MOLP_ROUTE_INFO* route_info, int node_data)
{
    if (route_info == nullptr) return MOLP_ILLEGAL_GID;
    // The fit hands its routing to the annotator as global ids (bit 31 set:
    // a negative int); the chip's own networks keep route-graph node ids.
    if (node_data < 0) {
        const MOLP_GID gid = static_cast<MOLP_GID>(node_data);
        if (!molp_is_router_id(gid)) return MOLP_ILLEGAL_GID;
        // The gid is reduced to its index and looked up again instead of being returned as it
        // came. Both forms of node data thus take the same route-graph lookup and give the same
        // gid for the same element.
        return route_info->get_global_id(MOLP_GRAPH_ROUTING, static_cast<int>(molp_gid_index(gid)));
    }
    return route_info->get_global_id(MOLP_GRAPH_ROUTING, node_data);
}

std::string dax_snapshot_re_name(const MOLP_ROUTE_INFO* route_info, int node_data)
{
    const MOLP_GID gid = dax_snapshot_re_gid(route_info, node_data);
    return gid == MOLP_ILLEGAL_GID ? std::string() : route_info->get_name(gid);
}

void dax_snapshot_fail(const JSON_PARSER& parser, const std::string& text)
{
    DAX_INTERNAL_ERROR("line " + std::to_string(parser.get_line()) + ": " + text, DAX_DESIGN_SNAPSHOT_SUPPORT_SOURCE);
}

void dax_snapshot_check(const JSON_PARSER& parser, bool condition, const char* text)
{
    if (!condition) dax_snapshot_fail(parser, text);
}

// LOW and HIGH must lie within the 32-bit range, because the result is narrowed without a further
// check.
std::int32_t dax_snapshot_read_int_in(JSON_PARSER& parser, const char* what, std::int64_t low, std::int64_t high)
{
    parser.skip_whitespace();
    const int next = parser.peek();
    if (next != '-' && (next < '0' || next > '9')) dax_snapshot_fail(parser, std::string("expected a number for ") + what);
    const std::string text = parser.read_number_text();
    std::int64_t value = 0;
    const char* const end = text.data() + text.size();
    const std::from_chars_result read = std::from_chars(text.data(), end, value);
    // The whole text has to be consumed: for "1.5" the conversion stops at the point and the
    // number is refused, not cut to 1. The value is held in 64 bits, so 3000000000 is read
    // correctly and then fails the range test below instead of wrapping.
    if (read.ec != std::errc() || read.ptr != end)
        dax_snapshot_fail(parser, std::string("number does not fit ") + what + ": " + text.substr(0, 40));
    if (value < low || value > high)
        dax_snapshot_fail(parser, std::string("number does not fit ") + what + ": " + text.substr(0, 40));
    return static_cast<std::int32_t>(value);
}

std::int32_t dax_snapshot_read_int(JSON_PARSER& parser, const char* what)
{
    return dax_snapshot_read_int_in(parser, what, INT32_MIN, INT32_MAX);
}

bool dax_snapshot_read_bool(JSON_PARSER& parser)
{
    parser.skip_whitespace();
    if (parser.peek() != 't' && parser.peek() != 'f')
        dax_snapshot_fail(parser, "parse error, expecting 'true' or 'false'");
    return parser.read_bool();
}

std::string dax_snapshot_read_string(JSON_PARSER& parser)
{
    std::string text;
    dax_snapshot_read_string_into(parser, text);
    return text;
}

void dax_snapshot_read_string_into(JSON_PARSER& parser, std::string& text)
{
    parser.skip_whitespace();
    if (parser.peek() != '"') dax_snapshot_fail(parser, "expected a string");
    parser.read_string(text);
}

bool dax_snapshot_open_array(JSON_PARSER& parser)
{
    parser.skip_whitespace();
    if (parser.peek() != '[') dax_snapshot_fail(parser, "expected an array");
    parser.get();
    parser.skip_whitespace();
    // The closing bracket is taken here only for an empty array. After a true answer the caller
    // has to consume the elements and their closing bracket.
    if (parser.peek() == ']') {
        parser.get();
        return false;
    }
    return true;
}

// Orders by id and not by address, so the order does not change with memory layout. Atoms with
// equal ids count as equivalent, and both pointers must be non-null.
bool DAX_COMPARE_ATOMS_BY_ID::operator()(const KRB_ATOM_NODE* a, const KRB_ATOM_NODE* b) const
{
    return a->get_id() < b->get_id();
}
