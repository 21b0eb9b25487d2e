// The liberty model bin of a KZ liberty routing element: the block instance
// that implements it (through the routing-to-block mapping), that
// instance's top instance, and the output port.
#include "vrl/dax/dax_re_tree_annotator_family.h"

#include "db_j4h4_routing/j4h4_irouting.h"
#include "kfm_blix/blix_scoped_symbol.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "vlg_kolv/kolv.h"
#include "vlg_molp/molp_route_info.h"
#include "vlg_molp/molp_types.h"
#include "vlg_wapl/wapl_chip.h"
#include "vlg_wapl/wapl_device.h"
#include "vlg_wapl/wapl_intent_instance.h"
#include "vrl/dax/dax_debug.h"
#include "vrl/dax/dax_re_tree_annotator_keys.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr const char* DAX_RE_KZ_BINNING_SOURCE = "vrl/dax/dax_re_tree_annotator_kz";

// The abort() after the report keeps the [[noreturn]] promise even if the report itself returns,
// so code after a failed check may use the checked pointer without a second test.
[[noreturn]] void dax_re_kz_binning_error(const std::string& text)
{
    DAX_INTERNAL_ERROR(text.c_str(), DAX_RE_KZ_BINNING_SOURCE);
    std::abort();
}

// A port name as a block-namespace symbol; null for no name.
BLIX dax_re_kz_binning_port(const std::string& name)
{
    return name.empty() ? BLIX() : BLIX_SCOPED_SYMBOL<BCM_NAMESPACE>::use(name).symbol();
}

} // namespace

