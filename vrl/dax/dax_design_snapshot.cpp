// The design snapshot: construction, ownership, the compile it is taken
// from, and writing it as JSON.
#include "vrl/dax/dax_design_snapshot.h"

#include "comp_zof_facade/cmp_facade.h"
#include "comp_zof_facade/zof_fake_environment.h"
#include "db_j4h4_cfg/j4h4_cfg_db_manager.h"
#include "db_j4h4_krb/j4h4_logical_port_factory.h"
#include "db_j4h4_routing/j4h4_routing.h"
#include "db_j4h4_krb/j4h4_port_map_db.h"
#include "db_j4h4_krb/j4h4_test_utils.h"
#include "db_hep/hep_atom_netlist_subgraph_import_export.h"
#include "db_kip/kip_translator.h"
#include "db_krb_atom/krb_atom_netlist_all.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_krb_mgr/krb_cmp_entry.h"
#include "db_zal/zal_instance_name.h"
#include "h/json/json_elements.h"
#include "koj_piwe/piwe.h"
#include "koj_piwe/piwe_pwr_tile.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_kolv/kolv.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_wapl/wapl_block_type.h"
#include "vlg_wapl/wapl_bundle.h"
#include "vlg_wapl/wapl_chip.h"
#include "vlg_wapl/wapl_db_manager.h"
#include "vlg_wapl/wapl_device.h"
#include "vrl/dax/dax_atom_to_bcm_lookup.h"
#include "vrl/dax/dax_debug.h"
#include "vrl/dax/dax_design_snapshot_support.h"
#include "vrl/dax/dax_json_writer.h"
#include "vrl/dax/dax_snapshot_keyword.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <ostream>
#include <unordered_map>

namespace {

const char* const DAX_DESIGN_SNAPSHOT_SOURCE = "vrl/dax/dax_design_snapshot";
using RE_NETWORK = KRB_ROUTING_MODEL_TRANSFER_PACKAGE::RE_NETWORK;
using RE_NETWORK_PTR = const RE_NETWORK*;

// Families whose routing elements carry power tiles.
constexpr int TILE_FAMILIES[] = {15, 47};

// These words go into the snapshot as the timing model's name. A model without a case here is an
// internal error, and the switch relies on that error not returning, as no value follows it.
const char* timing_model_name(dat_timing_models id)
{
    switch (id) {
    case DAT_SLOW_MODEL: return "slow";
    case DAT_FAST_MODEL: return "fast";
    case DAT_FASTEST_SLOW_MODEL: return "fastest_slow";
    case DAT_TYPICAL_MODEL: return "typical";
    default: DAX_INTERNAL_ERROR("Unknown DAT_TIMING_MODEL", DAX_DESIGN_SNAPSHOT_SOURCE);
    }
}

// ---- small writing helpers ----------------------------------------------------

void write_int(JSON_WRITER& w, const char* key, long long value)
{
    // The number goes straight to the stream, past the writer's own value(), so keyword() and
    // prepare_value() must come first and in this order.
    w.keyword(key);
    w.prepare_value();
    w.get_stream() << value;
}

void write_bool(JSON_WRITER& w, const char* key, bool value)
{
    w.keyword(key);
    w.prepare_value();
    // Spelling the words out leaves the stream's boolalpha flag alone, which matters because the
    // stream belongs to the caller.
    w.get_stream() << (value ? "true" : "false");
}

void write_text(JSON_WRITER& w, const char* key, std::string_view value)
{
    w.keyword(key);
    w.value(value);
}

// The debug-name functions may hand back null, and building a string_view or std::string from a
// null pointer is undefined.
const char* text_or_empty(const char* text) { return text != nullptr ? text : ""; }

// Holds the state of one save() call. Writing the atoms and the two collect methods fill
// m_instances, which write_wapl_chip then prints; write_network fills m_tiles, which write_tiles
// then prints. Calling a printing method before its collectors would silently leave entries out.
class SAVER {
public:
    SAVER(const DAX_DESIGN_SNAPSHOT& snapshot, JSON_WRITER& writer, bool anonymize, bool stable)
        : m_w(writer), m_anonymize(anonymize), m_stable(stable)
    {
        WAPL_BUNDLE* bundle = WAPL_BUNDLE_SINGLETON::get_bundle();
        // Without a bundle both pointers stay null; the port, register and clock data sections are
        // then left out rather than failing.
        m_bundle_chip = bundle != nullptr ? bundle->get_chip() : nullptr;
        m_port_maps = bundle != nullptr ? bundle->get_port_map_db() : nullptr;
        m_die = dax_snapshot_die_info();
        m_route_info = dax_snapshot_route_info();
        // Stores pointers into the snapshot's own list, so that list must not change while the
        // SAVER lives. If two records name the same terminal, the later one wins.
        for (const DAX_SNAPSHOT_PENDING_SOURCE& p : snapshot.get_pending_sources()) m_pending[p.iterm] = &p;
    }

    void write_atom(const KRB_ATOM_NODE* atom);
    void collect_blc_instances(const KRB_ROUTING_MODEL_TRANSFER_PACKAGE& networks);
    void collect_routing_instances(const KRB_ROUTING_MODEL_TRANSFER_PACKAGE& networks);
    void write_wapl_chip();
    void write_network(const char* key, const RE_NETWORK_PTR network, bool collect_tiles);
    void write_gou_set(const KRB_ROUTING_MODEL_TRANSFER_PACKAGE& networks);
    void write_voltages(const KRB_CHIP_DB_ENTRY* chip);
    void write_tiles(const KRB_CHIP_DB_ENTRY* chip);

private:
    void write_ports(const KRB_ATOM_LOGICAL_PORT& port);
    void write_iterm(const KRB_ATOM_ITERM* iterm);
    void write_oterm(const KRB_ATOM_OTERM* oterm);
    void write_registers(const char* key, const KRB_ATOM_NODE* atom, bool unregistered);
    void write_clock_data(const char* key, const KRB_ATOM_NODE* atom, bool unregistered);
    void write_custom_members(const KRB_ATOM_NODE* atom);
    void write_instance(const WAPL_CHIP* chip, int id, int layer);

