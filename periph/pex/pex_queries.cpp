/*
 * Answers placement questions about I/O pads, banks, core routing and delay chains. Pad queries
 * climb from a pad to its enclosing clusters or descend from a differential cluster to its two
 * pads, and bank queries turn resource values into voltage codes. Core reachability is one
 * breadth-first walk, run forwards or backwards and with or without an extra end test. Delay
 * chains are first classified by the port that drives their control input, and that symbol then
 * decides which requirements their cell gets. Broken expectations go to the internal error
 * reporter, and the code after such a check relies on it having held.
 */
#include "periph/pex/pex_queries.h"

#include "db_hep/hep_atom_io.h"
#include "db_hep/hep_atom_util.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_atom/krb_atom_periphery_types.h"
#include "db_krb_atom/krb_port_type.h"
#include "db_zal/zal_instance_name.h"
#include "kfm_msg/msg_internal_error.h"
#include "periph/pex/pex_msg.h"
#include "periph_marku/marku_env.h"
#include "periph_marku/marku_interfaces.h"
#include "periph_zud/zud_design.h"
#include "periph_zud/zud_location.h"
#include "periph_zud/zud_resource.h"
#include "vlg_dev/dev_pad.h"
#include "vlg_yust/yust_utility.h"
#include "vlg_kolv/kolv.h"

#include <algorithm>
#include <deque>
#include <unordered_set>
#include <vector>

