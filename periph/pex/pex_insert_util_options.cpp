// Pads made inside partitions: their instance names, and the transfer of
// the assignments that the user attached to the ports along the pin's path
// onto those names.
#include "periph/pex/pex_insert_util.h"

#include "db_krb_atom/krb_atom_netlist_all.h"
#include "db_wob/wob_variable.h"
#include "db_zal/zal_assignment.h"
#include "db_zal/zal_instance_name.h"
#include "db_zal/zal_namespace.h"
#include "db_zal/zal_option.h"
#include "db_zal/zal_section.h"
#include "db_zal/zal_source_component.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_gen/gen_process.h"
#include "kfm_msg/msg_post.h"
#include "periph/pex/pex_debug.h"
#include "periph/pex/pex_msg.h"

#include <algorithm>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

// Checked pointers are used right after the check, so this must not come back to the caller.
#define PEX_IUO_FAIL(text) PEX_INTERNAL_ERROR(text, "periph/pex/pex_insert_util")
#define PEX_IUO_CHECK(condition, text) \
    do { \
        if (!(condition)) PEX_IUO_FAIL(text); \
    } while (0)

namespace {

constexpr const char* PEX_IUO_SOURCE = "periph/pex/pex_insert_util";
// Path walks give up after this many steps: a connection that long is a
// loop or a broken netlist.
constexpr int PEX_IUO_PATH_STEPS = 200;
// Each walk counts down before testing for zero. A path walk therefore fails on its 200th port and
// accepts at most 199, and the queue walk behind the input buffer fails on its 1000th port.
constexpr int PEX_IUO_QUEUE_STEPS = 1000;
constexpr const char* PEX_IUO_TOO_MANY = "Too many iterations while traversing boundary ports";
// Assignment values the conflict resolution reads: argument 2 scopes an
// assignment, flag 5 marks one the compiler generated.
constexpr int PEX_IUO_SCOPE_ARGUMENT = 2;
constexpr int PEX_IUO_GENERATED_FLAG = 5;
// Options of this variable are copied, never moved.
constexpr int PEX_IUO_COPIED_VARIABLE = 1510;
// The highest argument number that move_options copies. The loop includes it, so 0 to 14 gives 15
// possible arguments.
constexpr int PEX_IUO_LAST_ARGUMENT = 14;

// -1: not read yet.
int s_pex_iuo_transient_options = -1;

// The switch is read once and kept as 0 or 1. A later change to it has no effect until
// reset_for_test puts back -1.
bool pex_iuo_transient_options()
{
    if (s_pex_iuo_transient_options < 0) s_pex_iuo_transient_options = cfg_is_on("tov_transient_options", false) ? 1 : 0;
    return s_pex_iuo_transient_options == 1;
}

// Appends a target once.
void pex_iuo_append(PEX_INSERT_UTIL::TARGET_LIST& list, ZAL_INSTANCE_NAME* target)
{
    if (std::find(list.begin(), list.end(), target) == list.end()) list.push_back(target);
}

// The port's name joins the moved list and its bus group the copied list
// when they carry options (or, with `with_sources`, source options).
void pex_iuo_gather(PEX_INSERT_UTIL::TARGET_LIST& moved, PEX_INSERT_UTIL::TARGET_LIST& copied, const KRB_ATOM_NODE* bp,
                    bool with_sources)
{
    ZAL_INSTANCE_NAME* iname = bp->get_instance_name();
    if (iname == nullptr) return;
    if (iname->has_options() || (with_sources && iname->has_source_options())) pex_iuo_append(moved, iname);
    ZAL_INSTANCE_NAME* group = iname->get_group();
    if (group != nullptr && (group->has_options() || (with_sources && group->has_source_options())))
        pex_iuo_append(copied, group);
}

// The child's boundary port behind a blackbox terminal; null when the node
// is no blackbox with a child netlist.
template <typename TERM>
KRB_ATOM_NODE* pex_iuo_child_port(KRB_ATOM_NODE* node, const TERM* term, bool& is_box)
{
    is_box = false;
    if (!node->is_box()) return nullptr;
    KRB_ATOM_BLACKBOX* box = node->cast_to_blackbox();
    KRB_ATOM_NETLIST* child = box->get_child_netlist();
    if (child == nullptr) return nullptr;
    is_box = true;
    return child->get_boundary_port(box->get_name(term));
}

// A null target and a target that is not an instance name both give "<null>", since dynamic_cast
// yields null for either.
std::string pex_iuo_short_name(const ZAL_OPTION_TARGET* target)
{
    const auto* iname = dynamic_cast<const ZAL_INSTANCE_NAME*>(target);
    return iname != nullptr ? iname->get_short_hpath() : std::string("<null>");
}

// Both conditions must hold: an assignment scoped by argument 2 does not count as user-written,
// even when the generated flag is clear.
bool pex_iuo_user_written(const ZAL_ASSIGNMENT* assignment)
{
    return assignment->get_arguments().get_argument(PEX_IUO_SCOPE_ARGUMENT).empty() &&
           !assignment->test_flag(PEX_IUO_GENERATED_FLAG);
}

// The section in the destination namespace that takes the copy of an
// assignment of `src_section`.
ZAL_SECTION* pex_iuo_destination_section(const ZAL_SECTION* src_section, ZAL_NAMESPACE* src_ns, ZAL_NAMESPACE* dst_ns)
{
    ZAL_SECTION* dst_section = nullptr;
    if (src_section->get_type() == WOB_SECTION_TYPE_CHIP) {
        dst_section = dst_ns->get_chip();
    } else if (auto* src_scmp = dynamic_cast<ZAL_SOURCE_COMPONENT*>(src_section->get_parent())) {
        ZAL_SOURCE_COMPONENT_COL* components = dst_ns->get_source_components();
        ZAL_SOURCE_COMPONENT* dst_scmp = components->find(src_scmp->get_name());
        // A component is matched by name alone, so its type is compared separately. One with the
        // same name and another type is an error, and a missing one is created with the source's
        // type.
        if (dst_scmp != nullptr && dst_scmp->get_type() != src_scmp->get_type())
            PEX_IUO_FAIL("dst_scmp->get_type() == src_scmp->get_type()");
        if (dst_scmp == nullptr) dst_scmp = components->create(src_scmp->get_name(), src_scmp->get_type());
        PEX_IUO_CHECK(dst_scmp != nullptr, "dst_scmp");
        dst_section = dst_scmp->create_subsection(src_section->get_type(), src_section->get_name());
    } else {
        ZAL_SECTION_COL* parent = src_section->get_parent();
        // A section nested under something other than the source namespace loses that nesting in
        // the copy. The message is only a trace, and the copy is still made.
        if (parent != static_cast<ZAL_SECTION_COL*>(src_ns)) {
            const auto* parent_section = dynamic_cast<const ZAL_SECTION*>(parent);
            const std::string parent_name = parent_section != nullptr ? parent_section->get_name() : std::string();
            pex_debug_printf("Warning: Section %s in source namespace has parent %s, which is not the cap inst",
                             src_section->get_name().c_str(), parent_name.c_str());
        }
        dst_section = dst_ns->create_subsection(src_section->get_type(), src_section->get_name());
    }
    PEX_IUO_CHECK(dst_section != nullptr, "dst_section");
    return dst_section;
}

} // namespace

