/*
 * Collects records of netlist changes and writes them as one table into the current report folder.
 * A record names a node by id, holds its ports as symbols and takes its index from a counter
 * shared by the whole process, so indexes tell which record was built first. Adding a record fills
 * in a missing reason from the reason stack and a missing operation from the current algorithm,
 * then folds it into the node's earlier record where the pair says no more than one of them would.
 * Flushing sorts the records by node name, turns them into rows, merges these into a table of the
 * same name if there is one, and clears the collection. Clearing also drops the current algorithm,
 * which therefore has to be set again before more records rely on it; the reason stack is left
 * alone. The destructor flushes whatever is still held.
 */
#include "fitter/gande/gande_kub_table.h"

#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_env.h"

#include "comp_tov/tov_root.h"
#include "comp_zof_facade/cmp_facade.h"
#include "db_kip/kip_translator.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_kub/kub_folder_object.h"
#include "db_kub/kub_report.h"
#include "db_kub/kub_table_object.h"
#include "db_kub/kub_util.h"
#include "db_nep/nep_info.h"
#include "db_zal/zal_instance_name.h"
#include "db_zal/zal_namespace.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_msg/msg_destructor_report.h"
#include "kfm_tst/tst_regtest.h"

#include <algorithm>
#include <cstdarg>
#include <exception>
#include <cstdio>

namespace {

constexpr const char* GANDE_KUB_TABLE_SOURCE = "fitter/gande/gande_kub_table";
constexpr const char* FITTER_NETLIST_OPTIMIZATIONS_NO_RETIME_FOOTER =
    "Note: Retiming optimizations are not included in this table";

// The internal error of a formatted condition, cut at 4096 characters.
[[noreturn]] __attribute__((format(printf, 1, 2))) void kub_internal_error(const char* format, ...)
{
    char text[4097];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    // This has to come before the report, since control does not return here after it.
    va_end(args);
    GANDE_INTERNAL_ERROR(text, GANDE_KUB_TABLE_SOURCE);
}

// The "no port" symbols, interned once.
BLIX no_oport()
{
    // A local static is set on the first call, so the translator is not asked during program
    // start-up.
    static const BLIX symbol = KIP_TRANSLATOR::get_max_oport_symbol();
    return symbol;
}

BLIX no_iport()
{
    static const BLIX symbol = KIP_TRANSLATOR::get_max_iport_symbol();
    return symbol;
}

// Both ends are exclusive in these three checks. flush() uses the checked numbers as indexes into
// the action, type and reason name maps, so a value that slips past would read the wrong entry or
// run off the map.
bool is_valid_action(int action) { return GANDE_KUB_NO_ACTION < action && action < GANDE_KUB_MAX_ACTION; }
bool is_valid_reason(int reason) { return GANDE_KUB_NO_REASON < reason && reason < GANDE_KUB_MAX_REASON; }
bool is_valid_operation(int operation) { return GANDE_NO_TABLE < operation && operation < GANDE_MAX_TABLE; }

const TOV_DESIGN* current_tov_design()
{
    TOV_ROOT* root = TOV_ROOT::get();
    return root != nullptr ? root->get_design() : nullptr;
}

// The partition holding a name; null without a partitioned design or when
// no partition holds the name.
const TOV_PARTITION* partition_of(const ZAL_INSTANCE_NAME* name)
{
    const TOV_DESIGN* design = current_tov_design();
    return design != nullptr ? design->get_partition(name) : nullptr;
}

// Gives text for an error message only, so an unknown partition or one without a name yields an
// empty string, not a second error.
std::string partition_path(int id)
{
    const TOV_DESIGN* design = current_tov_design();
    const TOV_PARTITION* partition = design != nullptr ? design->get_partition_by_id(id) : nullptr;
    return partition != nullptr && partition->get_instance_name() != nullptr
               ? partition->get_instance_name()->get_short_hpath()
               : std::string();
}

// Self-test state: decided by the first table of the process, run at most
// once.
bool s_self_test_decided = false;

} // namespace

// Goes up by one for each record built by the full constructor. Copies keep the index of their
// source, which is how add_netlist_modification() knows a record it already holds.
std::uint32_t GANDE_KUB_NETLIST_MOD::s_static_index = 0;

// ---- records --------------------------------------------------------------------

GANDE_KUB_NETLIST_MOD::GANDE_KUB_NETLIST_MOD()
    : m_nep_type(KRB_MAXIMUM_WYSIWYG_TYPE_ENUM), m_output_port(no_oport().value()),
      m_dest_nep_type(KRB_MAXIMUM_WYSIWYG_TYPE_ENUM), m_dest_input_port(no_iport().value()),
      m_dest_output_port(no_oport().value())
{
}

