// Numbered wire-LUTs: between a partition boundary and a register that feeds
// a LUTRAM (UTPL paths), and sinks that complete dangling boundary ports.
#include "fitter/gande/gande_tov_wirelut.h"
#include "fitter/gande/gande_tov_wirelut_common.h"

#include "comp_tov/tov_design.h"
#include "comp_tov/tov_partition.h"
#include "comp_tov/tov_root.h"
#include "db_hep/hep_lcell_util.h"
#include "db_j4h4_krb/j4h4_logical_port_factory.h"
#include "db_j4h4_krb/j4h4_mapping_model.h"
#include "db_j4h4_krb/j4h4_port_map_db.h"
#include "db_krb_atom/krb_atom_blackbox.h"
#include "db_krb_atom/krb_atom_boundary_port.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_atom/krb_hier.h"
#include "db_r9w/r9w_directives.h"
#include "db_zal/zal_instance_name.h"
#include "db_zal/zal_namespace.h"
#include "db_zal/zal_option.h"
#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_design.h"
#include "fitter/gande/gande_env.h"
#include "kfm_gen/gen_profile_bins.h"
#include "kfm_msg/msg_debug.h"

#include <array>
#include <limits>

namespace {

constexpr int SINK_LUT_INSERTION_VARIABLE = 1704;

// Wording that differs between the four kinds of numbered wire-LUT. The counter value is appended
// to the prefix to form the base name, and the suffix is then handed to create_synthesized_name.
struct NUMBERED_KIND {
    const char* prefix;
    const char* suffix;
    // The creation line is these two texts around the quoted name.
    const char* creation_before;
    const char* creation_after;
    const char* limit_message;
};

// Indexed by the integer value of NUMBERED_WIRELUT_KIND, as s_counters is. The row order has to
// follow the enumerators: moving a row would give cells the name prefix and messages of another
// kind.
constexpr std::array<NUMBERED_KIND, 4> KINDS = {{
    {"utpl_lutram_output_port~W", "Lut", "inserting Wire-LUT", "in parent netlist with utpl lutram connection",
     "More than 4 Million Wire LUT output ports to UTPL and LUTRAM"},
    {"utpl_lutram_input_port~W", "Lut", "inserting Wire-Lut", "in child netlist with utpl lutram connection",
     "More than 4 Million Wire LUT input ports to UTPL and LUTRAM"},
    {"unused_output_port~W", "LUT", "inserting Wire-LUT", "in parent netlist",
     "Do we seriously have > 4 billion dagling output ports?"},
    {"unused_input_port~W", "LUT", "inserting Wire-LUT", "in netlist",
     "Do we seriously have > 4 billion dagling input ports?"},
}};

// Process-wide name counters, one per kind; never reset by the product.
std::array<std::uint32_t, 4> s_counters = {0, 0, 0, 0};

using WORKER = std::optional<std::uint64_t> (*)(KRB_ATOM_NETLIST&, int, GANDE_DESIGN*);

// Runs a worker over the kept partitions in the design's order; false when a
// worker returned no count.
template <typename KEEP>
bool run_over_partitions(TOV_DESIGN& design, KEEP keep, WORKER worker, const char* worker_name,
                         const char* count_what)
{
    // The environment is checked before any partition is visited; the family code and the design
    // are read once and handed to each worker call.
    GANDE_ENV* env = GANDE_ENV::get_env();
    if (env == nullptr) GANDE_INTERNAL_ERROR("env", WIRELUT_INSERTION_SOURCE);
    const int family = env->get_internal_family_code();
    GANDE_DESIGN* gande_design = env->get_design();
    for (TOV_PARTITION* partition : design.get_partitions()) {
        // The filter runs before the netlist is fetched. It establishes what the worker relies on,
        // such as a modifiable netlist on the side where the LUT will be created.
        if (!keep(partition)) continue;
        GANDE_TOV_WIRELUT::wirelut_debug(2, "Performing %s on partition \"%s\"", worker_name,
                                         partition->get_name().c_str());
        KRB_ATOM_NETLIST* netlist = partition->get_netlist();
        if (netlist == nullptr) GANDE_INTERNAL_ERROR("netlist", WIRELUT_INSERTION_SOURCE);
        const std::optional<std::uint64_t> count = worker(*netlist, family, gande_design);
        // An empty optional ends the walk at once, and cells already inserted in earlier
        // partitions stay. A count of zero is a normal result and the walk goes on. The four
        // workers defined here return a count on every normal exit.
        if (!count) return false;
        GANDE_TOV_WIRELUT::wirelut_debug(2, "Number of %s \"%s\": %ld", count_what, partition->get_name().c_str(),
                                         static_cast<long>(*count));
    }
    return true;
}

// Used when the LUT will be created outside the partition. A partition without a parent, or whose
// parent has no netlist, gives false rather than an error.
bool parent_netlist_is_modifiable(const TOV_PARTITION* partition)
{
    const TOV_PARTITION* parent = partition->get_parent();
    return parent != nullptr && parent->get_netlist() != nullptr && parent->get_netlist()->is_modifiable();
}

bool own_netlist_is_modifiable(const TOV_PARTITION* partition)
{
    return partition->get_netlist() != nullptr && partition->get_netlist()->is_modifiable();
}

// Whether some local fan-out of `start` is the data input (type 20) of a
// register whose data output (type 10) directly feeds a LUTRAM.
bool feeds_utpl_register(const KRB_ATOM_OTERM* start)
{
    // A missing terminal counts as no path, so callers can pass the result of a terminal lookup
    // without testing it first.
    if (start == nullptr) return false;
    for (const KRB_ATOM_ITERM* fanout : start->cfanout(KRB_TRAVERSE::LOCAL)) {
        // Both conditions are needed: a register reached through some other pin does not count,
        // nor does a data input on a node that is not a register.
        if (fanout->get_port_type() != DB_DATA_IN || !fanout->get_node()->is_ff()) continue;
        const KRB_ATOM_OTERM* q = fanout->get_node()->get_output_term_by_type(DB_REG_OUT, 0);
        if (q == nullptr) continue;
        // One LUTRAM load is enough. For a start terminal driving registers A and B, where only
        // B's output reaches a LUTRAM, A's loop finds nothing and B's loop returns true.
        for (const KRB_ATOM_ITERM* load : q->cfanout(KRB_TRAVERSE::LOCAL))
            if (load->get_node()->is_lutram()) return true;
    }
    return false;
}

// The source test of the UTPL workers: no driver, or a driver whose first
// fan-out (across boundaries) is not global.
bool source_is_not_global(const KRB_ATOM_ITERM* iterm)
{
    // A null terminal is folded into the undriven case and so yields true. Callers for which a
    // missing terminal should mean "skip" must test for it before calling.
    const KRB_ATOM_OTERM* source = iterm != nullptr ? iterm->get_source(KRB_TRAVERSE::HIERARCHICAL) : nullptr;
    if (source == nullptr) return true;
    // Only the first fan-out is looked at, not the whole list. A driver that has no fan-out also
    // passes.
    const KRB_ATOM_ITERM* first = source->get_first_fanout(KRB_TRAVERSE::HIERARCHICAL);
    return first == nullptr || !first->is_global();
}

// Crosses from the inside of a partition to its parent: the data input of an output port
// corresponds to an output terminal on the box that stands for the partition. Gives null if the
// port has no such input or the box no equivalent terminal.
KRB_ATOM_OTERM* box_oterm_of_output_port(const KRB_ATOM_BOUNDARY_PORT* port)
{
    const KRB_ATOM_ITERM* in = port->get_input_term_by_type(DB_DATA_IN, 0);
    return in != nullptr ? krb_hier_get_equivalent_oterm(in) : nullptr;
}

// The mirror case for input ports: the port's output inside the partition corresponds to an input
// terminal on the box in the parent. For a port of the top partition the result is null, which the
// two input-port workers treat differently.
KRB_ATOM_ITERM* box_iterm_of_input_port(const KRB_ATOM_BOUNDARY_PORT* port)
{
    const KRB_ATOM_OTERM* out = port->get_output_term_by_type(DB_PORT_OUT, 0);
    return out != nullptr ? krb_hier_get_equivalent_iterm(out) : nullptr;
}

} // namespace