    JSON_WRITER& m_w;
    bool m_anonymize;
    // Leaves out what may differ between runs of the same design: the part, the original atom ids
    // and the custom members.
    bool m_stable;
    // Stands in for layer 0 when the database manager has no chip for it, and is where the collect
    // methods look up their instances.
    WAPL_CHIP* m_bundle_chip = nullptr;
    const J4H4_PORT_MAP_DB* m_port_maps = nullptr;
    DEV_DIE_INFO* m_die = nullptr;
    const MOLP_ROUTE_INFO* m_route_info = nullptr;
    // Recorded sources for terminals that may have no connection in the netlist; write_iterm turns
    // to them only when there is no real source.
    std::unordered_map<const KRB_ATOM_ITERM*, const DAX_SNAPSHOT_PENDING_SOURCE*> m_pending;
    std::map<int, std::set<int>> m_instances;  // layer -> instance ids
    // A set, because many routing elements share a tile; it also gives write_tiles ascending ids.
    std::set<int> m_tiles;
};

} // namespace

// ---- construction and ownership -------------------------------------------------

DAX_DESIGN_SNAPSHOT::DAX_DESIGN_SNAPSHOT() : m_utils(std::make_unique<J4H4_TEST_UTILS>()) {}

DAX_DESIGN_SNAPSHOT::~DAX_DESIGN_SNAPSHOT()
{
    try {
        release_environment();
    } catch (const std::exception&) {
        // Tearing down a half-built environment must not end the program.
    }
}

// Does nothing for a snapshot that only borrowed its compile, so the pointers of a live design are
// left alone. The preload is waited for before anything is destroyed. The ownership flag is
// cleared last, and the bundle flag and port map pointer are reset as soon as each is gone, so a
// repeated call after a failure does not destroy them twice.
void DAX_DESIGN_SNAPSHOT::release_environment()
{
    if (!m_owns_environment) return;
    dax_design_snapshot_wait_for_preload();
    if (m_owns_bundle) {
        WAPL_BUNDLE_SINGLETON::destroy_instance();
        m_owns_bundle = false;
    }
    delete m_port_map_db;
    m_port_map_db = nullptr;
    m_utils->destroy_fitter_environment();
    zof_destroy_fake_fitter_environment();
    // These pointed into the environment just destroyed, so they are dropped together with it.
    m_facade = nullptr;
    m_chip_entry = nullptr;
    m_re_networks = {};
    m_owns_environment = false;
}

// m_utils has to exist before the assignment runs, because operator= copies into the object it
// points to rather than replacing the pointer.
DAX_DESIGN_SNAPSHOT::DAX_DESIGN_SNAPSHOT(const DAX_DESIGN_SNAPSHOT& other)
    : m_utils(std::make_unique<J4H4_TEST_UTILS>(*other.m_utils))
{
    *this = other;
}

// Copies share the facade, chip entry, port map and networks by pointer and own none of them. A
// snapshot that owns its environment may be on neither side: two owners would tear it down twice,
// and an owning target would lose track of its own. The test comes before any member changes.
DAX_DESIGN_SNAPSHOT& DAX_DESIGN_SNAPSHOT::operator=(const DAX_DESIGN_SNAPSHOT& other)
{
    if (this == &other) return *this;
    if (other.m_owns_environment || m_owns_environment) DAX_INTERNAL_ERROR("!m_owns_environment", DAX_DESIGN_SNAPSHOT_SOURCE);
    *m_utils = *other.m_utils;
    m_re_networks = other.m_re_networks;
    m_gou_set = other.m_gou_set;
    // When the source's package points at the source's own m_gou_set, the copied pointer must move
    // to this object's set, or it would dangle once the source is gone. A pointer to a set held
    // elsewhere is kept as it is.
    if (other.m_re_networks.m_fast_delay_data_re_gids == &other.m_gou_set)
        m_re_networks.m_fast_delay_data_re_gids = &m_gou_set;
    m_wedges = other.m_wedges;
    m_facade = other.m_facade;
    m_chip_entry = other.m_chip_entry;
    m_port_map_db = other.m_port_map_db;
    m_timing_models = other.m_timing_models;
    m_invoke_mode = other.m_invoke_mode;
    m_store_power_info = other.m_store_power_info;
    m_retimer_mode = other.m_retimer_mode;
    m_pending_sources = other.m_pending_sources;
    m_atom_name_map = other.m_atom_name_map;
    m_override_part = other.m_override_part;
    m_override_temperature = other.m_override_temperature;
    m_override_voltage = other.m_override_voltage;
    m_override_timing_model = other.m_override_timing_model;
    return *this;
}

// Borrows the running compile and takes no ownership. The chip entry is reached through facade,
// compile instance and database entries, and a null on the way leaves m_chip_entry null, which
// later makes get_netlist return null.
void DAX_DESIGN_SNAPSHOT::initialize_from_veltrim_design(CMP_FACADE* facade,
                                                         const std::vector<ROZ_TIMING_MODEL>& timing_models,
                                                         DAX_DELAY_ANNOTATOR::INVOKE_MODE invoke_mode,
                                                         bool store_power_info, bool retimer_mode)
{
    m_facade = facade;
    KRB_DB_ENTRIES* entries =
        facade != nullptr && facade->get_cap_inst() ? KRB_CMP_ENTRY::get_db_entries(facade->get_cap_inst()) : nullptr;
    m_chip_entry = entries != nullptr ? entries->get_chip_db_entry() : nullptr;
    WAPL_BUNDLE* bundle = WAPL_BUNDLE_SINGLETON::get_bundle();
    m_port_map_db = bundle != nullptr ? bundle->get_port_map_db() : nullptr;
    m_timing_models = timing_models;
    m_invoke_mode = invoke_mode;
    m_store_power_info = store_power_info;
    m_retimer_mode = retimer_mode;
    // Without a chip entry the networks keep their earlier values. The fast delay set is not
    // touched in either case.
    if (m_chip_entry != nullptr) {
        m_re_networks.m_crf_network = m_chip_entry->get_crf_re_network();
        m_re_networks.m_fcd_network = m_chip_entry->get_fcd_re_network();
        m_re_networks.m_blc_network = m_chip_entry->get_blc_re_network();
    }
}

