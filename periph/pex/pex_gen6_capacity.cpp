// The generation-6 module's capacity check before placement: how many pads
// of each kind the design's I/O clusters need against how many pad
// locations of that kind the device model offers, with one user error for
// the first kind that does not fit.
#include "db_hep/hep_atom_io.h"
#include "db_hep/hep_msgr.h"
#include "kfm_gen/gen_profiler.h"
#include "periph/pex/pex_debug.h"
#include "periph/pex/pex_gen6.h"
#include "periph/pex/pex_msg.h"
#include "periph/pex/pex_queries.h"
#include "periph_zud/zud_design.h"
#include "periph_zud/zud_device.h"
#include "periph_zud/zud_location.h"

#include <cstdint>
#include <climits>
#include <vector>

namespace {

constexpr const char* PEX_GEN6_CAPACITY_SOURCE = "periph/pex/pex_gen6";

// Pads per kind, of the design (demand) or of the device (supply).
struct PEX_GEN6_PAD_TALLY {
    std::uint32_t total = 0;
    // An HPS pad location that also has the GPIO resource is counted here as well as in hps.
    std::uint32_t gpio = 0;
    // On the demand side this takes programming pins whose present location is dual-purpose and
    // GPIO-capable; on the supply side a dual-purpose programming pad counts whether it is
    // GPIO-capable or not.
    std::uint32_t dual_purpose = 0;
    std::uint32_t dual_purpose_gpio = 0; // supply only: dual-purpose pads usable as general-purpose I/O
    // Demand includes programming pins that have no location yet, since a pin counts as
    // dual-purpose only from its location.
    std::uint32_t dedicated_programming = 0;
    // Supply includes the reference-clock pads, which are counted in hssi_refclk too.
    std::uint32_t hssi = 0;
    std::uint32_t hssi_refclk = 0;
    std::uint32_t jtag = 0;
    std::uint32_t sdm = 0;
    std::uint32_t hps = 0;
    std::uint32_t v3 = 0;
    std::uint32_t esram = 0;
    // Supply sums the memory-stack pads and the other UIB pads; demand keeps the stack pins apart
    // in uib_mstack.
    std::uint32_t uib = 0;
    std::uint32_t uib_mstack = 0; // demand only
    std::uint32_t dib = 0;
    std::uint32_t unbonded = 0; // supply only
    std::uint32_t uncategorised = 0;
};

} // namespace

#define PEX_GEN6_CAPACITY_ASSERT(condition) PEX_ASSERT(condition, PEX_GEN6_CAPACITY_SOURCE)

// ---- location tests -------------------------------------------------------------

const ZUD_LOCATION* PEX_GEN6::capacity_cluster_of(const ZUD_LOCATION* io_cluster_or_pad_loc) const
{
    PEX_GEN6_CAPACITY_ASSERT(io_cluster_or_pad_loc);
    if (io_cluster_or_pad_loc->type() == IO_CLUSTER) return io_cluster_or_pad_loc;
    const ZUD_LOCATION* io_cluster_loc = nullptr;
    // The kind of a pad is read from its single-ended cluster. A location that is neither cluster
    // nor pad leaves the pointer null and fails the assertion below.
    if (io_cluster_or_pad_loc->type() == IO_PAD) io_cluster_loc = PEX::get_se_io_cluster_location(io_cluster_or_pad_loc);
    PEX_GEN6_CAPACITY_ASSERT(io_cluster_loc);
    return io_cluster_loc;
}

// The pad's single-ended cluster, or its differential one (null when it has
// none).
const ZUD_LOCATION* PEX_GEN6::capacity_pad_cluster(const ZUD_LOCATION* io_pad_loc, bool differential) const
{
    // The two lookups differ in what null means: a pad without a differential cluster is normal
    // and gives null, whereas a pad without a single-ended cluster breaks the device model and
    // asserts. Callers need a null test only with differential true.
    PEX_GEN6_CAPACITY_ASSERT(io_pad_loc && io_pad_loc->type() == IO_PAD);
    if (differential) {
        const ZUD_LOCATION* diff_cluster_loc = PEX::get_diff_io_cluster_location(io_pad_loc);
        if (diff_cluster_loc != nullptr)
            PEX_GEN6_CAPACITY_ASSERT(diff_cluster_loc && diff_cluster_loc->type() == IO_CLUSTER);
        return diff_cluster_loc;
    }
    const ZUD_LOCATION* se_cluster_loc = PEX::get_se_io_cluster_location(io_pad_loc);
    PEX_GEN6_CAPACITY_ASSERT(se_cluster_loc && se_cluster_loc->type() == IO_CLUSTER);
    return se_cluster_loc;
}