void PEX_INSERT_UTIL::reset_for_test() { s_pex_iuo_transient_options = -1; }

// Does more than build a name: it also strips the path's ports of their options and puts them on
// the new name, so a second call for the same pin would find the moved ones gone. At least one
// buffer is required. Gives back the name object, and through the references the pad's atom name
// and its netlist.
ZAL_INSTANCE_NAME* PEX_INSERT_UTIL::make_pad_name(KRB_ATOM_NODE* top_bp, KRB_ATOM_NODE* ibuf, KRB_ATOM_NODE* obuf,
                                                  std::string& text, KRB_ATOM_NETLIST*& pad_netlist) const
{
    PEX_IUO_CHECK(top_bp != nullptr, "top_bp");
    PEX_IUO_CHECK(ibuf != nullptr || obuf != nullptr, "ibuf || obuf");
    KRB_ATOM_NODE* reference = ibuf != nullptr ? ibuf : obuf;
    pad_netlist = reference->get_parent_netlist();
    PEX_IUO_CHECK(pad_netlist != nullptr, "pad_netlist");
    bool forced_top = false;
    // A bidirectional pin has one pad. If its buffers are in different netlists, neither holds
    // both, so the pad goes to the top port's netlist and takes that port's name.
    if (ibuf != nullptr && obuf != nullptr && ibuf->get_parent_netlist() != obuf->get_parent_netlist()) {
        pad_netlist = top_bp->get_parent_netlist();
        forced_top = true;
        pex_post_message(pex_msg_bidir_pad_in_top_partition(top_bp->get_string_hpath()));
    }
    ZAL_NAMESPACE* name_space = pad_netlist != nullptr ? pad_netlist->get_namespace() : nullptr;
    PEX_IUO_CHECK(name_space != nullptr, "name_space");
    if (ibuf != nullptr && obuf != nullptr) {
        pex_debug_printf("ibuf %s", ibuf->get_string_hpath().c_str());
        pex_debug_printf("obuf %s", obuf->get_string_hpath().c_str());
        pex_debug_printf("bp %s", top_bp->get_string_hpath().c_str());
    }

    // The port whose name the pad takes: the top port, or the port of the
    // partition that holds the buffers.
    KRB_ATOM_NODE* named = top_bp;
    if (!forced_top) {
        if (ibuf != nullptr) {
            KRB_ATOM_OTERM* oterm = top_bp->get_output_term_by_type(DB_PORT_OUT, 0);
            PEX_IUO_CHECK(oterm != nullptr, "oterm");
            // The buffer's input is the only hierarchical load of the top port, and its local
            // source is the port of the buffer's own netlist. For a buffer beside the top port
            // that is the top port again.
            KRB_ATOM_ITERM* load = oterm->get_only_fanout_or_die(KRB_TRAVERSE::HIERARCHICAL);
            KRB_ATOM_OTERM* driver = load->get_source(KRB_TRAVERSE::LOCAL);
            KRB_ATOM_NODE* bp = driver != nullptr ? driver->get_node() : nullptr;
            PEX_IUO_CHECK(bp != nullptr && bp->is_port(), "bp->is_port()");
            named = bp;
        }
        if (obuf != nullptr) {
            KRB_ATOM_ITERM* iterm = top_bp->get_input_term_by_type(DB_DATA_IN, 0);
            PEX_IUO_CHECK(iterm != nullptr, "iterm");
            KRB_ATOM_OTERM* source = iterm->get_source(KRB_TRAVERSE::HIERARCHICAL);
            // The other direction: the buffer's output must have a single local load, and that
            // load is the port through which the signal leaves the netlist. With both buffers
            // present this runs last, so the output side's port gives the name.
            KRB_ATOM_ITERM* load = source != nullptr ? source->get_only_fanout_or_die(KRB_TRAVERSE::LOCAL) : nullptr;
            KRB_ATOM_NODE* bp = load != nullptr ? load->get_node() : nullptr;
            PEX_IUO_CHECK(bp != nullptr && bp->is_port(), "bp->is_port()");
            named = bp;
        }
    }
    const std::string& path = named->get_string_hpath();
    const std::string_view unit = krb_get_unit_name(path);
    const std::string leaf = pex_insert_util_paren_name(std::string(unit)) + "~pad";
    // Relies on the unit name being the tail of the path. With unit name "bus[3]", the last 6
    // characters are cut off and "bus(3)~pad" is put in their place. The brackets in the rest of
    // the path stay.
    text = path.substr(0, path.size() - unit.size()) + leaf;

    // The name sits beside the named port's name when that lies in the
    // namespace, else right under the namespace root.
    ZAL_INSTANCE_NAME* root = name_space->get_rooted_at();
    ZAL_INSTANCE_NAME* parent = root;
    if (ZAL_INSTANCE_NAME* port_name = named->get_instance_name();
        port_name != nullptr && port_name->get_namespace() == name_space && port_name->get_parent() != nullptr)
        parent = port_name->get_parent();
    pex_debug_printf("Trying to create iname %s in %s", leaf.c_str(), parent->get_hierarchy_path().c_str());
    ZAL_INSTANCE_NAME* iname = name_space->create_instance_name_from_path(leaf, parent, false);
    PEX_IUO_CHECK(iname != nullptr, "iname");
    PEX_IUO_CHECK(iname->get_namespace() == pad_netlist->get_namespace(),
                  "iname->get_namespace() == (*pad_netlist)->get_namespace()");

    // The order matters. Names from both directions are gathered first, so that a conflict between
    // the input and output side is seen, and losing options are destroyed before the transfer. The
    // lists hold names, not options, so nothing in them goes stale when options are destroyed in
    // between.
    TARGET_LIST moved, copied;
    if (ibuf != nullptr) collect_input_path_options(moved, copied, top_bp, ibuf);
    if (obuf != nullptr) collect_output_path_options(moved, copied, top_bp, obuf);
    resolve_conflicting_options(top_bp, moved, copied);
    transfer_options(iname, moved, copied);
    return iname;
}