namespace {

constexpr const char* PEX_QUERIES_SOURCE = "periph/pex/pex_queries";

// The do-while form makes the macro a single statement, usable before an else. The condition's
// source text becomes the message, so renaming a variable inside a check changes what is reported.
#define PEX_QUERIES_CHECK(condition)                                                                                \
    do {                                                                                                            \
        if (!(condition)) MSG_INTERNAL_ERROR::report(#condition, "PEX", PEX_QUERIES_SOURCE, __LINE__);              \
    } while (0)
#define PEX_QUERIES_FAIL(text) MSG_INTERNAL_ERROR::report((text), "PEX", PEX_QUERIES_SOURCE, __LINE__)

// Port types and element kinds the walks know.
enum : int {
    // These numbers are compared with what the routing interface returns, so they have to match
    // its numbering. A node at depth 20 is still tested but no longer expanded.
    PEX_WALK_START_OUTPUT_PORT = 114,
    PEX_WALK_START_INPUT_PORT = 9,
    PEX_WALK_PASS_INPUT_PORT = 10682,
    PEX_WALK_PASS_OUTPUT_PORT = 4198,
    PEX_WALK_PASS_INPUT_KIND = 3130,
    PEX_WALK_PASS_OUTPUT_KIND = 3131,
    PEX_WALK_END_KIND = 2927,
    PEX_WALK_MAX_DEPTH = 20,
};

ZUD_SYMBOL pex_sym(const char* text)
{
    return ZUD_SYMBOL::use(text);
}

// A pad can lie under several I/O clusters, so all of them are returned and the callers pick one
// by its resources.
std::vector<ZUD_LOCATION*> pex_io_cluster_ancestors(const ZUD_LOCATION* pad_loc)
{
    PEX_QUERIES_CHECK(pad_loc && pad_loc->type() == pex_sym("IO_PAD"));
    std::vector<ZUD_LOCATION*> clusters;
    pad_loc->get_ancestors_with_type(clusters, pex_sym("IO_CLUSTER"));
    return clusters;
}

// The voltage codes of the values of a bank's resources of the name.
std::vector<int> pex_bank_voltages(const ZUD_RESOURCE* resource)
{
    std::vector<ZUD_SYMBOL> symbols;
    zud_vals_to_symbols(resource->values(), symbols);
    std::vector<int> voltages;
    // Codes keep the order of the resource's values, one for each; a caller that takes the first
    // or the largest works on this list.
    for (ZUD_SYMBOL s : symbols) voltages.push_back(kolv_get_dev_voltage_enum_by_string(s.cname()));
    return voltages;
}

// Expects exactly one resource of the name in the bank; none or several is an internal error.
// Callers for which a missing resource is normal must test for it beforehand, as
// get_bank_vref_voltage does.
const ZUD_RESOURCE* pex_single_resource(const ZUD_LOCATION* bank, const char* name, bool vccio)
{
    std::vector<ZUD_RESOURCE*> resources = bank->resources(pex_sym(name));
    if (vccio) {
        PEX_QUERIES_CHECK(resources.size() == 1);
    } else {
        // The alias exists for the check's message: the failed condition is reported as text, so
        // this name tells a VREF failure from a VCCIO one. The names in the second pair of
        // branches do the same.
        std::vector<ZUD_RESOURCE*>& vref_resources = resources;
        PEX_QUERIES_CHECK(vref_resources.size() == 1);
    }
    const ZUD_RESOURCE* resource = resources.front();
    if (vccio) {
        const ZUD_RESOURCE* vccio_resource = resource;
        PEX_QUERIES_CHECK(vccio_resource);
    } else {
        const ZUD_RESOURCE* vref_resource = resource;
        PEX_QUERIES_CHECK(vref_resource);
    }
    return resource;
}

// The walk-end test of mode 2.
bool pex_walk_ends(const PEX_CORE_ROUTING& routing, unsigned gid, bool fanout)
{
    unsigned block = 0;
    int port_type = 0, index = 0;
    const int kind = routing.get_element_kind(gid);
    // A node that is no block port in the walking direction ends the walk only if it is of kind
    // 2927.
    if (!routing.decode_block_port(gid, fanout, block, port_type, index)) return kind == PEX_WALK_END_KIND;
    // A block port ends the walk unless it is of kind 3131, through which the walk has to
    // continue.
    return kind != PEX_WALK_PASS_OUTPUT_KIND;
}

// Tells whether core routing can be reached from a block's start port, output 114 going forwards
// or input 9 going backwards. In mode 2, meeting another block's port, as judged by pex_walk_ends,
// also counts; other modes accept core routing alone.
bool pex_walk_to_core(const PEX_CORE_ROUTING& routing, unsigned block_gid, int mode, bool fanout)
{
    const long long start = fanout ? routing.get_block_port_gid(block_gid, true, PEX_WALK_START_OUTPUT_PORT, 0)
                                   : routing.get_block_port_gid(block_gid, false, PEX_WALK_START_INPUT_PORT, 0);
    // A negative id means that the block has no such port, so nothing can be reached. The test
    // must precede the cast to unsigned, which would turn -1 into a large node number.
    if (start < 0) return false;
    // Breadth first, so a node is first met at its least depth: marking the
    // nodes met from depth 1 on keeps every answer and makes the cost
    // linear in the nodes within reach, where dense routing would otherwise
    // queue a node once per path to it.
    std::deque<std::pair<unsigned, int>> queue;
    // The start node is not entered here. If a loop leads back to it, it is queued once more at a
    // depth above 0, where the end test of mode 2 applies to it.
    std::unordered_set<unsigned> visited;
    std::vector<unsigned> edges;
    queue.emplace_back(static_cast<unsigned>(start), 0);
    while (!queue.empty()) {
        // Copied, not bound by reference, because pop_front destroys the element on the next line.
        const auto [node, depth] = queue.front();
        queue.pop_front();
        if (routing.is_core_routing(node)) {
            // A core node counts only if it has a neighbour in the walking direction. One that
            // leads nowhere is dropped, and the search goes on with the rest of the queue.
            routing.neighbours(node, fanout, edges);
            if (!edges.empty()) return true;
            continue;
        }
        // Depth 0 is left out because the start is itself a block port and could end the walk
        // before it has moved.
        if (mode == 2 && depth > 0 && pex_walk_ends(routing, node, fanout)) return true;
        if (depth >= PEX_WALK_MAX_DEPTH) continue;
        unsigned from = node;
        unsigned block = 0;
        int port_type = 0, index = 0;
        const int kind = routing.get_element_kind(node);
        // A passing block has no edge between its input and output in the routing graph, so the
        // walk hops across: input port 10682 leads to output port 4198 of the same block and
        // index, and the branch below hops the other way. The hop adds no depth, so a step through
        // the block costs one level like any other.
        if (routing.decode_block_port(node, false, block, port_type, index) && port_type == PEX_WALK_PASS_INPUT_PORT &&
            kind == PEX_WALK_PASS_INPUT_KIND) {
            const long long paired = routing.get_block_port_gid(block, true, PEX_WALK_PASS_OUTPUT_PORT, index);
            // Without a paired port the walk goes on from the node itself.
            if (paired >= 0) from = static_cast<unsigned>(paired);
        } else if (routing.decode_block_port(node, true, block, port_type, index) &&
                   port_type == PEX_WALK_PASS_OUTPUT_PORT && kind == PEX_WALK_PASS_OUTPUT_KIND) {
            const long long paired = routing.get_block_port_gid(block, false, PEX_WALK_PASS_INPUT_PORT, index);
            if (paired >= 0) from = static_cast<unsigned>(paired);
        }
        routing.neighbours(from, fanout, edges);
        // Nodes are marked when queued and not when taken out, so one reached from two nodes of
        // the same level is still queued once.
        for (const unsigned next : edges)
            if (visited.insert(next).second) queue.emplace_back(next, depth + 1);
    }
    // Also the answer when a target exists but lies more than 20 steps away.
    return false;
}

// Port types of delay chains and of the blocks around them.
enum : int {
    PEX_DC_DATA_IN = 20,
    PEX_DC_DELAY_CTRL_IN = 271,
    PEX_DC_DATA_OUT = 3,
    PEX_DC_DDIO_IN_PORT = 552,
    PEX_DC_T11_INPUT_FIRST = 3381,
    PEX_DC_T11_INPUT_SECOND = 3413,
    PEX_DC_DQS_ENABLE_OUT = 4686,
    PEX_DC_REGPACK_OUT = 114,
};

// The text with its "%s", "%d" and "%d" replaced, in order, by the port
// name and the two atom ids.
std::string pex_fmt(const char* format, const std::string& port, int driver, int chain)
{
    std::string text = format;
    size_t from = 0;
    auto replace = [&text, &from](const char* marker, const std::string& value) {
        // The search starts behind the last inserted value, so a port name that itself contains
        // "%d" is not taken for a marker.
        const size_t at = text.find(marker, from);
        if (at == std::string::npos) return;
        text.replace(at, 2, value);
        from = at + value.size();
    };
    replace("%s", port);
    replace("%d", std::to_string(driver));
    replace("%d", std::to_string(chain));
    return text;
}

// The output through which the block driving the delay control drives it.
int pex_dc_driver_port(const KRB_ATOM_OTERM* source)
{
    const int usage = source->get_any_usage_as();
    // Prefers the port type the output is used as and falls back to its own port type when the
    // usage is outside the valid range, negative values included.
    return usage >= 0 && usage < DB_MAX_OUTPUT_PORT_TYPE ? usage : source->get_port_type();
}

bool pex_in(int value, std::initializer_list<int> set)
{
    for (int v : set)
        if (v == value) return true;
    return false;
}

// The atoms fed by an output of the atom (hierarchically), each once.
std::vector<KRB_ATOM_NODE*> pex_fanout_atoms(const KRB_ATOM_NODE* atom, int oport)
{
    std::vector<KRB_ATOM_NODE*> out;
    const KRB_ATOM_OTERM* oterm = atom->get_output_term_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(oport));
    // An atom without this output simply feeds nothing.
    if (oterm == nullptr) return out;
    // The list keeps the order in which atoms are first met, and an atom fed at several inputs
    // appears once. Callers that count or walk the result rely on both.
    for (KRB_ATOM_ITERM* iterm : oterm->fanout(KRB_TRAVERSE::HIERARCHICAL))
        if (KRB_ATOM_NODE* node = iterm->get_node(); node != nullptr && std::find(out.begin(), out.end(), node) == out.end())
            out.push_back(node);
    return out;
}

// Whether an output of the atom feeds an input of the port type.
bool pex_feeds_port(const KRB_ATOM_NODE* atom, int oport, int iport)
{
    std::vector<KRB_ATOM_NODE*> atoms;
    HEP_ATOM_UTIL::get_atoms_via_atom_oterm_iterm_type(atom, static_cast<DB_OUTPUT_PORT_TYPE>(oport),
                                                       static_cast<DB_INPUT_PORT_TYPE>(iport), -1, atoms,
                                                       KRB_TRAVERSE::HIERARCHICAL);
    return !atoms.empty();
}

void pex_add_requirement(ZUD_CELL* cell, ZUD_SYMBOL name, ZUD_VAL value)
{
    cell->add_requirement(ZUD_REQUIREMENT(name, value, 1, 0));
}

void pex_add_high_low(ZUD_CELL* cell, ZUD_SYMBOL name, bool high)
{
    // The level is a symbol value, unlike the plain number 2 that some chains are given instead.
    pex_add_requirement(cell, name, ZUD_VAL(ZUD_SYMBOL::use(high ? "HIGH" : "LOW")));
}

std::string pex_short_name(const KRB_ATOM_NODE* atom)
{
    const ZAL_INSTANCE_NAME* iname = atom->get_instance_name();
    // Atoms without an instance name are shown by their own path, so an error message has a name
    // to print either way.
    return iname != nullptr ? iname->get_short_hpath(0) : atom->get_string_hpath();
}

} // namespace

