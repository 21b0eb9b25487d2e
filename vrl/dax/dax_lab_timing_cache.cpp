/*
 * Builds the timing arcs of LUT and register atoms from the device's cell delay tables and hands
 * them to a netlist builder. Construction loads one delay model per requested corner and resolves
 * the cell table up front, so later lookups mostly just read it. A block's atoms then go through
 * build_atom_arcs(), which fills a graph with terminal nodes and arcs holding one delay set per
 * model. A status other than STATUS_OK refuses the block, and nothing of it is handed over;
 * contradictory data is an internal error instead. Statuses are counted per cache and reported by
 * the destructor, while the switches are shared by the whole process.
 */
#include "vrl/dax/dax_lab_timing_cache.h"

#include "db_hep/hep_atom_util.h"
#include "db_hep_dev/hep_dev_utpl_util.h"
#include "db_j4h4_krb/j4h4_timing_util.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_atom/krb_lut_unateness.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_gen/gen_process.h"
#include "kfm_gen/gen_profiler.h"
#include "koj_lof/lof_interface.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_gou_data/gou_timing_model.h"
#include "vlg_molp/molp_types.h"
#include "vlg_yust/yust_utility.h"
#include "vrl/dax/dax_atom_timing_graph.h"
#include "vrl/dax/dax_debug.h"
#include "vrl/dax/dax_delay_annotator.h"
#include "vrl/dax/dax_roz_builder.h"

#include <cstdio>
#include <map>
#include <mutex>
#include <utility>