// Moves or copies the options in one of two ways, chosen by the switch: handing over the option
// objects themselves, or rebuilding them through move_options.
void PEX_INSERT_UTIL::transfer_options(ZAL_INSTANCE_NAME* iname, const TARGET_LIST& moved,
                                       const TARGET_LIST& copied) const
{
    if (pex_iuo_transient_options()) {
        for (ZAL_INSTANCE_NAME* target : moved) {
            // The pad's name may already have existed and been gathered as a source. Its options
            // are then where they belong.
            if (target == iname) continue;
            // A copy of the list, because adopting an option takes it away from target while the
            // loop is running.
            const std::vector<ZAL_OPTION*> options = target->options();
            for (ZAL_OPTION* option : options) iname->adopt_option(option);
        }
        for (ZAL_INSTANCE_NAME* group : copied) {
            const std::vector<ZAL_OPTION*> options = group->options();
            for (ZAL_OPTION* option : options) iname->duplicate_option(option);
        }
        return;
    }
    for (ZAL_INSTANCE_NAME* target : moved)
        if (target != iname) move_options(target, iname, true);
    for (ZAL_INSTANCE_NAME* group : copied) move_options(group, iname, false);
}

ZAL_INSTANCE_NAME* PEX_INSERT_UTIL::create_pad_instance_name(KRB_ATOM_NODE* port, KRB_ATOM_NODE* ibuf,
                                                             KRB_ATOM_NODE* obuf, KRB_ATOM_NETLIST** pad_netlist) const
{
    std::string text;
    KRB_ATOM_NETLIST* netlist = nullptr;
    ZAL_INSTANCE_NAME* iname = make_pad_name(port, ibuf, obuf, text, netlist);
    // The caller may pass null when it does not need the netlist. The atom name in text is dropped
    // in this form.
    if (pad_netlist != nullptr) *pad_netlist = netlist;
    return iname;
}