// A pad is named by its user pin. Another atom is named by its preferred output, which must exist
// and carry an instance name.
std::string PEX::get_io_name_string(const KRB_ATOM_NODE* atom)
{
    PEX_QUERIES_CHECK(atom);
    if (atom->is_io_pad()) return HEP_ATOM_IO::get_user_pin_name(atom);
    const KRB_ATOM_OTERM* oterm = atom->get_preferred_oterm();
    PEX_QUERIES_CHECK(oterm);
    const ZAL_INSTANCE_NAME* iname = oterm->get_instance_name();
    PEX_QUERIES_CHECK(iname);
    return iname->get_short_hpath(0);
}

// Maps a physical implementation to its symbol. "T10" and "TRF" come from this overload alone; the
// one that takes an atom does not return them.
ZUD_SYMBOL PEX::get_delay_chain_symbol(DEV_PHYS_IMPL_ENUM phys_impl)
{
    switch (static_cast<int>(phys_impl)) {
    case 448: return pex_sym("T1");
    case 449: return pex_sym("T7");
    case 450: return pex_sym("T8");
    case 451: return pex_sym("T9");
    case 455: return pex_sym("T10");
    case 459: return pex_sym("T11");
    case 460: return pex_sym("TRF");
    default: break;
    }
    const char* text = kolv_get_user_string(phys_impl);
    // The message shows the number when no user string exists for the value. The function has no
    // return after this, so the report must not come back.
    PEX_QUERIES_FAIL(std::string("Illegal Delay Chain PHYS_IMPL: Type: ") +
                     (text != nullptr ? text : std::to_string(static_cast<int>(phys_impl))));
}

