// The generation-6 device model: bank locations, the two pad passes
// (single-ended, then differential clusters), leaf locations per element,
// the bank IP options and the symmetry groups.
#include "periph/pex/pex_gen6.h"

#include "db_hep/hep_atom_io.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "periph/pex/pex_debug.h"
#include "periph/pex/pex_queries.h"
#include "periph_jov/jov_env.h"
#include "periph_zud/zud_device.h"
#include "periph_zud/zud_location.h"
#include "periph_zud/zud_resource.h"
#include "vlg_dev/dev_basic_info.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_element_desc.h"
#include "vlg_dev/dev_pad_info.h"
#include "vlg_dev/dev_pkg_info.h"
#include "vlg_kolv/kolv.h"
#include "vlg_molp/molp_block_type.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_molp/molp_place_block.h"
#include "vlg_molp/molp_place_block_hierarchy_info.h"
#include "vlg_molp/molp_place_info.h"
#include "vlg_yust/yust_utility.h"

#include <algorithm>
#include <cstdio>
#include <initializer_list>

namespace {

// Handed to the assert, internal-error and banner helpers as the place a failure is reported from.
constexpr const char* PEX_GEN6_DEVICE_SOURCE = "periph/pex/pex_gen6";

// Lives at file scope rather than in PEX_GEN6, so all device models in the process pass the same
// flag to pex_hack_banner.
bool s_pex_gen6_banner_gpio = false;

// A linear search is enough for the short literal sets of kind numbers used here.
bool pex_gen6_in(unsigned value, std::initializer_list<unsigned> set)
{
    return std::find(set.begin(), set.end(), value) != set.end();
}

// The bank type a top-level kind gives (0: none), and whether it sets the
// bank's payload.
enum PEX_GEN6_BANK_KIND { PEX_GEN6_BANK_HSSI, PEX_GEN6_BANK_LVDS, PEX_GEN6_BANK_3V, PEX_GEN6_BANK_PLAIN,
                          PEX_GEN6_BANK_DEDICATED, PEX_GEN6_BANK_SOC, PEX_GEN6_BANK_UNKNOWN };

// create_io_cluster_for_pad switches on the result: HSSI, LVDS, 3V and PLAIN banks take the top
// block as payload, DEDICATED and SOC ones have their physical implementation checked instead, and
// UNKNOWN is an internal error. A new top-level kind must therefore be listed here before its pads
// can be built. For example 1393 gives LVDS and 2507 gives PLAIN, while the 0 that element_of
// returns for a missing block gives UNKNOWN.
PEX_GEN6_BANK_KIND pex_gen6_bank_kind(unsigned top_kind)
{
    if (pex_gen6_in(top_kind, {1332, 2233, 2689, 2791})) return PEX_GEN6_BANK_HSSI;
    if (pex_gen6_in(top_kind, {1393, 1838, 1840, 2976, 2978, 2979, 2983})) return PEX_GEN6_BANK_LVDS;
    if (top_kind == 1394) return PEX_GEN6_BANK_3V;
    if (pex_gen6_in(top_kind, {1326, 1391, 2018, 2194, 2507, 2886, 3145})) return PEX_GEN6_BANK_PLAIN;
    if (top_kind == 1108 || top_kind == 1870) return PEX_GEN6_BANK_DEDICATED;
    if (top_kind == 1674) return PEX_GEN6_BANK_SOC;
    return PEX_GEN6_BANK_UNKNOWN;
}

} // namespace

// ---- device facts ----------------------------------------------------------------------------

const DEV_PAD_INFO* PEX_GEN6::pad_info() const
{
    // A pad table held by this object wins over the current device's. The result is null when
    // neither exists, and the pad passes use it unchecked, so one of the two must be in place
    // before they run.
    if (m_pad_info != nullptr) return m_pad_info;
    const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    return device != nullptr ? device->get_pad_info() : nullptr;
}

// Same fallback as pad_info. is_special_device accepts a null result and reads it as device 0,
// which is not special.
const DEV_BASIC_INFO* PEX_GEN6::basic_info() const
{
    if (m_basic_info != nullptr) return m_basic_info;
    const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    return device != nullptr ? device->get_basic_info() : nullptr;
}

// Package facts have no held copy to prefer and come straight from the current device. Null is
// treated as "no complement pin" by the pairing code, but get_pad_index_of_pin asserts on it.
const DEV_PKG_INFO* PEX_GEN6::pkg_info() const
{
    const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    return device != nullptr ? device->get_pkg_info() : nullptr;
}

// Null when there is no die info. element_of and physical_implementation_of turn that into their
// "unknown" values, while hierarchy treats it as an internal error.
const MOLP_PLACE_INFO* PEX_GEN6::place_info() const
{
    return m_die_info != nullptr ? m_die_info->get_place_info() : nullptr;
}

const MOLP_ROUTE_INFO* PEX_GEN6::route_info() const
{
    return m_die_info != nullptr ? m_die_info->get_route_info() : nullptr;
}

// Callers walk the tree without a null check, so missing place info is reported here. The
// dereference below the check relies on the error call not returning.
const MOLP_PLACE_BLOCK_HIERARCHY_INFO* PEX_GEN6::hierarchy() const
{
    const MOLP_PLACE_INFO* place = place_info();
    if (place == nullptr) PEX_INTERNAL_ERROR("m_place_info", PEX_GEN6_DEVICE_SOURCE);
    return place->get_hierarchy_info();
}