bool PEX_GEN6::is_gpio_location(const ZUD_LOCATION* io_cluster_or_pad_loc) const
{
    return capacity_cluster_of(io_cluster_or_pad_loc)->has_resource(GPIO);
}

bool PEX_GEN6::is_3vio_location(const ZUD_LOCATION* io_cluster_or_pad_loc) const
{
    return capacity_cluster_of(io_cluster_or_pad_loc)->has_resource(PLOVA_3VIO);
}

bool PEX_GEN6::is_hps_location(const ZUD_LOCATION* io_cluster_or_pad_loc) const
{
    return capacity_cluster_of(io_cluster_or_pad_loc)->has_resource(HPS_IO);
}

bool PEX_GEN6::is_jtag_location(const ZUD_LOCATION* io_cluster_or_pad_loc) const
{
    return capacity_cluster_of(io_cluster_or_pad_loc)->has_resource(JTAG_PAD);
}

bool PEX_GEN6::is_sdm_location(const ZUD_LOCATION* io_cluster_or_pad_loc) const
{
    return capacity_cluster_of(io_cluster_or_pad_loc)->has_resource(SDM_PAD);
}

bool PEX_GEN6::is_programming_location(const ZUD_LOCATION* io_cluster_or_pad_loc, bool* dual_purpose,
                                       bool* general_purpose) const
{
    const ZUD_LOCATION* cluster = capacity_cluster_of(io_cluster_or_pad_loc);
    // The two output flags are left untouched when the location is no programming pad, so the
    // caller has to set them beforehand, as pre_placement_legality_checks does.
    if (!cluster->has_resource(PROGRAMMING_PAD)) return false;
    if (dual_purpose != nullptr) *dual_purpose = cluster->has_resource(DUAL_PURPOSE_PROGRAMMING_PAD);
    if (general_purpose != nullptr) *general_purpose = cluster->has_resource(GPIO);
    return true;
}

bool PEX_GEN6::is_hssi_pad_location(const ZUD_LOCATION* io_pad_loc) const
{
    const ZUD_LOCATION* se_cluster_loc = capacity_pad_cluster(io_pad_loc, false);
    // HSSI belongs to the differential cluster alone; a single-ended cluster that carries it means
    // the model was built wrongly. A pad without a differential cluster is therefore no HSSI pad.
    PEX_GEN6_CAPACITY_ASSERT(!se_cluster_loc->has_resource(HSSI));
    const ZUD_LOCATION* diff_cluster_loc = capacity_pad_cluster(io_pad_loc, true);
    return diff_cluster_loc != nullptr && diff_cluster_loc->has_resource(HSSI);
}

bool PEX_GEN6::is_esram_pad_location(const ZUD_LOCATION* io_pad_loc) const
{
    const ZUD_LOCATION* diff_cluster_loc = capacity_pad_cluster(io_pad_loc, true);
    // When a differential cluster exists it decides alone: without ESRAM on it the answer is
    // false, even if the single-ended cluster had the resource. is_uib_pad_location follows the
    // same rule.
    if (diff_cluster_loc != nullptr) return diff_cluster_loc->has_resource(ESRAM);
    return capacity_pad_cluster(io_pad_loc, false)->has_resource(ESRAM);
}

bool PEX_GEN6::is_uib_pad_location(const ZUD_LOCATION* io_pad_loc) const
{
    const ZUD_LOCATION* diff_cluster_loc = capacity_pad_cluster(io_pad_loc, true);
    if (diff_cluster_loc != nullptr) return diff_cluster_loc->has_resource(UIB);
    return capacity_pad_cluster(io_pad_loc, false)->has_resource(UIB);
}

bool PEX_GEN6::is_dib_pad_location(const ZUD_LOCATION* io_pad_loc) const
{
    // Unlike ESRAM and UIB, DIB is read from the single-ended cluster even when the pad has a
    // differential one.
    return capacity_pad_cluster(io_pad_loc, false)->has_resource(DIB);
}