bool PEX::is_hssi_refclk_io(const ZUD_LOCATION* io_pad_loc)
{
    PEX_QUERIES_CHECK(io_pad_loc && io_pad_loc->type() == pex_sym("IO_PAD"));
    const ZUD_LOCATION* se_cluster_loc = get_se_io_cluster_location(io_pad_loc);
    PEX_QUERIES_CHECK(se_cluster_loc && se_cluster_loc->type() == pex_sym("IO_CLUSTER"));
    // The reference clock mark is expected on the differential cluster. Finding it on the
    // single-ended one is an internal error, not a positive answer.
    PEX_QUERIES_CHECK(!se_cluster_loc->has_resource(pex_sym("HSSI_REFCLK")));
    const ZUD_LOCATION* diff_cluster_loc = get_diff_io_cluster_location(io_pad_loc);
    // The lookup above may return null, so a pad outside a differential cluster is reported here
    // and does not count as "no". Callers must pass pads that belong to a differential pair.
    PEX_QUERIES_CHECK(diff_cluster_loc && diff_cluster_loc->type() == pex_sym("IO_CLUSTER"));
    return diff_cluster_loc->has_resource(pex_sym("HSSI_REFCLK"));
}

// Returns the one ancestor cluster with an SE_IO resource and is not null on return. Meeting the
// same cluster twice is accepted; two different ones are an error.
ZUD_LOCATION* PEX::get_se_io_cluster_location(const ZUD_LOCATION* pad_loc)
{
    ZUD_LOCATION* se_io_cluster_loc = nullptr;
    for (ZUD_LOCATION* cluster : pex_io_cluster_ancestors(pad_loc)) {
        if (!cluster->has_resource(pex_sym("SE_IO"))) continue;
        if (se_io_cluster_loc != nullptr && se_io_cluster_loc != cluster)
            PEX_QUERIES_FAIL("Detected multiple single-ended I/O clusters for one I/O pad");
        se_io_cluster_loc = cluster;
    }
    PEX_QUERIES_CHECK(se_io_cluster_loc != NULL);
    return se_io_cluster_loc;
}

// Unlike the single-ended lookup, this returns null when no ancestor matches, so the caller has to
// test the result.
ZUD_LOCATION* PEX::get_diff_io_cluster_location(const ZUD_LOCATION* pad_loc)
{
    ZUD_LOCATION* diff_cluster = nullptr;
    for (ZUD_LOCATION* cluster : pex_io_cluster_ancestors(pad_loc)) {
        // Either true differential direction qualifies. A cluster with only PSEUDO_DIFF_IO_OUT is
        // passed over here, although get_diff_pad_locs_from_diff_cluster accepts one.
        if (!cluster->has_resource(pex_sym("DIFF_IO_IN")) && !cluster->has_resource(pex_sym("DIFF_IO_OUT"))) continue;
        if (diff_cluster != nullptr && diff_cluster != cluster)
            PEX_QUERIES_FAIL("Detected multiple differential I/O clusters for one I/O pad");
        diff_cluster = cluster;
    }
    return diff_cluster;
}

void PEX::get_diff_pad_locs_from_diff_cluster(const ZUD_LOCATION* diff_io_cluster_loc, ZUD_LOCATION** pos_pad_loc_ptr,
                                              ZUD_LOCATION** neg_pad_loc_ptr)
{
    PEX_QUERIES_CHECK(diff_io_cluster_loc);
    PEX_QUERIES_CHECK(pos_pad_loc_ptr);
    PEX_QUERIES_CHECK(neg_pad_loc_ptr);
    *pos_pad_loc_ptr = nullptr;
    *neg_pad_loc_ptr = nullptr;
    const bool is_diff_in = diff_io_cluster_loc->has_resource(pex_sym("DIFF_IO_IN"));
    const bool is_diff_out = diff_io_cluster_loc->has_resource(pex_sym("DIFF_IO_OUT"));
    const bool is_pdiff_out = diff_io_cluster_loc->has_resource(pex_sym("PSEUDO_DIFF_IO_OUT"));
    PEX_QUERIES_CHECK(is_diff_in || is_diff_out || is_pdiff_out);
    for (ZUD_LOCATION* pad : diff_io_cluster_loc->descendants(pex_sym("IO_PAD"))) {
        // Only the negative pad is marked; a pad without the mark is taken as the positive one.
        const bool negative = pad->has_resource(pex_sym("NEGATIVE_PAD"));
        ZUD_LOCATION** slot = negative ? neg_pad_loc_ptr : pos_pad_loc_ptr;
        // A second, different pad for the same side is an error, while meeting the same pad again
        // is harmless.
        if (*slot != nullptr && *slot != pad)
            PEX_QUERIES_FAIL(negative ? "Found more than one negative pad in Differential I/O"
                                      : "Found more than one positive pad in Differential I/O");
        *slot = pad;
    }
    // Both outputs are cleared at the start and tested here, so on return neither is null.
    if (*pos_pad_loc_ptr == nullptr) PEX_QUERIES_FAIL("Couldn't find positive pad in Differential I/O");
    if (*neg_pad_loc_ptr == nullptr) PEX_QUERIES_FAIL("Couldn't find negative pad in Differential I/O");
}