bool PEX_INSERT_UTIL::create_pad_instance_name(KRB_ATOM_NODE* port, KRB_ATOM_NODE* ibuf, KRB_ATOM_NODE* obuf,
                                               std::string& name, KRB_ATOM_NETLIST*& netlist) const
{
    return make_pad_name(port, ibuf, obuf, name, netlist) != nullptr;
}

// Works in two phases: a strict walk down a single path to the buffer, then a breadth-first walk
// through all the blackboxes behind it. Source options count in the first phase only. The lists
// are added to, not cleared, so the output path can be gathered into the same ones.
void PEX_INSERT_UTIL::collect_input_path_options(TARGET_LIST& moved, TARGET_LIST& copied, KRB_ATOM_NODE* top_bp,
                                                 KRB_ATOM_NODE* ibuf) const
{
    PEX_IUO_CHECK(top_bp != nullptr && top_bp->is_port(), "top_bp && top_bp->is_port()");
    PEX_IUO_CHECK(ibuf != nullptr && ibuf->is_io_ibuf(), "ibuf->is_io_ibuf()");
    // Down from the top port to the buffer.
    KRB_ATOM_NODE* bp = top_bp;
    for (int steps = PEX_IUO_PATH_STEPS;;) {
        pex_iuo_gather(moved, copied, bp, true);
        KRB_ATOM_OTERM* bp_oterm = bp->get_output_term_by_type(DB_PORT_OUT, 0);
        PEX_IUO_CHECK(bp_oterm != nullptr, "bp_oterm");
        // A branch before the buffer is an error here: options of a shared connection could not be
        // given to one pad.
        PEX_IUO_CHECK(bp_oterm->get_number_of_fanout(KRB_TRAVERSE::LOCAL) == 1,
                      "bp_oterm->get_number_of_fanout(KRB_TRAVERSE::LOCAL) == 1");
        KRB_ATOM_ITERM* dest_iterm = bp_oterm->get_first_fanout(KRB_TRAVERSE::LOCAL);
        PEX_IUO_CHECK(dest_iterm != nullptr, "dest_iterm");
        KRB_ATOM_NODE* dest_node = dest_iterm->get_node();
        PEX_IUO_CHECK(dest_node != nullptr, "dest_node");
        if (--steps <= 0) PEX_IUO_FAIL(PEX_IUO_TOO_MANY);
        bool is_box = false;
        KRB_ATOM_NODE* next = pex_iuo_child_port(dest_node, dest_iterm, is_box);
        if (is_box) {
            PEX_IUO_CHECK(next != nullptr, "bp");
            // Only this line advances the walk. A load that is neither an enterable box nor ibuf
            // leaves bp unchanged, and the loop then repeats until the step limit reports the
            // failure.
            bp = next;
        } else if (dest_node == ibuf) {
            break;
        }
    }
    // Behind the buffer, through every blackbox its output feeds.
    std::deque<KRB_ATOM_NODE*> queue;
    if (KRB_ATOM_OTERM* out = ibuf->get_output_term_by_type(DB_BUFFER_OUT, 0)) {
        // Branching is normal behind the buffer, so every local load is tried, and those that are
        // not blackboxes with a child port are passed over.
        for (KRB_ATOM_ITERM* load : out->fanout(KRB_TRAVERSE::LOCAL)) {
            bool is_box = false;
            if (KRB_ATOM_NODE* next = pex_iuo_child_port(load->get_node(), load, is_box)) queue.push_back(next);
        }
    }
    for (int steps = PEX_IUO_QUEUE_STEPS; !queue.empty();) {
        KRB_ATOM_NODE* port = queue.front();
        queue.pop_front();
        PEX_IUO_CHECK(port->is_port(), "bp->is_port()");
        pex_iuo_gather(moved, copied, port, false);
        if (KRB_ATOM_OTERM* out = port->get_output_term_by_type(DB_PORT_OUT, 0)) {
            for (KRB_ATOM_ITERM* dst_iterm : out->fanout(KRB_TRAVERSE::LOCAL)) {
                PEX_IUO_CHECK(dst_iterm != nullptr, "dst_iterm");
                KRB_ATOM_NODE* dst_node = dst_iterm->get_node();
                PEX_IUO_CHECK(dst_node != nullptr, "dst_node");
                bool is_box = false;
                if (KRB_ATOM_NODE* next = pex_iuo_child_port(dst_node, dst_iterm, is_box)) queue.push_back(next);
            }
        }
        // Ports are not marked as visited, so this limit is what ends the walk if the connections
        // form a loop.
        if (--steps <= 0) PEX_IUO_FAIL(PEX_IUO_TOO_MANY);
    }
}