// Returns 0 for an illegal id, absent place info or an id without a block. No kind list in this
// code contains 0, so an unknown block matches none of them.
unsigned PEX_GEN6::element_of(unsigned gid) const
{
    const MOLP_PLACE_INFO* place = place_info();
    const MOLP_PLACE_BLOCK* block = place != nullptr && gid != DEV_ILLEGAL_GLOBAL_ID ? place->get_place_block(gid) : nullptr;
    return block != nullptr ? block->get_element_enum() : 0;
}

// Returns -1 when any link on the way to the implementation is missing. Such a block does not
// compare equal to 574 and so is not skipped on that ground.
int PEX_GEN6::physical_implementation_of(unsigned gid) const
{
    const MOLP_PLACE_INFO* place = place_info();
    const MOLP_PLACE_BLOCK* block = place != nullptr ? place->get_place_block(gid) : nullptr;
    const MOLP_PHYS_IMPL* impl = block != nullptr ? block->get_physical_implementation() : nullptr;
    return impl != nullptr ? impl->get_type() : -1;
}

// A fact the pad does not state reads as false. Where "not stated" must be told from "stated
// false", as in the positive-pad test of create_io_cluster_for_pad, is_valid_bool_enum is asked
// directly.
bool PEX_GEN6::pad_bool(const DEV_PAD* pad, int fact) const
{
    return pad->is_valid_bool_enum(fact) && pad->get_bool_data(fact);
}

// An unstated fact reads as -1, which callers test for before using the value as a pin number.
int PEX_GEN6::pad_int(const DEV_PAD* pad, int fact) const
{
    return pad->is_valid_int_enum(fact) ? pad->get_int_data(fact) : -1;
}

// On these devices general-purpose use is not taken for granted: build_pad_io_cluster checks that
// buffers can be routed to the core before it adds GPIO and, under some top-level kinds, before it
// adds a buffer's TYPE.
bool PEX_GEN6::is_special_device() const
{
    const DEV_BASIC_INFO* basic = basic_info();
    const int device = basic != nullptr ? static_cast<int>(basic->get_device_enum()) : 0;
    return device == 308 || device == 309 || device == 312;
}

// The walk follows the signal: an input buffer (646) is traced forward through its fanout, and
// other kinds are traced back through their fanin. for_type selects walk mode 2 instead of 0.
// Without route info the answer is false, so a special device then gets no GPIO resource.
bool PEX_GEN6::buffer_reaches_core(unsigned gid, unsigned kind, bool for_type) const
{
    const MOLP_ROUTE_INFO* route = route_info();
    if (route == nullptr) return false;
    PEX_MOLP_CORE_ROUTING routing(*route);
    const int mode = for_type ? 2 : 0;
    return kind == 646 ? PEX::walk_fanout_to_core(routing, gid, mode) : PEX::walk_fanin_from_core(routing, gid, mode);
}

// The guard matters because build_pad_io_cluster repeats its pad-fact tests for each leaf of the
// composite; without it a cluster would collect the same resource several times.
void PEX_GEN6::add_constant_if_absent(ZUD_LOCATION* location, ZUD_SYMBOL name)
{
    if (!location->has_resource(name))
        location->add_resource(ZUD_RESOURCE::create_constant(name, ZUD_VAL(ZUD_SYMBOL::NULL_VALUE), 1), true);
}

// Same guard as add_constant_if_absent, but for resources that are created as simple ones rather
// than constants, such as UIB and DIB.
void PEX_GEN6::add_simple_if_absent(ZUD_LOCATION* location, ZUD_SYMBOL name)
{
    if (!location->has_resource(name))
        location->add_resource(ZUD_RESOURCE::create_simple(name, ZUD_VAL(ZUD_SYMBOL::NULL_VALUE), 1, 1), true);
}

std::vector<ZUD_LOCATION*> PEX_GEN6::io_cluster_descendants(const ZUD_LOCATION* location) const
{
    std::vector<ZUD_LOCATION*> out;
    location->get_descendants(out, IO_CLUSTER);
    return out;
}

// ---- banks ---------------------------------------------------------------------------------------

void PEX_GEN6::create_io_bank_locations()
{
    const DEV_PAD_INFO* pads = pad_info();
    PEX_ASSERT(pads != nullptr, PEX_GEN6_DEVICE_SOURCE);
    // Both the count and the names must be stated, as they are checked against each other below
    // and each bank location takes its name from the list.
    if (!pads->is_valid_int_enum(DEV_PAD_INFO_INT_IO_BANK_COUNT))
        PEX_INTERNAL_ERROR("m_pad_info->is_valid_int_enum(DEV_PAD_INFO_INT_IO_BANK_COUNT)", PEX_GEN6_DEVICE_SOURCE);
    if (!pads->is_valid_vec_string_enum(DEV_PAD_INFO_VEC_STRING_IOBANK_NAMES))
        PEX_INTERNAL_ERROR("m_pad_info->is_valid_vec_string_enum(DEV_PAD_INFO_VEC_STRING_IOBANK_NAMES)",
                           PEX_GEN6_DEVICE_SOURCE);
    const int num_banks = pads->get_int_data(DEV_PAD_INFO_INT_IO_BANK_COUNT);
    const std::vector<std::string>& bank_names = pads->get_vec_string_data(DEV_PAD_INFO_VEC_STRING_IOBANK_NAMES);
    // The sign is tested first because a negative count would turn into a huge unsigned number in
    // the comparison. A count of 3 with only 2 names is an error, so the loop below cannot index
    // past the names.
    if (num_banks < 0 || bank_names.size() != static_cast<unsigned int>(num_banks))
        PEX_INTERNAL_ERROR("bank_names.size() == (unsigned int)num_banks", PEX_GEN6_DEVICE_SOURCE);
    pex_debug_printf("Creating %d banks", num_banks);
    // The position in m_io_bank_locations is the bank id: create_io_cluster_for_pad uses a pad's
    // IO_BANK_ID as an index into it. Banks must therefore be pushed in name order, once, and
    // before the first pad pass.
    for (int i = 0; i < num_banks; ++i) {
        ZUD_LOCATION* bank_loc = create_location(IO_BANK, bank_names[static_cast<size_t>(i)]);
        PEX_ASSERT(bank_loc, PEX_GEN6_DEVICE_SOURCE);
        m_io_bank_locations.push_back(bank_loc);
    }
}