void PEX::get_se_io_cluster_locs_from_diff_cluster(const ZUD_LOCATION* diff_io_cluster_loc,
                                                   ZUD_LOCATION** pos_se_io_loc_ptr, ZUD_LOCATION** neg_se_io_loc_ptr)
{
    ZUD_LOCATION* pos_pad = nullptr;
    ZUD_LOCATION* neg_pad = nullptr;
    // Each pad then leads to its own single-ended cluster, so the positive and negative results
    // keep the polarity of the pads.
    get_diff_pad_locs_from_diff_cluster(diff_io_cluster_loc, &pos_pad, &neg_pad);
    PEX_QUERIES_CHECK(pos_se_io_loc_ptr && neg_se_io_loc_ptr);
    *pos_se_io_loc_ptr = get_se_io_cluster_location(pos_pad);
    *neg_se_io_loc_ptr = get_se_io_cluster_location(neg_pad);
}

bool PEX::pad_has_io_standard_with_bool_feature(const DEV_PAD* pad)
{
    PEX_QUERIES_CHECK(pad);
    // One differential standard among those the pad supports is enough. Null descriptors are
    // skipped, and the flag is read only after it is known to be valid for that descriptor.
    for (const DEV_IO_STANDARD_DESC* desc : pad->get_io_standard_descs())
        if (desc != nullptr && desc->is_valid_bool_enum(DEV_IO_STANDARD_DESC_BOOL_IS_DIFFERENTIAL) &&
            desc->get_bool_data(DEV_IO_STANDARD_DESC_BOOL_IS_DIFFERENTIAL))
            return true;
    return false;
}

DEV_VOLTAGE_ENUM PEX::get_bank_vccio_voltage(const ZUD_LOCATION* bank, DEV_VOLTAGE_ENUM preferred)
{
    PEX_QUERIES_CHECK(bank);
    const std::vector<int> voltages = pex_bank_voltages(pex_single_resource(bank, "VCCIO", true));
    if (voltages.empty()) PEX_QUERIES_FAIL("Bank VCCIO is set to an unknown voltage");
    int bank_vccio = voltages.front();
    // A single value is returned even if it differs from the preferred one; the preference matters
    // only when the bank still has a choice.
    if (voltages.size() > 1) {
        bank_vccio = DEV_VOLTAGE_INVALID;
        for (int v : voltages)
            if (v == preferred) bank_vccio = v;
        // The preferred voltage is not among the values, so the largest enum value is taken. With
        // codes 3, 5 and 4, a preference of 4 gives 4 and a preference of 9 gives 5. The
        // comparison is of codes, not of volts.
        if (bank_vccio == DEV_VOLTAGE_INVALID)
            for (int v : voltages) bank_vccio = std::max(bank_vccio, v);
    }
    PEX_QUERIES_CHECK(bank_vccio != DEV_VOLTAGE_INVALID);
    return static_cast<DEV_VOLTAGE_ENUM>(bank_vccio);
}

// Counts the raw values without converting them. When it is true, the preferred voltage passed to
// get_bank_vccio_voltage has no influence on the result.
bool PEX::bank_vccio_has_single_value(const ZUD_LOCATION* bank)
{
    PEX_QUERIES_CHECK(bank);
    return pex_single_resource(bank, "VCCIO", true)->values().size() == 1;
}

// Three outcomes need telling apart by the caller: DEV_VOLTAGE_INVALID when the bank has no VREF
// resource, DEV_VOLTAGE_NONE when several values are still open, and otherwise the code of the one
// value.
DEV_VOLTAGE_ENUM PEX::get_bank_vref_voltage(const ZUD_LOCATION* bank)
{
    PEX_QUERIES_CHECK(bank);
    // Must come first, since pex_single_resource reports an internal error when there is no
    // resource.
    if (bank->resources(pex_sym("VREF")).empty()) return DEV_VOLTAGE_INVALID;
    const std::vector<int> voltages = pex_bank_voltages(pex_single_resource(bank, "VREF", false));
    if (voltages.empty()) PEX_QUERIES_FAIL("Bank VREF is set to an unknown voltage");
    if (voltages.size() > 1) return DEV_VOLTAGE_NONE;
    const int bank_vref = voltages.front();
    PEX_QUERIES_CHECK(bank_vref != DEV_VOLTAGE_INVALID);
    return static_cast<DEV_VOLTAGE_ENUM>(bank_vref);
}