namespace {

constexpr const char* DAX_LTC_SOURCE = "vrl/dax/dax_lab_timing_cache";
// load_cells() numbers the table's cells from 0 to GOU_CELL_DELAY_MAX - 1, so this value cannot be
// a real cell and stands for "not chosen".
constexpr int DAX_LTC_NO_CELL = GOU_CELL_DELAY_MAX;

// The defaults here repeat the fallbacks given in dax_ltc_read_switches(); change both together.
struct DAX_LTC_SWITCHES {
    bool lut_cache = true;
    // Registers need this switch and cache_for_ffs: build_atom_arcs() tests this one,
    // register_arcs() the other, and either one off gives the same status.
    bool ff_cache = true;
    bool cache_for_ffs = true;
    bool utpl_ff_delay_hack = false;
    bool multiple_atoms = false;
    bool debug_lutmask = false;
    bool allow_fake_model = false;
    bool map_inputs = false;
};

DAX_LTC_SWITCHES dax_ltc_read_switches()
{
    DAX_LTC_SWITCHES s;
    s.lut_cache = cfg_is_on("dax_enable_lut_cache", true);
    s.ff_cache = cfg_is_on("dax_enable_ff_cache", true);
    s.cache_for_ffs = cfg_is_on("dax_enable_lab_cache_for_ffs", true);
    s.utpl_ff_delay_hack = cfg_is_on("korvel_ea_utpl_ff_delay_hack", false);
    s.multiple_atoms = cfg_is_on("dax_allow_multiple_atoms_in_cache", false);
    s.debug_lutmask = cfg_is_on("dax_debug_cache_lutmask", false);
    s.allow_fake_model = cfg_is_on("gou_allow_fake_model", false);
    s.map_inputs = cfg_is_on("dax_use_j4h4_to_map_inputs", false);
    return s;
}

// The configuration is read at the first call, and static initialization makes that happen once
// even with several threads. The reference is not const because reload_switches_for_test() assigns
// through it.
DAX_LTC_SWITCHES& dax_ltc_switches()
{
    static DAX_LTC_SWITCHES switches = dax_ltc_read_switches();
    return switches;
}

// Guards the failure counts of every cache of the process.
std::mutex& dax_ltc_mutex()
{
    static std::mutex mutex;
    return mutex;
}

bool dax_ltc_accepted_block(const std::string& type)
{
    return type == "la_lab" || type == "cw_la_lab" || type == "la_mlab" || type == "cw_ml_mlab";
}

// A fast-delay value; undefined cells hold 1e30 s.
float dax_ltc_value(const GOU_CELL_DELAY& cell, int edge, int point)
{
    // Edges 0 to 3 are RR, RF, FR and FF, and point 0 is the minimum, 1 the maximum, as
    // model_cell_delays() uses them. Comparing with half the marker instead of the marker itself
    // leaves room for rounding in the stored value.
    const float v = cell.get_delay(edge, point, 0);
    return v >= GOU_ILLEGAL_DELAY * 0.5f ? DAX_ILLEGAL_DELAY : v;
}

using T = DAX_TRANSITION_DELAYS;

// Only the transfers that start on the trigger edge.
DAX_TRANSITION_DELAYS dax_ltc_keep_trigger(DAX_TRANSITION_DELAYS d, bool falling)
{
    // With a falling trigger the transfers that begin with a rising edge (RR, RF) are dropped,
    // otherwise FR and FF; minimum and maximum are treated alike.
    const int drop[4] = {falling ? T::MIN_RR : T::MIN_FR, falling ? T::MIN_RF : T::MIN_FF,
                         falling ? T::MAX_RR : T::MAX_FR, falling ? T::MAX_RF : T::MAX_FF};
    for (int slot : drop) d[slot] = DAX_ILLEGAL_DELAY;
    return d;
}

// Negated, with the minimum and maximum halves exchanged.
DAX_TRANSITION_DELAYS dax_ltc_setup(const DAX_TRANSITION_DELAYS& d)
{
    // Slots 0 to 3 hold minima and 4 to 7 maxima. Negation reverses their order, hence the
    // exchange: a minimum of 1 and a maximum of 3 become -3 and -1, so the minimum is still the
    // smaller.
    const DAX_TRANSITION_DELAYS n = dax_delays_negated(d);
    DAX_TRANSITION_DELAYS out;
    for (int i = 0; i < 4; ++i) {
        out[i] = n[i + 4];
        out[i + 4] = n[i];
    }
    return out;
}

// Clock-to-output and setup cells of pipelining registers by the device
// element kind of their location.
bool dax_ltc_pipelining_cells(int element, int& tco, int& tsu)
{
    // Built once and only read afterwards, so threads can share it. tco and tsu are written on a
    // hit alone; after a miss the caller's values stand and it can try another lookup.
    static const std::map<int, std::pair<int, int>> table = {
        {271, {142, 143}}, {273, {145, 146}}, {274, {151, 152}}, {276, {151, 152}}, {278, {154, 155}},
        {287, {154, 155}}, {279, {169, 170}}, {281, {136, 137}}, {284, {136, 137}}, {285, {136, 137}},
        {282, {133, 134}}, {283, {139, 140}}, {292, {157, 158}}, {293, {160, 161}}, {294, {163, 164}},
        {300, {166, 167}},
    };
    const auto it = table.find(element);
    if (it == table.end()) return false;
    tco = it->second.first;
    tsu = it->second.second;
    return true;
}

// A pipelining register on a register site (element 643): its cells by
// the pipelining LAB type of the location.
bool dax_ltc_utpl_lab_cells(const KRB_ATOM_NODE* atom, int element, int& tco, int& tsu)
{
    if (element != 643) return false;
    const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    if (device == nullptr) DAX_INTERNAL_ERROR("dev_device != 0", DAX_LTC_SOURCE);
    const DEV_DIE_INFO* die = device->get_die_info();
    if (die == nullptr) DAX_INTERNAL_ERROR("molp_die_info != NULL", DAX_LTC_SOURCE);
    const std::uint32_t gid = atom->get_location_index();
    if (molp_is_router_id(gid)) DAX_INTERNAL_ERROR("molp_is_router_id(utpl_gid) == 0", DAX_LTC_SOURCE);
    const int type = HEP_DEV_UTPL_UTIL::get_utpl_lab_type(die, gid);
    if (type < 1 || type > 3) return false;
    // Types 1, 2 and 3 give the cell pairs 172/173, 174/175 and 176/177.
    tco = 170 + 2 * type;
    tsu = tco + 1;
    return true;
}

// Makes the node of one terminal and returns its index for dax_ltc_add_arc(). Callers pass either
// the input or the output terminal and null for the other.
std::int32_t dax_ltc_node(DAX_ATOM_TIMING_GRAPH& graph, int direction, KRB_ATOM_ITERM* iterm, KRB_ATOM_OTERM* oterm)
{
    DAX_ATOM_TIMING_NODE node(direction);
    if (iterm != nullptr) node.set_iterm(iterm);
    if (oterm != nullptr) node.set_oterm(oterm);
    return graph.add_node(node);
}

// The constraint kinds dax_ltc_add_arc() accepts. Arc types that are not constraints are not held
// against this list.
bool dax_ltc_constraint_type(int type)
{
    return type == KEVO_PHYSICAL_EDGE_TSU || type == KEVO_PHYSICAL_EDGE_RECOVERY ||
           type == KEVO_PHYSICAL_EDGE_MIN_PULSE_WIDTH || type == KEVO_PHYSICAL_EDGE_MINIMUM_PERIOD ||
           type == KEVO_PHYSICAL_EDGE_PULSE_WIDTH;
}

void dax_ltc_add_arc(DAX_ATOM_TIMING_GRAPH& graph, std::int32_t src, std::int32_t dst,
                     const std::vector<DAX_TRANSITION_DELAYS>& delays, int type, std::size_t models)
{
    // The delay sets are matched to the models by position, so a shorter or longer list could not
    // be assigned to corners.
    if (delays.size() != models) {
        char text[128];
        std::snprintf(text, sizeof text, "Found unexpected number of delays. Found %lu, expected %lu",
                      static_cast<unsigned long>(delays.size()), static_cast<unsigned long>(models));
        DAX_INTERNAL_ERROR(text, DAX_LTC_SOURCE);
    }
    if (kevo_edge_type_is_constraint(type) && !dax_ltc_constraint_type(type))
        DAX_INTERNAL_ERROR("Unexpected edge_type", DAX_LTC_SOURCE);
    DAX_ATOM_TIMING_ARC arc(delays, type);
    arc.set_flags(DAX_ATOM_TIMING_ARC::FLAG_NO_REGISTER_NAME);
    graph.add_edge(src, dst, std::move(arc));
}

// A graph on a thread's storage, given back however the block ends.
struct DAX_LTC_GRAPH_ON_STORAGE {
    explicit DAX_LTC_GRAPH_ON_STORAGE(DAX_ATOM_TIMING_GRAPH::STORAGE& kept) : storage(kept)
    {
        graph.adopt_storage(storage);
    }
    // The destructor body runs before the members are destroyed, so the graph is still whole when
    // it gives its arrays back. The storage is held by reference and must outlive this object.
    ~DAX_LTC_GRAPH_ON_STORAGE() { graph.release_storage(storage); }
    DAX_LTC_GRAPH_ON_STORAGE(const DAX_LTC_GRAPH_ON_STORAGE&) = delete;
    DAX_LTC_GRAPH_ON_STORAGE& operator=(const DAX_LTC_GRAPH_ON_STORAGE&) = delete;
    DAX_ATOM_TIMING_GRAPH::STORAGE& storage;
    DAX_ATOM_TIMING_GRAPH graph;
};

// Accepts the null of a terminal the atom does not have. A terminal that is marked used but has no
// source counts as unused.
bool dax_ltc_used(const KRB_ATOM_ITERM* iterm)
{
    return iterm != nullptr && iterm->is_used() && iterm->get_source() != nullptr;
}

} // namespace

const char* DAX_LAB_TIMING_CACHE::status_text(int status)
{
    // Indexed by status, so the order must follow the STATUS_ values. If STATUS_COUNT grows
    // without a new text here, the added slot is a null pointer.
    static const char* const texts[STATUS_COUNT] = {
        "OK", "Missing Data", "Too many atoms", "Unsupported LUT mode", "Unsupported FF mode",
        "Unsupported BCM", "Unsupported atom type", "Illegal GOU delay", "LUT missing OTERM",
    };
    return status >= 0 && status < STATUS_COUNT ? texts[status] : "";
}