// The nodes and terminals are only checked here, not stored; just the name's id survives, with 0
// for a null name. The destination side starts out with no type and no ports, and the setters fill
// it in later.
GANDE_KUB_NETLIST_MOD::GANDE_KUB_NETLIST_MOD(const ZAL_INSTANCE_NAME* name, int wysiwyg_type, int action,
                                             int operation, int reason, const KRB_ATOM_NODE* source_node,
                                             const KRB_ATOM_NODE* dest_node, const KRB_ATOM_OTERM* source_oterm,
                                             const KRB_ATOM_OTERM* dest_oterm)
    : m_operation(operation), m_action(action), m_reason(reason), m_node_name_id(name != nullptr ? name->get_id() : 0),
      m_nep_type(wysiwyg_type), m_output_port(no_oport().value()), m_dest_nep_type(KRB_MAXIMUM_WYSIWYG_TYPE_ENUM),
      m_dest_input_port(no_iport().value()), m_dest_output_port(no_oport().value())
{
    set_tov_id(name);
    if (!is_valid_action(action))
        GANDE_INTERNAL_ERROR("0 < int(action) && int(action) < GANDE_KUB_MAX_ACTION", GANDE_KUB_TABLE_SOURCE);
    m_index = s_static_index++;
    if (action == GANDE_KUB_MERGED_PLL_ACTION) {
        if (!(source_node != nullptr || source_oterm != nullptr))
            GANDE_INTERNAL_ERROR("(source_node != 0) || (source_oterm != 0)", GANDE_KUB_TABLE_SOURCE);
        // A merged PLL is described either by nodes or by terminals. Once a source terminal is
        // given, the destination terminal is required and both nodes must be null.
        if (source_oterm != nullptr) {
            if (dest_oterm == nullptr) GANDE_INTERNAL_ERROR("dest_oterm != 0", GANDE_KUB_TABLE_SOURCE);
            if (!(source_node == nullptr && dest_node == nullptr))
                GANDE_INTERNAL_ERROR("(source_node == 0) && (dest_node == 0)", GANDE_KUB_TABLE_SOURCE);
            // A record made from terminals is shown indented: flush() writes its name as plain
            // text after three spaces, not as a name cell.
            m_indent_size = 3;
        }
    }
}

// Both the node's name and the destination's name pass through here, because one record has room
// for one partition and get_iname() looks up both ids in it.
void GANDE_KUB_NETLIST_MOD::set_tov_id(const ZAL_INSTANCE_NAME* name)
{
    if (name == nullptr) return;
    const TOV_PARTITION* partition = partition_of(name);
    // Names outside every partition (no partitioned design) stay in the
    // global namespace.
    if (partition == nullptr) return;
    const int id = partition->get_id();
    if (!(id >= 0)) GANDE_INTERNAL_ERROR("id >= 0", GANDE_KUB_TABLE_SOURCE);
    if (m_partition_id <= 0) m_partition_id = id;
    // A positive id stays fixed. With 2 stored, another name from partition 2 passes, while one
    // from partition 5 raises the error, which gives both ids and paths.
    if (m_partition_id != id)
        kub_internal_error("A single netlist mod is affecting partitions %d (%s) and %d (%s)", m_partition_id,
                           partition_path(m_partition_id).c_str(), id, partition_path(id).c_str());
}

// Turns a stored id back into a name through the namespace of the record's partition, or the
// global one while no partition is set. Id 0 stands for no name and gives null; any other id that
// can't be resolved is an internal error, so callers see null only for a nameless node.
const ZAL_INSTANCE_NAME* GANDE_KUB_NETLIST_MOD::get_iname(std::uint32_t id) const
{
    if (id == 0) return nullptr;
    const ZAL_INSTANCE_NAME* name = nullptr;
    if (m_partition_id >= 0) {
        const TOV_DESIGN* design = current_tov_design();
        const TOV_PARTITION* partition = design != nullptr ? design->get_partition_by_id(m_partition_id) : nullptr;
        const ZAL_NAMESPACE* ns = partition != nullptr ? partition->get_zal() : nullptr;
        if (ns != nullptr) name = ns->get_instance_name(id);
    } else if (const ZAL_NAMESPACE* ns = zal_get_global_namespace()) {
        name = ns->get_instance_name(id);
    }
    if (name == nullptr) GANDE_INTERNAL_ERROR("iname", GANDE_KUB_TABLE_SOURCE);
    return name;
}

