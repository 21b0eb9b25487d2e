#pragma once
// The fixture of the routing-element queries' tests and benchmark: an MDS20
// compile whose configuration-bit device makes its LABs "la_lab" blocks of
// two children (only the first known to the block netlist) and its RAMs
// blocks without a timing netlist, the block types "la_lab",
// "dr_dl_red_row" and "core_clock_mz1" described in memory, and a physical
// timing interface whose block annotators evaluate routing-element arcs as
// the family annotators do (ports looked up by path, then the base's port
// pair), answering failure when the test asks.
#include "db_j4h4_core/j4h4_hslp_util.h"
#include "kfm_gen/gen_process.h"
#include "kfm_msg/msg_test_support.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_dev/dev_json_document.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_molp/molp_route_element.h"
#include "vlg_molp/molp_route_info.h"
#include "vlg_virsk/virsk_timing_netlist.h"
#include "vlg_virsk/virsk_timing_netlist_manager.h"
#include "vlg_wapl/wapl_bundle.h"
#include "vlg_wapl/wapl_chip.h"
#include "vlg_wapl/wapl_device.h"
#include "vlg_yust/yust_utility.h"
#include "vrl/dax/dax_physical_timing_api.h"
#include "vrl/dax/dax_physical_timing_mz.h"
#include "vrl/dax/dax_port_map_data.h"
#include "vrl/dax/dax_re_liberty_timing.h"
#include "vrl/dax/dax_re_tree_node.h"
#include "vrl/dax/test/dax_test_fixture.h"

#include <memory>
#include <string>
#include <vector>


// A configuration-bit device whose LABs are "la_lab" blocks of two
// children and whose RAMs have no timing netlist.
inline const char* const PTRE_WAPL = R"json({
  "format": 1, "part": "MDS20",
  "types": [
    {"name": "la_lab", "children": [{"name": "alm", "type": "alm", "count": 2}]},
    {"name": "alm"},
    {"name": "mm_plain"}
  ],
  "blocks": [{"element": 226, "implementation": 392, "type": "la_lab"},
             {"element": 226, "implementation": 393, "type": "la_lab"},
             {"element": 262, "type": "mm_plain"}]
})json";

constexpr float PTRE_PS = 1e-12f;

// What the stand-in block annotator saw and is to answer.
struct PTRE_LOG {
    bool ok = true;              // what the arc annotations return
    int version = -1;            // the netlist version of the last call
    std::string netlist_name;    // and its id
    bool miradonte = false;      // its family setting
    bool pipelining = false;     // its register-pipelining mode
    int calls = 0;
};
inline PTRE_LOG* g_ptre_log = nullptr;

// The family annotator's routing-element operations as the block annotators
// do them: both ports looked up by path, then the base's port-pair
// evaluation. A failing annotation leaves partial delays.
class PTRE_ANNOTATOR final : public DAX_PHYSICAL_TIMING_ANNOTATOR_MZ {
public:
    using DAX_PHYSICAL_TIMING_ANNOTATOR_MZ::DAX_PHYSICAL_TIMING_ANNOTATOR_MZ;