// Assigns without a lock, so no other thread may be using a cache meanwhile. Caches that already
// exist keep the tolerance they took at construction.
void DAX_LAB_TIMING_CACHE::reload_switches_for_test() { dax_ltc_switches() = dax_ltc_read_switches(); }

DAX_LAB_TIMING_CACHE::DAX_LAB_TIMING_CACHE(const std::vector<ROZ_TIMING_MODEL>& models, KRB_CHIP_DB_ENTRY* chip)
{
    dax_debug_printf("Starting LAB timing cache");
    clear_counts();
    m_timing_util = std::make_unique<J4H4_TIMING_UTIL>(chip);
    const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    if (device == nullptr) DAX_INTERNAL_ERROR("device != NULL", DAX_LTC_SOURCE);
    const int family = static_cast<int>(device->get_family_enum());
    // A flag in spite of its name: for these two family numbers outputs get an extra cell delay,
    // and LUT senses come from krb_get_lut_input_unateness() instead of the mask code here.
    m_family = family == 15 || family == 47;
    for (const ROZ_TIMING_MODEL& model : models) {
        GEN_PROFILER profiler("GOU", "Load GOU Model", "GOU");
        // The device data has a slow and a fast corner kind; the fastest-slow
        // and typical models are slow-kind corners.
        const int kind = model.get_id() == DAT_FAST_MODEL ? 1 : 0;
        bool real = false;
        bool fully_sampled = false;
        std::shared_ptr<const GOU_TIMING_MODEL> gou = GOU_TIMING_MODEL::get_timing_model(
            static_cast<int>(device->get_device_enum()), kind,
            static_cast<int>(YUST_UTILITY::get_loaded_timing_model_enum(kind)), &real, &fully_sampled, false, false);
        if (gou == nullptr) DAX_INTERNAL_ERROR("gou_timing_model", DAX_LTC_SOURCE);
        // The order of the requested models is kept, and the index in m_models becomes the corner
        // index of the delay lists built later.
        m_models.push_back(std::move(gou));
    }
    // Must be set before load_cells(), which reads it through model_cell_delays(). Among the
    // models, the first one alone is asked whether it is fake.
    m_tolerant = (!m_models.empty() && m_models.front()->is_fake_model()) || dax_ltc_switches().allow_fake_model;
    load_cells();
}

// Resolves the whole table in advance and records bad cells instead of raising them, so a faulty
// cell matters only when an atom asks for it.
void DAX_LAB_TIMING_CACHE::load_cells()
{
    m_cells.assign(static_cast<std::size_t>(GOU_CELL_DELAY_MAX), CELL_ENTRY());
    for (int cell = 0; cell < GOU_CELL_DELAY_MAX; ++cell) {
        CELL_ENTRY& entry = m_cells[static_cast<std::size_t>(cell)];
        bool fault = false;
        const int status = model_cell_delays(cell, entry.delays, &fault);
        // A fault also returns an illegal-delay status, so it has to be tested first or it would
        // be filed as ILLEGAL and never raised.
        entry.outcome = fault ? CELL_ENTRY::FAULT : status == STATUS_OK ? CELL_ENTRY::OK : CELL_ENTRY::ILLEGAL;
    }
}

DAX_LAB_TIMING_CACHE::~DAX_LAB_TIMING_CACHE()
{
    try {
        std::uint32_t calls = 0;
        // The sum counts calls of count(), not blocks: a block of three pipelining registers that
        // all succeed adds three.
        for (int s = 0; s < STATUS_COUNT; ++s) calls += get_count(s);
        const std::uint32_t ok = get_count(STATUS_OK);
        dax_debug_printf("Closing LAB timing cache: %d calls, %d successful", static_cast<int>(calls),
                         static_cast<int>(ok));
        if (calls != ok) {
            for (int s = 0; s < STATUS_COUNT; ++s) {
                dax_debug_printf("%30s\t%d", status_text(s), static_cast<int>(get_count(s)));
            }
            clear_counts();
        }
        std::lock_guard<std::mutex> hold(dax_ltc_mutex());
        if (!m_failures.empty()) {
            dax_debug_printf("Failures by block type:");
            for (const auto& [type, n] : m_failures) dax_debug_printf("%30s\t%d", type.c_str(), static_cast<int>(n));
        }
    } catch (...) {
        // The report is best effort; a destructor never throws.
    }
}

// Adds up the lines of all threads. The loads are relaxed, so a total read while others are
// counting may miss their latest steps. The status is used as an index unchecked and must be below
// STATUS_COUNT.
std::uint32_t DAX_LAB_TIMING_CACHE::get_count(int status) const
{
    std::uint32_t total = 0;
    for (const COUNT_LINE& line : m_counts)
        total += line.m_by_status[static_cast<std::size_t>(status)].load(std::memory_order_relaxed);
    return total;
}

// Resets the status counters; the failures by block type stay.
void DAX_LAB_TIMING_CACHE::clear_counts()
{
    for (COUNT_LINE& line : m_counts)
        for (auto& c : line.m_by_status) c.store(0, std::memory_order_relaxed);
}

void DAX_LAB_TIMING_CACHE::count(int status, const std::string& block_type)
{
    // Each thread keeps to one line, given out in turn.
    static std::atomic<std::size_t> next_line{0};
    // The line belongs to the thread and is the same in all caches. Once more than COUNT_LINES
    // threads have counted, lines are shared, which is why the counters still have to be atomic.
    thread_local const std::size_t line = next_line.fetch_add(1, std::memory_order_relaxed) % COUNT_LINES;
    m_counts[line].m_by_status[static_cast<std::size_t>(status)].fetch_add(1, std::memory_order_relaxed);
    // Successes leave here without touching the mutex, so threads contend for it on failures
    // alone.
    if (status == STATUS_OK) return;
    std::lock_guard<std::mutex> hold(dax_ltc_mutex());
    ++m_failures[block_type];
}