namespace GANDE_TOV_WIRELUT {

void reset_numbered_wirelut_counters_for_test() { s_counters = {0, 0, 0, 0}; }

// Forwards printf-style arguments unchecked, so each argument must match its format specifier;
// strings have to be passed as c_str().
void wirelut_debug(int level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    msg_local_vdebug("GANDE", level, format, args);
    va_end(args);
}

// Common creation step for all four kinds. The source may be null: the UTPL callers pass null and
// connect the cell afterwards, whereas the dangling-port callers pass the terminal to be loaded
// and make no further connection. The reference node only supplies the place in the name
// hierarchy.
KRB_ATOM_NODE* create_numbered_wirelut(NUMBERED_WIRELUT_KIND kind, const KRB_ATOM_NODE* reference,
                                       KRB_ATOM_NETLIST* netlist, KRB_ATOM_OTERM* source, int family,
                                       GANDE_DESIGN* design)
{
    const NUMBERED_KIND& k = KINDS[static_cast<int>(kind)];
    ZAL_NAMESPACE* zal = netlist != nullptr ? netlist->get_namespace() : nullptr;
    if (zal == nullptr) GANDE_INTERNAL_ERROR("zal != nullptr", WIRELUT_INSERTION_SOURCE);
    std::uint32_t& counter = s_counters[static_cast<int>(kind)];
    // Checked before the increment so that the counter cannot wrap to 0 and hand out names a
    // second time. The last number given out is therefore 4294967294.
    if (counter == std::numeric_limits<std::uint32_t>::max()) GANDE_INTERNAL_ERROR(k.limit_message, WIRELUT_INSERTION_SOURCE);
    // The old value is used, so numbering starts at 0: the first dangling output sink has the base
    // name "unused_output_port~W0" and the next one "unused_output_port~W1". The four kinds count
    // separately, and the count carries on across partitions.
    const std::uint32_t n = counter++;
    const ZAL_INSTANCE_NAME* reference_name = reference != nullptr ? reference->get_instance_name() : nullptr;
    // Taking the parent of the reference name puts the LUT beside the box or port it serves
    // instead of below it. Without a reference name the parent is null.
    ZAL_INSTANCE_NAME* name = zal->create_instance_name(std::string(k.prefix) + std::to_string(n), "", "",
                                                        reference_name != nullptr ? reference_name->get_parent()
                                                                                  : nullptr);
    if (name == nullptr) GANDE_INTERNAL_ERROR("wirelut_iname != nullptr", WIRELUT_INSERTION_SOURCE);
    name->get_flags().set_flag(0x800);
    // The cell is created under this derived name, not under the numbered base name, so log
    // messages and later lookups have to use the derived one.
    ZAL_INSTANCE_NAME* unique = name->create_synthesized_name(k.suffix, true, false);
    if (unique == nullptr) GANDE_INTERNAL_ERROR("uniquified_wirelut_iname != nullptr", WIRELUT_INSERTION_SOURCE);
    wirelut_debug(3, "%s \"%s\" %s", k.creation_before, unique->get_short_hpath().c_str(), k.creation_after);
    KRB_ATOM_NODE* wirelut = HEP_LCELL_UTIL::create_wire_lcell_atom(family, unique, nullptr, source, nullptr, netlist);
    if (wirelut == nullptr) GANDE_INTERNAL_ERROR("wirelut != nullptr", WIRELUT_INSERTION_SOURCE);
    wirelut_mark_dont_touch(wirelut, false);
    // The cell joins the design, if one was given, before the environment is notified of its id.
    if (design != nullptr) design->insert_atom(wirelut, true);
    // The timing and port-map views are told of the new cell.
    if (GANDE_ENV* env = GANDE_ENV::get_env()) env->indicate_that_atom_netlist_is_modified(wirelut->get_id(), false);
    return wirelut;
}

// ---- UTPL LUTRAM paths ---------------------------------------------------------------

bool insert_wirelut_for_utpl_lutram_parent_partition_in_design(TOV_DESIGN& design)
{
    WIRELUT_PROFILE_BIN bin("GANDE_TOV_WIRELUT::insert_wirelut_to_utpl_lutram_parent_partition_in_design");
    // The top partition is left out because it has no box in a parent. The modifiability test is
    // on the parent's netlist, since that is where the LUT goes, although the worker is given the
    // partition's own netlist.
    return run_over_partitions(
        design, [](const TOV_PARTITION* p) { return !p->is_top() && parent_netlist_is_modifiable(p); },
        insert_wireluts_for_utpl_lutram_in_parent,
        "insert_wireluts_for_utpl_lutram_in_parent", "wireluts inserted for utpl lutram parent partition");
}

bool insert_wirelut_for_utpl_lutram_child_partition_in_design(TOV_DESIGN& design)
{
    WIRELUT_PROFILE_BIN bin("GANDE_TOV_WIRELUT::insert_wirelut_to_utpl_lutram_child_partition_in_design");
    // Here the partition's own netlist is edited, so that is the one tested. The top partition may
    // pass this filter; the worker then skips its ports one by one.
    return run_over_partitions(
        design, [](const TOV_PARTITION* p) { return own_netlist_is_modifiable(p); },
        insert_wireluts_for_utpl_lutram_in_child,
        "insert_wireluts_for_utpl_lutram_in_child", "wireluts inserted for utpl lutram child partition");
}

// Walks the ports of the child netlist but adds cells to the parent netlist. The returned count is
// the number of LUTs inserted, zero if no port qualifies.
std::optional<std::uint64_t> insert_wireluts_for_utpl_lutram_in_parent(KRB_ATOM_NETLIST& netlist, int family,
                                                                        GANDE_DESIGN* design)
{
    std::uint64_t count = 0;
    for (KRB_ATOM_BOUNDARY_PORT* port : wirelut_boundary_ports(&netlist)) {
        if (!port->is_output() || !output_port_feeds_utpl_lutram_in_parent(port)) continue;
        // The driver is looked up from the port's input inside the partition. A driver whose first
        // fan-out is global keeps its direct connection, while an undriven port still qualifies.
        if (!source_is_not_global(port->get_input_term_by_type(DB_DATA_IN, 0))) continue;
        wirelut_debug(3, "Inserting Wire-LUT in parent netlist between \"%s\" and UTPL",
                      port->get_string_hpath().c_str());
        ++count;
        insert_utpl_lutram_wirelut_in_parent(port, family, design);
    }
    return count;
}

std::optional<std::uint64_t> insert_wireluts_for_utpl_lutram_in_child(KRB_ATOM_NETLIST& netlist, int family,
                                                                       GANDE_DESIGN* design)
{
    std::uint64_t count = 0;
    for (KRB_ATOM_BOUNDARY_PORT* port : wirelut_boundary_ports(&netlist)) {
        if (!port->is_input() || !input_port_feeds_utpl_lutram_in_child(port)) continue;
        // A port of the top partition has no box terminal outside: it is
        // passed over rather than followed into nothing.
        const KRB_ATOM_ITERM* box_iterm = box_iterm_of_input_port(port);
        // The null test has to come first: source_is_not_global answers true for a null terminal,
        // so without it a top-level port would be taken for an undriven one and receive a LUT.
        if (box_iterm == nullptr || !source_is_not_global(box_iterm)) continue;
        wirelut_debug(3, "Inserting Wire-LUT in child netlist between \"%s\" and UTPL",
                      port->get_string_hpath().c_str());
        ++count;
        insert_utpl_lutram_wirelut_in_child(port, family, design);
    }
    return count;
}

// The search starts at the box output in the parent, so the register and the LUTRAM it looks for
// are outside the partition.
bool output_port_feeds_utpl_lutram_in_parent(const KRB_ATOM_BOUNDARY_PORT* port)
{
    return feeds_utpl_register(box_oterm_of_output_port(port));
}

// The search starts at the port's own output, so the register and the LUTRAM it looks for are
// inside the partition.
bool input_port_feeds_utpl_lutram_in_child(const KRB_ATOM_BOUNDARY_PORT* port)
{
    return feeds_utpl_register(port->get_output_term_by_type(DB_PORT_OUT, 0));
}

// The port must have a named box in a modifiable parent netlist; anything else is an internal
// error, not a skipped port. The design-level filter and the port tests in the worker meet these
// conditions, and a direct caller must do the same.
void insert_utpl_lutram_wirelut_in_parent(KRB_ATOM_BOUNDARY_PORT* port, int family, GANDE_DESIGN* design)
{
    KRB_ATOM_OTERM* bb_oterm = box_oterm_of_output_port(port);
    if (bb_oterm == nullptr) GANDE_INTERNAL_ERROR("bb_oterm != nullptr", WIRELUT_INSERTION_SOURCE);
    const KRB_ATOM_NODE* box = bb_oterm->get_node();
    if (box->get_instance_name() == nullptr) GANDE_INTERNAL_ERROR("bb_iname != nullptr", WIRELUT_INSERTION_SOURCE);
    KRB_ATOM_NETLIST* parent = box->get_parent_netlist();
    if (parent == nullptr) GANDE_INTERNAL_ERROR("parent_netlist != nullptr", WIRELUT_INSERTION_SOURCE);
    if (!parent->is_modifiable()) GANDE_INTERNAL_ERROR("parent_netlist->is_modifiable()", WIRELUT_INSERTION_SOURCE);
    KRB_ATOM_NODE* wirelut =
        create_numbered_wirelut(NUMBERED_WIRELUT_KIND::UTPL_OUTPUT_PORT, box, parent, nullptr, family, design);
    // The cell was created without a source, so this step is what ties it into the path. The last
    // argument tells the sides apart: true for the parent side, false for the child side.
    connect_wirelut_at_boundary_port(wirelut, port, true);
}

// Child-side counterpart: the port itself serves as the name reference and its own netlist
// receives the cell. That netlist must be modifiable and the port must have an instance name.
void insert_utpl_lutram_wirelut_in_child(KRB_ATOM_BOUNDARY_PORT* port, int family, GANDE_DESIGN* design)
{
    if (port == nullptr) GANDE_INTERNAL_ERROR("iport != nullptr", WIRELUT_INSERTION_SOURCE);
    if (port->get_instance_name() == nullptr) GANDE_INTERNAL_ERROR("iport_iname != nullptr", WIRELUT_INSERTION_SOURCE);
    KRB_ATOM_NETLIST* netlist = port->get_parent_netlist();
    if (netlist == nullptr || !netlist->is_modifiable()) GANDE_INTERNAL_ERROR("netlist->is_modifiable()", WIRELUT_INSERTION_SOURCE);
    KRB_ATOM_NODE* wirelut =
        create_numbered_wirelut(NUMBERED_WIRELUT_KIND::UTPL_INPUT_PORT, port, netlist, nullptr, family, design);
    connect_wirelut_at_boundary_port(wirelut, port, false);
}

// ---- dangling ports --------------------------------------------------------------------

bool is_sink_lut_insertion_on(const TOV_PARTITION* partition)
{
    // The option is looked up per partition, so partitions of one design can differ. If no option
    // is found, insertion counts as on.
    const ZAL_DERIVED_OPTION<1, 0>* option =
        ZAL_DERIVED_OPTION<1, 0>::get_single_option(partition->get_option_target(), SINK_LUT_INSERTION_VARIABLE, true);
    const bool on = option == nullptr || option->get_bool_value();
    wirelut_debug(2, "Sink LUT insertion is %s on partition %s", on ? "ON" : "OFF", partition->get_name().c_str());
    return on;
}

namespace {
// Reaches the same decision as is_sink_lut_insertion_on but writes no debug line, which keeps the
// input pass from logging the setting again.
bool sink_lut_option_quiet(const TOV_PARTITION* partition)
{
    const ZAL_DERIVED_OPTION<1, 0>* option =
        ZAL_DERIVED_OPTION<1, 0>::get_single_option(partition->get_option_target(), SINK_LUT_INSERTION_VARIABLE, true);
    return option == nullptr || option->get_bool_value();
}
} // namespace

bool insert_wirelut_to_complete_dangling_output_ports_in_design(TOV_DESIGN& design)
{
    WIRELUT_PROFILE_BIN bin("GANDE_TOV_WIRELUT::insert_wirelut_to_complete_dangling_output_ports_in_design");
    return run_over_partitions(
        design,
        [](const TOV_PARTITION* p) {
            // The option is asked before the parent is tested, so the ON/OFF line appears for
            // every non-top partition, including those then dropped because the parent cannot be
            // modified.
            return !p->is_top() && is_sink_lut_insertion_on(p) && parent_netlist_is_modifiable(p);
        },
        insert_wirelut_to_complete_dangling_output_ports,
        "insert_wirelut_to_complete_dangling_output_ports", "outport wireluts inserted for partition");
}

bool insert_wirelut_to_complete_dangling_input_ports_in_design(TOV_DESIGN& design)
{
    WIRELUT_PROFILE_BIN bin("GANDE_TOV_WIRELUT::insert_wirelut_to_complete_dangling_input_ports_in_design");
    return run_over_partitions(
        design,
        [](const TOV_PARTITION* p) {
            // Unlike the output pass this one does not exclude the top partition, because the sink
            // is placed in the partition's own netlist and needs no parent. PR partitions are left
            // out.
            return !p->is_pr_partition() && sink_lut_option_quiet(p) && own_netlist_is_modifiable(p);
        },
        insert_wirelut_to_complete_dangling_input_ports,
        "insert_wirelut_to_complete_dangling_input_ports", "inport wireluts inserted for partition");
}

// A port gets a sink only if its box output has no fan-out, it has a real driver that is neither
// an I/O pad nor a peripheral, that driver can be changed or is already mapped, and the port is
// not global. The sink itself goes into the parent netlist.
std::optional<std::uint64_t> insert_wirelut_to_complete_dangling_output_ports(KRB_ATOM_NETLIST& netlist, int family,
                                                                               GANDE_DESIGN* design)
{
    const TOV_DESIGN* tov = TOV_ROOT::get()->get_design("");
    std::uint64_t count = 0;
    for (KRB_ATOM_BOUNDARY_PORT* port : wirelut_boundary_ports(&netlist)) {
        if (!port->is_output()) continue;
        KRB_ATOM_OTERM* bb_oterm = box_oterm_of_output_port(port);
        // No box output means there is nothing to load in the parent, and fan-out found across the
        // hierarchy means the port is not dangling.
        if (bb_oterm == nullptr || bb_oterm->has_fanout(KRB_TRAVERSE::HIERARCHICAL)) continue;
        const KRB_ATOM_ITERM* in = port->get_input_term_by_type(DB_DATA_IN, 0);
        const KRB_ATOM_OTERM* source = in != nullptr ? in->get_source(KRB_TRAVERSE::HIERARCHICAL) : nullptr;
        if (source != nullptr && source->get_node()->is_io_pad()) continue;
        if (source != nullptr && source->get_node()->is_peripheral()) continue;
        // An undriven output has no route to complete. The input-port worker decides the opposite
        // way and does give an undriven port a sink.
        if (source == nullptr) continue;
        const KRB_ATOM_NETLIST* source_netlist = source->get_node()->get_parent_netlist();
        const bool source_may_change = source_netlist != nullptr && source_netlist->is_modifiable();
        // A driver in a netlist that cannot be modified qualifies only if it already has a
        // mapping. The order matters: is_source_mapped_in_partition raises an internal error when
        // the partition has no R9W data, so it is asked only for drivers that cannot change.
        if (!source_may_change && (tov == nullptr || !is_source_mapped_in_partition(*tov, source))) continue;
        if (is_boundary_port_global(port)) continue;
        wirelut_debug(3, "Inserting Wire-LUT in parent netlist to complete route from \"%s\"",
                      port->get_string_hpath().c_str());
        ++count;
        insert_wirelut_for_dangling_output_port(bb_oterm, family, design);
    }
    return count;
}

std::optional<std::uint64_t> insert_wirelut_to_complete_dangling_input_ports(KRB_ATOM_NETLIST& netlist, int family,
                                                                              GANDE_DESIGN* design)
{
    std::uint64_t count = 0;
    for (KRB_ATOM_BOUNDARY_PORT* port : wirelut_boundary_ports(&netlist)) {
        // The port's own fan-out inside the partition decides whether it is dangling; what drives
        // it outside is looked at only afterwards.
        if (!port->is_input() || port->has_fanout()) continue;
        const KRB_ATOM_ITERM* box_iterm = box_iterm_of_input_port(port);
        // A port without a box terminal, such as one of the top partition, ends up with a null
        // source. That skips the pad and peripheral tests but not the insertion, so such a port
        // gets a sink unless it is global.
        const KRB_ATOM_OTERM* source = box_iterm != nullptr ? box_iterm->get_source(KRB_TRAVERSE::HIERARCHICAL) : nullptr;
        if (source != nullptr && source->get_node() == nullptr) GANDE_INTERNAL_ERROR("source != nullptr", WIRELUT_INSERTION_SOURCE);
        if (source != nullptr && source->get_node()->is_io_pad()) continue;
        if (source != nullptr && source->get_node()->is_peripheral()) continue;
        if (is_boundary_port_global(port)) continue;
        wirelut_debug(3, "Inserting Wire-LUT in netlist to complete route from \"%s\"",
                      port->get_string_hpath().c_str());
        ++count;
        insert_wirelut_for_dangling_input_port(port, family, design);
    }
    return count;
}

// Gives the box output to the new cell as its source, which makes the LUT the missing load, so no
// separate connection step follows. The result is true on every normal return; broken
// preconditions raise internal errors instead.
bool insert_wirelut_for_dangling_output_port(KRB_ATOM_OTERM* bb_oterm, int family, GANDE_DESIGN* design)
{
    if (bb_oterm == nullptr) GANDE_INTERNAL_ERROR("bb_oterm != nullptr", WIRELUT_INSERTION_SOURCE);
    const KRB_ATOM_NODE* box = bb_oterm->get_node();
    if (box->get_instance_name() == nullptr) GANDE_INTERNAL_ERROR("bb_iname != nullptr", WIRELUT_INSERTION_SOURCE);
    KRB_ATOM_NETLIST* parent = box->get_parent_netlist();
    if (parent == nullptr) GANDE_INTERNAL_ERROR("parent_netlist != nullptr", WIRELUT_INSERTION_SOURCE);
    if (!parent->is_modifiable()) GANDE_INTERNAL_ERROR("parent_netlist->is_modifiable()", WIRELUT_INSERTION_SOURCE);
    create_numbered_wirelut(NUMBERED_WIRELUT_KIND::DANGLING_OUTPUT_PORT, box, parent, bb_oterm, family, design);
    return true;
}

// Same idea inside the partition: the port's own output becomes the source of the LUT, and the
// port supplies the name hierarchy. The port needs an instance name and a modifiable netlist.
bool insert_wirelut_for_dangling_input_port(KRB_ATOM_BOUNDARY_PORT* port, int family, GANDE_DESIGN* design)
{
    if (port == nullptr) GANDE_INTERNAL_ERROR("iport != nullptr", WIRELUT_INSERTION_SOURCE);
    if (port->get_instance_name() == nullptr) GANDE_INTERNAL_ERROR("iport_iname != nullptr", WIRELUT_INSERTION_SOURCE);
    KRB_ATOM_NETLIST* netlist = port->get_parent_netlist();
    if (netlist == nullptr || !netlist->is_modifiable()) GANDE_INTERNAL_ERROR("netlist->is_modifiable()", WIRELUT_INSERTION_SOURCE);
    create_numbered_wirelut(NUMBERED_WIRELUT_KIND::DANGLING_INPUT_PORT, port, netlist,
                            port->get_output_term_by_type(DB_PORT_OUT, 0), family, design);
    return true;
}

// Looks in two places, the R9W atom mapping first and then the port maps of the J4H4 model, and a
// non-empty entry in either is enough. The driver must have an instance name, because its
// partition is found through that name.
bool is_source_mapped_in_partition(const TOV_DESIGN& design, const KRB_ATOM_OTERM* source)
{
    const ZAL_INSTANCE_NAME* name = source->get_node()->get_instance_name();
    if (name == nullptr) GANDE_INTERNAL_ERROR("src_iname != nullptr", WIRELUT_INSERTION_SOURCE);
    TOV_PARTITION* partition = design.get_partition(name);
    if (partition == nullptr || !partition->has_r9w())
        GANDE_INTERNAL_ERROR("R9W should already be set up in planned", WIRELUT_INSERTION_SOURCE);
    if (!partition->get_r9w()->get_atom_mapping(source).empty()) return true;
    const TOV_STATE_DETAILS& details = *partition->get_state_details();
    // Not every partition state carries this model. Its absence means the driver is unmapped, and
    // testing for it first avoids fetching a model that is not there.
    if (!tov_has_model<J4H4_MAPPING_MODEL>(details, "")) return false;
    const J4H4_PORT_MAP_DB port_maps = tov_get_model<J4H4_MAPPING_MODEL>(details, "")->get_port_map_db();
    return !port_maps.get(J4H4_LOGICAL_PORT_FACTORY::create(source), 1).empty();
}

} // namespace GANDE_TOV_WIRELUT