// ---- pads -------------------------------------------------------------------------------------------

void PEX_GEN6::create_pad_locations(bool differential)
{
    PEX_ASSERT(m_zud_device, PEX_GEN6_DEVICE_SOURCE);
    const DEV_PAD_INFO* pads = pad_info();
    const unsigned count = pads->get_number_of_pads();
    // The single-ended pass has to come first. It creates the leaf locations, and the differential
    // pass looks those same locations up by payload and hangs them under a second cluster.
    for (unsigned i = 0; i < count; ++i) build_pad_io_cluster(i, differential);
    pex_debug_printf("PEX_GEN6: %s pass found %u pads", differential ? "differential" : "single-ended", count);
}

// Makes the cluster for one pad, then walks the leaves of its composite block to attach locations
// and derive resources from the pad's facts. In the differential pass most of the work is skipped
// for a pad that cannot lead a pair, since no cluster comes back. The bank must already carry its
// type when the leaves are handled, which create_io_cluster_for_pad sees to.
void PEX_GEN6::build_pad_io_cluster(unsigned pad_index, bool differential)
{
    unsigned composite = DEV_ILLEGAL_GLOBAL_ID;
    ZUD_LOCATION* cluster = create_io_cluster_for_pad(pad_index, composite, differential);
    if (cluster == nullptr) return;
    PEX_ASSERT(composite != DEV_ILLEGAL_GLOBAL_ID, PEX_GEN6_DEVICE_SOURCE);
    // In the differential pass this replaces the single-ended entry of a pad that leads a pair.
    // The negative pad of that pair keeps its own single-ended entry.
    m_pad_to_io_loc_map[pad_index] = cluster;

    const DEV_PAD* pad = pad_info()->get_pad(pad_index);
    // A pad of an embedded SRAM or a universal interface block (and its
    // reference clock) says so on the cluster.
    const auto add_memory_interface_resources = [&] {
        if (pad_bool(pad, 161)) {
            add_constant_if_absent(cluster, ESRAM);
            if (pad_bool(pad, 9) && pad_bool(pad, 163)) add_constant_if_absent(cluster, ESRAM_REFCLK);
        }
        if (pad_bool(pad, 164)) {
            add_simple_if_absent(cluster, UIB);
            if (pad_bool(pad, 9) && pad_bool(pad, 166)) add_simple_if_absent(cluster, UIB_REFCLK);
        }
    };
    const MOLP_PLACE_BLOCK_HIERARCHY_INFO* tree = hierarchy();
    std::vector<ZUD_RESOURCE*> bonded;
    // Visits direct children of the composite and does not descend further.
    for (MOLP_GID child = tree->get_first_child(composite); child != MOLP_ILLEGAL_GID;
         child = tree->get_next_sibling(child)) {
        // A child with children of its own is passed over entirely, including the pad-fact tests
        // at the end of the loop body.
        if (tree->get_first_child(child) != MOLP_ILLEGAL_GID) continue;
        const unsigned kind = element_of(child);
        const unsigned top = tree->get_top_level_parent(child);
        const unsigned top_kind = element_of(top);
        if (kind == 646 || kind == 647) {
            // On a special device a buffer that cannot reach the core adds no TYPE to the cluster.
            // The kind list is narrower than the LVDS bank list: under 1393 the routing check
            // applies, while under 1838 or 1840 the buffer is typed without it.
            const bool skip = is_special_device() && pex_gen6_in(top_kind, {1393, 2976, 2978, 2979, 2983}) &&
                              !buffer_reaches_core(child, kind, true);
            if (!skip)
                cluster->add_resource(
                    ZUD_RESOURCE::create_simple(TYPE, ZUD_VAL(kind == 646 ? IO_INPUT_BUFFER : IO_OUTPUT_BUFFER), 1, 1),
                    true);
        }
        if (!differential) {
            // Null means the element is one that create_child_location skips, so the pad resources
            // below are added only when a location exists.
            ZUD_LOCATION* pad_loc = create_child_location(cluster, child);
            if (kind == 649 && pad_loc != nullptr) {
                if (pad_bool(pad, 0)) {
                    const ZUD_LOCATION* bank = pad_loc->ancestor(IO_BANK);
                    // With disable_3v_ios set, a pad in a 3V bank gets its location but no
                    // BONDED_IO_PAD. The ancestor lookup works because the cluster was hung under
                    // its bank before the leaf was created.
                    if (!(disable_3v_ios && bank != nullptr && bank->has_resource(IO_BANK_TYPE_3V))) {
                        ZUD_RESOURCE* r = ZUD_RESOURCE::create_simple(BONDED_IO_PAD, ZUD_VAL(), 1, 1);
                        pad_loc->add_resource(r, true);
                        bonded.push_back(r);
                    }
                }
                if (pad_bool(pad, 41))
                    pad_loc->add_resource(ZUD_RESOURCE::create_simple(OCT_RZQ_PAD, ZUD_VAL(), 1, 1), true);
                const bool dual = pad_bool(pad, 126);
                if (dual) add_constant_if_absent(cluster, DUAL_PURPOSE_PROGRAMMING_PAD);
                // A dual-purpose pad counts as a programming pad whatever its other facts say.
                // Otherwise fact 54 rules it out: a pad with 54 and 63 but not 126 gets JTAG_PAD
                // alone, and adding 126 gives it both JTAG_PAD and PROGRAMMING_PAD.
                if (dual || (!pad_bool(pad, 54) && (pad_bool(pad, 63) || pad_bool(pad, 160))))
                    add_constant_if_absent(cluster, PROGRAMMING_PAD);
                if (pad_bool(pad, 54)) {
                    add_constant_if_absent(cluster, JTAG_PAD);
                    const std::pair<int, ZUD_SYMBOL> JTAG[] = {{57, JTAG_TMS}, {58, JTAG_TDI}, {59, JTAG_TDO},
                                                               {60, JTAG_TCK}};
                    for (const auto& [fact, symbol] : JTAG)
                        if (pad_bool(pad, fact)) add_constant_if_absent(cluster, symbol);
                }
                if (pad_bool(pad, 160)) add_constant_if_absent(cluster, SDM_PAD);
                if (pad_bool(pad, 168)) add_constant_if_absent(cluster, PLOVA_3VIO);
                add_memory_interface_resources();
                if (pad_bool(pad, 201) || pad_bool(pad, 202)) add_simple_if_absent(cluster, DIB);
            }
        } else if (skipped_element_table.count(static_cast<std::uint16_t>(kind)) == 0 &&
                   physical_implementation_of(child) != 574) {
            // Elements the first pass skipped have no location to join.
            ZUD_LOCATION* child_loc = m_zud_device->get_location_by_payload(child);
            // The condition above has to match the skip test in create_child_location. If the two
            // drift apart, this assert fires for a leaf that the first pass left without a
            // location.
            PEX_ASSERT(child_loc, PEX_GEN6_DEVICE_SOURCE);
            // The leaf is shared, not copied: it now has both the single-ended and the
            // differential cluster as parents. attach_negative_pad depends on this when it
            // searches a pad's parents for the SE_IO one.
            cluster->add_child(child_loc);
            // Reuses the resource made in the single-ended pass, so the summaries of both clusters
            // refer to the same bonded pad. A pad that was denied BONDED_IO_PAD there adds nothing
            // here.
            if (ZUD_RESOURCE* r = child_loc->resource(BONDED_IO_PAD)) bonded.push_back(r);
            if (kind == 647) {
                PEX_ASSERT(child_loc->type() == IO_OUTPUT_BUFFER, PEX_GEN6_DEVICE_SOURCE);
                child_loc->add_resource(ZUD_RESOURCE::create_simple(POSITIVE_OBUF, ZUD_VAL(), 1, 1), true);
            }
            if (kind == 649) {
                // Called inside the loop so that the negative pad's bonded resource is already in
                // the list when the summary is created after it.
                attach_negative_pad(pad_index, pad, cluster, child_loc, bonded);
                if (pad_bool(pad, 74) || pad_bool(pad, 75)) {
                    add_constant_if_absent(cluster, HSSI);
                    if (pad_bool(pad, 9)) add_constant_if_absent(cluster, HSSI_REFCLK);
                }
                if (pad_bool(pad, 69) || pad_bool(pad, 70)) add_constant_if_absent(cluster, LVDS);
                add_memory_interface_resources();
            }
        }
        // From here to the end of the loop body the tests concern the pad, not the child, and run
        // in both passes.
        if (pad_bool(pad, 157)) add_constant_if_absent(cluster, HPS_IO);
        // The has_resource test stops the routing walks from being repeated for later leaves once
        // GPIO has been added.
        if ((pad_bool(pad, 6) || (pad_bool(pad, 160) && use_sdm_io_as_loanio)) && !cluster->has_resource(GPIO)) {
            pex_hack_banner(s_pex_gen6_banner_gpio, PEX_GEN6_DEVICE_SOURCE, __LINE__, 532339,
                            "Check that general-purpose I/O reach the core");
            // An ordinary device gets GPIO without any walk. A special one needs at least one
            // input or output buffer that reaches the core, and the first success ends further
            // walks.
            bool gpio = !is_special_device();
            if (!gpio) {
                for (MOLP_GID b : tree->get_child_blocks(composite, 646, true))
                    if (!gpio && buffer_reaches_core(b, 646, false)) gpio = true;
                for (MOLP_GID b : tree->get_child_blocks(composite, 647, true))
                    if (!gpio && buffer_reaches_core(b, 647, false)) gpio = true;
            }
            if (gpio) add_constant_if_absent(cluster, GPIO);
        }
        if (pad_bool(pad, 24)) {
            // The held object is preferred, with the environment's as fallback if an environment
            // exists. When neither is available the resource is simply left off.
            HEP_ATOM_IO* io = m_hep_atom_io != nullptr ? m_hep_atom_io
                                                       : (JOV_ENV::exists() ? JOV_ENV::get()->get_hep_atom_io() : nullptr);
            if (io != nullptr && io->device_has_dqs_in_buffer_reduction())
                add_constant_if_absent(cluster, NEED_DIFF_SSTL_BUF);
        }
        if (pad_bool(pad, 18)) PEX_INTERNAL_ERROR("Miradonte does not have any VREF pads.", PEX_GEN6_DEVICE_SOURCE);
    }
    // For a differential cluster the list covers the leading pad and its negative partner, so two
    // bonded pads give a summary over two resources. A cluster with no bonded pad gets no summary.
    if (!bonded.empty()) cluster->add_resource(ZUD_RESOURCE::create_summary_active(bonded, ZUD_SYMBOL::NULL_VALUE), true);
}

