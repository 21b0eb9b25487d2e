/*
 * Annotates the placer's delay trees with simulated routing delays by building a second tree of
 * the same shape and handing it to the corner's annotator, m_body. The conversion numbers the
 * nodes in visiting order and records each placer node in the sink under that number; the sink
 * later uses the number to write delays and unateness straight into the placer's node. The
 * conversion must therefore fill the sink before annotation starts. Sink, circuit and second tree
 * are local to a call, while the mutexes and dump files are shared by the whole process.
 */
#include "vrl/dax/dax_gou_re_tree_annotator.h"

#include "db_krb_atom/krb_port_type.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "vlg_dev/dev_operating_conditions.h"
#include "vlg_dev/dev_part_manager.h"
#include "vlg_dev/dev_part_record.h"
#include "vlg_dspf/dspf_net.h"
#include "vlg_dspf/dspf_wrapper.h"
#include "vlg_kolv/kolv.h"
#include "vlg_yust/yust_utility.h"
#include "vrl/dax/dax_debug.h"
#include "vrl/dax/dax_family_info_manager.h"
#include "vrl/dax/dax_re_tree_annotator.h"
#include "vrl/dax/dax_re_tree_annotator_keys.h"
#include "vrl/dax/dax_re_tree_node.h"
#include "vrl_vune/vune_circuit.h"

#include <cstdio>
#include <mutex>
#include <optional>
#include <sstream>
#include <utility>

namespace {

constexpr const char* DAX_GOU_SOURCE = "vrl/dax/dax_gou_re_tree_annotator";
constexpr const char* DAX_GOU_FROM_VPR_DUMP = "annotated_delay_tree_from_vpr.dump";
constexpr const char* DAX_GOU_TREE_DUMP = "annotated_vpr_delay_tree.dump";
constexpr const char* DAX_GOU_LOAD_DUMP = "annotated_vpr_delay_tree.load_dump";
constexpr const char* DAX_GOU_SEPARATOR = "\n------------------------------------------------\n\n";

// Held for a whole annotation while load dumping is on, because the dump stream is set on the body
// that other threads share; such calls run one at a time, across all objects.
std::mutex& dax_gou_load_dump_mutex()
{
    static std::mutex mutex;
    return mutex;
}

// Taken only while the two tree files are written, so with tree dumps alone the annotation itself
// still runs in parallel.
std::mutex& dax_gou_tree_dump_mutex()
{
    static std::mutex mutex;
    return mutex;
}

// Appends (or, with `truncate`, writes) text to a dump file; never through
// a symbolic link, and nothing is reported when it cannot be written.
void dax_gou_write(const char* path, const std::string& text, bool truncate)
{
    std::FILE* file = dax_re_open_dump_file(path, !truncate);
    if (file == nullptr) return;
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
}

std::string dax_gou_float(float value)
{
    // %g keeps six significant digits, so 1234567 becomes 1.23457e+06; sign and exponent included,
    // the text fits in 32 bytes.
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
    return text;
}

} // namespace

// ---- the sink --------------------------------------------------------------------

void DAX_TIM_TREE_SINK::store_hop_delays(int hop, const ROZ_RE_HOP& record, KRB_UNATENESS_ENUM unateness,
                                         const KEVO_DETAILED_TIMING_GRAPH&)
{
    // The hop is the index the conversion gave the node with set_re_hop_index, so a value outside
    // m_nodes means the annotated tree was not built together with this sink.
    if (hop < 0 || static_cast<std::size_t>(hop) >= m_nodes.size())
        DAX_INTERNAL_ERROR("re_hop_id < m_nodes.size()", DAX_GOU_SOURCE);
    s_tim_delay_tree_node* node = m_nodes[static_cast<std::size_t>(hop)];
    for (int i = 0; i < 4; ++i) node->delay[i] = record.m_delays[i];
    node->unateness = static_cast<int>(unateness);
}

// ---- construction -----------------------------------------------------------------