// Follows the drivers from the top port into the blackboxes until obuf is the source. Each source
// must have exactly one local load. There is no second phase: nothing beyond the output buffer is
// gathered.
void PEX_INSERT_UTIL::collect_output_path_options(TARGET_LIST& moved, TARGET_LIST& copied, KRB_ATOM_NODE* top_bp,
                                                  KRB_ATOM_NODE* obuf) const
{
    PEX_IUO_CHECK(top_bp != nullptr && top_bp->is_port(), "top_bp && top_bp->is_port()");
    PEX_IUO_CHECK(obuf != nullptr && obuf->is_io_obuf(), "obuf->is_io_obuf()");
    KRB_ATOM_NODE* bp = top_bp;
    for (int steps = PEX_IUO_PATH_STEPS;;) {
        pex_iuo_gather(moved, copied, bp, true);
        KRB_ATOM_ITERM* bp_iterm = bp->get_input_term_by_type(DB_DATA_IN, 0);
        PEX_IUO_CHECK(bp_iterm != nullptr, "bp_iterm");
        KRB_ATOM_OTERM* source_oterm = bp_iterm->get_source(KRB_TRAVERSE::LOCAL);
        PEX_IUO_CHECK(source_oterm != nullptr, "source_oterm");
        PEX_IUO_CHECK(source_oterm->get_number_of_fanout(KRB_TRAVERSE::LOCAL) == 1,
                      "source_oterm->get_number_of_fanout(KRB_TRAVERSE::LOCAL) == 1");
        KRB_ATOM_NODE* source_node = source_oterm->get_node();
        PEX_IUO_CHECK(source_node != nullptr, "source_node");
        if (--steps <= 0) PEX_IUO_FAIL(PEX_IUO_TOO_MANY);
        bool is_box = false;
        KRB_ATOM_NODE* next = pex_iuo_child_port(source_node, source_oterm, is_box);
        if (is_box) {
            PEX_IUO_CHECK(next != nullptr, "bp");
            bp = next;
        } else if (source_node == obuf) {
            break;
        }
    }
}