// Mode 2 also stops at other blocks; any other value looks for core routing only. The named
// queries below use 0 and 2.
bool PEX::walk_fanout_to_core(const PEX_CORE_ROUTING& routing, unsigned block_gid, int mode)
{
    return pex_walk_to_core(routing, block_gid, mode, true);
}

bool PEX::walk_fanin_from_core(const PEX_CORE_ROUTING& routing, unsigned block_gid, int mode)
{
    return pex_walk_to_core(routing, block_gid, mode, false);
}

bool PEX::fanout_reaches_core(const PEX_CORE_ROUTING& routing, unsigned block_gid)
{
    return walk_fanout_to_core(routing, block_gid, 0);
}

bool PEX::fanout_reaches_core_or_block(const PEX_CORE_ROUTING& routing, unsigned block_gid)
{
    return walk_fanout_to_core(routing, block_gid, 2);
}

bool PEX::fanin_reached_from_core(const PEX_CORE_ROUTING& routing, unsigned block_gid)
{
    return walk_fanin_from_core(routing, block_gid, 0);
}

bool PEX::fanin_reached_from_core_or_block(const PEX_CORE_ROUTING& routing, unsigned block_gid)
{
    return walk_fanin_from_core(routing, block_gid, 2);
}

// Also serves as the filter when chains connected in series are collected.
bool PEX::is_delay_chain_atom(const KRB_ATOM_NODE* atom)
{
    PEX_QUERIES_CHECK(atom != 0);
    return krb_is_delay_chain(atom);
}

bool PEX::is_dqs_enable_ctrl_atom(const KRB_ATOM_NODE* atom)
{
    return krb_is_dqs_enable_ctrl(atom);
}

bool PEX::is_t8_inclk_delay_chain_in_io(const KRB_ATOM_NODE* atom)
{
    PEX_QUERIES_CHECK(atom != 0);
    if (!krb_is_delay_chain(atom)) return false;
    const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    const int family = device != nullptr ? device->get_family_enum() : DEV_FAMILY_INVALID;
    // Families 8 and 19 are ruled out before looking at connections. Without a current device the
    // family is DEV_FAMILY_INVALID and the connections decide.
    if (family == 8 || family == 19) return false;
    const std::vector<KRB_ATOM_NODE*> fed = pex_fanout_atoms(atom, PEX_DC_DATA_OUT);
    // At most one DDIO input and one read FIFO are allowed below, so three distinct atoms can be
    // refused at once. Feeding nothing passes this test.
    if (fed.size() >= 3) return false;
    int ddio = 0, fifo = 0;
    for (const KRB_ATOM_NODE* node : fed) {
        // Any atom of another type rules the chain out, whatever else it feeds.
        if (krb_is_ddio_in(node)) ++ddio;
        else if (krb_is_read_fifo(node)) ++fifo;
        else return false;
    }
    if (ddio > 1 || fifo > 1) return false;
    const KRB_ATOM_NODE* driver = HEP_ATOM_UTIL::get_atom_via_atom_iterm(
        atom, static_cast<DB_INPUT_PORT_TYPE>(PEX_DC_DELAY_CTRL_IN), 0, false, nullptr, KRB_TRAVERSE::HIERARCHICAL);
    // The last condition is on the input side: the delay control must come from an I/O
    // configuration atom.
    return krb_is_io_config(driver);
}