    bool annotate_re_arc_through_instance(const WAPL_INSTANCE& bcm_instance, const WAPL_INSTANCE& top_instance,
                                          std::uint32_t, std::uint32_t, const std::string& source_port,
                                          const std::string& destination_port, VIRSK_TIMING_NETLIST* netlist,
                                          DAX_RE_DELAYS& delays, const ROZ_SLEW& input_slew, const ROZ_CAP& load,
                                          const VUNE_PI_MODEL_PAIR*, ROZ_SLEW& output_slew,
                                          bool no_configure) const override
    {
        note(*netlist);
        DAX_PHYSICAL_TIMING_API::ID_CACHE_MAP caches;
        const DAX_BLOCK_NAMING naming{static_cast<std::uint32_t>(get_block_type().m_family), get_netlist_type(), false};
        DAX_BLOCK_PORT_MAP_DATA map(netlist->get_timing_modules_interface(), &naming, top_instance.get_device(),
                                    top_instance, caches);
        const std::string path = map.get_instance_path(bcm_instance);
        if (!g_ptre_log->ok) {
            delays = DAX_RE_DELAYS(7 * PTRE_PS, 7 * PTRE_PS, 7 * PTRE_PS, 7 * PTRE_PS);
            return false;
        }
        annotate_port_pair(netlist, map, delays, input_slew, load, output_slew,
                           netlist->get_virsk_port_id(path + "/" + source_port),
                           netlist->get_virsk_port_id(path + "/" + destination_port), no_configure);
        return true;
    }
    bool annotate_fcd_crf_arc(const WAPL_CHIP& chip, std::uint32_t, std::uint32_t, VIRSK_TIMING_NETLIST* netlist,
                              DAX_RE_DELAYS& delays, const ROZ_SLEW& input_slew, ROZ_SLEW& output_slew,
                              bool) const override
    {
        note(*netlist);
        if (!g_ptre_log->ok) return false;
        DAX_PHYSICAL_TIMING_API::ID_CACHE_MAP caches;
        const DAX_BLOCK_NAMING naming{static_cast<std::uint32_t>(get_block_type().m_family), get_netlist_type(), false};
        DAX_BLOCK_PORT_MAP_DATA map(netlist->get_timing_modules_interface(), &naming, chip.get_device(),
                                    WAPL_INSTANCE(), caches);
        ROZ_CAP none;
        for (float& v : none.m_values) v = 0.0f;
        annotate_port_pair(netlist, map, delays, input_slew, none, output_slew,
                           netlist->get_virsk_port_id(get_netlist_type() + "/src"),
                           netlist->get_virsk_port_id(get_netlist_type() + "/dst"), false);
        return true;
    }

private:
    static void note(const VIRSK_TIMING_NETLIST& netlist)
    {
        ++g_ptre_log->calls;
        g_ptre_log->version = netlist.get_timing_db_version();
        g_ptre_log->netlist_name = netlist.get_name();
        g_ptre_log->miradonte = netlist.is_miradonte_family();
        g_ptre_log->pipelining = netlist.is_register_pipelining_mode();
    }
};

// The interface with the stand-in annotators (null for a disabled type, as
// the real ones).
class PTRE_API final : public DAX_PHYSICAL_TIMING_API {
public:
    using DAX_PHYSICAL_TIMING_API::DAX_PHYSICAL_TIMING_API;
    using DAX_PHYSICAL_TIMING_API::set_cap_annotation_supported;
    DAX_PHYSICAL_TIMING_ANNOTATOR* create_block_annotator(const std::string& type) const override
    {
        std::unique_ptr<DAX_PHYSICAL_TIMING_ANNOTATOR> real(DAX_PHYSICAL_TIMING_API::create_block_annotator(type));
        if (!real) return nullptr;
        return new PTRE_ANNOTATOR(this, type, real->is_debug());
    }
};

// A block type with one arc src -> dst of `ps` picoseconds (plus 1 ps per
// fF of load), a 2 fF input, a 30 ps drive slew and a derate.
inline void ptre_simple_block(VIRSK_TIMING_MODULES_INTERFACE& m, const std::string& top, float ps)
{
    m.set_top_level_instance(m.add_instance(top));
    const VIRSK_PORT_ID src = m.add_port(top + "/src");
    const VIRSK_PORT_ID dst = m.add_port(top + "/dst");
    m.set_input_cap(src, {2e-15f, 2e-15f, 2e-15f, 2e-15f});
    m.set_drive_slew(dst, {30 * PTRE_PS, 31 * PTRE_PS, 28 * PTRE_PS, 29 * PTRE_PS});
    VIRSK_TIMING_MODULES_INTERFACE::ARC_TEMPLATE arc;
    arc.src = src;
    arc.dst = dst;
    arc.delays = {ps * PTRE_PS, ps * PTRE_PS, ps * PTRE_PS, ps * PTRE_PS,
                  (ps + 10) * PTRE_PS, (ps + 10) * PTRE_PS, (ps + 10) * PTRE_PS, (ps + 10) * PTRE_PS};
    arc.load_slope = 1e-12f / 1e-15f;
    m.add_arc_template(arc);
}