// Makes sure each option name reaches the pad with one value, unless several are allowed. First
// all options are indexed, then each name with two or more values is judged, reported and cleaned
// up. An equal value on several names is no conflict, and those options all stay.
void PEX_INSERT_UTIL::resolve_conflicting_options(KRB_ATOM_NODE* top_bp, const TARGET_LIST& moved,
                                                  const TARGET_LIST& copied) const
{
    using PAIR = std::pair<std::string, std::string>;
    std::map<std::string, std::set<std::string>> values_by_name;
    std::map<PAIR, ZAL_INSTANCE_NAME*> option_value_to_iname_map;
    std::map<PAIR, ZAL_OPTION*> iname_option_value_to_option_map;
    // Every option with its name and value text, in visiting order.
    std::vector<std::pair<PAIR, ZAL_OPTION*>> visited;
    for (const TARGET_LIST* list : {&moved, &copied}) {
        for (ZAL_INSTANCE_NAME* target : *list) {
            for (ZAL_OPTION* option : target->options()) {
                const std::string name = option->get_name();
                const std::string& value = option->get_value_str();
                values_by_name[name].insert(value);
                // For a name and value found on several targets the last one visited stays, and
                // groups come after ports. This target stands for the value both in the warning
                // and in the user-written test.
                option_value_to_iname_map[{name, value}] = target;
                iname_option_value_to_option_map[{name + target->get_hierarchy_path(), value}] = option;
                // The maps keep one option per key, so duplicates are overwritten there. This list
                // keeps them all, which the removal below needs to reach every holder of a losing
                // value.
                visited.push_back({{name, value}, option});
            }
        }
    }
    // Two steps: name and value give the target, then the name joined with that target's path,
    // plus the value, gives the option. The joined key must be built exactly as it was when filled
    // in above.
    auto option_of = [&](const std::string& name, const std::string& value) -> ZAL_OPTION* {
        auto query = option_value_to_iname_map.find({name, value});
        PEX_IUO_CHECK(query != option_value_to_iname_map.end(), "query != option_value_to_iname_map.end()");
        auto option_query = iname_option_value_to_option_map.find({name + query->second->get_hierarchy_path(), value});
        PEX_IUO_CHECK(option_query != iname_option_value_to_option_map.end(),
                      "option_query != iname_option_value_to_option_map.end()");
        PEX_IUO_CHECK(option_query->second->get_assignment() != nullptr, "assignment");
        return option_query->second;
    };

    for (const auto& [name, values] : values_by_name) {
        if (values.size() < 2) continue;
        // One value that is generated or scoped is enough to make the whole set a conflict, even
        // if the variable takes several values.
        bool tolerated = true;
        for (const std::string& value : values) {
            const ZAL_ASSIGNMENT* assignment = option_of(name, value)->get_assignment();
            if (!pex_iuo_user_written(assignment) || !wob_variable_takes_multiple_values(assignment->get_wob_type()))
                tolerated = false;
        }
        if (tolerated) continue;

        std::vector<MSG_POST*> values_listed;
        for (const std::string& value : values)
            values_listed.push_back(
                pex_msg_conflicting_io_assignment(option_value_to_iname_map[{name, value}]->get_short_hpath(), value));
        std::string kept;
        bool kept_set = false;
        // The set is sorted as text, so "first" means smallest by character, not nearest to the
        // pin: "10" comes before "9". If "2.5 V" is generated and "3.3 V" user-written, "3.3 V" is
        // kept. If both are user-written, "2.5 V" is.
        for (const std::string& value : values) {
            if (!kept_set && pex_iuo_user_written(option_of(name, value)->get_assignment())) {
                kept = value;
                kept_set = true;
            }
        }
        if (!kept_set) kept = *values.begin();
        // Every option carrying a losing value goes, on whichever name it
        // sits.
        for (const auto& [key, option] : visited) {
            if (key.first != name || key.second == kept) continue;
            option->get_assignment()->destroy_option(option);
        }
        MSG_POST* warning = pex_msg_conflicting_io_assignment_top(name, top_bp->get_string_hpath(), kept);
        for (MSG_POST* sub : values_listed) warning->add_msg(sub);
        pex_post_message(warning);
    }
}

