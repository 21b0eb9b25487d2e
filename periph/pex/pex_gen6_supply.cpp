// Supply-voltage groups of the generation-6 device model (one VCCPD group,
// VCCIO groups per supply-pin type name or per bank, VREF groups per VREF
// pin type name) and the shared voltage resources built after the pads.
#include "periph/pex/pex_gen6.h"
#include "kfm_fio/fio_atomic_file.h"

#include "kfm_cfg_ini/cfg_ini.h"
#include "periph/pex/pex_debug.h"
#include "periph_zud/zud_location.h"
#include "periph_zud/zud_resource.h"
#include "vlg_dev/dev_io_standard_desc.h"
#include "vlg_dev/dev_pad_info.h"
#include "vlg_dev/dev_pkg_info.h"
#include "vlg_kolv/kolv.h"
#include "vlg_molp/molp_place_block_hierarchy_info.h"
#include "vrl/zeb/zeb_debug.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

namespace {

constexpr const char* PEX_GEN6_SUPPLY_SOURCE = "periph/pex/pex_gen6";

// Each pex_hack_banner call site in add_lane_vref_modes has its own flag, so one site's banner
// does not affect another's. At file scope the flags outlive a single PEX_GEN6 object and are
// shared by all of them.
bool s_pex_gen6_banner_vref_lane_tile = false;
bool s_pex_gen6_banner_vref_lane_none = false;
bool s_pex_gen6_banner_vref_lane_done = false;

// Closes the dump file however the build ends; the close writes it (an
// internal error keeps what was dumped before it).
struct PEX_GEN6_DUMP_FILE {
    // Null means that no dump is wanted. The destructor then has nothing to close, and
    // create_voltage_resources hands the same null to my_fprintf.
    FILE* file = nullptr;
    ~PEX_GEN6_DUMP_FILE()
    {
        // Buffered text may reach the disk only at fclose, so a failed write can first show up
        // here. A destructor has no result to return, hence the message.
        if (file != nullptr && std::fclose(file) != 0) pex_debug_printf("Can't write pex_bank_voltages.txt");
    }
};

} // namespace

// Puts all banks under one group, so m_io_bank_locations must be filled before this runs.
// create_voltage_resources later divides the group's pads by its number of banks, which makes the
// VCCPD count an average over those banks.
void PEX_GEN6::create_vccpd_group()
{
    ZUD_LOCATION* vccpd_group_loc = create_location(VCCPD_GROUP, "VCCPD_GROUP_0");
    PEX_ASSERT(vccpd_group_loc, PEX_GEN6_SUPPLY_SOURCE);
    m_vccpd_group_locs.push_back(vccpd_group_loc);
    for (ZUD_LOCATION* bank : m_io_bank_locations) vccpd_group_loc->add_child(bank);
}