bool DAX_LAB_TIMING_CACHE::get_cell_timing_for_bcm(DAX_ROZ_BUILDER_CONTEXT& sink,
                                                   const std::vector<KRB_ATOM_NODE*>& atoms, BLIX block_type,
                                                   bool all_pipelining)
{
    const char* name = block_type.cname();
    // A std::string cannot be built from a null pointer, so a missing name is replaced first.
    return run_blocks(sink, atoms, name != nullptr ? name : "", all_pipelining);
}

bool DAX_LAB_TIMING_CACHE::run_blocks(DAX_ROZ_BUILDER_CONTEXT& sink, const std::vector<KRB_ATOM_NODE*>& atoms,
                                      const std::string& type, bool all_pipelining)
{
    // An empty block is refused without being counted.
    if (atoms.empty()) return false;
    const bool multiple = dax_ltc_switches().multiple_atoms;
    // Several ordinary atoms also come this way when the switch does not allow them, so that they
    // are counted: under STATUS_UNSUPPORTED_BCM if the block type is not accepted, otherwise under
    // STATUS_TOO_MANY_ATOMS. Several pipelining registers, or any several atoms with the switch
    // on, go to the loop further down.
    if (atoms.size() == 1 || (!all_pipelining && !multiple)) {
        const std::string block = all_pipelining ? "la_lab" : type;
        if (!dax_ltc_accepted_block(block)) {
            count(STATUS_UNSUPPORTED_BCM, block);
            return false;
        }
        if (atoms.size() > 1) {
            count(STATUS_TOO_MANY_ATOMS, block);
            return false;
        }
        // The graph's arrays are the thread's from block to block: a block
        // allocates only what it hands to the netlist.
        thread_local DAX_ATOM_TIMING_GRAPH::STORAGE storage;
        DAX_LTC_GRAPH_ON_STORAGE on(storage);
        const int status = build_atom_arcs(atoms.front(), on.graph);
        count(status, block);
        if (status != STATUS_OK) return false;
        // Has to happen while the holder is in scope, because its destructor takes the arrays back
        // from the graph.
        dax_hand_over_atom_graph(sink, on.graph, DAX_BLOCK_CONTEXT{});
        return true;
    }
    // Atom by atom, each a "la_lab" block; every graph is built before any
    // is written, so a refusal leaves the whole block to its annotator.
    std::vector<DAX_ATOM_TIMING_GRAPH> graphs;
    graphs.reserve(atoms.size());
    for (KRB_ATOM_NODE* atom : atoms) {
        // Without the switch, this loop is reached on the caller's word that all atoms are
        // pipelining registers; an atom that is not marked as one contradicts it.
        if (!HEP_ATOM_UTIL::is_utpl_marked_reg(atom) && !multiple)
            DAX_INTERNAL_ERROR("HEP_ATOM_UTIL::is_utpl_marked_reg(*atom_iter) || s_allow_multiple_atoms_in_cache",
                               DAX_LTC_SOURCE);
        // These graphs do not use the thread's storage: that serves one graph at a time, and here
        // all of them live until the hand-over.
        graphs.emplace_back();
        const int status = build_atom_arcs(atom, graphs.back());
        count(status, "la_lab");
        if (status != STATUS_OK) return false;
    }
    for (DAX_ATOM_TIMING_GRAPH& graph : graphs) dax_hand_over_atom_graph(sink, graph, DAX_BLOCK_CONTEXT{});
    return true;
}

// Chooses the builder by atom type. A kind that is switched off answers like an unknown type, so
// callers treat both alike. After a refusal the graph may be partly filled and must be dropped.
int DAX_LAB_TIMING_CACHE::build_atom_arcs(KRB_ATOM_NODE* atom, DAX_ATOM_TIMING_GRAPH& graph) const
{
    const DAX_LTC_SWITCHES& s = dax_ltc_switches();
    switch (static_cast<int>(atom->get_atom_type())) {
    case 430:
    case 462:
    case 490: return s.lut_cache ? lut_arcs(atom, graph) : STATUS_UNSUPPORTED_ATOM_TYPE;
    case 431:
    case 463: return s.ff_cache ? register_arcs(atom, graph) : STATUS_UNSUPPORTED_ATOM_TYPE;
    default: return STATUS_UNSUPPORTED_ATOM_TYPE;
    }
}

int DAX_LAB_TIMING_CACHE::cell_delays(int cell, DELAYS& out) const
{
    // The notice is given on first use of either output cell in this cache. Threads arriving
    // together may both give it; nothing else depends on the flag.
    if ((cell == 100 || cell == 103) && !m_output_hack_noted.load(std::memory_order_relaxed)) {
        gen_hack_warning(DAX_LTC_SOURCE, 1246, "timing team", 179167,
                         "DAX LAB cache needs to be able to correctly derive the unateness of these arcs");
        m_output_hack_noted.store(true, std::memory_order_relaxed);
    }
    // A cell outside the table: the models' answer (which reports it).
    if (cell < 0 || static_cast<std::size_t>(cell) >= m_cells.size()) return model_cell_delays(cell, out, nullptr);
    const CELL_ENTRY& entry = m_cells[static_cast<std::size_t>(cell)];
    // Raises what load_cells() recorded, now that an atom really needs the cell.
    if (entry.outcome == CELL_ENTRY::FAULT)
        DAX_INTERNAL_ERROR("Incorrect unateness for la_le_output arcs found in GOU", DAX_LTC_SOURCE);
    // Copying into the caller's list reuses its capacity, which counts for the lists kept per
    // thread. For an illegal cell it holds just the models before the failing one, so test the
    // status before using it.
    out.assign(entry.delays.begin(), entry.delays.end());
    return entry.outcome == CELL_ENTRY::OK ? STATUS_OK : STATUS_ILLEGAL_GOU_DELAY;
}