// Resolves the pad's composite, decides in the differential pass whether the pad may lead a pair,
// then creates the cluster, hangs it under its bank and fills in the bank's payload and type. Null
// is returned only from the pairing tests, which come before create_location, so a rejected pad
// leaves no partly built cluster behind.
ZUD_LOCATION* PEX_GEN6::create_io_cluster_for_pad(unsigned pad_index, unsigned& composite, bool differential)
{
    const DEV_PAD* pad = pad_info()->get_pad(pad_index);
    PEX_ASSERT(pad != NULL, PEX_GEN6_DEVICE_SOURCE);
    if (!pad->is_valid_int_enum(DEV_PAD_INT_ELEMENT_GLOBAL_ID)) {
        std::string text;
        if (pad->is_valid_string_enum(0)) text += "User pin name is " + pad->get_string_data(0);
        if (pad->is_valid_string_enum(3)) text += " type is " + pad->get_string_data(3);
        if (pad->is_valid_string_enum(6)) text += " icd name is " + pad->get_string_data(6);
        if (pad->is_valid_string_enum(12)) text += " cell name is " + pad->get_string_data(12);
        PEX_INTERNAL_ERROR("Abort due to invalid pad enum. " + text, PEX_GEN6_DEVICE_SOURCE);
    }
    const unsigned pad_gid = static_cast<unsigned>(pad->get_int_data(DEV_PAD_INT_ELEMENT_GLOBAL_ID));
    const MOLP_PLACE_BLOCK_HIERARCHY_INFO* tree = hierarchy();
    // The pad's global id names its composite I/O block; the pad element is
    // that block's pad leaf.
    composite = element_of(pad_gid) == DEV_ELEMENT_IO ? pad_gid : tree->get_parent(pad_gid);

    bool diff_in = false, diff_out = false, pseudo = false;
    if (differential) {
        const bool lvds_pos_valid = pad->is_valid_bool_enum(72), pseudo_diff_pos_valid = pad->is_valid_bool_enum(71),
                   hssi_pos_valid = pad->is_valid_bool_enum(76), esram_pos_valid = pad->is_valid_bool_enum(163),
                   uib_pos_valid = pad->is_valid_bool_enum(166);
        const bool hps = pad_bool(pad, 157);
        // A pad that states none of the positive-pad facts (the pads of a 3V
        // bank) cannot lead a pair; only an HPS pad with a complement pin
        // still may.
        if (!(lvds_pos_valid || pseudo_diff_pos_valid || hssi_pos_valid || esram_pos_valid || uib_pos_valid) && !hps)
            return nullptr;
        // One positive fact is enough. The package is consulted only if none is true and the pad
        // is an HPS one.
        const bool positive = pad_bool(pad, 72) || pad_bool(pad, 71) || pad_bool(pad, 76) || pad_bool(pad, 163) ||
                              pad_bool(pad, 166);
        bool hps_pair = false;
        if (!positive && hps) {
            const int pin = pad_int(pad, DEV_PAD_INT_PIN_ID);
            const DEV_PKG_INFO* pkg = pkg_info();
            // The pin fact must be both stated and true. attach_negative_pad tests the same fact
            // before it looks up the complement pin.
            hps_pair = pin != -1 && pkg != nullptr && pkg->is_valid_pin_bool_enum(pin, static_cast<DEV_PIN_BOOL_DATA_ENUM>(38)) &&
                       pkg->get_pin_bool_data(pin, static_cast<DEV_PIN_BOOL_DATA_ENUM>(38));
        }
        if (!positive && !hps_pair) return nullptr;
        // An HPS pair counts as an input pair, so it passes the test below even if facts 130 and
        // 74 are not set.
        diff_in = pad_bool(pad, 130) || pad_bool(pad, 74) || hps_pair;
        diff_out = pad_bool(pad, 131) || pad_bool(pad, 75);
        pseudo = PEX::pad_has_io_standard_with_bool_feature(pad);
        // A positive pad with neither a direction nor pseudo-differential support would give a
        // cluster with no differential resource, so none is made.
        if (!diff_in && !diff_out && !pseudo) return nullptr;
    }

    const DEV_BASIC_INFO* basic = basic_info();
    const DEV_ELEMENT_DESC* element_desc =
        basic != nullptr ? basic->get_element_by_enum(static_cast<DEV_ELEMENT_ENUM>(element_of(composite))) : nullptr;
    PEX_ASSERT(element_desc != NULL, PEX_GEN6_DEVICE_SOURCE);
    // The composite may have been reached as the parent of the pad's block, so this confirms that
    // it really is an I/O composite before a cluster is built on it.
    if (!(element_desc->get_bool_data(DEV_ELEMENT_DESC_BOOL_IS_COMPOSITE) &&
          element_desc->get_element_enum() == DEV_ELEMENT_IO))
        PEX_INTERNAL_ERROR("element_desc->get_bool_data(DEV_ELEMENT_DESC_BOOL_IS_COMPOSITE) && "
                           "element_desc->get_element_enum() == DEV_ELEMENT_IO",
                           PEX_GEN6_DEVICE_SOURCE);

    // The pad index keeps nameless clusters apart: pad 17 becomes UNNAMED_IO_CLUSTER_17, and an
    // empty name is treated like a missing one.
    const std::string name = pad->is_valid_string_enum(0) && !pad->get_string_data(0).empty()
                                 ? pad->get_string_data(0)
                                 : "UNNAMED_IO_CLUSTER_" + std::to_string(pad_index);
    ZUD_LOCATION* io_loc = create_location(IO_CLUSTER, name);
    PEX_ASSERT(io_loc, PEX_GEN6_DEVICE_SOURCE);

    if (!pad->is_valid_int_enum(DEV_PAD_INT_IO_BANK_ID))
        PEX_INTERNAL_ERROR(name + ": pad has no IO_BANK_ID", PEX_GEN6_DEVICE_SOURCE);
    const int ibank = pad->get_int_data(DEV_PAD_INT_IO_BANK_ID);
    // The id is used as an index, so with 4 banks 0 to 3 are accepted and -1 or 4 is an error.
    if (ibank < 0 || (unsigned int)ibank >= m_io_bank_locations.size())
        PEX_INTERNAL_ERROR("(unsigned int)ibank < m_io_bank_locations.size()", PEX_GEN6_DEVICE_SOURCE);
    ZUD_LOCATION* bank = m_io_bank_locations[static_cast<size_t>(ibank)];
    bank->add_child(io_loc);

    unsigned top_gid = MOLP_ILLEGAL_GID;
    // On this family a 2507 block above the pad is preferred, then a 2018 block, and the topmost
    // parent is used only if neither is found. Both kinds map to a PLAIN bank, so the block found
    // becomes the bank's payload.
    if (m_family == DEV_FAMILY_KORVEL) {
        top_gid = tree->find_parent(pad_gid, 2507);
        if (top_gid == MOLP_ILLEGAL_GID) top_gid = tree->find_parent(pad_gid, 2018);
    }
    if (top_gid == MOLP_ILLEGAL_GID) top_gid = tree->get_top_level_parent(pad_gid);
    PEX_ASSERT(top_gid != DEV_ILLEGAL_GLOBAL_ID, PEX_GEN6_DEVICE_SOURCE);

    const PEX_GEN6_BANK_KIND kind = pex_gen6_bank_kind(element_of(top_gid));
    switch (kind) {
    case PEX_GEN6_BANK_HSSI:
    case PEX_GEN6_BANK_LVDS:
    case PEX_GEN6_BANK_3V:
    case PEX_GEN6_BANK_PLAIN:
        // A payload of -1 means not yet set. The first pad fixes it and later pads of the bank, in
        // either pass, must resolve to the same block: if the first gives 500 and another gives
        // 600, the bank is inconsistent.
        if (bank->payload() == -1) bank->set_payload(top_gid);
        else if (bank->payload() != static_cast<long long>(top_gid))
            PEX_INTERNAL_ERROR("Inconsistent bank info", PEX_GEN6_DEVICE_SOURCE);
        break;
    case PEX_GEN6_BANK_DEDICATED:
        // These pads leave the bank's payload alone; the composite's physical implementation is
        // checked in its place. The SOC case works the same way.
        if (physical_implementation_of(composite) != DEV_PHYS_IMPL_DEDICATED_IO)
            PEX_INTERNAL_ERROR("m_place_info->get_place_block(composite_io_gid)->get_physical_implementation()->"
                               "get_base_phys_impl_enum() == DEV_PHYS_IMPL_DEDICATED_IO",
                               PEX_GEN6_DEVICE_SOURCE);
        break;
    case PEX_GEN6_BANK_SOC:
        if (physical_implementation_of(composite) != DEV_PHYS_IMPL_SOC_IO)
            PEX_INTERNAL_ERROR("m_place_info->get_place_block(composite_io_gid)->get_physical_implementation()->"
                               "get_base_phys_impl_enum() == DEV_PHYS_IMPL_SOC_IO",
                               PEX_GEN6_DEVICE_SOURCE);
        break;
    case PEX_GEN6_BANK_UNKNOWN:
        PEX_INTERNAL_ERROR("Unexpected top level element type, GID: " + gid_to_string(top_gid), PEX_GEN6_DEVICE_SOURCE);
    }
    // A bank gets at most one type, from the first pad whose kind supplies one. PLAIN, DEDICATED
    // and SOC pads supply none and leave the bank open for a later pad to type.
    if (!bank->has_resource(IO_BANK_TYPE_LVDS) && !bank->has_resource(IO_BANK_TYPE_HSSI) &&
        !bank->has_resource(IO_BANK_TYPE_3V)) {
        const ZUD_SYMBOL type = kind == PEX_GEN6_BANK_HSSI   ? IO_BANK_TYPE_HSSI
                                : kind == PEX_GEN6_BANK_LVDS ? IO_BANK_TYPE_LVDS
                                : kind == PEX_GEN6_BANK_3V   ? IO_BANK_TYPE_3V
                                                             : ZUD_SYMBOL::NULL_VALUE;
        if (!type.is_null()) bank->add_resource(ZUD_RESOURCE::create_simple(type, ZUD_VAL(), 1, 1), true);
    }
    if (pad_bool(pad, 41)) io_loc->add_resource(ZUD_RESOURCE::create_simple(OCT_RZQ_PAD, ZUD_VAL(), 1, 1), true);
    if (!differential) {
        io_loc->add_resource(ZUD_RESOURCE::create_simple(SE_IO, ZUD_VAL(), 1, 1), true);
        // The composite's id goes on the single-ended cluster alone. A differential cluster
        // gathers leaves from two pads and is told apart by its resources and name.
        set_gid_on_location(io_loc, composite);
    } else {
        if (diff_in) io_loc->add_resource(ZUD_RESOURCE::create_simple(DIFF_IO_IN, ZUD_VAL(), 1, 1), true);
        if (diff_out) io_loc->add_resource(ZUD_RESOURCE::create_simple(DIFF_IO_OUT, ZUD_VAL(), 1, 1), true);
        if (pseudo) io_loc->add_resource(ZUD_RESOURCE::create_simple(PSEUDO_DIFF_IO_OUT, ZUD_VAL(), 1, 1), true);
        // The suffix separates this cluster from the single-ended one built from the same pad: a
        // pad named A5 gives A5 and A5~DIFF. A pair with both a direction and pseudo-differential
        // support is named ~DIFF.
        io_loc->set_name(name + (diff_in || diff_out ? "~DIFF" : "~PSEUDO_DIFF"));
    }
    return io_loc;
}