void DAX_DESIGN_SNAPSHOT::set_re_networks(const KRB_ROUTING_MODEL_TRANSFER_PACKAGE& networks)
{
    // Copies the package, which holds pointers, so the networks themselves must outlive their use
    // through this snapshot.
    m_re_networks = networks;
}

KRB_ATOM_NETLIST* DAX_DESIGN_SNAPSHOT::get_netlist() const
{
    return m_chip_entry != nullptr ? m_chip_entry->get_atom_netlist() : nullptr;
}

KRB_ATOM_NODE* DAX_DESIGN_SNAPSHOT::find_atom(const std::string& name) const
{
    // Searches only the name map, not the netlist, so an atom that was never entered in the map
    // gives null.
    const auto found = m_atom_name_map.find(name);
    return found != m_atom_name_map.end() ? found->second : nullptr;
}

// An empty part or timing model means no override and is stored as nullopt. Temperature and
// voltage have no such empty value and are stored as given, zero included.
void DAX_DESIGN_SNAPSHOT::set_override_corner_data(const std::string& part, int temperature, int voltage,
                                                   const std::string& timing_model)
{
    m_override_part = part.empty() ? std::nullopt : std::optional<std::string>(part);
    m_override_temperature = temperature;
    m_override_voltage = voltage;
    m_override_timing_model = timing_model.empty() ? std::nullopt : std::optional<std::string>(timing_model);
}

// Overwrites the contents of the current networks with those of the wedge and keeps the pointers,
// so whoever holds the same networks sees the change. The wedge itself stays intact, which lets a
// caller switch between labels. An unknown label changes nothing, and a network that is not set is
// skipped.
void DAX_DESIGN_SNAPSHOT::set_wedge_label(const std::string& label)
{
    const auto found = m_wedges.find(label);
    if (found == m_wedges.end()) return;
    DAX_SNAPSHOT_WEDGE& wedge = *found->second;
    if (m_re_networks.m_crf_network != nullptr) *m_re_networks.m_crf_network = wedge.crf;
    if (m_re_networks.m_blc_network != nullptr) *m_re_networks.m_blc_network = wedge.blc;
    if (m_re_networks.m_fcd_network != nullptr) *m_re_networks.m_fcd_network = wedge.fcd;
}

// ---- names ---------------------------------------------------------------------

int DAX_DESIGN_SNAPSHOT::get_original_atom_id(const KRB_ATOM_NODE* atom)
{
    // Atoms can carry another id here than in the design they came from. If the table maps id 12
    // to 7, the result is 7; an id that is not in the table is returned unchanged.
    const VEK_HASH_LITE<int, int>& ids = dax_snapshot_original_atom_ids();
    const auto found = ids.find(atom->get_id());
    return found != ids.end() ? found->second : atom->get_id();
}

// Both an atom's own name and the source_atom of a connected terminal come from here, so the two
// match as long as the same anonymize flag is passed. An anonymized atom with original id 7
// becomes "atom7".
std::string DAX_DESIGN_SNAPSHOT::get_snapshot_name(const KRB_ATOM_NODE* atom, bool anonymize)
{
    if (anonymize) return "atom" + std::to_string(get_original_atom_id(atom));
    const ZAL_INSTANCE_NAME* name = atom->get_instance_name();
    if (name == nullptr) return atom->get_string_hpath();
    if (!dax_snapshot_switches().replace_reserved_zal_characters) return name->get_short_hpath(0);
    std::string path = name->get_short_hpath(3);
    // Each reserved character becomes one underscore, so the length stays the same: "a[3]:b" turns
    // into "a_3__b".
    for (char& c : path) {
        if (c == '~' || c == '[' || c == ']' || c == ':' || c == '\\') c = '_';
    }
    return path;
}

// ---- writing ---------------------------------------------------------------------

void DAX_DESIGN_SNAPSHOT::save(std::ostream& out, const std::vector<const KRB_ATOM_NODE*>& atoms,
                               const KRB_ROUTING_MODEL_TRANSFER_PACKAGE& networks, bool anonymize_names,
                               bool stable_output) const
{
    // Checked before the writer exists, so this failure leaves the stream untouched.
    J4H4_CFG_DB_MANAGER* j4h4_config_mgr = J4H4_CFG_DB_MANAGER::get_instance();
    if (j4h4_config_mgr == nullptr) DAX_INTERNAL_ERROR("j4h4_config_mgr", DAX_DESIGN_SNAPSHOT_SOURCE);
    j4h4_config_mgr->set_device_info(nullptr);

    JSON_WRITER w(out);
    SAVER saver(*this, w, anonymize_names, stable_output);
    w.begin_object(JSON_WRITER::MULTI_LINE);
    if (!stable_output && m_chip_entry != nullptr)
        write_text(w, "part",
                   text_or_empty(kolv_get_debug_string(static_cast<DEV_PART_ENUM>(m_chip_entry->get_part_enum_for_timing()))));
    // The three keys repeat in the same object for each model, so a reader has to take them in
    // order: a voltage and a temperature belong to the timing_model before them. A parser that
    // keeps one value per key would lose models.
    for (const ROZ_TIMING_MODEL& model : m_timing_models) {
        write_text(w, "timing_model", timing_model_name(model.get_id()));
        write_int(w, "voltage", model.get_voltage());
        write_int(w, "temperature", model.get_temperature());
    }
    write_text(w, "invoke_mode", text_or_empty(DAX_DELAY_ANNOTATOR::get_invoke_mode_string(m_invoke_mode)));
    write_bool(w, "store_power_info", m_store_power_info);
    // Written only when set; a missing key means false.
    if (m_retimer_mode) write_bool(w, "retimer_mode", true);

    w.keyword("atoms");
    w.begin_array(JSON_WRITER::MULTI_LINE);
    // Has to come before wapl_chip, since writing an atom also records the device instance it sits
    // on.
    for (const KRB_ATOM_NODE* atom : atoms) saver.write_atom(atom);
    w.end_scope();

    // collect_blc_instances dereferences this network without a test of its own. The other two
    // networks may be null and then give empty arrays.
    if (networks.m_blc_network == nullptr) DAX_INTERNAL_ERROR("re_networks.m_blc_network", DAX_DESIGN_SNAPSHOT_SOURCE);
    saver.collect_blc_instances(networks);
    if (dax_snapshot_switches().use_liberty_for_routing) saver.collect_routing_instances(networks);
    // From here on the instances are printed, so both collect calls must be done.
    saver.write_wapl_chip();

    // -1 matches no entry of TILE_FAMILIES, so without a chip entry no tiles are gathered.
    const int family = m_chip_entry != nullptr ? m_chip_entry->get_base_family_enum() : -1;
    const bool tiles = std::find(std::begin(TILE_FAMILIES), std::end(TILE_FAMILIES), family) != std::end(TILE_FAMILIES);
    saver.write_network("crf_network", networks.m_crf_network, tiles);
    saver.write_network("blc_network", networks.m_blc_network, tiles);
    saver.write_network("fcd_network", networks.m_fcd_network, tiles);
    saver.write_gou_set(networks);
    saver.write_voltages(m_chip_entry);
    // Prints the tiles gathered by the three write_network calls above and so has to follow them.
    saver.write_tiles(m_chip_entry);
    w.end_scope();
}