// The cell's delays from every model in turn, up to the first that has
// none; with FAULT, a unateness the cell cannot have stops there too (set)
// instead of being an internal error.
int DAX_LAB_TIMING_CACHE::model_cell_delays(int cell, DELAYS& out, bool* fault) const
{
    out.clear();
    for (const auto& model : m_models) {
        const GOU_CELL_DELAY c = model->get_cell_delay(cell, 0);
        DAX_TRANSITION_DELAYS d;
        // The two output cells that add_extra_output_delay() appends, 100 for registers and 103
        // for LUTs. They have a single sense: 1 fills the inverting pairs RF and FR, 0 fills RR
        // and FF, and the other four slots keep their initial value.
        if (cell == 100 || cell == 103) {
            if (c.get_unateness() == 1) {
                d[T::MIN_RF] = dax_ltc_value(c, 1, 0);
                d[T::MIN_FR] = dax_ltc_value(c, 2, 0);
                d[T::MAX_RF] = dax_ltc_value(c, 1, 1);
                d[T::MAX_FR] = dax_ltc_value(c, 2, 1);
            } else {
                // A tolerant cache treats any sense other than 1 as 0. Otherwise the wrong sense
                // is raised here or, while the table is being loaded, reported through fault.
                if (c.get_unateness() != 0 && !m_tolerant) {
                    if (fault == nullptr)
                        DAX_INTERNAL_ERROR("Incorrect unateness for la_le_output arcs found in GOU", DAX_LTC_SOURCE);
                    *fault = true;
                    return STATUS_ILLEGAL_GOU_DELAY;
                }
                d[T::MIN_RR] = dax_ltc_value(c, 0, 0);
                d[T::MIN_FF] = dax_ltc_value(c, 3, 0);
                d[T::MAX_RR] = dax_ltc_value(c, 0, 1);
                d[T::MAX_FF] = dax_ltc_value(c, 3, 1);
            }
        } else {
            for (int e = 0; e < 4; ++e) {
                d[e] = dax_ltc_value(c, e, 0);
                d[e + 4] = dax_ltc_value(c, e, 1);
            }
        }
        // The maxima decide: one legal maximum among the four transfers is enough for this model,
        // while a single model without any makes the whole cell illegal.
        if (!T::is_legal(d[T::MAX_RR]) && !T::is_legal(d[T::MAX_RF]) && !T::is_legal(d[T::MAX_FR]) &&
            !T::is_legal(d[T::MAX_FF]))
            return STATUS_ILLEGAL_GOU_DELAY;
        out.push_back(d);
    }
    return STATUS_OK;
}

// Adds the output cell's delay to a list already built, for the families flagged in m_family; for
// others the list is left as it is and the result is still STATUS_OK.
int DAX_LAB_TIMING_CACHE::add_extra_output_delay(const KRB_ATOM_NODE* atom, DELAYS& delays, int cell) const
{
    if (!m_family) return STATUS_OK;
    if (dax_ltc_switches().utpl_ff_delay_hack && HEP_ATOM_UTIL::is_utpl_marked_reg(atom)) return STATUS_OK;
    const int type = static_cast<int>(atom->get_atom_type());
    if (type != 430 && type != 431)
        DAX_INTERNAL_ERROR("Only expected MZ LCELL and/or FF atoms to reach this code. DAX LAB timing cache code may "
                           "need to be updated.",
                           DAX_LTC_SOURCE);
    // A different list from the one in lut_arcs(), which arrives here as delays; sharing one would
    // overwrite the values being extended.
    thread_local DELAYS extra;
    if (cell_delays(cell, extra) != STATUS_OK) return STATUS_ILLEGAL_GOU_DELAY;
    if (delays.size() != extra.size()) DAX_INTERNAL_ERROR("delays.size() == out_delays.size()", DAX_LTC_SOURCE);
    // Both lists follow the order of m_models, so index i is the same corner in each.
    for (std::size_t i = 0; i < delays.size(); ++i) delays[i] = dax_combine_arc_delays_in_series(delays[i], extra[i]);
    return STATUS_OK;
}

// Returns the sense of one input as lut_arcs() applies it: 0 keeps RR and FF, 1 keeps RF and FR, 2
// keeps all four, and 3 means the output does not depend on the input. index is the input's
// position in the port table, used the number of connected inputs.
int DAX_LAB_TIMING_CACHE::lut_unateness(const KRB_ATOM_NODE* atom, int port_type, int index, int used,
                                        bool invert) const
{
    const bool debug = dax_ltc_switches().debug_lutmask;
    const std::string& name = atom->get_string_hpath();
    if (debug)
        dax_debug_printf("Getting unateness from LUTMASK for input %d (of %d) on atom %s", index, used, name.c_str());
    int result = 3;
    if (m_family) {
        result = krb_get_lut_input_unateness(atom, port_type, DB_COMB_OUT);
    } else if ((used > 6 || (atom->bit_is_legal(44) && atom->test_bit(44))) &&
               atom->get_lutmask().get_num_inputs() == 6) {
        // Reached with more than six inputs in use or with bit 44 set, which is tested only where
        // it is legal. Some inputs then act on half of the mask, so their sense is read from a or
        // b; on the full mask the other half would blur it. Any inversion is done before the split
        // so that it covers both halves.
        const KRB_LUTMASK full = invert ? atom->get_lutmask().inverted() : atom->get_lutmask();
        const KRB_LUTMASK a = full.get_sub_lutmask_from_4luts(true, true, false, false);
        const KRB_LUTMASK b = full.get_sub_lutmask_from_4luts(false, false, true, true);
        // Each case joins the two port numbers that share a position in the tables of lut_arcs().
        // Ports 17 and 3673, for instance, are both position 5 and read input 2 of the second
        // half.
        switch (port_type) {
        case 12: case 3674: result = full.get_unateness(0); break;
        case 13: case 3677: result = full.get_unateness(1); break;
        case 14: case 3680: result = a.get_unateness(2); break;
        case 15: case 3678: result = a.get_unateness(3); break;
        case 16: case 3675: result = full.get_unateness(4); break;
        case 17: case 3673: result = b.get_unateness(2); break;
        case 18: case 3681: result = b.get_unateness(3); break;
        // Not read from the mask: a fixed 2 keeps all transfers.
        case 19: case 3671: result = 2; break;
        default:
            dax_debug_printf("Couldn't find unateness for input %d of the LUT, setting to indpendent unate", port_type);
            result = 3;
        }
    } else {
        // For this type the port position is not the mask input beyond 4: positions 5 and 6 become
        // inputs 2 and 3, and position 7 becomes input 5.
        if (atom->get_wysiwyg_type() == 314 && index > 4) index = index == 7 ? 5 : index - 3;
        const KRB_LUTMASK mask = invert ? atom->get_lutmask().inverted() : atom->get_lutmask();
        result = mask.get_unateness(index);
    }
    if (debug)
        dax_debug_printf("\tFound unateness %d for input %d (total inputs: %d) on atom %s", result, index, used,
                         name.c_str());
    return result;
}