// Walks the package pins that carry the wanted fact and makes one group for each distinct pin type
// name, with the banks of the pin that first shows the name. For VCCIO, the banks left over then
// get a group of their own. Without package data there are no pins: VREF gets no group, and each
// bank gets its own VCCIO group.
void PEX_GEN6::create_supply_groups(bool vref)
{
    const DEV_PKG_INFO* pkg = pkg_info();
    const ZUD_SYMBOL group_type = vref ? VREF_GROUP : VCCIO_GROUP;
    const auto fact = static_cast<DEV_PIN_BOOL_DATA_ENUM>(vref ? 16 : 8);
    std::vector<ZUD_LOCATION*>& groups = vref ? m_vref_group_locs : m_vccio_group_locs;
    std::set<std::string> group_names;
    const unsigned pins = pkg != nullptr ? pkg->get_number_of_pins() : 0;
    for (unsigned i = 0; i < pins; ++i) {
        // The validity test has to come first, because the value is read only if the package holds
        // that fact for the pin.
        if (!pkg->is_valid_pin_bool_enum(i, fact) || !pkg->get_pin_bool_data(i, fact)) continue;
        // Pins without a type name all yield the same default string and so share one group.
        const std::string name = pkg->is_valid_pin_string_enum(i, DEV_PIN_STRING_TYPE_NAME)
                                     ? pkg->get_pin_string_data(i, DEV_PIN_STRING_TYPE_NAME)
                                     : std::string();
        // Pins that share a name are taken to serve the same banks: only the first one's bank list
        // is read, and later ones are skipped here.
        if (group_names.count(name) != 0) continue;
        ZUD_LOCATION* group = create_location(group_type, name);
        PEX_ASSERT(group, PEX_GEN6_SUPPLY_SOURCE);
        groups.push_back(group);
        group_names.insert(name);
        std::vector<int> banks;
        // The list of bank ids is preferred, and the single id is used only when the list is not
        // there. A supply pin with neither is an internal error, since its group could not be tied
        // to a bank.
        if (pkg->is_valid_pin_vec_int_enum(i, DEV_PIN_VEC_INT_IO_BANK_IDS))
            banks = pkg->get_pin_vec_int_data(i, DEV_PIN_VEC_INT_IO_BANK_IDS);
        else if (pkg->is_valid_pin_int_enum(i, DEV_PIN_INT_IO_BANK_ID))
            banks.push_back(pkg->get_pin_int_data(i, DEV_PIN_INT_IO_BANK_ID));
        else
            PEX_INTERNAL_ERROR(vref ? "No IO bank associated with VREF pin" : "No IO bank associated with VCCN pin",
                               PEX_GEN6_SUPPLY_SOURCE);
        for (int b : banks) {
            // Bank ids index m_io_bank_locations directly, so id 3 takes the fourth location. at()
            // throws for an id past the end, and also for a negative id, which becomes a huge
            // value in the cast.
            ZUD_LOCATION* io_bank_loc = m_io_bank_locations.at(static_cast<size_t>(b));
            // A bank may have one ancestor of each group type. It can sit under a VCCPD, a VCCIO
            // and a VREF group at once, but not under two VCCIO groups, which would give it two
            // VCCIO resources.
            if (io_bank_loc->has_ancestor(group_type))
                PEX_INTERNAL_ERROR(vref ? "!io_bank_loc->has_ancestor(VREF_GROUP)" : "!io_bank_loc->has_ancestor(VCCIO_GROUP)",
                                   PEX_GEN6_SUPPLY_SOURCE);
            group->add_child(io_bank_loc);
            // Confirms the parent link, because the search for banks without a VCCIO group below
            // relies on has_ancestor.
            if (!io_bank_loc->has_ancestor(group_type))
                PEX_INTERNAL_ERROR(vref ? "io_bank_loc->has_ancestor(VREF_GROUP)" : "io_bank_loc->has_ancestor(VCCIO_GROUP)",
                                   PEX_GEN6_SUPPLY_SOURCE);
        }
    }
    // A bank may do without a VREF group, but not without a VCCIO group, so only VCCIO goes on to
    // the left-over banks.
    if (vref) return;
    for (ZUD_LOCATION* io_bank_loc : m_io_bank_locations) {
        if (io_bank_loc->has_ancestor(VCCIO_GROUP)) continue;
        // A bank named 3A without a supply pin gets the group VCCIO_3A_FAKE.
        const std::string group_name = "VCCIO_" + io_bank_loc->name() + "_FAKE";
        // group_names holds the pin type names as well as the names made here, so this catches a
        // clash with either.
        PEX_ASSERT(group_names.count(group_name) == 0, PEX_GEN6_SUPPLY_SOURCE);
        group_names.insert(group_name);
        ZUD_LOCATION* group = create_location(VCCIO_GROUP, group_name);
        PEX_ASSERT(group, PEX_GEN6_SUPPLY_SOURCE);
        m_vccio_group_locs.push_back(group);
        group->add_child(io_bank_loc);
        PEX_ASSERT(io_bank_loc->has_ancestor(VCCIO_GROUP), PEX_GEN6_SUPPLY_SOURCE);
    }
}

// Has to run before create_voltage_resources, which demands a VCCIO resource on bonded clusters
// and gets it to them through these groups.
void PEX_GEN6::create_vccio_groups()
{
    create_supply_groups(false);
}

void PEX_GEN6::create_vref_groups()
{
    create_supply_groups(true);
}