void DAX_DESIGN_SNAPSHOT::save_incremental_atom_list(std::ostream& out, const std::vector<KRB_ATOM_NODE*>& atoms)
{
    // The list is built in full before any output, so a null or unnamed atom raises the error with
    // nothing written yet.
    json::Array names;
    for (const KRB_ATOM_NODE* atom : atoms) {
        if (atom == nullptr) DAX_INTERNAL_ERROR("atom", DAX_DESIGN_SNAPSHOT_SOURCE);
        if (atom->get_instance_name() == nullptr) DAX_INTERNAL_ERROR("atom->get_instance_name()", DAX_DESIGN_SNAPSHOT_SOURCE);
        names.Insert(json::String(get_snapshot_name(atom, false)));
    }
    {
        // The inner scope ends the writer before the newline goes directly to the stream behind
        // its back.
        JSON_WRITER w(out);
        w.write_vover(json::UnknownElement(std::move(names)));
    }
    out << '\n';
    out.flush();
}

namespace {

// Writes the port names mapped to one logical port, for timing and for the top level. An empty
// list writes no key, so a reader must treat a missing key as no ports.
void SAVER::write_ports(const KRB_ATOM_LOGICAL_PORT& port)
{
    if (m_port_maps == nullptr) return;
    const char* keys[] = {"ports_timing", "ports_toplevel"};
    const int kinds[] = {J4H4_PORT_MAP_TIMING, J4H4_PORT_MAP_TOP_LEVEL};
    for (int k = 0; k < 2; ++k) {
        const J4H4_PORT_MAP_DB::BLOCK_PORTS& ports = m_port_maps->get(port, kinds[k]);
        if (ports.empty()) continue;
        m_w.keyword(keys[k]);
        m_w.begin_array(JSON_WRITER::MULTI_LINE);
        for (const std::string& name : ports) m_w.value(name);
        m_w.end_scope();
    }
}

// A real connection wins over a pending record. A terminal with neither is left out unless
// save_all_iterms is set, so a position in the array does not tell which terminal an entry belongs
// to; type, usage and index do.
void SAVER::write_iterm(const KRB_ATOM_ITERM* iterm)
{
    const KRB_ATOM_OTERM* source = iterm->get_source_including_boundary_ports();
    const auto pending = m_pending.find(iterm);
    const DAX_SNAPSHOT_PENDING_SOURCE* record = pending != m_pending.end() ? pending->second : nullptr;
    if (source == nullptr && record == nullptr && !dax_snapshot_switches().save_all_iterms) return;
    m_w.begin_object(JSON_WRITER::MULTI_LINE);
    write_text(m_w, "type", KIP_TRANSLATOR::get_debug_string_name(iterm->get_port_type()));
    write_text(m_w, "usage", KIP_TRANSLATOR::get_debug_string_name(iterm->get_any_usage_as()));
    // Index 0 is the default and is left out, here and for the source below.
    if (iterm->get_literal_index() != 0) write_int(m_w, "index", iterm->get_literal_index());
    if (source != nullptr) {
        write_text(m_w, "source_atom", DAX_DESIGN_SNAPSHOT::get_snapshot_name(source->get_node(), m_anonymize));
        write_text(m_w, "source_type", KIP_TRANSLATOR::get_debug_string_name(source->get_port_type()));
        write_text(m_w, "source_usage", KIP_TRANSLATOR::get_debug_string_name(source->get_any_usage_as()));
        if (source->get_literal_index() != 0) write_int(m_w, "source_index", source->get_literal_index());
    } else if (record != nullptr) {
        // The record keeps its source as a name and plain integers, hence the casts before the
        // port names can be looked up.
        write_text(m_w, "source_atom", record->source_atom);
        write_text(m_w, "source_type",
                   KIP_TRANSLATOR::get_debug_string_name(static_cast<DB_OUTPUT_PORT_TYPE>(record->source_type)));
        write_text(m_w, "source_usage",
                   KIP_TRANSLATOR::get_debug_string_name(static_cast<DB_OUTPUT_PORT_TYPE>(record->source_usage)));
        if (record->source_index != 0) write_int(m_w, "source_index", record->source_index);
    }
    write_ports(J4H4_LOGICAL_PORT_FACTORY::create(iterm));
    m_w.end_scope();
}

void SAVER::write_oterm(const KRB_ATOM_OTERM* oterm)
{
    m_w.begin_object(JSON_WRITER::MULTI_LINE);
    write_text(m_w, "type", KIP_TRANSLATOR::get_debug_string_name(oterm->get_port_type()));
    write_text(m_w, "usage", KIP_TRANSLATOR::get_debug_string_name(oterm->get_any_usage_as()));
    if (oterm->get_literal_index() != 0) write_int(m_w, "index", oterm->get_literal_index());
    // At most one iotype is written, with input tested before output and output before bidir. A
    // terminal without an instance name or without these flags gets no key.
    if (const ZAL_INSTANCE_NAME* name = oterm->get_instance_name()) {
        if (name->check_flag(ZAL_INSTANCE_NAME_FLAG::INPUT_PIN)) write_text(m_w, "iotype", "input");
        else if (name->check_flag(ZAL_INSTANCE_NAME_FLAG::OUTPUT_PIN)) write_text(m_w, "iotype", "output");
        else if (name->check_flag(ZAL_INSTANCE_NAME_FLAG::BIDIR_PIN)) write_text(m_w, "iotype", "bidir");
    }
    write_ports(J4H4_LOGICAL_PORT_FACTORY::create(oterm));
    m_w.end_scope();
}

// Serves both the registers and the unregisters list of an atom; the flag only picks the query. An
// atom with no entries writes no key.
void SAVER::write_registers(const char* key, const KRB_ATOM_NODE* atom, bool unregistered)
{
    if (m_port_maps == nullptr) return;
    const auto id = static_cast<std::uint32_t>(atom->get_id());
    std::vector<KRB_ATOM_LOGICAL_PORT> ports =
        unregistered ? m_port_maps->get_unregisters_for_atom(id) : m_port_maps->get_logical_registers_for_atom(id);
    if (ports.empty()) return;
    // Sorting by name text and then index makes the order independent of how the map stores its
    // entries: q[2], d[1], q[0] come out as d[1], q[0], q[2].
    std::stable_sort(ports.begin(), ports.end(), [](const KRB_ATOM_LOGICAL_PORT& a, const KRB_ATOM_LOGICAL_PORT& b) {
        const std::string an = text_or_empty(a.port.cname()), bn = text_or_empty(b.port.cname());
        return an != bn ? an < bn : a.literal_index < b.literal_index;
    });
    // unique() drops only neighbours that are equal, so it depends on the sort above to bring
    // duplicates together.
    ports.erase(std::unique(ports.begin(), ports.end()), ports.end());
    m_w.keyword(key);
    m_w.begin_array(JSON_WRITER::MULTI_LINE);
    for (const KRB_ATOM_LOGICAL_PORT& port : ports) {
        m_w.begin_object(JSON_WRITER::MULTI_LINE);
        write_text(m_w, "id", text_or_empty(port.port.cname()));
        if (port.literal_index != 0) write_int(m_w, "index", port.literal_index);
        write_ports(port);
        m_w.end_scope();
    }
    m_w.end_scope();
}

// Writes the clock and data port pairs of an atom. The pairs hold device port ids, so a device is
// needed to name them, and without one the section is left out.
void SAVER::write_clock_data(const char* key, const KRB_ATOM_NODE* atom, bool unregistered)
{
    if (m_port_maps == nullptr || m_bundle_chip == nullptr || m_bundle_chip->get_device() == nullptr) return;
    const auto id = static_cast<std::uint32_t>(atom->get_id());
    J4H4_PORT_MAP_DB::KEY_PAIRS pairs =
        unregistered ? m_port_maps->get_unregister_map_range(id) : m_port_maps->get_register_map_range(id);
    if (pairs.empty()) return;
    // Orders by the ids, not by the port names that are printed, to give the same output for the
    // same device.
    std::sort(pairs.begin(), pairs.end());
    const WAPL_DEVICE* device = m_bundle_chip->get_device();
    m_w.keyword(key);
    m_w.begin_array(JSON_WRITER::MULTI_LINE);
    for (const auto& [clock, data] : pairs) {
        m_w.begin_object(JSON_WRITER::MULTI_LINE);
        write_text(m_w, "clock", device->get_port_name(clock));
        write_text(m_w, "data", device->get_port_name(data));
        m_w.end_scope();
    }
    m_w.end_scope();
}

// Gathers the atom's remaining properties in one JSON object and writes its members straight into
// the atom's object, without a wrapper. They share the key space of the fixed keys, which is why a
// clash with a keyword is refused below.
void SAVER::write_custom_members(const KRB_ATOM_NODE* atom)
{
    using HEP_IO = HEP_ATOM_NETLIST_SUBGRAPH_IMPORT_EXPORT;
    json::Object custom;
    HEP_IO::export_connection_property_data(*atom, custom);
    HEP_IO::export_atom_bit_data(*atom, custom);
    HEP_IO::export_annotated_lof_data(*atom, custom);
    // These members are erased before export_r9w_data runs, so the erasing touches only what the
    // three exports above have added.
    for (const char* name :
         {"uint UINT_ID", "uint UINT_FIXED_INPUT_COUNT", "uint UINT_FIXED_OUTPUT_COUNT", "uint UINT_LOCATION_INDEX"}) {
        const auto found = custom.Find(name);
        if (found != custom.End()) custom.Erase(found);
    }
    HEP_IO::export_r9w_data(*atom, custom);
    std::ostream& out = m_w.get_stream();
    // max_digits10 is 17 for an IEEE double, enough to read back exactly the same value; the
    // default of 6 would round. The old precision is put back at the end because the stream is
    // shared with the rest of the snapshot.
    const std::streamsize precision = out.precision(std::numeric_limits<double>::max_digits10);
    for (const json::Object::Member& member : custom) {
        // rfind with position 0 tests for a prefix, so any member whose name begins with
        // zal_name_id is skipped.
        if (member.name.rfind("zal_name_id", 0) == 0) continue;
        // A member named like a keyword would be read back as that keyword.
        if (dax_snapshot_keyword_code(member.name) != DAX_KW_NONE)
            DAX_INTERNAL_ERROR("custom member named like a keyword: " + member.name, DAX_DESIGN_SNAPSHOT_SOURCE);
        m_w.keyword(member.name);
        m_w.write_vover(member.element);
    }
    out.precision(precision);
}

// Writes one atom object and, as a side effect, notes its device instance for write_wapl_chip. The
// atom must have an instance name even when names are anonymized.
void SAVER::write_atom(const KRB_ATOM_NODE* atom)
{
    if (atom == nullptr) DAX_INTERNAL_ERROR("atom", DAX_DESIGN_SNAPSHOT_SOURCE);
    if (atom->get_instance_name() == nullptr) DAX_INTERNAL_ERROR("atom->get_instance_name()", DAX_DESIGN_SNAPSHOT_SOURCE);

    int layer = -1;
    if (std::optional<WAPL_INSTANCE> instance = dax_get_bcm_instance_for_atom(atom, layer)) {
        bool keep = true;
        // validate() runs only when invalid instances are not wanted. A failed check drops just
        // the instance; the atom itself is still written.
        if (!dax_snapshot_switches().save_invalid_bcms && !instance->validate()) {
            dax_debug_printf("BCM %s isn't valid, dax will not save it", instance->get_path_str().c_str());
            keep = false;
        }
        if (keep) m_instances[layer].insert(instance->get_id());
    }

    m_w.begin_object(JSON_WRITER::MULTI_LINE);
    write_text(m_w, "name", DAX_DESIGN_SNAPSHOT::get_snapshot_name(atom, m_anonymize));
    if (!m_stable) write_int(m_w, "original_atom_id", DAX_DESIGN_SNAPSHOT::get_original_atom_id(atom));
    write_text(m_w, "type", KIP_TRANSLATOR::get_debug_string_name(atom->get_atom_type()));
    if (!m_stable) write_custom_members(atom);

    int element = 0;
    if (atom->is_placed()) {
        element = atom->get_location_element();
        DEV_LOCATION location;
        if (m_die != nullptr && m_die->get_location(atom->get_location_index(), location)) {
            // The sub-location serves as z when there is one; -1 means there is none, and the Z
            // field is used instead.
            const int z = location[DEV_LOCATION_SUB_LOC] != -1 ? location[DEV_LOCATION_SUB_LOC] : location[DEV_LOCATION_Z];
            const int coordinates[] = {location.get_x(), location.get_y(), z};
            const char* keys[] = {"x", "y", "z"};
            for (int i = 0; i < 3; ++i) {
                // Coordinates of 0 and -1 are both left out, so a placed atom at x 12, y 0 with
                // sub-location 3 writes only x and z.
                if (coordinates[i] != 0 && coordinates[i] != -1) write_int(m_w, keys[i], coordinates[i]);
            }
        }
        // Written even when the die could not give coordinates, so a placed atom can still be
        // located by its index.
        write_int(m_w, "index", atom->get_location_index());
    } else {
        element = atom->get_default_dev_element();
        // An unplaced atom may still have a location in the configuration database. It goes under
        // separate j4h4 keys so that it is not mistaken for a placement, and layer -1 means
        // nothing is known.
        if (const J4H4_CFG_DB_MANAGER* cfg = J4H4_CFG_DB_MANAGER::get_instance()) {
            const WAPL_COORDINATE c = cfg->get_location(static_cast<std::uint32_t>(atom->get_id()), true);
            if (c.layer != -1) {
                if (c.x != 0) write_int(m_w, "j4h4_x", c.x);
                if (c.y != 0) write_int(m_w, "j4h4_y", c.y);
                if (c.z != 0) write_int(m_w, "j4h4_z", c.z);
                if (c.layer != 0) write_int(m_w, "layer_id", c.layer);
            }
        }
    }
    const auto dev_element = static_cast<DEV_ELEMENT_ENUM>(element);
    // The value is checked before the name lookup; an element outside the enum gives an empty
    // string, and the key is still present.
    write_text(m_w, "develem",
               kolv_is_valid_dev_element_enum(dev_element) ? text_or_empty(kolv_get_debug_string(dev_element)) : "");

    m_w.keyword("iterms");
    m_w.begin_array(JSON_WRITER::MULTI_LINE);
    for (const KRB_ATOM_ITERM* iterm : atom->iterms()) write_iterm(iterm);
    m_w.end_scope();
    m_w.keyword("oterms");
    m_w.begin_array(JSON_WRITER::MULTI_LINE);
    for (const KRB_ATOM_OTERM* oterm : atom->oterms()) write_oterm(oterm);
    m_w.end_scope();
    write_registers("registers", atom, false);
    write_registers("unregisters", atom, true);
    write_clock_data("clock_data_registers", atom, false);
    write_clock_data("clock_data_unregisters", atom, true);
    m_w.end_scope();
}

// Follows each live node from its routing element to the block it is placed in, then to that
// block's location and the device instance there. The set removes repeats when many nodes share a
// block. An element without a block is an error, while a block without a location or instance is
// skipped.
void SAVER::collect_blc_instances(const KRB_ROUTING_MODEL_TRANSFER_PACKAGE& networks)
{
    const RE_NETWORK& blc = *networks.m_blc_network;
    if (blc.empty() || m_route_info == nullptr || m_bundle_chip == nullptr) return;
    MOLP_DIE_INFO* molp = dax_snapshot_molp_die();
    const MOLP_PLACE_INFO* place = molp != nullptr ? molp->get_place_info() : nullptr;
    for (int node = 0; node < static_cast<int>(blc.num_node_ids()); ++node) {
        // The loop runs over node ids, and ids can be free, so the data of such a node must not be
        // read.
        if (blc.is_free(node)) continue;
        const MOLP_GID gid = m_route_info->get_global_id(MOLP_GRAPH_ROUTING, blc.data(node));
        MOLP_GID place_block_gid = m_route_info->get_blc_place_block_gid(gid);
        if (place_block_gid == MOLP_ILLEGAL_GID) DAX_INTERNAL_ERROR("place_block_gid != DEV_ILLEGAL_GLOBAL_ID", DAX_DESIGN_SNAPSHOT_SOURCE);
        if (place != nullptr) {
            // The location is looked up for the outermost enclosing block. If there is no such
            // parent, the block's own id stays in use.
            const MOLP_GID top = place->get_hierarchy_info()->get_top_level_parent(place_block_gid);
            if (top != MOLP_ILLEGAL_GID) place_block_gid = top;
        }
        DEV_LOCATION location;
        if (m_die == nullptr || !m_die->get_location(place_block_gid, location)) continue;
        const WAPL_COORDINATE coordinate(location.get_x(), location.get_y(), location[DEV_LOCATION_SUB_LOC], -1);
        const WAPL_INSTANCE instance = m_bundle_chip->get_instance(coordinate);
        if (instance.is_valid()) m_instances[0].insert(instance.get_id());
    }
}

// Adds the instances that configure the routing itself: a step from a parent element to its child
// is looked up as a configuration element. A routing database that does not initialize adds
// nothing.
void SAVER::collect_routing_instances(const KRB_ROUTING_MODEL_TRANSFER_PACKAGE& networks)
{
    const RE_NETWORK* crf = networks.m_crf_network;
    if (crf == nullptr || m_route_info == nullptr || m_bundle_chip == nullptr) return;
    std::unique_ptr<J4H4_ROUTING> routing = j4h4_create_routing(m_route_info, m_bundle_chip->get_device());
    if (!routing->initialize()) return;
    for (int node = 0; node < static_cast<int>(crf->num_node_ids()); ++node) {
        // A root has no parent and so no step leading into it, and parent() of a root must not be
        // used as an index.
        if (crf->is_free(node) || crf->parent(node) == RE_NETWORK::NONE) continue;
        const MOLP_GID from = m_route_info->get_global_id(MOLP_GRAPH_ROUTING, crf->data(crf->parent(node)));
        const MOLP_GID to = m_route_info->get_global_id(MOLP_GRAPH_ROUTING, crf->data(node));
        const int id = routing->get_config_element(from, to);
        // A negative id means that no configuration element belongs to this step.
        if (id >= 0) m_instances[0].insert(id);
    }
}

// Writes the members of one instance into an object the caller has opened and must close, then
// does the same for its children by recursion. The layer is passed down only to decide whether rpi
// settings are looked up.
void SAVER::write_instance(const WAPL_CHIP* chip, int id, int layer)
{
    const WAPL_INSTANCE instance = chip->get_instance(id);
    const WAPL_DEVICE* device = chip->get_device();
    m_w.keyword("name");
    m_w.value(text_or_empty(instance.get_name().cname()));
    // Collected in sorted maps first, so each group comes out in name order whatever the order of
    // the attributes in the block type.
    std::map<std::string, std::string> custom, bitvec;
    if (const WAPL_BLOCK_TYPE* type = device->get_block_type_of(id)) {
        for (const WAPL_ATTRIBUTE_DEF& attribute : type->get_attributes()) {
            if (attribute.custom && instance.custom_attr_exists_and_set(attribute.name)) {
                custom[text_or_empty(attribute.name.cname())] = text_or_empty(instance.get_symbol(attribute.name).cname());
            } else if (!attribute.custom && instance.direct_attr_exists_and_set(attribute.name)) {
                const VEK_BOOL_VECTOR* bits = instance.get_bitvec(attribute.name);
                std::string text;
                // Highest bit first, as a binary number is read: bits 0 and 1 set out of three
                // give "011". Testing before the decrement ends the loop correctly at 0 although
                // the index is unsigned, and an empty vector gives an empty string.
                for (std::uint32_t i = bits->size(); i-- > 0;) text.push_back((*bits)[i] ? '1' : '0');
                bitvec[text_or_empty(attribute.name.cname())] = text;
            }
        }
    }
    for (auto [key, map] : {std::pair<const char*, const std::map<std::string, std::string>*>{"custom", &custom},
                            {"bitvec", &bitvec}}) {
        // A group without attributes writes no key.
        if (map->empty()) continue;
        m_w.keyword(key);
        m_w.begin_object(JSON_WRITER::MULTI_LINE);
        for (const auto& [name, value] : *map) write_text(m_w, name.c_str(), value);
        m_w.end_scope();
    }
    const std::vector<int>& children = device->get_tree().get_children(id);
    if (!children.empty()) {
        m_w.keyword("children");
        m_w.begin_array(JSON_WRITER::MULTI_LINE);
        for (int child : children) {
            m_w.begin_object(JSON_WRITER::MULTI_LINE);
            write_instance(chip, child, layer);
            m_w.end_scope();
        }
        m_w.end_scope();
    }
    // Settings are looked up for layer 0 only; instances on other layers never get an rpi object.
    const WAPL_RPI* rpi = layer == 0 ? chip->find_rpi(id) : nullptr;
    if (rpi != nullptr && !rpi->empty()) {
        m_w.keyword("rpi");
        m_w.begin_object(JSON_WRITER::MULTI_LINE);
        for (const auto& [bit, value] : rpi->get_settings())
            write_bool(m_w, text_or_empty(device->get_rpi_bit_name(id, bit).cname()), value);
        m_w.end_scope();
    }
}

// Prints the gathered instances by ascending layer and id. The array is written even when it is
// empty, and a layer with no chip or no device is passed over.
void SAVER::write_wapl_chip()
{
    m_w.keyword("wapl_chip");
    m_w.begin_array(JSON_WRITER::MULTI_LINE);
    WAPL_DB_MANAGER* manager = WAPL_DB_MANAGER::get_instance();
    for (const auto& [layer, ids] : m_instances) {
        const WAPL_CHIP* chip = manager != nullptr ? manager->get_chip(layer) : nullptr;
        if (chip == nullptr && layer == 0) chip = m_bundle_chip;
        if (chip == nullptr || chip->get_device() == nullptr) continue;
        for (int id : ids) {
            m_w.begin_object(JSON_WRITER::MULTI_LINE);
            write_int(m_w, "layer_id", layer);
            write_instance(chip, id, layer);
            m_w.end_scope();
        }
    }
    m_w.end_scope();
}

// Writes a routing forest as a flat list in which a node names its parent, and gathers tiles on
// the way when asked. A null network still writes its key with an empty array.
void SAVER::write_network(const char* key, const RE_NETWORK_PTR network, bool collect_tiles)
{
    m_w.keyword(key);
    m_w.begin_array(JSON_WRITER::MULTI_LINE);
    MOLP_DIE_INFO* molp = collect_tiles ? dax_snapshot_molp_die() : nullptr;
    auto name_of = [&](int data) {
        std::string name = dax_snapshot_re_name(m_route_info, data);
        // An element without a name could not be identified from the snapshot, so it stops the
        // save instead of being written empty.
        if (name.empty()) DAX_INTERNAL_ERROR("Unknown RE GID " + std::to_string(data), DAX_DESIGN_SNAPSHOT_SOURCE);
        return name;
    };
    if (network != nullptr) {
        // Preorder: roots in order, each node before its children.
        std::vector<int> pending;
        // Walks the roots from last to first so that the first one ends on top of the stack. With
        // roots A and D and B, C below A, the stack starts as D, A; taking A pushes C, then B, and
        // the output is A, B, C, D. The explicit stack also keeps long chains from using up the
        // call stack.
        for (int root = network->last_root(); root != RE_NETWORK::NONE; root = network->prev_sibling(root))
            pending.push_back(root);
        while (!pending.empty()) {
            const int node = pending.back();
            pending.pop_back();
            m_w.begin_object(JSON_WRITER::ONE_LINE);
            write_text(m_w, "data", name_of(network->data(node)));
            const int parent = network->parent(node);
            // The parent has already been written at this point, so a reader can build the tree in
            // a single pass.
            if (parent != RE_NETWORK::NONE) write_text(m_w, "parent", name_of(network->data(parent)));
            m_w.end_scope();
            if (molp != nullptr) {
                const MOLP_GID gid = dax_snapshot_re_gid(m_route_info, network->data(node));
                for (int tile : molp_get_tile_ids(molp, gid)) m_tiles.insert(tile);
            }
            for (int child = network->last_child(node); child != RE_NETWORK::NONE;
                 child = network->prev_sibling(child))
                pending.push_back(child);
        }
    }
    m_w.end_scope();
}

// A null pointer leaves the key out, while an empty set writes an empty array, so the two cases
// stay distinct in the snapshot.
void SAVER::write_gou_set(const KRB_ROUTING_MODEL_TRANSFER_PACKAGE& networks)
{
    if (networks.m_fast_delay_data_re_gids == nullptr) return;
    std::vector<std::uint32_t> gids(networks.m_fast_delay_data_re_gids->begin(), networks.m_fast_delay_data_re_gids->end());
    // The copy is sorted by id to make the order independent of the container, although names are
    // what is printed.
    std::sort(gids.begin(), gids.end());
    m_w.keyword("use_gou_set");
    m_w.begin_array(JSON_WRITER::MULTI_LINE);
    for (std::uint32_t gid : gids) {
        // Without routing data no name can be found, so a set with any element in it then ends in
        // the error below.
        const std::string name = m_route_info != nullptr ? m_route_info->get_name(gid) : std::string();
        if (name.empty()) DAX_INTERNAL_ERROR("Unknown RE GID " + std::to_string(gid), DAX_DESIGN_SNAPSHOT_SOURCE);
        m_w.value(name);
    }
    m_w.end_scope();
}

void SAVER::write_voltages(const KRB_CHIP_DB_ENTRY* chip)
{
    m_w.keyword("power_supply_voltages");
    m_w.begin_array(JSON_WRITER::MULTI_LINE);
    if (chip != nullptr) {
        std::vector<KRB_POWER_SUPPLY_VOLTAGE> voltages = chip->get_power_supply_voltages();
        // Orders by supply, then region, then bank, comparing the stored values and not the
        // printed names.
        std::sort(voltages.begin(), voltages.end(), [](const auto& a, const auto& b) {
            return std::tie(a.supply, a.region, a.bank) < std::tie(b.supply, b.region, b.bank);
        });
        for (const KRB_POWER_SUPPLY_VOLTAGE& v : voltages) {
            m_w.begin_object(JSON_WRITER::MULTI_LINE);
            write_text(m_w, "power_supply", text_or_empty(piwe_get_debug_string(static_cast<DEV_POWER_SUPPLY_ENUM>(v.supply))));
            write_text(m_w, "power_region", text_or_empty(piwe_get_debug_string(static_cast<DEV_POWER_REGION_ENUM>(v.region))));
            if (v.bank != 0) write_int(m_w, "bank", v.bank);
            // Stored as whole thousandths: 0.85 becomes 850. Rounding matters because a product
            // such as 849.9999 would be cut to 849 by a plain cast.
            write_int(m_w, "voltage", std::llround(v.voltage * 1000.0));
            m_w.end_scope();
        }
    }
    m_w.end_scope();
}

// Lists the tiles touched by the networks, in ascending order. A tile beyond the range of the
// settings, or with a setting that has no name, keeps its id and goes without hslp.
void SAVER::write_tiles(const KRB_CHIP_DB_ENTRY* chip)
{
    m_w.keyword("tiles");
    m_w.begin_array(JSON_WRITER::MULTI_LINE);
    const KRB_PWR_TILE_SETTING_INFO* info = chip != nullptr ? chip->get_pwr_tile_setting_info() : nullptr;
    for (int tile : m_tiles) {
        m_w.begin_object(JSON_WRITER::ONE_LINE);
        write_int(m_w, "id", tile);
        if (info != nullptr && tile < info->get_num_pwr_setting_tiles()) {
            if (const char* setting = piwe_get_debug_string(info->get_tile_setting(tile))) write_text(m_w, "hslp", setting);
        }
        m_w.end_scope();
    }
    m_w.end_scope();
}

} // namespace