// Makes an arc from each connected input to each output with fanout that depends on it. The
// outputs are checked before any node is made, so an unsupported mode leaves the graph untouched.
int DAX_LAB_TIMING_CACHE::lut_arcs(KRB_ATOM_NODE* atom, DAX_ATOM_TIMING_GRAPH& graph) const
{
    bool any_fanout = false;
    for (KRB_ATOM_OTERM* oterm : atom->oterms()) {
        // An unsupported output that drives nothing does no harm and is passed over; an atom with
        // no fanout at all is refused below.
        if (!oterm->has_fanout(KRB_TRAVERSE::HIERARCHICAL)) continue;
        any_fanout = true;
        const int type = static_cast<int>(oterm->get_port_type());
        if (type == DB_SUMOUT || type == DB_CARRY_OUT || type == 252) return STATUS_UNSUPPORTED_LUT_MODE;
    }
    if (!any_fanout) return STATUS_UNSUPPORTED_LUT_MODE;

    static const int generic_ports[8] = {12, 13, 14, 15, 16, 17, 18, 19};
    static const int alternate_ports[8] = {3674, 3677, 3680, 3678, 3675, 3673, 3681, 3671};
    const int* ports = atom->get_wysiwyg_type() == 314 ? alternate_ports : generic_ports;
    // Type 430 has no eighth port to look for, so position 7 is left out.
    const int count = static_cast<int>(atom->get_atom_type()) == 430 ? 7 : 8;
    // At most eight inputs: kept on the stack, as are their timing nodes
    // (every call allocates only what it hands to the graph).
    std::array<std::pair<int, KRB_ATOM_ITERM*>, 8> used_inputs{};
    int n = 0;
    for (int k = 0; k < count; ++k) {
        KRB_ATOM_ITERM* iterm = atom->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(ports[k]));
        // The position k is kept because gaps close up: with positions 0 and 3 connected, n is 2
        // and the entries still hold 0 and 3, which select the cell and the mask input.
        if (dax_ltc_used(iterm)) used_inputs[static_cast<std::size_t>(n++)] = {k, iterm};
    }
    const bool invert = atom->get_wysiwyg_type() == 306;

    // One node per input terminal, made with its first arc and found again for later outputs. An
    // input on which no output depends gets no node.
    std::array<std::pair<KRB_ATOM_ITERM*, std::int32_t>, 8> input_nodes{};
    int num_input_nodes = 0;
    // Reused from call to call on the thread (cell_delays overwrites it).
    thread_local DELAYS delays;
    for (KRB_ATOM_OTERM* oterm : atom->oterms()) {
        if (!oterm->has_fanout(KRB_TRAVERSE::HIERARCHICAL)) continue;
        const std::int32_t out = dax_ltc_node(graph, KEVO_PORT_DIRECTION_OUTPUT, nullptr, oterm);
        for (int u_at = 0; u_at < n; ++u_at) {
            const auto [k, iterm] = used_inputs[static_cast<std::size_t>(u_at)];
            // The delays are the physical input's the router chose, the
            // sense is the mask's for the logical input.
            int lut_index = k;
            // The index serves directly as the cell number, so position 3 reads cell 3. A result
            // of -1 means no physical input is known, and the logical position stays.
            if (dax_ltc_switches().map_inputs) {
                const int physical = m_timing_util->get_lut_input_index(atom, iterm);
                if (physical != -1) lut_index = physical;
            }
            // Comes before the sense is known, so an illegal cell refuses the atom even if the
            // mask ignores this input. It also refills the list that the previous round cut and
            // extended.
            if (cell_delays(lut_index, delays) != STATUS_OK) return STATUS_ILLEGAL_GOU_DELAY;
            const int u = lut_unateness(atom, ports[k], k, n, invert);
            if (u == 3) continue;
            // Removes the transfers the mask cannot produce; a sense of 2 passes both tests and
            // keeps all eight slots.
            for (DAX_TRANSITION_DELAYS& d : delays) {
                if (u == 1) d[T::MIN_RR] = d[T::MIN_FF] = d[T::MAX_RR] = d[T::MAX_FF] = DAX_ILLEGAL_DELAY;
                if (u == 0) d[T::MIN_RF] = d[T::MIN_FR] = d[T::MAX_RF] = d[T::MAX_FR] = DAX_ILLEGAL_DELAY;
            }
            if (add_extra_output_delay(atom, delays, 103) != STATUS_OK) return STATUS_ILLEGAL_GOU_DELAY;
            std::int32_t input_node = -1;
            for (int i = 0; i < num_input_nodes && input_node < 0; ++i)
                if (input_nodes[static_cast<std::size_t>(i)].first == iterm)
                    input_node = input_nodes[static_cast<std::size_t>(i)].second;
            if (input_node < 0) {
                input_node = dax_ltc_node(graph, KEVO_PORT_DIRECTION_INPUT, iterm, nullptr);
                input_nodes[static_cast<std::size_t>(num_input_nodes++)] = {iterm, input_node};
            }
            dax_ltc_add_arc(graph, input_node, out, delays, KEVO_PHYSICAL_EDGE_SYNC, m_models.size());
        }
    }
    return STATUS_OK;
}