// Classifies a chain by what drives its delay control input: first the driver's type, then the
// output port used, read by tables that differ between families 56 and 8. From an I/O
// configuration atom, port 4525 means "T8" in family 56, while in family 8 the same port is an
// error. A combination outside the tables is reported, not guessed.
ZUD_SYMBOL PEX::get_delay_chain_symbol(const KRB_ATOM_NODE* delay_chain_atom)
{
    if (!krb_is_delay_chain(delay_chain_atom))
        PEX_QUERIES_FAIL("delay_chain_atom && delay_chain_atom->is_delay_chain()");
    const MARKU_ENV* env = MARKU_ENV::get();
    PEX_QUERIES_CHECK(env != NULL);
    const int family = env->get_family();
    if (family != 56 && family != 8) PEX_QUERIES_FAIL("unknown family");

    const KRB_ATOM_ITERM* ctrl =
        delay_chain_atom->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(PEX_DC_DELAY_CTRL_IN));
    // The source is looked up through the hierarchy, so a driver behind a module boundary is
    // found; a missing input, source or node all end in the same report.
    const KRB_ATOM_OTERM* source = ctrl != nullptr ? ctrl->get_source(KRB_TRAVERSE::HIERARCHICAL) : nullptr;
    const KRB_ATOM_NODE* driver = source != nullptr ? source->get_node() : nullptr;
    const int chain_id = delay_chain_atom->get_id();
    if (driver == nullptr)
        PEX_QUERIES_FAIL("Found illegal atom -1 driving delay chain atom " + std::to_string(chain_id) + ".");
    const int port = pex_dc_driver_port(source);
    const std::string port_name = krb_output_port_type_name(port);
    const int driver_id = driver->get_id();
    if (krb_is_io_config(driver)) {
        if (family == 56) {
            if (pex_in(port, {528, 4524})) return pex_sym("T1");
            if (pex_in(port, {4523, 4525})) return pex_sym("T8");
            if (pex_in(port, {529, 530})) return pex_sym("T9");
        } else {
            if (port == 528) return pex_sym("T1");
            if (pex_in(port, {4675, 4676})) return pex_sym("T9");
        }
        PEX_QUERIES_FAIL(pex_fmt("Illegal IO_CONFIG port %s driving from IO_CONFIG atom %d to DELAY_CHAIN atom %d",
                                 port_name, driver_id, chain_id));
    }
    if (krb_is_dqs_config(driver)) {
        if (family == 56) {
            if (pex_in(port, {536, 4641})) return pex_sym("T7");
            if (pex_in(port, {542, 4639, 4687})) return pex_sym("T11");
            if (pex_in(port, {543, 544})) return pex_sym("T9");
        } else {
            if (port == 536) return pex_sym("T7");
            if (port == 4619) return pex_sym("T9");
            if (pex_in(port, {4621, 4622})) return pex_sym("T11");
        }
        PEX_QUERIES_FAIL(pex_fmt("Illegal DQS_CONFIG port %s driving from DQS_CONFIG atom %d to DELAY_CHAIN atom %d",
                                 port_name, driver_id, chain_id));
    }
    // Accepted in family 56 only; in family 8 such a driver falls through to the general error at
    // the end.
    if (family == 56 && krb_is_dqs_enable_ctrl(driver)) {
        if (pex_in(port, {4686, 4688, 4689})) return pex_sym("T11");
        PEX_QUERIES_FAIL(pex_fmt("Illegal DQS_CONFIG port %s driving from DQS_ENABLE_CTRL atom %d to DELAY_CHAIN atom %d",
                                 port_name, driver_id, chain_id));
    }
    PEX_QUERIES_FAIL("Found illegal atom " + std::to_string(driver_id) + " driving delay chain atom " +
                     std::to_string(chain_id) + ".");
}