// May raise the partition error of set_tov_id(), in which case the destination id is left
// unchanged. A null name stores 0 and leaves the partition as it was.
void GANDE_KUB_NETLIST_MOD::set_dest_node(const ZAL_INSTANCE_NAME* name)
{
    set_tov_id(name);
    m_dest_name_id = name != nullptr ? name->get_id() : 0;
}

// Ports are kept as symbols, so a port type is translated on the way in here and back again in
// get_output_port(). The destination ports work the same way.
void GANDE_KUB_NETLIST_MOD::set_output_port(DB_OUTPUT_PORT_TYPE type)
{
    set_output_port(KIP_TRANSLATOR::get_oport_symbol_by_type(type));
}

void GANDE_KUB_NETLIST_MOD::set_dest_input_port(DB_INPUT_PORT_TYPE type)
{
    set_dest_input_port(KIP_TRANSLATOR::get_iport_symbol_by_type(type));
}

void GANDE_KUB_NETLIST_MOD::set_dest_output_port(DB_OUTPUT_PORT_TYPE type)
{
    set_dest_output_port(KIP_TRANSLATOR::get_oport_symbol_by_type(type));
}

DB_OUTPUT_PORT_TYPE GANDE_KUB_NETLIST_MOD::get_output_port() const
{
    return KIP_TRANSLATOR::get_output_port_type_by_symbol(BLIX(m_output_port));
}

DB_INPUT_PORT_TYPE GANDE_KUB_NETLIST_MOD::get_dest_input_port() const
{
    return KIP_TRANSLATOR::get_input_port_type_by_symbol(BLIX(m_dest_input_port));
}

DB_OUTPUT_PORT_TYPE GANDE_KUB_NETLIST_MOD::get_dest_output_port() const
{
    return KIP_TRANSLATOR::get_output_port_type_by_symbol(BLIX(m_dest_output_port));
}

void GANDE_KUB_NETLIST_MOD::get_port_str(std::string& out) const
{
    // Cleared first because flush() passes the same string for every row; a record without a port
    // would otherwise show the port of the row before.
    out.clear();
    if (BLIX(m_output_port) == no_oport()) return;
    // A port's name depends on the type of the node it belongs to, so a port without a type can't
    // be named.
    if (m_nep_type == KRB_MAXIMUM_WYSIWYG_TYPE_ENUM)
        GANDE_INTERNAL_ERROR("m_nep_type != KRB_MAXIMUM_WYSIWYG_TYPE_ENUM", GANDE_KUB_TABLE_SOURCE);
    out = NEP_INFO::get_output_port_map_value(m_nep_type, get_output_port(), 1).name;
}

void GANDE_KUB_NETLIST_MOD::get_dest_port_str(std::string& out) const
{
    out.clear();
    const bool has_input = BLIX(m_dest_input_port) != no_iport();
    const bool has_output = BLIX(m_dest_output_port) != no_oport();
    if (!has_input && !has_output) return;
    if (m_dest_nep_type == KRB_MAXIMUM_WYSIWYG_TYPE_ENUM)
        GANDE_INTERNAL_ERROR("m_dest_nep_type != KRB_MAXIMUM_WYSIWYG_TYPE_ENUM", GANDE_KUB_TABLE_SOURCE);
    // The input port wins if both an input and an output port are set.
    out = has_input ? NEP_INFO::get_input_port_map_value(m_dest_nep_type, get_dest_input_port(), 1).name
                    : NEP_INFO::get_output_port_map_value(m_dest_nep_type, get_dest_output_port(), 1).name;
}

// Orders records by when they were built. Two records with one index are an error here, so this
// must not be given a record together with its copy.
bool GANDE_KUB_NETLIST_MOD_CHRONO_COMPARATOR::operator()(const GANDE_KUB_NETLIST_MOD& lhs,
                                                         const GANDE_KUB_NETLIST_MOD& rhs) const
{
    if (lhs.get_index() == rhs.get_index()) GANDE_INTERNAL_ERROR("lhs_index != rhs_index", GANDE_KUB_TABLE_SOURCE);
    return lhs.get_index() < rhs.get_index();
}