// Looks for the instance on the arc from the first fan-in to gid, and if there is none retries
// with a three-gid path or, for element 290, with the arc leaving gid. A result holds the instance
// type, the type of its top instance and a non-null port. The one empty result is for a 266 fed by
// a 911; other failures end in dax_re_kz_binning_error.
DAX_RE_TREE_ANNOTATOR::BINNING_INFO DAX_RE_TREE_ANNOTATOR_KZ::get_liberty_re_binning_info(unsigned gid) const
{
    if (!molp_is_router_id(gid)) dax_re_kz_binning_error("molp_is_router_id(gid)");
    const J4H4_IROUTING* routing = get_j4h4_routing();
    if (routing == nullptr) dax_re_kz_binning_error("m_j4h4_routing");
    const WAPL_CHIP* chip = get_wapl_chip();
    if (chip == nullptr || chip->get_device() == nullptr) dax_re_kz_binning_error("m_base_wapl_chip");
    const WAPL_DEVICE& device = *chip->get_device();
    // May be null: the name lambda below then prints the bare number, so error texts still
    // identify the gid.
    const MOLP_ROUTE_INFO* info = get_molp_route_info();
    const auto name = [info](unsigned g) {
        // ~0u means no gid. The test comes first because middle keeps this value unless a case
        // below sets it, and it is then printed in the error text.
        if (g == ~0u) return std::string("DEV_ILLEGAL_GLOBAL_ID");
        return info != nullptr ? info->get_name(g) : std::to_string(g);
    };
    const auto debug_name = [](DEV_ELEMENT_ENUM e) {
        const char* text = kolv_get_debug_string(e);
        return std::string(text != nullptr ? text : "DEV_ELEMENT_INVALID");
    };

    const DEV_ELEMENT_ENUM e = get_element_of_gid(gid);
    const std::vector<unsigned> fanins = get_fanins(gid);
    if (fanins.empty())
        dax_re_kz_binning_error("Unexpectedly found GID " + name(gid) + " (" + std::to_string(gid) +
                                ") with DEV_ELEMENT_ENUM " + debug_name(e) + " with no fanin.");
    // Only the first fan-in is considered, so the order in which get_fanins lists them decides the
    // bin when there are several.
    const unsigned parent = fanins.front();
    std::string dummy_port, out_port;
    // An index of -1 means the mapping has no instance for this arc and starts the retry below;
    // any other value goes straight to the instance look-up at the end.
    int index = routing->get_instance_and_ports(parent, gid, dummy_port, out_port);
    // Defaults for the retry: no middle gid and gid itself as the child, which is what the query
    // gets when no case below changes them.
    unsigned middle = ~0u, child = gid;
    if (index == -1) {
        // Trace output only; the retry runs whether or not the switch is on. The temporary strings
        // behind c_str() live until the call has finished.
        if (dax_re_switch_on(dax_re_key::debug_liberty_re_annotation))
            dax_debug_printf("Found invalid instance ID with no mid GID for:  %s -> %s (%u, %u)", name(parent).c_str(),
                             name(gid).c_str(), parent, gid);
        // A lambda, so that a missing fan-out is fatal only for the elements that ask for one (911
        // and 290).
        const auto first_fanout = [&]() {
            const std::vector<unsigned> fanouts = get_fanouts(gid);
            if (fanouts.empty())
                dax_re_kz_binning_error("fanout_iter != m_molp_route_info->end_fanout_gids(gid)");
            return fanouts.front();
        };
        // A 911 that feeds a 266 is the middle of the path, not its end. With parent P, gid G and
        // first fan-out F, the query becomes P -> G -> F. With another kind of fan-out the
        // defaults stay.
        if (e == 911) {
            const unsigned out = first_fanout();
            if (get_element_of_gid(out) == 266) {
                middle = gid;
                child = out;
            }
        } else if (e == 266 && get_element_of_gid(parent) == 911) {
            // Not an error: the bin of such a pair comes from the call for the 911, which steps
            // through to its first fan-out.
            return BINNING_INFO();
        } else if (e == 290) {
            const unsigned out = first_fanout();
            const DEV_ELEMENT_ENUM out_element = get_element_of_gid(out);
            if (out_element != 291)
                dax_re_kz_binning_error("Expected child of MPFE_H_IN to be MPFE_H_OUT, but instead found " +
                                        debug_name(out_element));
            // For a 290 the instance sits on the arc leaving gid, so the query uses gid and its
            // fan-out, and the parent plays no part.
            const int k = routing->get_mpfe_instance_and_ports(gid, out, dummy_port, out_port);
            const WAPL_INTENT_INSTANCE instance = device.get_intent_instance(k);
            if (instance.get_device() == nullptr) dax_re_kz_binning_error("bcm_instance.get_device()");
            const WAPL_INTENT_INSTANCE top = device.get_intent_instance(device.get_top_instance_index(k));
            if (top.get_device() == nullptr) dax_re_kz_binning_error("top_instance.get_device()");
            const BLIX port = dax_re_kz_binning_port(out_port);
            if (port.is_null()) dax_re_kz_binning_error("!out_port.is_null()");
            return BINNING_INFO(instance.get_type(), top.get_type(), port);
        }
        index = routing->get_instance_and_ports_through(parent, middle, child, dummy_port, out_port);
        if (index == -1) {
            // snprintf cuts the text at the buffer size, so long gid names shorten the message but
            // cannot overrun it.
            char text[768];
            std::snprintf(text, sizeof text,
                          "Found invalid instance ID when trying to get the WAPL instance given these GIDs:  %s -> %s "
                          "-> %s (%u, %u, %u)",
                          name(parent).c_str(), name(middle).c_str(), name(child).c_str(), parent, middle, child);
            dax_re_kz_binning_error(text);
        }
    }
    // Reached with an index from either the direct or the three-gid query, and never with -1.
    const WAPL_INTENT_INSTANCE instance = device.get_intent_instance(index);
    if (instance.get_device() == nullptr) {
        char text[768];
        std::snprintf(text, sizeof text,
                      "Could not get bcm instance for parent_gid=%s, mid_gid=%s, child_gid=%s, dummy_port=%s, "
                      "out_port=%s",
                      name(parent).c_str(), name(middle).c_str(), name(child).c_str(), dummy_port.c_str(),
                      out_port.c_str());
        dax_re_kz_binning_error(text);
    }
    const WAPL_INTENT_INSTANCE top = device.get_intent_instance(device.get_top_instance_index(index));
    if (top.get_device() == nullptr) dax_re_kz_binning_error("top_instance.get_device()");
    const BLIX port = dax_re_kz_binning_port(out_port);
    // An empty port name became a null symbol above, and is rejected here so that callers never
    // get instance types without a port.
    if (port.is_null()) dax_re_kz_binning_error("!out_port.is_null()");
    return BINNING_INFO(instance.get_type(), top.get_type(), port);
}