// Builds a register's arcs around its clock node: a constraint arc to each data input, a minimum
// pulse arc on the clock itself and a clock-to-output arc. In a latch, arcs from the data inputs
// to the output take the place of the last one. Cells are chosen first, since pipelining registers
// take theirs from their location.
int DAX_LAB_TIMING_CACHE::register_arcs(KRB_ATOM_NODE* atom, DAX_ATOM_TIMING_GRAPH& graph) const
{
    if (!dax_ltc_switches().cache_for_ffs) return STATUS_UNSUPPORTED_ATOM_TYPE;
    const bool pipelining = HEP_ATOM_UTIL::is_utpl_marked_reg(atom);
    LOF_INTERFACE* lof = lof_current_interface();
    if (lof == nullptr) DAX_INTERNAL_ERROR("lof_interface", DAX_LTC_SOURCE);
    bool latch = false;
    lof->get_bool_data(atom, LOF_BOOL_LATCH, &latch);
    const bool has_enable = atom->get_input_term_by_type(DB_ENA) != nullptr;

    int setup_cell = DAX_LTC_NO_CELL;
    int tco_cell = DAX_LTC_NO_CELL;
    // The pair used for a pipelining register that is not placed yet. A placed one must find its
    // element in one of the two lookups or it is refused.
    int element_tco = 133;
    int element_setup = 134;
    if (pipelining && atom->is_placed()) {
        const int element = atom->get_location_element();
        if (element == DEV_ELEMENT_INVALID) DAX_INTERNAL_ERROR("dev_enum != DEV_ELEMENT_INVALID", DAX_LTC_SOURCE);
        if (!dax_ltc_pipelining_cells(element, element_tco, element_setup) &&
            !dax_ltc_utpl_lab_cells(atom, element, element_tco, element_setup))
            return STATUS_UNSUPPORTED_FF_MODE;
    }

    KRB_ATOM_ITERM* clock = atom->get_input_term_by_type(DB_CLK);
    if (!dax_ltc_used(clock)) {
        if (!pipelining) return STATUS_UNSUPPORTED_FF_MODE;
        // A pipelining register without a clock has no block annotator to
        // fall back on: it gets its terminals and no arcs, as an unclocked
        // register in a LAB does, so paths end at its input and start at
        // its output.
        for (KRB_ATOM_ITERM* iterm : atom->iterms())
            if (dax_ltc_used(iterm)) dax_ltc_node(graph, KEVO_PORT_DIRECTION_INPUT, iterm, nullptr);
        for (KRB_ATOM_OTERM* oterm : atom->oterms()) dax_ltc_node(graph, KEVO_PORT_DIRECTION_OUTPUT, nullptr, oterm);
        return STATUS_OK;
    }
    const std::int32_t clock_node = dax_ltc_node(graph, KEVO_PORT_DIRECTION_INPUT, clock, nullptr);
    // For type 431 the sense depends on iterm_is_clkmx(): if it is true, an inverted clock means a
    // falling trigger, as for other types; if it is false, the meaning turns round and a clock
    // that is not inverted triggers on the falling edge.
    const bool falling = static_cast<int>(atom->get_atom_type()) == 431
                             ? DAX_DELAY_ANNOTATOR::iterm_is_clkmx(clock) == clock->is_inverted()
                             : clock->is_inverted();

    struct DATA_INPUT {
        KRB_ATOM_ITERM* iterm;
        int setup_cell;
        int type;
    };
    std::vector<DATA_INPUT> inputs;
    for (KRB_ATOM_ITERM* iterm : atom->iterms()) {
        if (!dax_ltc_used(iterm)) continue;
        // Gives each port its setup cell and kind of check; port 6 is a recovery check, and port 7
        // adds no entry. An unknown port refuses the register, because otherwise its check would
        // silently be missing.
        switch (static_cast<int>(iterm->get_port_type())) {
        case 8: inputs.push_back({iterm, 70, KEVO_PHYSICAL_EDGE_TSU}); break;
        case 20: inputs.push_back({iterm, 66, KEVO_PHYSICAL_EDGE_TSU}); break;
        case 30: inputs.push_back({iterm, 67, KEVO_PHYSICAL_EDGE_TSU}); break;
        case 32: inputs.push_back({iterm, 65, KEVO_PHYSICAL_EDGE_TSU}); break;
        case 33: inputs.push_back({iterm, 68, KEVO_PHYSICAL_EDGE_TSU}); break;
        case 6: inputs.push_back({iterm, 69, KEVO_PHYSICAL_EDGE_RECOVERY}); break;
        case 7: break;
        default: return STATUS_UNSUPPORTED_FF_MODE;
        }
    }
    // All inputs of a pipelining register share the setup cell of its location, which replaces the
    // cells chosen by port.
    if (pipelining) {
        for (DATA_INPUT& input : inputs) input.setup_cell = element_setup;
        tco_cell = element_tco;
    }

    const std::size_t models = m_models.size();
    for (const DATA_INPUT& input : inputs) {
        setup_cell = input.setup_cell;
        if (setup_cell == DAX_LTC_NO_CELL) DAX_INTERNAL_ERROR("tsu_cell != GOU_CELL_DELAY_MAX", DAX_LTC_SOURCE);
        DELAYS setup;
        if (cell_delays(setup_cell, setup) != STATUS_OK) return STATUS_ILLEGAL_GOU_DELAY;
        for (DAX_TRANSITION_DELAYS& d : setup) d = dax_ltc_setup(d);
        const std::int32_t data_node = dax_ltc_node(graph, KEVO_PORT_DIRECTION_INPUT, input.iterm, nullptr);
        // A latch without an enable terminal gets no constraint from the clock. The cut to the
        // trigger edge is made on a copy, since the latch branch below needs the uncut setup
        // values.
        if (!latch || has_enable) {
            DELAYS kept = setup;
            for (DAX_TRANSITION_DELAYS& d : kept) d = dax_ltc_keep_trigger(d, falling);
            dax_ltc_add_arc(graph, clock_node, data_node, kept, input.type, models);
        }
        if (latch) {
            KRB_ATOM_OTERM* q = atom->get_output_term_by_type(DB_REG_OUT);
            if (q == nullptr) return STATUS_UNSUPPORTED_FF_MODE;
            // Pipelining latches already have the cell of their location; others use 64, the same
            // cell as ordinary flip-flops.
            if (tco_cell == DAX_LTC_NO_CELL) tco_cell = 64;
            DELAYS tco;
            DELAYS tdq;
            if (cell_delays(tco_cell, tco) != STATUS_OK || cell_delays(187, tdq) != STATUS_OK)
                return STATUS_ILLEGAL_GOU_DELAY;
            if (tco.size() != setup.size()) DAX_INTERNAL_ERROR("tco_delays.size() == tsu_delays.size()", DAX_LTC_SOURCE);
            if (tdq.size() != setup.size()) DAX_INTERNAL_ERROR("tdq_delays.size() == tsu_delays.size()", DAX_LTC_SOURCE);
            DELAYS dq(setup.size());
            // setup is already negated, so adding it subtracts the setup time, and the halves of
            // tco are crossed to pair maximum with maximum. With tco 2 to 3, setup time 1 to 2 and
            // tdq 4 to 6, the minimum is 3 - 2 + 4 = 5 and the maximum 2 - 1 + 6 = 7.
            for (std::size_t m = 0; m < setup.size(); ++m) {
                for (int t = 0; t < 4; ++t) {
                    dq[m][t] = tco[m][t + 4] + setup[m][t] + tdq[m][t];
                    dq[m][t + 4] = tco[m][t] + setup[m][t + 4] + tdq[m][t + 4];
                }
            }
            const std::int32_t out = dax_ltc_node(graph, KEVO_PORT_DIRECTION_OUTPUT, nullptr, q);
            dax_ltc_add_arc(graph, data_node, out, dq, KEVO_PHYSICAL_EDGE_SYNC, models);
        }
    }

    // An arc from the clock node to itself, with the fixed value 1e-10 for each model in the four
    // slots that start on the trigger edge. No cell is read for it, and pipelining registers go
    // without.
    if (!pipelining) {
        DAX_TRANSITION_DELAYS pulse;
        for (int slot : {falling ? T::MIN_FR : T::MIN_RR, falling ? T::MIN_FF : T::MIN_RF,
                         falling ? T::MAX_FR : T::MAX_RR, falling ? T::MAX_FF : T::MAX_RF})
            pulse[slot] = 1e-10f;
        dax_ltc_add_arc(graph, clock_node, clock_node, DELAYS(models, pulse), KEVO_PHYSICAL_EDGE_PULSE_WIDTH, models);
    }

    // Latches got their paths to the output in the loop above. A flip-flop's outputs must all be
    // of type DB_REG_OUT, and one without outputs is complete with its constraints alone.
    if (!latch) {
        KRB_ATOM_OTERM* q = nullptr;
        for (KRB_ATOM_OTERM* oterm : atom->oterms()) {
            if (static_cast<int>(oterm->get_port_type()) != DB_REG_OUT) return STATUS_UNSUPPORTED_FF_MODE;
            q = oterm;
        }
        if (q == nullptr) return STATUS_OK;
        DELAYS tco;
        if (pipelining) {
            if (tco_cell == DAX_LTC_NO_CELL) DAX_INTERNAL_ERROR("tco_cell != GOU_CELL_DELAY_MAX", DAX_LTC_SOURCE);
            if (cell_delays(tco_cell, tco) != STATUS_OK) return STATUS_ILLEGAL_GOU_DELAY;
        } else {
            // An ordinary register adds output cell 100 to the delay of cell 64, while a
            // pipelining register uses the cell of its location alone.
            if (cell_delays(64, tco) != STATUS_OK) return STATUS_ILLEGAL_GOU_DELAY;
            if (add_extra_output_delay(atom, tco, 100) != STATUS_OK) return STATUS_ILLEGAL_GOU_DELAY;
        }
        // Cut after the output cell has been added, so that the output changes on the trigger edge
        // alone in the final values.
        for (DAX_TRANSITION_DELAYS& d : tco) d = dax_ltc_keep_trigger(d, falling);
        const std::int32_t out = dax_ltc_node(graph, KEVO_PORT_DIRECTION_OUTPUT, nullptr, q);
        dax_ltc_add_arc(graph, clock_node, out, tco, KEVO_PHYSICAL_EDGE_TCO, models);
    }
    return STATUS_OK;
}