// Turns the chain's type and surroundings into requirements on its cell. The type itself is
// required first for every chain; after that, "T8" and "T11" depend on what the chain feeds or is
// driven by, and "T1", "T7" and "T9" on the chain's position in a series.
void PEX::add_delay_chain_requirements(ZUD_CELL* delay_chain_cell)
{
    const ZUD_SYMBOL DELAY_CHAIN = pex_sym("DELAY_CHAIN");
    PEX_QUERIES_CHECK(delay_chain_cell && delay_chain_cell->type() == DELAY_CHAIN);
    const MARKU_ENV* env = MARKU_ENV::get();
    PEX_QUERIES_CHECK(env != NULL);
    // The cell's payload is the atom id; a negative payload means that there is no atom to look
    // up.
    KRB_ATOM_NODE* delay_chain_atom = delay_chain_cell->payload() >= 0
                                          ? env->netlist_utils()->get_atom(static_cast<int>(delay_chain_cell->payload()))
                                          : nullptr;
    const ZUD_SYMBOL symbol = get_delay_chain_symbol(delay_chain_atom);
    // Added before the type-specific part, so chains that leave early below still carry it.
    pex_add_requirement(delay_chain_cell, symbol, ZUD_VAL(ZUD_SYMBOL::NULL_VALUE));

    if (symbol == pex_sym("T8")) {
        PEX_QUERIES_CHECK(is_t8_inclk_delay_chain_in_io(delay_chain_atom));
        // LOW if the chain feeds input port 552, otherwise HIGH.
        pex_add_high_low(delay_chain_cell, symbol, !pex_feeds_port(delay_chain_atom, PEX_DC_DATA_OUT, PEX_DC_DDIO_IN_PORT));
        return;
    }
    if (symbol == pex_sym("T11")) {
        const KRB_ATOM_ITERM* ctrl =
            delay_chain_atom->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(PEX_DC_DELAY_CTRL_IN));
        const KRB_ATOM_OTERM* source = ctrl != nullptr ? ctrl->get_source(KRB_TRAVERSE::HIERARCHICAL) : nullptr;
        // Tested before the HIGH and LOW choice, because port 4686 of an enable control takes the
        // value 2 whatever the chain feeds. Ports 4688 and 4689 of the same driver go on to the
        // choice below.
        if (source != nullptr && krb_is_dqs_enable_ctrl(source->get_node()) &&
            pex_dc_driver_port(source) == PEX_DC_DQS_ENABLE_OUT) {
            pex_add_requirement(delay_chain_cell, symbol, ZUD_VAL(2));
            return;
        }
        // Feeding either of the two input ports is enough for LOW.
        const bool low = pex_feeds_port(delay_chain_atom, PEX_DC_DATA_OUT, PEX_DC_T11_INPUT_FIRST) ||
                         pex_feeds_port(delay_chain_atom, PEX_DC_DATA_OUT, PEX_DC_T11_INPUT_SECOND);
        pex_add_high_low(delay_chain_cell, symbol, !low);
        return;
    }
    if (symbol == pex_sym("T1") || symbol == pex_sym("T9") || symbol == pex_sym("T7")) {
        const KRB_ATOM_NODE* seed_delay_chain = delay_chain_atom;
        if (!krb_is_delay_chain(seed_delay_chain))
            PEX_QUERIES_FAIL("seed_delay_chain && seed_delay_chain->is_delay_chain()");
        std::vector<KRB_ATOM_NODE*> chains;
        // Gathers the delay chains linked from data output to data input around this one. The
        // order of the list matters, since the position found below selects the value.
        HEP_ATOM_UTIL::get_atoms_of_same_type_connected_in_series(
            seed_delay_chain, static_cast<DB_INPUT_PORT_TYPE>(PEX_DC_DATA_IN),
            static_cast<DB_OUTPUT_PORT_TYPE>(PEX_DC_DATA_OUT), [](const KRB_ATOM_NODE* a) { return is_delay_chain_atom(a); },
            chains, KRB_TRAVERSE::HIERARCHICAL);
        int count = 0;
        int same_type_idx = -1;
        for (const KRB_ATOM_NODE* chain : chains) {
            // Chains of other types are not counted. In a series of "T9", "T1", "T1" the last one
            // has index 1 among the "T1" chains and gets LOW. Classifying each neighbour also
            // means that an illegal driver on any of them is reported here.
            if (get_delay_chain_symbol(chain) != symbol) continue;
            if (chain == seed_delay_chain) same_type_idx = count;
            ++count;
        }
        if (count == 0) PEX_QUERIES_CHECK(same_type_idx != -1);
        // Others of the type were found but not this chain itself, so it keeps just the basic
        // requirement.
        if (same_type_idx == -1) return;
        // The first of its type in the series gets HIGH, the second LOW and the third the number
        // 2; a fourth is an error.
        if (same_type_idx == 0) pex_add_high_low(delay_chain_cell, symbol, true);
        else if (same_type_idx == 1) pex_add_high_low(delay_chain_cell, symbol, false);
        else if (same_type_idx == 2) pex_add_requirement(delay_chain_cell, symbol, ZUD_VAL(2));
        else PEX_QUERIES_FAIL("Found more than 2 delay chains of the same type connected in series");
    }
    // "T10" and "TRF" need nothing more.
}

void PEX::regpack_fanout_error(const KRB_ATOM_NODE* source, const KRB_ATOM_NODE* reg, int count)
{
    PEX_QUERIES_CHECK(source && reg);
    // The atoms fed at output 114, looking through delay chains.
    std::vector<KRB_ATOM_NODE*> pending = pex_fanout_atoms(source, PEX_DC_REGPACK_OUT);
    const KRB_ATOM_NODE* first = nullptr;
    std::vector<const KRB_ATOM_NODE*> seen;
    // Stops at the first atom that is not a delay chain, because the message names one atom only.
    while (!pending.empty() && first == nullptr) {
        KRB_ATOM_NODE* atom = pending.front();
        pending.erase(pending.begin());
        // An atom can be fed along several paths, or a chain can lead back to itself; without this
        // test such a loop would not end.
        if (std::find(seen.begin(), seen.end(), atom) != seen.end()) continue;
        seen.push_back(atom);
        if (!krb_is_delay_chain(atom)) {
            first = atom;
            break;
        }
        std::vector<KRB_ATOM_NODE*> next = pex_fanout_atoms(atom, PEX_DC_DATA_OUT);
        // Put at the front, so a chain's own targets are looked at before its siblings. If the
        // source feeds chain D and then atom R, and D feeds Q, the message names Q.
        pending.insert(pending.begin(), next.begin(), next.end());
    }
    // If the search ran out without finding such an atom, the message says "<nothing>" in its
    // place.
    pex_post_message(pex_make_error(179014, pex_short_name(reg), first != nullptr ? pex_short_name(first) : "<nothing>",
                                    count));
}

#undef PEX_QUERIES_CHECK
#undef PEX_QUERIES_FAIL