// One MDS20 compile with the test block device installed, the block types
// described in memory and switches read after the test's own settings.
class PTRE_COMPILE {
public:
    // With atoms: the routed three-atom design of DAX_FIXTURE.
    explicit PTRE_COMPILE(bool scale_trait = false, bool with_atoms = false) : f("MDS20", with_atoms)
    {
        g_ptre_log = &log;
        DAX_PHYSICAL_TIMING_API::reset_re_banners_for_test();
        gen_reset_hack_warnings_for_test();
        std::vector<int> lab_traits = {0};
        if (scale_trait) lab_traits.push_back(6);
        VIRSK_NETLIST_TYPE_DESCRIPTION lab{"la_lab", 1, lab_traits, [](VIRSK_TIMING_MODULES_INTERFACE& m) {
                                               const VIRSK_INSTANCE_ID top = m.add_instance("la_lab");
                                               m.set_top_level_instance(top);
                                               m.set_dir_derate(top, 1.5f);
                                               // The second child is unknown to the block's netlist.
                                               for (const char* alm : {"la_lab/alm_0"}) {
                                                   const VIRSK_INSTANCE_ID id = m.add_instance(alm);
                                                   m.set_dir_derate(id, 1.25f);
                                                   const std::string a = alm;
                                                   const VIRSK_PORT_ID in = m.add_port(a + "/in");
                                                   const VIRSK_PORT_ID out = m.add_port(a + "/out");
                                                   m.set_input_cap(in, {3e-15f, 4e-15f, 3e-15f, 4e-15f});
                                                   VIRSK_TIMING_MODULES_INTERFACE::ARC_TEMPLATE arc;
                                                   arc.src = in;
                                                   arc.dst = out;
                                                   arc.delays = {50 * PTRE_PS, 50 * PTRE_PS, 50 * PTRE_PS, 50 * PTRE_PS,
                                                                 60 * PTRE_PS, 60 * PTRE_PS, 60 * PTRE_PS, 60 * PTRE_PS};
                                                   // 1 ps per fF of load on out.
                                                   arc.load_slope = 1e-12f / 1e-15f;
                                                   m.add_arc_template(arc);
                                                   arc.load_slope = 0.0f;
                                                   const VIRSK_PORT_ID tap = m.add_port(a + "/tap");
                                                   m.set_port_net(in, 1);
                                                   m.set_port_net(tap, 1);
                                                   arc.dst = tap;
                                                   m.add_arc_template(arc);
                                               }
                                               m.set_block_scale_factors({2, 2, 2, 2, 3, 3, 3, 3, 1, 1, 1, 1});
                                           }};
        VIRSK_NETLIST_TYPE_DESCRIPTION red_row{"dr_dl_red_row", 1, {4}, [](VIRSK_TIMING_MODULES_INTERFACE& m) {
                                                   ptre_simple_block(m, "dr_dl_red_row", 40);
                                               }};
        VIRSK_NETLIST_TYPE_DESCRIPTION core_clock{"core_clock_mz1", 3, {4}, [](VIRSK_TIMING_MODULES_INTERFACE& m) {
                                                      ptre_simple_block(m, "core_clock_mz1", 90);
                                                  }};
        VIRSK_TIMING_NETLIST_MANAGER::register_part_description("MDS20", {lab, red_row, core_clock});

        DEV_DIE_INFO* die = YUST_UTILITY::get_current_device()->get_die_info();
        die->load_data(2, "");
        m_molp = die->get_molp_die_info();
        m_device = WAPL_DEVICE::read(DEV_JSON_DOCUMENT::parse_text(PTRE_WAPL, "ptre.wapl.json"), *m_molp);
        m_chip = WAPL_CHIP::create_sparse_chip(m_device.get(), 0);
        WAPL_BUNDLE_SINGLETON::create_instance(std::make_unique<WAPL_BUNDLE>(m_chip.get()));
        DAX_PHYSICAL_TIMING_API::reload_switches_for_test();
    }
    ~PTRE_COMPILE()
    {
        WAPL_BUNDLE_SINGLETON::destroy_instance();
        VIRSK_TIMING_NETLIST_MANAGER::register_part_description("MDS20", {});
        J4H4_HSLP_UTIL::register_versions("MDS20", {});
        cfg_reset_for_test();
        DAX_PHYSICAL_TIMING_API::reload_switches_for_test();
        DAX_PHYSICAL_TIMING_API::reset_re_banners_for_test();
        g_ptre_log = nullptr;
    }
    PTRE_COMPILE(const PTRE_COMPILE&) = delete;
    PTRE_COMPILE& operator=(const PTRE_COMPILE&) = delete;