// Has three outcomes: a skipped element gives null without an error, an element that cannot be
// clustered is an internal error, and the rest get a location under the parent. The skip test
// comes first, so a skipped kind need not be clusterable.
ZUD_LOCATION* PEX_GEN6::create_child_location(ZUD_LOCATION* parent, unsigned gid)
{
    PEX_ASSERT(parent != nullptr, PEX_GEN6_DEVICE_SOURCE);
    const unsigned kind = element_of(gid);
    const DEV_BASIC_INFO* basic = basic_info();
    const DEV_ELEMENT_DESC* dev_element_desc =
        basic != nullptr && kind != 0 ? basic->get_element_by_enum(static_cast<DEV_ELEMENT_ENUM>(kind)) : nullptr;
    if (dev_element_desc == nullptr) PEX_INTERNAL_ERROR("dev_element_desc", PEX_GEN6_DEVICE_SOURCE);
    if (physical_implementation_of(gid) == 574 || skipped_element_table.count(static_cast<std::uint16_t>(kind)) != 0)
        return nullptr;
    if (!is_clusterable_element(kind)) {
        const char* debug_name = kolv_get_debug_string(static_cast<DEV_ELEMENT_ENUM>(kind));
        PEX_INTERNAL_ERROR(std::string("Error: Can't cluster DEV_ELEMENT ") + (debug_name != nullptr ? debug_name : "") +
                               " into a composite I/O location",
                           PEX_GEN6_DEVICE_SOURCE);
    }
    ZUD_LOCATION* location = create_location(gid);
    if (location != nullptr) parent->add_child(location);
    return location;
}