DAX_GOU_RE_TREE_ANNOTATOR::DAX_GOU_RE_TREE_ANNOTATOR(DEV_FAMILY_ENUM family, KRB_CHIP_DB_ENTRY* chip_entry,
                                                     dat_timing_models model_type, bool for_placer)
{
    // The corner serves only to look up the temperature below; the model itself is set from part
    // name and model type.
    const DEV_TIMING_MODEL_ENUM corner = YUST_UTILITY::get_loaded_timing_model_enum(static_cast<int>(model_type));
    ROZ_TIMING_MODEL model;
    std::string part;
    if (chip_entry != nullptr) {
        const DEV_PART_RECORD* record =
            DEV_PART_MANAGER().get_part_record(static_cast<DEV_PART_ENUM>(chip_entry->get_part_enum_for_timing()));
        if (record != nullptr) part = record->name;
    }
    // The part name is empty here without a chip entry or a part record.
    model.set_family_speed_and_type(part, model_type);
    DEV_VOLTAGE_ENUM voltage = DEV_VOLTAGE_INVALID;
    int temperature = 0;
    // When the corner yields no operating conditions, the model keeps the temperature it has
    // instead of receiving the 0 above.
    if (DEV_OPERATING_CONDITIONS::get_vt_from_timing_model_enum(corner, &voltage, &temperature))
        model.set_temperature(temperature);
    m_body = DAX_RE_TREE_ANNOTATOR::create(family, chip_entry, model, nullptr, nullptr, for_placer, false, false);
    m_switches.partial_paths = dax_re_switch_on(dax_re_key::gou_build_using_partial_paths);
    m_switches.dump_loading = dax_re_switch_on(dax_re_key::gou_dump_loading);
    m_switches.dump_trees = dax_re_switch_on(dax_re_key::dump_annotated_vpr_delay_trees);
    // Empties the files once per object, because dax_gou_write appends during annotation; making
    // another object with this switch on clears what was dumped before.
    if (m_switches.dump_trees) {
        dax_gou_write(DAX_GOU_FROM_VPR_DUMP, std::string(), true);
        dax_gou_write(DAX_GOU_TREE_DUMP, std::string(), true);
        dax_gou_write(DAX_GOU_LOAD_DUMP, std::string(), true);
    }
}

DAX_GOU_RE_TREE_ANNOTATOR::~DAX_GOU_RE_TREE_ANNOTATOR() { delete m_body; }

// Leaves the other object without a body, so the annotator is deleted once; annotating or querying
// through the moved-from object then raises an internal error.
DAX_GOU_RE_TREE_ANNOTATOR::DAX_GOU_RE_TREE_ANNOTATOR(DAX_GOU_RE_TREE_ANNOTATOR&& other) noexcept
    : m_body(std::exchange(other.m_body, nullptr)), m_switches(other.m_switches)
{
}

DAX_GOU_RE_TREE_ANNOTATOR& DAX_GOU_RE_TREE_ANNOTATOR::operator=(DAX_GOU_RE_TREE_ANNOTATOR&& other) noexcept
{
    // Without this test a self-assignment would delete the body and then take the dangling pointer
    // back.
    if (this != &other) {
        delete m_body;
        m_body = std::exchange(other.m_body, nullptr);
        m_switches = other.m_switches;
    }
    return *this;
}

// ---- annotation ----------------------------------------------------------------------