    void set(const std::string& key, const std::string& value)
    {
        f.set(key, value);
        DAX_PHYSICAL_TIMING_API::reload_switches_for_test();
    }
    std::unique_ptr<PTRE_API> make(int corners = 1)
    {
        std::vector<ROZ_TIMING_MODEL> models{f.model(DAT_SLOW_MODEL)};
        if (corners == 2) models.push_back(f.model(DAT_FAST_MODEL));
        return std::make_unique<PTRE_API>(models, f.cmp, f.chip, nullptr,
                                          DAX_PHYSICAL_TIMING_API::CACHED_DELAY_USAGE_DEFAULT);
    }
    // The interface with the family's own block annotators.
    std::unique_ptr<DAX_PHYSICAL_TIMING_API> make_real()
    {
        return std::make_unique<DAX_PHYSICAL_TIMING_API>(std::vector<ROZ_TIMING_MODEL>{f.model(DAT_SLOW_MODEL)},
                                                         f.cmp, f.chip, nullptr,
                                                         DAX_PHYSICAL_TIMING_API::CACHED_DELAY_USAGE_DEFAULT);
    }
    WAPL_CHIP& chip() const { return *m_chip; }
    const WAPL_DEVICE& device() const { return *m_device; }
    // A top-level LAB instance and its first child; a RAM instance of a type
    // without a netlist type.
    WAPL_INSTANCE lab() const { return instance_of("la_lab"); }
    WAPL_INSTANCE alm() const { return lab().get_children().at(0); }
    WAPL_INSTANCE ram() const { return instance_of("mm_plain"); }
    // Every top-level LAB instance.
    std::vector<WAPL_INSTANCE> labs() const
    {
        std::vector<WAPL_INSTANCE> out;
        for (int id : m_device->get_top_level_instance_ids()) {
            const WAPL_INSTANCE instance = m_chip->get_instance(id);
            if (std::string(instance.get_type().cname()) == "la_lab") out.push_back(instance);
        }
        return out;
    }
    const MOLP_ROUTE_INFO* route() const { return m_molp->get_route_info(); }
    MOLP_DIE_INFO& molp() const { return *m_molp; }

    DAX_FIXTURE f;
    PTRE_LOG log;

private:
    WAPL_INSTANCE instance_of(const char* type) const
    {
        for (int id : m_device->get_top_level_instance_ids()) {
            const WAPL_INSTANCE instance = m_chip->get_instance(id);
            if (std::string(instance.get_type().cname()) == type) return instance;
        }
        return WAPL_INSTANCE();
    }

    MOLP_DIE_INFO* m_molp = nullptr;
    std::unique_ptr<WAPL_DEVICE> m_device;
    std::unique_ptr<WAPL_CHIP> m_chip;
};