bool PEX_GEN6::is_uib_mstack_pad_location(const ZUD_LOCATION* io_pad_loc) const
{
    PEX_GEN6_CAPACITY_ASSERT(io_pad_loc && io_pad_loc->type() == IO_PAD);
    std::vector<ZUD_LOCATION*> stacks;
    // The resource sits on the cluster that create_uib_mstack_clusters builds, above the pad, so
    // the search goes through the ancestors rather than through a cluster lookup.
    io_pad_loc->get_ancestors_with_resource(stacks, UIB_MSTACK);
    return !stacks.empty();
}

// ---- the check ------------------------------------------------------------------

bool PEX_GEN6::pre_placement_legality_checks()
{
    GEN_PROFILER profiler("PEX", "PEX_GEN6::pre_placement_legality_checks");
    PEX_GEN6_CAPACITY_ASSERT(m_zud_design != nullptr && m_zud_device != nullptr);
    HEP_MSGR msgr(0);
    bool result = true;

    PEX_GEN6_PAD_TALLY want;
    // The demand is counted from IO_CLUSTER cells, not from netlist atoms, so this must run after
    // the design step has built them.
    for (const ZUD_CELL* cell : m_zud_design->get_cells()) {
        PEX_GEN6_CAPACITY_ASSERT(cell != NULL);
        if (cell->type() != IO_CLUSTER) continue;
        std::vector<ZUD_CELL*> pads;
        // Pads are counted, not clusters: a differential pair adds 2 to its kind, a single-ended
        // pin adds 1.
        cell->get_descendants(pads, IO_PAD);
        const auto n = static_cast<std::uint32_t>(pads.size());
        want.total += n;
        auto has = [cell](ZUD_SYMBOL name) { return cell->has_requirement(name, ZUD_VAL()); };
        if (has(PROGRAMMING_PAD)) {
            // The location may be null for a pin that is not placed; such a pin falls into the
            // else branch and counts as dedicated.
            const ZUD_LOCATION* at = cell->location();
            if (at != nullptr && at->has_resource(DUAL_PURPOSE_PROGRAMMING_PAD) && at->has_resource(GPIO))
                want.dual_purpose += n;
            else
                want.dedicated_programming += n;
        } else if (cell->ancestor(HSSI_TX_CHANNEL_CLUSTER) != nullptr ||
                   cell->ancestor(HSSI_RX_CHANNEL_CLUSTER) != nullptr ||
                   cell->ancestor(HSSI_TX_ATT_CHANNEL_CLUSTER) != nullptr ||
                   cell->ancestor(HSSI_RX_ATT_CHANNEL_CLUSTER) != nullptr ||
                   cell->ancestor(HSSI_C3_DUPLEX_CHANNEL_CLUSTER) != nullptr) {
            want.hssi += n;
        } else if (n != 0 && [&] {
                       // n is tested before the lambda runs, so pads[0] exists here. A pin without
                       // a parent channel cluster is still HSSI when its atom says so.
                       const KRB_ATOM_NODE* atom = get_atom_from_zud_cell(pads[0]);
                       return atom != nullptr && HEP_ATOM_IO::is_hssi_pin_no_comp(atom);
                   }()) {
            want.hssi += n;
        } else if (cell->ancestor(HSSI_REFCLK_CLUSTER) != nullptr) {
            want.hssi_refclk += n;
        } else {
            // The pin's kind by its first requirement in this order.
            const struct {
                // A row matches when either requirement is present; kinds with one requirement
                // repeat it. The rows are tried in order and the first match wins, so a cluster
                // with both HPS_IO and GPIO counts as hps only.
                ZUD_SYMBOL first, second;
                std::uint32_t* counter;
            } kinds[] = {
                {JTAG_PAD, JTAG_PAD, &want.jtag},       {SDM_PAD, SDM_PAD, &want.sdm},
                {HPS_IO, HPS_IO, &want.hps},            {PLOVA_3VIO, PLOVA_3VIO, &want.v3},
                {GPIO, GPIO, &want.gpio},               {UIB_MSTACK, UIB_MSTACK, &want.uib_mstack},
                {ESRAM, ESRAM_REFCLK, &want.esram},     {UIB, UIB_REFCLK, &want.uib},
                {DIB, DIB, &want.dib},
            };
            // A cluster that no row matches stays here, which leads to the internal error after
            // the tallies. Its pads are thus not left out of the check without notice.
            std::uint32_t* counter = &want.uncategorised;
            for (const auto& kind : kinds) {
                if (!has(kind.first) && !has(kind.second)) continue;
                counter = kind.counter;
                break;
            }
            *counter += n;
        }
    }

    PEX_GEN6_PAD_TALLY have;
    for (const ZUD_LOCATION* pad_loc : m_zud_device->get_locations(IO_PAD)) {
        PEX_GEN6_CAPACITY_ASSERT(pad_loc != NULL);
        PEX_GEN6_CAPACITY_ASSERT(pad_loc->type() == IO_PAD);
        ++have.total;
        bool dual_purpose = false;
        bool general_purpose = false;
        // The order of these tests is part of the result, because a location can carry several
        // resources. Stack pads come before the BONDED_IO_PAD test, so they count as uib supply
        // whether or not they carry that resource.
        if (is_uib_mstack_pad_location(pad_loc)) {
            ++have.uib;
        } else if (!pad_loc->has_resource(BONDED_IO_PAD)) {
            // Unbonded pads enter total and this count alone, so they offer no room to any kind.
            ++have.unbonded;
        } else if (is_programming_location(pad_loc, &dual_purpose, &general_purpose)) {
            if (dual_purpose) {
                ++have.dual_purpose;
                if (general_purpose) ++have.dual_purpose_gpio;
            } else {
                ++have.dedicated_programming;
            }
        } else if (is_hps_location(pad_loc)) {
            ++have.hps;
            // An HPS pad with GPIO is room for both kinds. This is one reason why the counts per
            // kind can add up to more than total.
            if (is_gpio_location(pad_loc)) ++have.gpio;
        } else if (is_3vio_location(pad_loc)) {
            // The 3V test comes before the GPIO test, so a 3V location that also has GPIO adds no
            // room for general-purpose pins.
            ++have.v3;
        } else if (is_gpio_location(pad_loc)) {
            ++have.gpio;
        } else if (is_jtag_location(pad_loc)) {
            ++have.jtag;
        } else if (is_sdm_location(pad_loc)) {
            ++have.sdm;
        } else if (is_hssi_pad_location(pad_loc)) {
            ++have.hssi;
            if (PEX::is_hssi_refclk_io(pad_loc)) ++have.hssi_refclk;
        } else if (is_esram_pad_location(pad_loc)) {
            ++have.esram;
        } else if (is_uib_pad_location(pad_loc)) {
            ++have.uib;
        } else if (is_dib_pad_location(pad_loc)) {
            ++have.dib;
        } else {
            ++have.uncategorised;
            pex_debug_printf("PEX_GEN6: PAD location that is uncategorized: %d", pad_loc->id());
        }
    }

    pex_debug_printf("PEX_GEN6: Device has %u I/O pads: (%u UNBONDED, %u GPIO, %u PLOVA_3VIO, %u HSSI, %u ESRAM, %u UIB, "
                     "%u HPS_IO, %u DEDICATED_PROGRAMMING, %u DUAL_PURPOSE_GPIO_PROG, %u JTAG, %u SDM, %d general "
                     "refclk, %u HSSI refclk, %u DIB, %u UNCATEGORIZED)",
                     have.total, have.unbonded, have.gpio, have.v3, have.hssi, have.esram, have.uib, have.hps,
                     have.dedicated_programming, have.dual_purpose, have.jtag, have.sdm, 0, have.hssi_refclk, have.dib,
                     have.uncategorised);
    pex_debug_printf("PEX_GEN6: Design wants to use %u I/O pads: (%u GPIO, %u PLOVA_3VIO, %u HSSI, %u HPS_IO, %u "
                     "DEDICATED_PROGRAMMING, %u DUAL_PURPOSE_GPIO_PROG,  %u JTAG, %u SDM, %u HSSI refclk, %u ESRAM IO, "
                     "%u UIB IO, %u DIB IO, %u UNCATEGORIZED)",
                     want.total, want.gpio, want.v3, want.hssi, want.hps, want.dedicated_programming, want.dual_purpose,
                     want.jtag, want.sdm, want.hssi_refclk, want.esram, want.uib, want.dib, want.uncategorised);

    // Raised after the two summaries, so that the debug output already shows the tallies when the
    // step stops.
    if (want.uncategorised > 0) PEX_INTERNAL_ERROR("PEX_GEN6 was unable to categorize some pad cells", PEX_GEN6_CAPACITY_SOURCE);
    if (have.uncategorised > 0)
        PEX_INTERNAL_ERROR("PEX_GEN6 was unable to categorize some pad locations", PEX_GEN6_CAPACITY_SOURCE);

    // Sums and differences in 64 bits: no count wraps.
    const std::int64_t gpio_need = std::int64_t{want.gpio} + want.dual_purpose;
    // Only the dual-purpose pads usable as GPIO count. With 98 GPIO pads and 6 such pads the room
    // is 104: 100 GPIO pins and 4 dual-purpose pins fit, one more pin does not.
    const std::int64_t gpio_room = std::int64_t{have.gpio} + have.dual_purpose_gpio;
    // The messages take int, so a value above 2147483647 is shown as that limit. The comparisons
    // use the unclamped numbers.
    auto as_arg = [](std::int64_t v) { return static_cast<int>(v > INT_MAX ? INT_MAX : v); };
    // One error at most is kept. The chain stops at the first kind that is short, so a user who
    // corrects it may meet the next one on the following run.
    MSG_POST* error = nullptr;
    if (gpio_need > gpio_room) {
        pex_debug_printf("TOO Many GPIOs: (%u GPIO + %u dual-purpose) / (%u + %u dual-purpose)", want.gpio,
                         want.dual_purpose, have.gpio, have.dual_purpose_gpio);
        // The two sub-messages split the totals: the first divides the need into GPIO and
        // dual-purpose pins, the second divides the room in the same way.
        MSG_E* e = pex_msg_num_user_io_capacity_exceeded(as_arg(gpio_need), as_arg(gpio_room));
        e->add_msg(pex_msg_num_user_io_capacity_exceeded_submsg1(as_arg(gpio_need), as_arg(want.gpio),
                                                                 as_arg(want.dual_purpose)));
        e->add_msg(pex_msg_num_user_io_capacity_exceeded_submsg2(as_arg(gpio_room), as_arg(have.gpio),
                                                                 as_arg(have.dual_purpose_gpio)));
        error = e;
    } else if (want.hssi > have.hssi) {
        pex_debug_printf("TOO Many HSSI I/Os: %u / %u", want.hssi, have.hssi);
        error = pex_msg_num_hssi_io_capacity_exceeded(as_arg(want.hssi), as_arg(have.hssi));
    } else if (want.hssi_refclk > have.hssi_refclk) {
        pex_debug_printf("TOO Many HSSI REFCLK I/Os: %u / %u", want.hssi_refclk, have.hssi_refclk);
        error = pex_msg_num_hssi_refclk_io_capacity_exceeded(as_arg(want.hssi_refclk), as_arg(have.hssi_refclk));
    } else if (want.jtag > have.jtag) {
        pex_debug_printf("TOO Many JTAG I/Os: %u / %u", want.jtag, have.jtag);
        error = pex_msg_num_jtag_io_capacity_exceeded(as_arg(want.jtag), as_arg(have.jtag));
    } else if (want.sdm > have.sdm) {
        pex_debug_printf("TOO Many SDM I/Os: %u / %u", want.sdm, have.sdm);
        // No capacity message of its own: the general one, with "SDM" as the kind.
        error = pex_msg_num_io_capacity_exceeded(as_arg(want.sdm), "SDM", as_arg(have.sdm));
    } else if (want.dedicated_programming > have.dedicated_programming) {
        // The dual-purpose pads that the general-purpose I/O leaves free take
        // the programming pins that the dedicated pads cannot.
        std::int64_t overflow = std::int64_t{want.gpio} - gpio_room;
        if (overflow < 0) overflow = 0;
        const std::int64_t room = std::int64_t{have.dual_purpose} - overflow + have.dedicated_programming;
        const std::int64_t need = std::int64_t{want.dual_purpose} + want.dedicated_programming;
        if (need > room) {
            pex_debug_printf("TOO Many programming I/Os: %u / %u", want.dedicated_programming,
                             have.dedicated_programming);
            error = pex_msg_num_programming_io_capacity_exceeded(as_arg(need), as_arg(room < 0 ? 0 : room));
        }
    }
    // An absorbed programming overflow still leaves the 3V and UIB pads to check.
    if (error == nullptr) {
        if (want.v3 > have.v3)
            error = pex_msg_num_io_capacity_exceeded(as_arg(want.v3), "3VIO PADs", as_arg(have.v3));
        else if (want.uib_mstack > have.uib)
            error = pex_msg_num_io_capacity_exceeded(as_arg(want.uib_mstack), "UIB_IO PADs", as_arg(have.uib));
    }
    if (error != nullptr) {
        msgr.add(error);
        result = false;
    }
    // post is called with or without an error; the return value depends on error alone, so false
    // comes with exactly one added message.
    msgr.post();
    return result;
}