DAX_RE_TREE_NODE* DAX_GOU_RE_TREE_ANNOTATOR::convert_vpr_delay_tree_to_re_delay_tree(s_tim_delay_tree_node* root,
                                                                                    DAX_TIM_TREE_SINK& sink)
{
    const DAX_FAMILY_INFO_MANAGER& info = m_body->get_family_info_manager();
    const bool partial_paths = m_switches.partial_paths;
    // Pre-order with an explicit stack: the placer's route sets the depth.
    struct PENDING {
        s_tim_delay_tree_node* node;
        DAX_RE_TREE_NODE* re_parent;
    };
    // Each entry carries its parent, already built, so a popped node can be linked at once; the
    // root is the one entry with a null parent.
    std::vector<PENDING> stack{{root, nullptr}};
    DAX_RE_TREE_NODE* re_root = nullptr;
    try {
        while (!stack.empty()) {
            const PENDING pending = stack.back();
            stack.pop_back();
            s_tim_delay_tree_node* node = pending.node;
            if (node->gid == ~0u) DAX_INTERNAL_ERROR("gid != DEV_ILLEGAL_GLOBAL_ID", DAX_GOU_SOURCE);
            const DEV_ELEMENT_ENUM element = info.get_dev_elem_for_gid(node->gid);
            auto* re = new DAX_RE_TREE_NODE(node->gid, element);
            // Linking right after creation keeps the unfinished tree reachable from re_root, which
            // the catch block deletes if a later node fails.
            if (pending.re_parent != nullptr)
                pending.re_parent->push_child(re);
            else
                re_root = re;
            // The index is taken before the push, so it equals the node's position in m_nodes. For
            // a root with children A and B, where A has one child C, the root gets 0, A 1, C 2 and
            // B 3.
            re->set_re_hop_index(static_cast<std::int32_t>(sink.m_nodes.size()));
            sink.m_nodes.push_back(node);
            // The top bit of a gid marks a routing element: 0x80000005 is routing, 5 is not.
            const bool routing = (node->gid & 0x80000000u) != 0;
            // A routing element without children is a route that stops midway. With partial paths
            // on, it becomes a destination so that the tree still ends properly; otherwise it is
            // an internal error.
            if (routing && node->num_children < 1) {
                if (!partial_paths) DAX_INTERNAL_ERROR("vpr_node->num_children >= 1", DAX_GOU_SOURCE);
                re->set_destination(nullptr);
            } else if (!routing) {
                // A non-routing element with children drives the route and becomes a source; one
                // without children is where the route ends. A lone non-routing root thus counts as
                // a destination.
                if (node->num_children > 0)
                    re->set_source(nullptr);
                else
                    re->set_destination(nullptr);
            }
            re->set_port_type(node->output_port_type);
            // Pushed last to first, so the first child is popped first and push_child sees the
            // children in the placer's order.
            for (int i = node->num_children - 1; i >= 0; --i) stack.push_back({node->children[i], re});
        }
    } catch (...) {
        delete re_root;
        throw;
    }
    return re_root;
}

// Walks in the same pre-order as the conversion, so the line of a node, counted from 0 within its
// tree, is also its hop index.
void DAX_GOU_RE_TREE_ANNOTATOR::dump_vpr_delay_tree(std::string& out, const s_tim_delay_tree_node* root,
                                                    const DAX_RE_TREE_ANNOTATOR& body)
{
    std::vector<std::pair<const s_tim_delay_tree_node*, int>> stack{{root, 0}};
    while (!stack.empty()) {
        const auto [node, level] = stack.back();
        stack.pop_back();
        out.append(static_cast<std::size_t>(level) * 2, ' ');
        if (node->output_port_type != BOXAL_NO_OUTPUT_PORT_TYPE) {
            const char* port = DB_OUTPUT_PORT_TYPE_STRING[node->output_port_type];
            out += port != nullptr ? port : "";
            out += "->";
        }
        const DEV_ELEMENT_ENUM element = body.get_family_info_manager().get_dev_elem_for_gid(node->gid);
        const char* name = kolv_get_debug_string(element);
        out += name != nullptr ? name : std::to_string(static_cast<int>(element));
        out += "(" + std::to_string(node->gid) + ")";
        if (node->input_port_type != BOXAL_NO_INPUT_PORT_TYPE) {
            const char* port = DB_INPUT_PORT_TYPE_STRING[node->input_port_type];
            out += ".";
            out += port != nullptr ? port : "";
        }
        // The four delays print as two pairs: 10.5, 11, 9 and 9.5 give (10.5, 11) (9, 9.5).
        out += " (" + dax_gou_float(node->delay[0]) + ", " + dax_gou_float(node->delay[1]) + ")";
        out += " (" + dax_gou_float(node->delay[2]) + ", " + dax_gou_float(node->delay[3]) + ")\n";
        for (int i = node->num_children - 1; i >= 0; --i) stack.emplace_back(node->children[i], level + 1);
    }
}