// Orders by node name, then by index, then by action. Different ids whose names compare as equal
// fall through to the index, so the order stays well defined.
bool GANDE_KUB_NETLIST_MOD_COMPARATOR::operator()(const GANDE_KUB_NETLIST_MOD& lhs,
                                                  const GANDE_KUB_NETLIST_MOD& rhs) const
{
    if (lhs.get_node_name_id() != rhs.get_node_name_id()) {
        // Ids are unique in the process: the registry gives the same names as
        // the partitions' namespaces, without their lookups.
        const ZAL_NAME_MGR* names = zal_get_current_name_mgr();
        const ZAL_INSTANCE_NAME* left = lhs.get_node_name_id() != 0 ? names->get_iname(lhs.get_node_name_id()) : nullptr;
        const ZAL_INSTANCE_NAME* right = rhs.get_node_name_id() != 0 ? names->get_iname(rhs.get_node_name_id()) : nullptr;
        if (left != right) {
            // At most one side is null here, since equal pointers were ruled out above; the
            // nameless record goes first.
            if (left == nullptr || right == nullptr) return left == nullptr;
            const int order = left->compare(right);
            if (order != 0) return order < 0;
        }
    }
    if (lhs.get_index() != rhs.get_index()) return lhs.get_index() < rhs.get_index();
    return lhs.get_action() < rhs.get_action();
}

// ---- the table --------------------------------------------------------------------

std::string GANDE_KUB_TABLE::get_table_name(const std::string& folder_name)
{
    return folder_name + " " + KUB_NETLIST_OPTIMIZATIONS;
}

// Finds the table that flush() put into the current folder, by building the same name from the
// folder's name. Gives null when there is no report or no current folder, but a missing
// environment is an error.
KUB_TABLE_OBJECT* GANDE_KUB_TABLE::get_kub_table()
{
    GANDE_ENV* env = GANDE_ENV::get_env();
    if (env == nullptr) GANDE_INTERNAL_ERROR("env", GANDE_KUB_TABLE_SOURCE);
    KUB_REPORT* report = env->get_cmp() != nullptr ? env->get_cmp()->get_report() : nullptr;
    KUB_FOLDER_OBJECT* folder = report != nullptr ? report->get_current_folder() : nullptr;
    if (folder == nullptr) return nullptr;
    return dynamic_cast_to_KUB_TABLE_OBJECT(folder->find_object(get_table_name(folder->get_name())));
}

GANDE_KUB_TABLE::GANDE_KUB_TABLE(GANDE_ENV* env) : m_env(env)
{
    set_up_report_table();
    if (!s_self_test_decided) {
        // Set before the run, so that an error thrown by the self-test does not make the next
        // table try it again.
        s_self_test_decided = true;
        run_self_test();
    }
}

GANDE_KUB_TABLE::~GANDE_KUB_TABLE()
{
    // While an error unwinds the stack the table is left mid-operation:
    // only that error is reported, the table posts nothing of its own.
    const bool unwinding = std::uncaught_exceptions() > m_uncaught_exceptions;
    // An exception leaving a destructor would end the program, so none may get out: a failed flush
    // is posted, and a failure of the posting itself is swallowed.
    try {
        flush();
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION& error) {
        try {
            if (!unwinding) MSG_INTERNAL_ERROR::post(error);
        } catch (...) {
        }
    } catch (...) {
    }
    // A reason still on the stack means a push_reason() without its pop_reason(). During unwinding
    // the pops may have been skipped for good cause, so nothing is said then.
    if (!unwinding && !m_reasons.empty())
        msg_post_internal_error_from_destructor("m_reasons.size() == 0", "GANDE", GANDE_KUB_TABLE_SOURCE, __LINE__);
}

// The records are copied deeply, with their indexes. A source without data leaves the map null
// here, and add_netlist_modification() creates it on demand.
GANDE_KUB_TABLE::GANDE_KUB_TABLE(const GANDE_KUB_TABLE& other)
    : m_env(other.m_env), m_current_algorithm(other.m_current_algorithm), m_reasons(other.m_reasons)
{
    if (other.table_has_data()) {
        m_netlist_mods = std::make_unique<MOD_SET>(*other.m_netlist_mods);
        m_num_mods = other.m_num_mods;
    }
}

GANDE_KUB_TABLE& GANDE_KUB_TABLE::operator=(const GANDE_KUB_TABLE& other)
{
    // Without this check the reset below would destroy the very records that are to be copied.
    if (this == &other) return *this;
    m_env = other.m_env;
    m_current_algorithm = other.m_current_algorithm;
    m_reasons = other.m_reasons;
    // Dropped before the source is looked at, so that assigning from an empty table leaves this
    // one empty too.
    m_netlist_mods.reset();
    m_num_mods = 0;
    if (other.table_has_data()) {
        m_netlist_mods = std::make_unique<MOD_SET>(*other.m_netlist_mods);
        m_num_mods = other.m_num_mods;
    }
    return *this;
}