// Rebuilds each assignment of src in dst's namespace instead of handing over the option, so src
// and dst may lie in different namespaces. Everything is created first and destroyed at the end,
// since the copies are made from the originals.
void PEX_INSERT_UTIL::move_options(ZAL_INSTANCE_NAME* src, ZAL_INSTANCE_NAME* dst, bool move) const
{
    gen_hack_warning(PEX_IUO_SOURCE, __LINE__, "periphery", 0, "Use adopt/duplicate_option rather than this function");
    PEX_IUO_CHECK(src != nullptr, "src");
    PEX_IUO_CHECK(dst != nullptr, "dst");
    ZAL_NAMESPACE* src_ns = src->get_namespace();
    PEX_IUO_CHECK(src_ns != nullptr, "src_ap_inst");
    ZAL_NAMESPACE* dst_ns = dst->get_namespace();
    PEX_IUO_CHECK(dst_ns != nullptr, "dst_ap_inst");
    pex_debug_printf_if(m_debug, "Following assignments moved from %s(or its group) to %s", src->get_short_hpath().c_str(),
                        dst->get_short_hpath().c_str());

    std::vector<ZAL_OPTION*> removed;
    std::vector<ZAL_ASSIGNMENT*> emptied;
    // A copy of the list, which stays valid whatever happens to src's own options during the call.
    const std::vector<ZAL_OPTION*> options = src->options();
    // Taken first: copies made below may name the source as their from-end.
    const std::vector<ZAL_OPTION*> source_options = src->source_options();
    for (ZAL_OPTION* option : options) {
        ZAL_ASSIGNMENT* src_assign = option->get_assignment();
        PEX_IUO_CHECK(src_assign != nullptr, "src_assign");
        pex_debug_printf_if(m_debug, "\t\tOption: %s (val: %s)", option->get_name().c_str(),
                            src_assign->get_value_str().c_str());
        const ZAL_SECTION* src_section = src_assign->get_section();
        PEX_IUO_CHECK(src_section != nullptr, "src_section");
        ZAL_SECTION* dst_section = pex_iuo_destination_section(src_section, src_ns, dst_ns);

        ZAL_CREATE_ASGN_INFO info(src_section->get_type(), src_assign->get_wob_type(), src_assign->get_value_str());
        info.section_name = src_section->get_name();
        info.source_text = src_assign->get_source_str();
        info.target_text = src_assign->get_target_str();
        info.origin_text = src_assign->get_origin_str();
        info.parameter = src_assign->get_parameter();
        // Only arguments that are present are added, so an absent argument does not turn into a
        // present but empty one.
        for (int type = 0; type <= PEX_IUO_LAST_ARGUMENT; ++type)
            if (src_assign->get_arguments().has_argument(type))
                info.arguments.add_argument(type, src_assign->get_arguments().get_argument(type));
        ZAL_ASSIGNMENT* dst_assign = dst_section->create_assignment(info);
        PEX_IUO_CHECK(dst_assign != nullptr && dst_assign->get_section() != nullptr, "dst_assign->get_section()");

        ZAL_OPTION_TARGET* from = option->get_from_target();
        // The from-end is dropped only if the option changes namespace and the from-end is not
        // already in the destination's. The option is then still created, but without a from-end.
        // Within one namespace it is kept as it was.
        if (from != nullptr && from->get_option_namespace() != dst_ns && src_ns != dst_ns) {
            gen_hack_warning(PEX_IUO_SOURCE, __LINE__, "periphery", 0,
                             "Don't ignore cross-partition P2Ps...we need a plan to address them.");
            pex_debug_printf("Ignoring 'from' part of cross-partition P2P assignment %s from '%s' to '%s'.",
                             wob_variable_type_to_string(src_assign->get_wob_type()).c_str(),
                             pex_iuo_short_name(from).c_str(), dst->get_short_hpath().c_str());
            from = nullptr;
        }
        dst_assign->create_option(dst, dst, from);
        if (move && src_assign->get_wob_type() != PEX_IUO_COPIED_VARIABLE) {
            removed.push_back(option);
            // One assignment can own several options of src. Listing it once keeps it from being
            // destroyed twice below.
            if (std::find(emptied.begin(), emptied.end(), src_assign) == emptied.end()) emptied.push_back(src_assign);
        }
    }
    for (ZAL_OPTION* option : source_options) {
        dst->duplicate_source_option(option);
        // An option with src at both ends is in both lists and was dealt with by the loop above.
        // Adding it again would destroy it a second time.
        if (move && option->get_target() != option->get_from_target()) removed.push_back(option);
    }
    // A source option hangs on its target: it leaves through its assignment.
    for (ZAL_OPTION* option : removed) option->get_assignment()->destroy_option(option);
    for (ZAL_ASSIGNMENT* assignment : emptied)
        if (!assignment->has_options()) assignment->get_section()->destroy_assignment(assignment);
}

#undef PEX_IUO_CHECK
#undef PEX_IUO_FAIL