// Works through the VCCPD, VCCIO and VREF groups in turn, builds one resource for each group and
// hands that same object to the clusters and banks below it. The groups and the pads must exist by
// then. In add_resource the second argument is true for just one location of a shared resource and
// false for the rest. The last loop checks that bonded clusters and their banks got what they
// need.
void PEX_GEN6::create_voltage_resources()
{
    // Every build with the switch on writes its own dump.
    PEX_GEN6_DUMP_FILE dump;
    if (cfg_is_on("pex_dump", false)) dump.file = fio_fopen_atomically("pex_bank_voltages.txt", false);
    FILE* f = dump.file;

    std::vector<ZUD_VAL> vref_modes{ZUD_VAL(VREF_EXTERNAL), ZUD_VAL(VREF_CALIBRATED), ZUD_VAL(VREF_CALIBRATED_SSTL)};
    // Adds the steps 0 to 50, both included, to the three named modes, which makes 54 values.
    for (int i = 0; i <= 50; ++i) vref_modes.emplace_back(i);
    const std::vector<ZUD_SYMBOL> legal_vccpd = get_legal_vccpd_values();
    const DEV_PAD_INFO* pads = pad_info();

    for (ZUD_LOCATION* group : m_vccpd_group_locs) {
        const std::vector<ZUD_LOCATION*> pad_locs = group->descendants(IO_PAD);
        const std::vector<ZUD_LOCATION*> banks = group->descendants(IO_BANK);
        const int num_banks = static_cast<int>(banks.size());
        PEX_ASSERT(num_banks > 0, PEX_GEN6_SUPPLY_SOURCE);
        // Half the average number of pads per bank, rounded down: 96 pads in 2 banks give 96 / 4 =
        // 24, and so do 97. The assertion above keeps the divisor from being zero.
        const int count = static_cast<int>(pad_locs.size()) / (2 * num_banks);
        my_fprintf(f, "\tadding vccpd_rsc(%d) to vccpd_group %s\n", count, group->cname());
        ZUD_RESOURCE* resource = ZUD_RESOURCE::create_option(VCCPD, legal_vccpd, count);
        group->add_resource(resource, true);
        for (ZUD_LOCATION* bank : banks) {
            bank->add_resource(resource, false);
            // Only direct children of the bank are looked at here, while the VCCIO and VREF passes
            // reach their clusters through descendants().
            for (ZUD_LOCATION* child : bank->children()) {
                if (!child->has_type(IO_CLUSTER)) continue;
                child->add_resource(resource, false);
                my_fprintf(f, "\tadding vccpd_rsc to IO %s (id %d bank %s)\n", child->cname(), child->id(), bank->cname());
            }
        }
    }

    // The voltages the standards of the clusters' pads need, per group, in
    // voltage order; the VCCIO pass also gives each cluster its "IOSTD".
    auto collect = [&](ZUD_LOCATION* group, bool vccio, std::vector<ZUD_SYMBOL>& values, int& count) {
        std::set<ZUD_SYMBOL> seen;
        for (ZUD_LOCATION* io : group->descendants(IO_CLUSTER)) {
            PEX_ASSERT(io->has_type(IO_CLUSTER), PEX_GEN6_SUPPLY_SOURCE);
            my_fprintf(f, "\ttesting IO %s (id %d)\n", io->cname(), io->id());
            const std::vector<ZUD_LOCATION*> pad_locs = io->descendants(IO_PAD);
            PEX_ASSERT(pad_locs.size() > 0, PEX_GEN6_SUPPLY_SOURCE);
            // The first pad speaks for the whole cluster: the standards of its other pads are not
            // read.
            const DEV_PAD* pad = pads->get_pad_by_global_id(static_cast<unsigned>(pad_locs.front()->payload()));
            PEX_ASSERT(pad, PEX_GEN6_SUPPLY_SOURCE);
            std::vector<ZUD_SYMBOL> standards;
            for (const DEV_IO_STANDARD_DESC* desc : pad->get_io_standard_descs()) {
                const int s = desc->get_io_standard_enum();
                standards.push_back(get_io_standard_symbol(s));
                const ZUD_SYMBOL v = vccio ? get_required_vccio(s) : get_required_vref(s);
                // The standard is already in the list at this point, so a voltage seen before only
                // skips the dump line. The dump therefore names the first standard that asked for
                // a voltage.
                if (!seen.insert(v).second) continue;
                my_fprintf(f, vccio ? "\t\tAdding VCCIO=%s due to iostd %s\n" : "\t\tAdding VREF=%s due to iostd %s\n",
                           v.cname(), kolv_get_debug_string(static_cast<DEV_IO_STANDARD_ENUM>(s)));
            }
            // Done in the VCCIO pass alone, as the VREF pass may visit the same clusters and would
            // add a second IOSTD. Each cluster gets its own resource, hence true.
            if (vccio) io->add_resource(ZUD_RESOURCE::create_constant(IOSTD, standards, 1), true);
        }
        values.clear();
        // Walking voltage_symbols puts the values in that table's order instead of the set's. Null
        // symbols, and voltages that the table lacks, drop out here.
        for (const ZUD_SYMBOL& v : voltage_symbols)
            if (!v.is_null() && seen.count(v) != 0) values.push_back(v);
        // Counting by id makes a pad that is listed twice count once.
        std::set<int> distinct;
        for (ZUD_LOCATION* pad_loc : group->descendants(IO_PAD)) distinct.insert(pad_loc->id());
        count = static_cast<int>(distinct.size());
    };

    auto any_standard = [&](const ZUD_LOCATION* group) {
        for (ZUD_LOCATION* pad_loc : group->descendants(IO_PAD)) {
            const DEV_PAD* pad = pads->get_pad_by_global_id(static_cast<unsigned>(pad_loc->payload()));
            if (pad != nullptr && !pad->get_io_standard_descs().empty()) return true;
        }
        return false;
    };

    for (ZUD_LOCATION* group : m_vccio_group_locs) {
        std::vector<ZUD_SYMBOL> vccios;
        int count = 0;
        collect(group, true, vccios, count);
        // The bank levels stand in only if no pad lists a standard. When standards exist but lead
        // to no voltage, the assertion below fires instead of the fallback hiding it.
        if (vccios.empty() && !any_standard(group)) {
            // Pads that list no I/O standard at all (transceiver banks of
            // the described parts) take the levels their banks can be
            // powered with.
            std::set<ZUD_SYMBOL> levels;
            for (ZUD_LOCATION* bank : group->descendants(IO_BANK))
                if (const DEV_IO_BANK* dev_bank = pads->get_io_bank_by_name(bank->name()))
                    for (DEV_VOLTAGE_ENUM v : dev_bank->get_supported_vccio()) levels.insert(get_voltage_symbol(v));
            for (const ZUD_SYMBOL& v : voltage_symbols)
                if (!v.is_null() && levels.count(v) != 0) vccios.push_back(v);
        }
        PEX_ASSERT(!vccios.empty(), PEX_GEN6_SUPPLY_SOURCE);
        my_fprintf(f, "\tadding vccio_rsc(%d) to vccio_group %s\n", count, group->cname());
        ZUD_RESOURCE* resource = ZUD_RESOURCE::create_multivalue(VCCIO, vccios, count);
        group->add_resource(resource, true);
        for (ZUD_LOCATION* io : group->descendants(IO_CLUSTER)) io->add_resource(resource, false);
        for (ZUD_LOCATION* bank : group->descendants(IO_BANK)) bank->add_resource(resource, false);
    }

    for (ZUD_LOCATION* group : m_vref_group_locs) {
        std::vector<ZUD_SYMBOL> vrefs;
        int count = 0;
        collect(group, false, vrefs, count);
        PEX_ASSERT(!vrefs.empty(), PEX_GEN6_SUPPLY_SOURCE);
        my_fprintf(f, "\tadding vref_rsc(%d) to vref_group %s\n", count, group->cname());
        ZUD_RESOURCE* resource = ZUD_RESOURCE::create_option(VREF, vrefs, count);
        group->add_resource(resource, true);
        for (ZUD_LOCATION* io : group->descendants(IO_CLUSTER)) io->add_resource(resource, false);
        // Banks are not given the VREF resource directly: add_lane_vref_modes adds it and then
        // sets up the modes of the bank's lanes.
        for (ZUD_LOCATION* bank : group->descendants(IO_BANK)) add_lane_vref_modes(bank, resource, vref_modes);
    }

    // Unbonded clusters are passed over, and one bonded cluster is enough to make the bank itself
    // subject to the check. VREF is not demanded, because a bank may have no VREF group.
    for (ZUD_LOCATION* bank : m_io_bank_locations) {
        pex_debug_printf("PEX_GEN6::create_voltage_resources() : sanity check bank %s", bank->cname());
        bool bonded = false;
        auto require = [](const ZUD_LOCATION* location, ZUD_SYMBOL name, const char* resource) {
            if (location->has_resource(name)) return;
            char buffer[4096];
            std::snprintf(buffer, sizeof buffer, "%s location %s does not have %s resource", location->type().cname(),
                          location->cname(), resource);
            PEX_INTERNAL_ERROR(buffer, PEX_GEN6_SUPPLY_SOURCE);
        };
        for (ZUD_LOCATION* io : io_cluster_descendants(bank)) {
            if (!io->has_resource(BONDED_IO_PAD)) continue;
            bonded = true;
            require(io, VCCPD, "VCCPD");
            require(io, VCCIO, "VCCIO");
        }
        if (bonded) {
            require(bank, VCCPD, "VCCPD");
            require(bank, VCCIO, "VCCIO");
        }
    }
}