void GANDE_KUB_TABLE::set_up_report_table()
{
    gande_debug_printf("Setting up the report table!");
    // Replacing an existing map would lose its records, so callers must have none; clear() leaves
    // the pointer null.
    if (m_netlist_mods != nullptr) GANDE_INTERNAL_ERROR("m_netlist_mods == 0", GANDE_KUB_TABLE_SOURCE);
    m_netlist_mods = std::make_unique<MOD_SET>();
}

// Reasons nest: the last one pushed applies to new records until it is popped, and then the one
// below it applies again.
void GANDE_KUB_TABLE::push_reason(int reason)
{
    if (!is_valid_reason(reason))
        GANDE_INTERNAL_ERROR("GANDE_KUB_NO_REASON < reason && reason < GANDE_KUB_MAX_REASON", GANDE_KUB_TABLE_SOURCE);
    m_reasons.push_back(reason);
}

void GANDE_KUB_TABLE::pop_reason()
{
    if (m_reasons.empty()) GANDE_INTERNAL_ERROR("m_reasons.size() > 0", GANDE_KUB_TABLE_SOURCE);
    m_reasons.pop_back();
}

int GANDE_KUB_TABLE::get_current_reason() const
{
    if (m_reasons.empty())
        GANDE_INTERNAL_ERROR("Someone forgot to set a reason and possibly operationfor GANDE_KUB_TABLE, e.g. like SPR "
                             "147306",
                             GANDE_KUB_TABLE_SOURCE);
    return m_reasons.back();
}

// Works on a copy, as the missing fields are filled in and the caller's record is const. Any node
// ends up with a list sorted by index, in which the new record may have replaced its predecessor
// or been dropped itself.
void GANDE_KUB_TABLE::add_netlist_modification(const GANDE_KUB_NETLIST_MOD& netlist_mod)
{
    if (m_netlist_mods == nullptr) set_up_report_table();
    if (m_netlist_mods == nullptr) GANDE_INTERNAL_ERROR("m_netlist_mods != 0", GANDE_KUB_TABLE_SOURCE);
    GANDE_KUB_NETLIST_MOD mod = netlist_mod;
    // A record's own reason and operation take precedence. The stack is asked only when the reason
    // is missing, so a record that brings one can be added with an empty stack.
    if (mod.get_reason() == GANDE_KUB_NO_REASON) mod.set_reason(get_current_reason());
    if (mod.get_operation() == GANDE_NO_TABLE) mod.set_operation(m_current_algorithm);
    if (!is_valid_operation(mod.get_operation()))
        GANDE_INTERNAL_ERROR("netlist_mod.get_operation() > GANDE_NO_TABLE && netlist_mod.get_operation() < "
                             "GANDE_MAX_TABLE",
                             GANDE_KUB_TABLE_SOURCE);

    // The node's records, kept in report order: R goes after every record
    // it does not precede; the one before that place is P, the latest
    // earlier record of the node.
    std::vector<GANDE_KUB_NETLIST_MOD>& mods = (*m_netlist_mods)[mod.get_node_name_id()];
    const auto by_index = [](const GANDE_KUB_NETLIST_MOD& lhs, const GANDE_KUB_NETLIST_MOD& rhs) {
        return lhs.get_index() != rhs.get_index() ? lhs.get_index() < rhs.get_index()
                                                  : lhs.get_action() < rhs.get_action();
    };
    // Records need not arrive in the order they were built: with indexes 4 and 7 held, a record
    // with index 5 goes between them.
    auto place = std::lower_bound(mods.begin(), mods.end(), mod, by_index);
    if (place != mods.end() && !by_index(mod, *place)) return; // the same record again
    const int action = mod.get_action();
    // Only these two actions can make an earlier record pointless, or be pointless after it. All
    // others are simply inserted.
    if ((action == GANDE_KUB_DELETED_ACTION || action == GANDE_KUB_MODIFIED_ACTION) && place != mods.begin()) {
        auto previous = std::prev(place);
        // The list is also ordered by action within one index, so the neighbour may share the
        // index; it is then not an earlier change and nothing is folded.
        if (previous->get_index() < mod.get_index()) {
            const int p = previous->get_action();
            bool drop_previous = false;
            bool add = true;
            if (action == GANDE_KUB_DELETED_ACTION) {
                // A node that came into being and went away again is not reported at all: created
                // then deleted removes the first record and does not add the second.
                if (p == GANDE_KUB_CREATED_ACTION || p == GANDE_KUB_RETIMED_REGISTER_ACTION ||
                    p == GANDE_KUB_PIPELINED_ASYNCHRONOUS_SIGNAL_ACTION) {
                    drop_previous = true;
                    add = false;
                } else if (p == GANDE_KUB_DELETED_ACTION || p == GANDE_KUB_MODIFIED_ACTION) {
                    // The deletion says it all: modified then deleted leaves only deleted, and of
                    // two deletions the later one is kept.
                    drop_previous = true;
                }
            } else if (p == GANDE_KUB_CREATED_ACTION || p == GANDE_KUB_MODIFIED_ACTION ||
                       p == GANDE_KUB_RETIMED_REGISTER_ACTION || p == GANDE_KUB_PIPELINED_ASYNCHRONOUS_SIGNAL_ACTION) {
                // The earlier record already covers the change, so created then modified leaves
                // just created. If a deletion follows, it meets created as its predecessor and
                // nothing is left.
                add = false;
            } else if (p == GANDE_KUB_INVERTED_ACTION) {
                drop_previous = true;
            }
            if (drop_previous) {
                // Erasing makes the old iterators invalid; the one returned points at the spot
                // where the new record belongs.
                place = mods.erase(previous);
                --m_num_mods;
            }
            if (!add) {
                // The lookup above creates an entry for the node if needed, so one left without
                // records has to be removed from the map.
                if (mods.empty()) m_netlist_mods->erase(mod.get_node_name_id());
                return;
            }
        }
    }
    // When a predecessor was dropped, the count went down by one and now goes up again, so
    // modified then deleted still counts as one record.
    mods.insert(place, mod);
    ++m_num_mods;
}