// Goes from package pin to pad, taking the first pad listed for the pin. The pin must have at
// least one, and the id returned is used by attach_negative_pad as an index for get_pad.
unsigned PEX_GEN6::get_pad_index_of_pin(unsigned pin) const
{
    const DEV_PKG_INFO* pkg = pkg_info();
    PEX_ASSERT(pkg != nullptr, PEX_GEN6_DEVICE_SOURCE);
    const std::vector<unsigned int>& pad_id_list = pkg->get_list_of_pad_ids(pin);
    PEX_ASSERT(pad_id_list.size() >= 1, PEX_GEN6_DEVICE_SOURCE);
    const DEV_PAD* dqs_pad = pad_info()->get_pad(pad_id_list[0]);
    PEX_ASSERT(dqs_pad != NULL, PEX_GEN6_DEVICE_SOURCE);
    return dqs_pad->get_id();
}

// Finds the partner of a leading pad, marks its existing location as negative and adds it to the
// differential cluster. The partner comes from pad fact 6, else fact 7, else, for an HPS pad, from
// the package's complement pin. It needs the single-ended pass to have created the partner's
// locations.
void PEX_GEN6::attach_negative_pad(unsigned pad_index, const DEV_PAD* pad, ZUD_LOCATION* cluster,
                                   ZUD_LOCATION* pad_loc, std::vector<ZUD_RESOURCE*>& bonded)
{
    (void)pad_index;
    const int pin = pad_int(pad, DEV_PAD_INT_PIN_ID);
    const DEV_PKG_INFO* pkg = pkg_info();
    // Pin facts have no text maps here, so no pin reads as a memory clock.
    const bool clock = false;
    const bool hps = pad_bool(pad, 157);
    const bool complement = pin != -1 && pkg != nullptr &&
                            pkg->is_valid_pin_bool_enum(pin, static_cast<DEV_PIN_BOOL_DATA_ENUM>(38)) &&
                            pkg->get_pin_bool_data(pin, static_cast<DEV_PIN_BOOL_DATA_ENUM>(38));
    unsigned neg_pad_id = DEV_ILLEGAL_PAD_ID;
    if (pad->is_valid_int_enum(6)) neg_pad_id = static_cast<unsigned>(pad->get_int_data(6));
    else if (pad->is_valid_int_enum(7)) neg_pad_id = static_cast<unsigned>(pad->get_int_data(7));
    else if (hps && pin != -1 && pkg != nullptr) {
        if (clock && pkg->is_valid_pin_int_enum(pin, static_cast<DEV_PIN_INT_DATA_ENUM>(18)))
            neg_pad_id = get_pad_index_of_pin(pkg->get_pin_int_data(pin, static_cast<DEV_PIN_INT_DATA_ENUM>(18)));
        else if (complement && pkg->is_valid_pin_int_enum(pin, static_cast<DEV_PIN_INT_DATA_ENUM>(17)))
            neg_pad_id = get_pad_index_of_pin(pkg->get_pin_int_data(pin, static_cast<DEV_PIN_INT_DATA_ENUM>(17)));
    }
    // The pad has already been accepted as the leader of a pair, so having no partner at this
    // point is an error rather than a reason to skip it.
    if (neg_pad_id == DEV_ILLEGAL_PAD_ID) PEX_INTERNAL_ERROR("neg_pad_id != DEV_ILLEGAL_PAD_ID", PEX_GEN6_DEVICE_SOURCE);
    const DEV_PAD* neg_pad_dev = pad_info()->get_pad(neg_pad_id);
    PEX_ASSERT(neg_pad_dev, PEX_GEN6_DEVICE_SOURCE);
    PEX_ASSERT(neg_pad_dev->is_valid_int_enum(DEV_PAD_INT_ELEMENT_GLOBAL_ID), PEX_GEN6_DEVICE_SOURCE);
    const unsigned neg_pad_gid = static_cast<unsigned>(neg_pad_dev->get_int_data(DEV_PAD_INT_ELEMENT_GLOBAL_ID));
    PEX_ASSERT(neg_pad_gid != DEV_ILLEGAL_GLOBAL_ID, PEX_GEN6_DEVICE_SOURCE);
    // The negative pad's location is the pad leaf of its composite block.
    ZUD_LOCATION* neg_pad_loc = nullptr;
    const MOLP_PLACE_BLOCK_HIERARCHY_INFO* tree = hierarchy();
    const unsigned neg_composite = element_of(neg_pad_gid) == DEV_ELEMENT_IO ? neg_pad_gid : tree->get_parent(neg_pad_gid);
    // Takes the first pad leaf that has a location.
    for (MOLP_GID b : tree->get_child_blocks(neg_composite, 649, false))
        if (neg_pad_loc == nullptr) neg_pad_loc = m_zud_device->get_location_by_payload(b);
    PEX_ASSERT(neg_pad_loc, PEX_GEN6_DEVICE_SOURCE);

    // A pad may be the negative half of one pair only. The check runs before this cluster adopts
    // the pad, so the owners gathered for the message are the earlier differential clusters.
    if (neg_pad_loc->has_resource(NEGATIVE_PAD)) {
        std::vector<ZUD_LOCATION*> owners;
        neg_pad_loc->get_ancestors_with_resource(owners, DIFF_IO_IN);
        neg_pad_loc->get_ancestors_with_resource(owners, DIFF_IO_OUT);
        std::string first = "n/a", other = "n/a";
        if (!owners.empty()) {
            first = owners.front()->name();
            for (ZUD_LOCATION* d : owners.front()->descendants(neg_pad_loc->type()))
                if (d != neg_pad_loc) other = d->name();
        }
        char buffer[4096];
        // Long location names cannot overrun the buffer: snprintf cuts the message at 4095
        // characters and the terminator.
        std::snprintf(buffer, sizeof buffer,
                      "Error: trying to make %s the negative pad in cluster %s with pos pad %s, but it's already the "
                      "negative pad of %s (pad %s) and %d others",
                      neg_pad_loc->cname(), cluster->cname(), pad_loc->cname(), first.c_str(), other.c_str(),
                      static_cast<int>(owners.size()) - 1);
        PEX_INTERNAL_ERROR(buffer, PEX_GEN6_DEVICE_SOURCE);
    }
    // This mark is what the check above finds if a second pair claims the same pad.
    neg_pad_loc->add_resource(ZUD_RESOURCE::create_simple(NEGATIVE_PAD, ZUD_VAL(), 1, 1), true);
    cluster->add_child(neg_pad_loc);
    if (ZUD_RESOURCE* r = neg_pad_loc->resource(BONDED_IO_PAD)) bonded.push_back(r);

    // A pseudo-differential output drives the pair from two single-ended output buffers, so the
    // negative pad's buffer has to join the cluster as well.
    if (PEX::pad_has_io_standard_with_bool_feature(pad)) {
        ZUD_LOCATION* neg_se = nullptr;
        // The pad now has this differential cluster as a parent too, but that one carries no
        // SE_IO, so the search ends at the pad's single-ended cluster.
        for (ZUD_LOCATION* parent : neg_pad_loc->parents())
            if (neg_se == nullptr && parent->has_resource(SE_IO)) neg_se = parent;
        std::vector<ZUD_LOCATION*> obuf_locs;
        if (neg_se != nullptr) neg_se->get_descendants(obuf_locs, IO_OUTPUT_BUFFER);
        // If no single-ended parent was found the list is still empty, so this assert covers that
        // case as well as a wrong number of buffers.
        PEX_ASSERT(obuf_locs.size() == 1, PEX_GEN6_DEVICE_SOURCE);
        ZUD_LOCATION* neg_obuf_loc = obuf_locs.front();
        PEX_ASSERT(neg_obuf_loc && neg_obuf_loc->type() == IO_OUTPUT_BUFFER, PEX_GEN6_DEVICE_SOURCE);
        neg_obuf_loc->add_resource(ZUD_RESOURCE::create_simple(NEGATIVE_OBUF, ZUD_VAL(), 1, 1), true);
        cluster->add_child(neg_obuf_loc);
    }
}