// Makes one VREF_MODE resource for each lane of the bank, then lets each cluster take the one of
// its lane, so clusters on a lane share a mode. What no cluster took is deleted at the end.
void PEX_GEN6::add_lane_vref_modes(ZUD_LOCATION* io_bank, ZUD_RESOURCE* vref, const std::vector<ZUD_VAL>& modes)
{
    io_bank->add_resource(vref, false);
    const long long gid = get_gid_from_zud_location(io_bank);
    // A bank without a global id has no lanes to look up. Only the bank named CSS may be in that
    // state; it keeps the VREF added above and gets no lane modes.
    if (gid == -1) {
        if (io_bank->name() != "CSS") PEX_INTERNAL_ERROR("io_bank->name() == \"CSS\"", PEX_GEN6_SUPPLY_SOURCE);
        return;
    }
    const unsigned kind = element_of(static_cast<unsigned>(gid));
    static const unsigned VREF_TILES[] = {1391, 1393, 1394, 1838, 1840, 2976, 2978, 2979, 2983};
    if (std::find(std::begin(VREF_TILES), std::end(VREF_TILES), kind) == std::end(VREF_TILES))
        PEX_INTERNAL_ERROR("Unexpected tile type to support VREF", PEX_GEN6_SUPPLY_SOURCE);
    pex_hack_banner(s_pex_gen6_banner_vref_lane_tile, PEX_GEN6_SUPPLY_SOURCE, __LINE__, 532339,
                    "No Lane in RW IO96 yet - hide IE");
    std::map<unsigned, ZUD_RESOURCE*> lane_mode;
    for (unsigned lane_gid : get_lane_blocks(static_cast<unsigned>(gid))) {
        PEX_ASSERT(lane_gid != DEV_ILLEGAL_GLOBAL_ID, PEX_GEN6_SUPPLY_SOURCE);
        lane_mode[lane_gid] = ZUD_RESOURCE::create_option(VREF_MODE, modes, 12);
    }
    std::set<unsigned> owned;
    for (ZUD_LOCATION* io : io_cluster_descendants(io_bank)) {
        const long long lane = find_lane_of_cluster(io, true);
        // A negative result means that the cluster has no lane, and it then goes without a
        // VREF_MODE.
        if (lane < 0) {
            pex_hack_banner(s_pex_gen6_banner_vref_lane_none, PEX_GEN6_SUPPLY_SOURCE, __LINE__, 532339,
                            "No Lane in RW IO96 yet - hide IE");
            continue;
        }
        auto it = lane_mode.find(static_cast<unsigned>(lane));
        ZUD_RESOURCE* vref_mode = it != lane_mode.end() ? it->second : nullptr;
        // A lane that get_lane_blocks did not list for this bank ends here.
        PEX_ASSERT(vref_mode != NULL, PEX_GEN6_SUPPLY_SOURCE);
        // insert().second is true only for the first cluster of a lane, so three clusters on one
        // lane pass true, false, false and the resource gets a single owner.
        io->add_resource(vref_mode, owned.insert(static_cast<unsigned>(lane)).second);
    }
    // Lane modes no cluster took are not kept.
    for (auto& [lane, resource] : lane_mode)
        if (owned.count(lane) == 0) delete resource;
    pex_hack_banner(s_pex_gen6_banner_vref_lane_done, PEX_GEN6_SUPPLY_SOURCE, __LINE__, 532339,
                    "No Lane in RW IO96 yet - hide IE");
}

// The ids become the keys of lane_mode, so they must be of the same kind as those
// find_lane_of_cluster returns.
std::vector<unsigned> PEX_GEN6::get_lane_blocks(unsigned bank_gid) const
{
    std::vector<unsigned> lanes;
    for (MOLP_GID lane : hierarchy()->get_child_blocks(bank_gid, 1337, true)) lanes.push_back(lane);
    return lanes;
}