// Sorts one entry per node and then strings the lists together, which works because each list is
// already in index order. The groups hold pointers into the map, so the map must not change
// meanwhile; the result is a copy.
std::vector<GANDE_KUB_NETLIST_MOD> GANDE_KUB_TABLE::get_netlist_mods() const
{
    std::vector<GANDE_KUB_NETLIST_MOD> ordered;
    if (!table_has_data()) return ordered;
    // Names are put in order once, not per record.
    const ZAL_NAME_MGR* names = zal_get_current_name_mgr();
    std::vector<std::pair<const ZAL_INSTANCE_NAME*, const std::vector<GANDE_KUB_NETLIST_MOD>*>> groups;
    groups.reserve(m_netlist_mods->size());
    for (const auto& [id, mods] : *m_netlist_mods)
        groups.emplace_back(id != 0 ? names->get_iname(id) : nullptr, &mods);
    std::sort(groups.begin(), groups.end(), [](const auto& lhs, const auto& rhs) {
        // Nameless records come first. Two null names count as equal, as std::sort needs a strict
        // ordering.
        if (lhs.first == nullptr || rhs.first == nullptr) return lhs.first == nullptr && rhs.first != nullptr;
        return lhs.first->compare(rhs.first) < 0;
    });
    ordered.reserve(m_num_mods);
    for (const auto& group : groups) ordered.insert(ordered.end(), group.second->begin(), group.second->end());
    // Merged-PLL records alone keep the order in which they were added.
    const bool only_merged_plls = std::all_of(ordered.begin(), ordered.end(), [](const GANDE_KUB_NETLIST_MOD& mod) {
        return mod.get_action() == GANDE_KUB_MERGED_PLL_ACTION;
    });
    // Say merged-PLL records 4 and 6 belong to node b and 5 to node a: by name they read 5, 4, 6,
    // and this puts them back to 4, 5, 6. One record with another action keeps the whole table in
    // name order.
    if (only_merged_plls) std::sort(ordered.begin(), ordered.end(), GANDE_KUB_NETLIST_MOD_CHRONO_COMPARATOR());
    return ordered;
}

void GANDE_KUB_TABLE::place_this_atom_in_gande_kub_table(const KRB_ATOM_NODE* atom, int action)
{
    // Without a current algorithm nothing is recorded, and the atom is not even checked for null.
    if (m_current_algorithm == GANDE_NO_TABLE) return;
    if (atom == nullptr) GANDE_INTERNAL_ERROR("atom", GANDE_KUB_TABLE_SOURCE);
    // Read once per process, so a later change of the setting has no effect.
    static const bool use_atom_name = cfg_is_on("gande_kub_table_use_atom_instance_name", false);
    const ZAL_INSTANCE_NAME* name = nullptr;
    if (use_atom_name) {
        name = atom->get_instance_name();
    } else if (const KRB_ATOM_OTERM* oterm = atom->get_preferred_oterm()) {
        name = oterm->get_instance_name();
    }
    // Operation and reason are left open for add_netlist_modification() to fill in, so a reason
    // must have been pushed before. An atom without a name is filed under id 0.
    add_netlist_modification(GANDE_KUB_NETLIST_MOD(name, atom->get_wysiwyg_type(), action, GANDE_NO_TABLE,
                                                   GANDE_KUB_NO_REASON, nullptr, nullptr, nullptr, nullptr));
}