// ---- bank IP options and symmetry groups ---------------------------------------------------

void PEX_GEN6::add_bank_ip_options()
{
    for (ZUD_LOCATION* bank : m_io_bank_locations) {
        // One option object is made per bank and the same pointer is added to the bank and its
        // clusters, so they share a single choice between LVDS and EMIF instead of holding one
        // each.
        ZUD_RESOURCE* option = ZUD_RESOURCE::create_option(IO_BANK_IP, std::vector<ZUD_SYMBOL>{IO_BANK_IP_LVDS, IO_BANK_IP_EMIF}, 1);
        bank->add_resource(option, true);
        // Reaches only clusters already hung under the bank, so both pad passes must be finished
        // by then.
        for (ZUD_LOCATION* cluster : io_cluster_descendants(bank))
            if (!cluster->parents().empty()) cluster->add_resource(option, false);
    }
}

void PEX_GEN6::cluster_symmetry_groups()
{
    // Grouping is off unless the setting turns it on.
    if (!cfg_is_on("pex_cluster_symgroups", false)) return;
    std::vector<ZUD_LOCATION*> clusters;
    // Picks up single-ended and differential clusters alike, so this too belongs after both pad
    // passes.
    m_zud_device->get_locations(clusters, IO_CLUSTER);
    pex_cluster_symmetry_groups(m_zud_device, clusters, {VREF_GROUP, VCCIO_GROUP, VCCPD_GROUP});
}
