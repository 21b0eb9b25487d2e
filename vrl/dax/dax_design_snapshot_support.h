#pragma once
// What the snapshot's writer, reader and filter share: the switches, the
// library-wide original-id map, the device lookups and the reader's fault
// helpers. Private to vrl_dax.
#include "h/vek_hash_lite.h"
#include "vlg_molp/molp_types.h"

#include <cstdint>
#include <string>

class DEV_DIE_INFO;
class JSON_PARSER;
class MOLP_DIE_INFO;
class MOLP_ROUTE_INFO;

struct DAX_SNAPSHOT_SWITCHES {
    bool replace_reserved_zal_characters = false;
    bool use_liberty_for_routing = false;
    bool save_invalid_bcms = true;
    bool dump_isolate_re_hops = false;
    bool preload_haz = false;
    bool save_all_iterms = false;
};

// Read once; dax_design_snapshot_reload_switches_for_test reads them again.
const DAX_SNAPSHOT_SWITCHES& dax_snapshot_switches();

// Atom id of a loaded atom -> the original id the file gave it.
VEK_HASH_LITE<int, int>& dax_snapshot_original_atom_ids();

// The current device's die information with its placement and routing data
// loaded, and its device-graph side; null without a current device.
DEV_DIE_INFO* dax_snapshot_die_info();
MOLP_DIE_INFO* dax_snapshot_molp_die();
const MOLP_ROUTE_INFO* dax_snapshot_route_info();

// The gid of a network node's routing element: the node data is either the
// element's route-graph id (the gid without bit 31, as the chip keeps it)
// or its whole gid (bit 31 set, as the fit hands its routing to the
// annotator); MOLP_ILLEGAL_GID for an id the device does not know.
MOLP_GID dax_snapshot_re_gid(const MOLP_ROUTE_INFO* route_info, int node_data);

// The name of a network node's routing element (node data as above); empty
// for an id the device does not know.
std::string dax_snapshot_re_name(const MOLP_ROUTE_INFO* route_info, int node_data);

// Reader faults: an internal error "line N: <text>" at the parser's line.
[[noreturn]] void dax_snapshot_fail(const JSON_PARSER& parser, const std::string& text);
void dax_snapshot_check(const JSON_PARSER& parser, bool condition, const char* text);
// Checked numbers: a number that does not fit is "line N: number does not
// fit <what>".
std::int32_t dax_snapshot_read_int(JSON_PARSER& parser, const char* what);
std::int32_t dax_snapshot_read_int_in(JSON_PARSER& parser, const char* what, std::int64_t low, std::int64_t high);
bool dax_snapshot_read_bool(JSON_PARSER& parser);
std::string dax_snapshot_read_string(JSON_PARSER& parser);
// The same into TEXT, whose room is reused.
void dax_snapshot_read_string_into(JSON_PARSER& parser, std::string& text);
// Positions the parser on the next value and answers whether it opens an
// array that has elements ('[' taken; for an empty array "[]" is taken and
// the answer is false). Anything else than an array is a fault.
bool dax_snapshot_open_array(JSON_PARSER& parser);

// How deeply configuration instances may nest in a file.
constexpr int DAX_SNAPSHOT_MAX_INSTANCE_DEPTH = 32;