// Checks the cache against another source: it rebuilds the atom's LUT arcs in a scratch graph and
// compares the sense of this terminal's arc with signoff. A terminal that got no node, for
// instance because the mask ignores it, is not compared.
void DAX_LAB_TIMING_CACHE::verify_lut_unateness(const KRB_ATOM_ITERM* iterm, KRB_UNATENESS_ENUM signoff) const
{
    if (iterm == nullptr) DAX_INTERNAL_ERROR("Null ITERM pointer passed into verify_lut_unateness()!", DAX_LTC_SOURCE);
    const int port = static_cast<int>(iterm->get_port_type());
    // On the split-mask path lut_unateness() gives this port a fixed sense, so there is nothing
    // derived from the mask to compare.
    if (port == 19) return;
    KRB_ATOM_NODE* atom = iterm->get_node();
    DAX_ATOM_TIMING_GRAPH scratch;
    lut_arcs(atom, scratch);
    for (std::int32_t index : scratch.nodes()) {
        if (scratch.node(index).get_iterm() != iterm) continue;
        const std::vector<std::int32_t> fanout = scratch.fanout(index);
        // The check works for an input that reaches exactly one output; a second arc would leave
        // it open which sense to compare.
        if (fanout.size() != 1) DAX_INTERNAL_ERROR("++fanout_iter == atom_arcs.end_fanout(*iter)", DAX_LTC_SOURCE);
        // The sense is taken from the first corner alone.
        const int cache = scratch.arc(fanout.front()).corner(0).get_unateness();
        if (cache != static_cast<int>(signoff)) {
            char text[512];
            // Port numbers of the generic table start at 12, so port 14 is reported as input 2.
            std::snprintf(text, sizeof text,
                          "Lab timing cache unateness does not match signoff unateness for input %d on atom %s "
                          "(signoff unateness: %d, cache unateness: %d)",
                          port - 12, atom->get_string_hpath().c_str(), static_cast<int>(signoff), cache);
            DAX_INTERNAL_ERROR(text, DAX_LTC_SOURCE);
        }
    }
}