void DAX_GOU_RE_TREE_ANNOTATOR::annotate_vpr_delay_tree(s_tim_delay_tree_node* root)
{
    if (m_body == nullptr) DAX_INTERNAL_ERROR("m_body != NULL", DAX_GOU_SOURCE);
    // Declared before the stream and the guard below, so it is destroyed after them: dumping is
    // switched off, the stream dies, and only then may another thread set its own stream on the
    // body.
    std::unique_lock<std::mutex> load_lock;
    // Made only for the dump: a stream's locale is shared by every thread.
    std::optional<std::ostringstream> load_dump;
    const bool dump_loading = m_switches.dump_loading;
    if (dump_loading) {
        load_lock = std::unique_lock<std::mutex>(dax_gou_load_dump_mutex());
        load_dump.emplace();
        m_body->set_load_dumping_info(true, &*load_dump);
    }
    // Runs on exceptions too; otherwise the body would keep a pointer to a stream that no longer
    // exists.
    struct LOAD_DUMP_OFF {
        DAX_RE_TREE_ANNOTATOR* body;
        bool on;
        ~LOAD_DUMP_OFF()
        {
            if (on) body->set_load_dumping_info(false, nullptr);
        }
    } load_dump_off{m_body, dump_loading};

    DAX_TIM_TREE_SINK sink;
    // Fills the sink as a side effect, so it has to come before annotate_delay_tree, which reports
    // its results by hop index.
    std::unique_ptr<DAX_RE_TREE_NODE> re_root(convert_vpr_delay_tree_to_re_delay_tree(root, sink));
    VUNE_CIRCUIT circuit(m_body->get_vune_engine());
    DAX_RE_THREAD_LOCALS locals(circuit);
    ROZ_RE_HOP hop;
    hop.m_value = 1;
    m_body->annotate_delay_tree(re_root.get(), nullptr, locals, sink, hop, nullptr);
    re_root->get_transient_data().delete_waveforms();

    if (m_switches.dump_trees) {
        // Covers both writes, so trees of different threads do not mix and appear in the same
        // order in both files.
        std::lock_guard<std::mutex> lock(dax_gou_tree_dump_mutex());
        re_root->dump_to_file(DAX_GOU_FROM_VPR_DUMP);
        std::string text;
        dump_vpr_delay_tree(text, root, *m_body);
        text += DAX_GOU_SEPARATOR;
        dax_gou_write(DAX_GOU_TREE_DUMP, text, false);
    }
    re_root.reset();
    if (dump_loading) {
        *load_dump << DAX_GOU_SEPARATOR;
        // Written in one piece with the load mutex still held; if annotation throws, this call's
        // load text is dropped.
        dax_gou_write(DAX_GOU_LOAD_DUMP, load_dump->str(), false);
    }
}

// ---- queries -----------------------------------------------------------------------------

float DAX_GOU_RE_TREE_ANNOTATOR::get_total_cap_for_dspf_circuit(unsigned gid) const
{
    if (m_body == nullptr) DAX_INTERNAL_ERROR("m_body != NULL", DAX_GOU_SOURCE);
    const std::shared_ptr<DSPF_WRAPPER>& wrapper = m_body->get_dspf_wrapper();
    if (wrapper == nullptr) return -1.0f;
    const DSPF_NET net = wrapper->get_non_mcf_dspf_net(gid);
    // The -1 keeps a missing net apart from a net whose capacitance is 0.
    return net.has_data() ? net.get_total_cap() : -1.0f;
}

VUNE_ENGINE& DAX_GOU_RE_TREE_ANNOTATOR::get_vune_engine() const
{
    if (m_body == nullptr) DAX_INTERNAL_ERROR("m_body != NULL", DAX_GOU_SOURCE);
    return *m_body->get_vune_engine();
}

bool DAX_GOU_RE_TREE_ANNOTATOR::is_liberty_re(unsigned gid) const
{
    if (m_body == nullptr) DAX_INTERNAL_ERROR("m_body != NULL", DAX_GOU_SOURCE);
    return m_body->is_liberty_re(gid);
}

DAX_GOU_RE_TREE_ANNOTATOR::BINNING_SYMBOLS DAX_GOU_RE_TREE_ANNOTATOR::get_liberty_re_binning_info(unsigned gid) const
{
    if (m_body == nullptr) DAX_INTERNAL_ERROR("m_body != NULL", DAX_GOU_SOURCE);
    // The order of type, top type and port must stay the same here and in BINNING_SYMBOLS: all
    // three symbols have one C++ type, so a swap would still compile.
    const auto [type, top_type, port] = m_body->get_liberty_re_binning_info(gid);
    return BINNING_SYMBOLS(BLIX_SCOPED_SYMBOL<BCM_NAMESPACE>(type), BLIX_SCOPED_SYMBOL<BCM_NAMESPACE>(top_type),
                           BLIX_SCOPED_SYMBOL<BCM_NAMESPACE>(port));
}