void GANDE_KUB_TABLE::clear()
{
    m_netlist_mods.reset();
    m_num_mods = 0;
    m_current_algorithm = GANDE_NO_TABLE;
}

namespace {

KUB_TABLE_ELEMENT* name_cell(const ZAL_INSTANCE_NAME* name)
{
    // The flag is set on the shared name object itself, not on a copy, hence the cast from the
    // const name that the record hands out.
    if (name != nullptr) const_cast<ZAL_INSTANCE_NAME*>(name)->set_flag(ZAL_INSTANCE_NAME_FLAG::REPORT_LINK);
    return kub_create_table_element_from_iname(name);
}

KUB_TABLE_ELEMENT* checked(KUB_TABLE_ELEMENT* elem)
{
    if (elem == nullptr) GANDE_INTERNAL_ERROR("elem != 0", GANDE_KUB_TABLE_SOURCE);
    return elem;
}

} // namespace

// On an error the records stay in place, because clear() comes last. On success or with no data
// the table is empty afterwards, so the flush in the destructor adds no rows twice.
void GANDE_KUB_TABLE::flush()
{
    if (!table_has_data()) {
        gande_debug_printf("gande KUB table has run, but not done anything!");
        clear();
        return;
    }
    KUB_REPORT* report = m_env != nullptr && m_env->get_cmp() != nullptr ? m_env->get_cmp()->get_report() : nullptr;
    KUB_FOLDER_OBJECT* results_folder = report != nullptr ? report->get_current_folder() : nullptr;
    if (results_folder == nullptr) GANDE_INTERNAL_ERROR("results_folder != NULL", GANDE_KUB_TABLE_SOURCE);
    const std::string table_name = get_table_name(results_folder->get_name());
    std::unique_ptr<KUB_TABLE_OBJECT> table_object(kub_create_table(table_name));
    if (table_object == nullptr) GANDE_INTERNAL_ERROR("table_object", GANDE_KUB_TABLE_SOURCE);
    table_object->add_row(kub_create_row({KUB_NODE_COL, KUB_ACTION_COL, KUB_OPERATION_COL, KUB_REASON_COL,
                                          KUB_NODE_PORT_COL, KUB_DEST_NODE_COL, KUB_DEST_NODE_PORT_COL, KUB_ROW_END}));

    const std::vector<GANDE_KUB_NETLIST_MOD> rows = get_netlist_mods();
    std::string port;
    std::string dest_port;
    for (const GANDE_KUB_NETLIST_MOD& record : rows) {
        const GANDE_KUB_NETLIST_MOD* mod = &record;
        const int action = mod->get_action();
        const int reason = mod->get_reason();
        const int operation = mod->get_operation();
        if (!is_valid_action(action))
            GANDE_INTERNAL_ERROR("GANDE_KUB_NO_ACTION < action && action < GANDE_KUB_MAX_ACTION",
                                 GANDE_KUB_TABLE_SOURCE);
        if (!is_valid_reason(reason))
            GANDE_INTERNAL_ERROR("GANDE_KUB_NO_REASON < reason && reason < GANDE_KUB_MAX_REASON",
                                 GANDE_KUB_TABLE_SOURCE);
        if (!is_valid_operation(operation))
            GANDE_INTERNAL_ERROR("GANDE_NO_TABLE < operation && operation < GANDE_MAX_TABLE", GANDE_KUB_TABLE_SOURCE);
        auto* row = new KUB_TABLE_ROW();
        // Frees the row if one of the cells below raises an error; ownership passes to the table
        // only once the row is complete.
        std::unique_ptr<KUB_TABLE_ROW> row_owner(row);
        const ZAL_INSTANCE_NAME* name = mod->get_node_name();
        if (mod->get_indent_size() > 0)
            row->add_element(checked(new KUB_TABLE_STRING_ELEMENT(
                std::string(mod->get_indent_size(), ' ') + (name != nullptr ? name->get_short_hpath(0) : ""))));
        else
            row->add_element(checked(name_cell(name)));
        row->add_element(checked(new KUB_TABLE_STRING_ELEMENT(s_gande_kub_table_action_map[action])));
        row->add_element(checked(new KUB_TABLE_STRING_ELEMENT(s_gande_kub_table_type_map[operation])));
        row->add_element(checked(new KUB_TABLE_STRING_ELEMENT(s_gande_kub_table_reason_map[reason])));
        mod->get_port_str(port);
        row->add_element(checked(new KUB_TABLE_STRING_ELEMENT(port)));
        row->add_element(checked(name_cell(mod->get_dest_node_name())));
        mod->get_dest_port_str(dest_port);
        row->add_element(checked(new KUB_TABLE_STRING_ELEMENT(dest_port)));
        table_object->add_row(row_owner.release());
    }
    table_object->set_footer(FITTER_NETLIST_OPTIMIZATIONS_NO_RETIME_FOOTER);
    // A folder may get several flushes, whose rows are gathered in one table. After a merge the
    // new table object is still owned here and freed on return; otherwise the folder takes it
    // over.
    if (kub_object_exists_in_folder(results_folder, table_name))
        kub_merge_tables(results_folder, table_object.get());
    else
        results_folder->add_object_to_list(table_object.release());
    clear();
}

// ---- self-test ---------------------------------------------------------------------

void GANDE_KUB_TABLE::reset_self_test_for_test() { s_self_test_decided = false; }

// Runs only in regression-test mode and only if the test settings name a node. It feeds pairs of
// records for that node through the folding rules, and what remains goes into the real report.
void GANDE_KUB_TABLE::run_self_test()
{
    std::string node_name;
    if (!tst_is_regtest_mode() || !tst_get_value("General Section", "GANDE_KUB_TABLE_TEST_NAME", node_name)) return;
    gande_debug_printf("gande_kub_table_regtest_exercises begin");
    const ZAL_NAMESPACE* ns = m_env != nullptr && m_env->get_cmp() != nullptr ? m_env->get_cmp()->get_cap_inst()
                                                                               : nullptr;
    const ZAL_INSTANCE_NAME* name = ns != nullptr ? ns->get_instance_name(node_name) : nullptr;
    if (name == nullptr) {
        gande_debug_printf("gande_kub_table_regtest_exercises %s does not exist", node_name.c_str());
        gande_debug_printf("gande_kub_table_regtest_exercises end");
        return;
    }
    static constexpr int OPERATIONS[] = {3, 2, 4, 5, 6, 7};
    constexpr int SELF_TEST_WYSIWYG_TYPE = 312;
    // One push serves the whole loop, since flush() leaves the reason stack alone. It is popped at
    // the end so that the destructor finds the stack empty.
    push_reason(GANDE_KUB_TIMING_OPTIMIZATION_REASON);
    int step = 0;
    for (int second : {GANDE_KUB_MODIFIED_ACTION, GANDE_KUB_DELETED_ACTION})
        for (int first = GANDE_KUB_CREATED_ACTION; first < GANDE_KUB_MAX_ACTION; ++first) {
            // A merged-PLL record needs the terminals it merges; the
            // self-test has none to give.
            if (first == GANDE_KUB_MERGED_PLL_ACTION) continue;
            // Cycles through the six operations: step 0 takes 3, step 5 takes 7 and step 6 starts
            // again with 3.
            const int operation = OPERATIONS[step++ % 6];
            gande_debug_printf("  Test rewrite rule under %s", s_gande_kub_table_type_map[operation]);
            // Needed on every pass, because the flush at the end of the pass before has reset the
            // algorithm.
            set_gande_kub_table_algorithm(operation);
            add_netlist_modification(GANDE_KUB_NETLIST_MOD(name, SELF_TEST_WYSIWYG_TYPE, first, GANDE_NO_TABLE,
                                                           GANDE_KUB_NO_REASON, nullptr, nullptr, nullptr, nullptr));
            add_netlist_modification(GANDE_KUB_NETLIST_MOD(name, SELF_TEST_WYSIWYG_TYPE, second, GANDE_NO_TABLE,
                                                           GANDE_KUB_NO_REASON, nullptr, nullptr, nullptr, nullptr));
            gande_debug_printf("      %s", s_gande_kub_table_action_map[first]);
            gande_debug_printf("      %s", s_gande_kub_table_action_map[second]);
            // Flushing after each pair keeps the pairs apart; otherwise the next first record
            // would be added to the same node's list and could become the predecessor in another
            // rule.
            flush();
        }
    pop_reason();
    gande_debug_printf("gande_kub_table_regtest_exercises end");
}
