#pragma once
// The physical timing interface: the entry object of cell and routing-element
// timing. It joins the configuration-bit model, the atom-to-block port maps,
// the device graph and the delay-calculation netlists, and offers a block
// annotator per netlist type (made and loaded on first use, on any worker
// thread), the timing-database version of a block at a location, per-thread
// VIRSK id caches, the per-corner records of a run and the frame of one
// annotation pass.
//
// Delay annotation makes one per run through the pass seam
// (dax_annotation_passes.h); the driver owns and deletes it. The pass's
// work-object build and end are virtual so that the driver's tests can stand
// in for them; an interface made without a device (the protected
// constructor) serves only such stand-ins.
#include "h/vek_hash_lite.h"
#include "vlg_virsk/virsk_ids.h"
#include "vlg_virsk/virsk_timing_model.h"
#include "vrl/dax/dax_export.h"
#include "vlg_dev/dev_enums.h"
#include "vrl_roz/roz_timing_model.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CMP_FACADE;
class DAX_BCM_ANNOTATION_PROFILER;
class DAX_RE_DELAYS;
struct DAX_BLOCK_SCALE_FACTORS;
struct ROZ_CAP;
struct ROZ_SLEW;
struct VUNE_PI_MODEL_PAIR;
class KRB_ATOM_ITERM;
class DAX_BCM_ATOM_CALCULATOR;
class DAX_BCM_WORK_OBJECT;
struct DAX_BCM_WORKER_SPARES;
class DAX_UNPLACED_ATOM_GROUPS;
class DAX_LAB_TIMING_CACHE;
class DAX_MZ_GENERIC_ATOM_TRANSLATOR;
class DAX_PARALLEL_WORK_OBJECT;
class DAX_PHYSICAL_TIMING_ANNOTATOR;
class DAX_ROUTING_ANNOTATOR;
class DAX_ROZ_BUILDER;
class DEV_BASIC_INFO;
class J4H4_DIRECTOR;
class J4H4_HSLP_UTIL;
class J4H4_PORT_MAP_DB;
class J4H4_ROUTING;
class KRB_ATOM_NODE;
class KRB_CHIP_DB_ENTRY;
class MOLP_DIE_INFO;
class MOLP_PLACE_INFO;
class MOLP_ROUTE_INFO;
class ROZ_RE_HOP_DELAYS;
class ROZ_RE_HOP_MANAGER;
class VIRSK_TIMING_NETLIST;
class VIRSK_TIMING_NETLIST_MANAGER;
class WAPL_CHIP;
class WAPL_DEVICE;
class WAPL_INSTANCE;
struct DAX_ROZ_BUILDER_CONTEXT;

// One timing corner of a run: its model, the timing netlist's routing
// hop delays of that corner (null without a timing netlist or corner) and
// the I/O buffer calculator of the current pass (null without one).
struct DAX_PHYSICAL_TIMING_CORNER {
    ROZ_TIMING_MODEL m_model;
    ROZ_RE_HOP_DELAYS* m_re_hop_delays = nullptr;
    // The corner's I/O delay calculator of the current pass (null before
    // the first pass builds one).
    std::shared_ptr<DAX_BCM_ATOM_CALCULATOR> m_atom_calculator;
};

class DAX_EXPORT DAX_PHYSICAL_TIMING_API {
public:
    // How the cell annotators use cached delays.
    enum CACHED_DELAY_USAGE_ENUM : int {
        CACHED_DELAY_USAGE_DISABLED = 0,
        CACHED_DELAY_USAGE_DEFAULT = 1,
        CACHED_DELAY_USAGE_FORCED = 2,
    };

    // Port-id and instance-id caches of one block prefix and timing-database
    // version, keyed by the configuration-bit device's port and instance keys.
    using PORT_ID_CACHE = VEK_HASH_LITE<std::uint32_t, VIRSK_PORT_ID>;
    using INSTANCE_ID_CACHE = VEK_HASH_LITE<std::uint32_t, VIRSK_INSTANCE_ID>;
    using ID_CACHE_MAP = std::map<std::pair<std::string, int>, std::pair<PORT_ID_CACHE, INSTANCE_ID_CACHE>>;

    // Internal errors: "device != nullptr" without a current device, "WAPL
    // chip must be loaded before running delay annotation!" without a
    // configuration-bit bundle, "No instantiated WAPL_CHIP in DAX." for a
    // bundle without chip, "device_enum != DEV_DEVICE_INVALID".
    DAX_PHYSICAL_TIMING_API(const std::vector<ROZ_TIMING_MODEL>& models, CMP_FACADE* facade,
                            KRB_CHIP_DB_ENTRY* chip_entry, const DAX_ROUTING_ANNOTATOR* routing,
                            CACHED_DELAY_USAGE_ENUM usage);
    virtual ~DAX_PHYSICAL_TIMING_API();
    DAX_PHYSICAL_TIMING_API(const DAX_PHYSICAL_TIMING_API&) = delete;
    DAX_PHYSICAL_TIMING_API& operator=(const DAX_PHYSICAL_TIMING_API&) = delete;

    // Pass frame. The atoms go to build_bcm_work_objects in their order, or
    // last first when "dax_reverse_bcm_annotation_order" is on.
    void begin_annotate_timing(DAX_ROZ_BUILDER& builder, DAX_ROZ_BUILDER_CONTEXT& sink,
                               const std::vector<KRB_ATOM_NODE*>& atoms, std::vector<DAX_PARALLEL_WORK_OBJECT*>& work,
                               bool include_block_neighbours);
    // Appends one block work object per block instance of the atoms (atoms
    // in the given order), and one per unplaced-atom group of the director
    // when "dax_configure_unplaced_atoms" is on; renews the pass's atom
    // calculators and high-speed/low-power utility, makes the LAB timing
    // cache for the first group that may use it and loads the timing models
    // of the netlist types met. With expand_bcms, atoms outside the pass
    // that sit in a group's block join the group. Internal errors: "WAPL chip
    // must be loaded before running delay annotation!", "No instantiated
    // WAPL_CHIP in DAX.", "worker_obj->m_version == version".
    virtual void build_bcm_work_objects(DAX_ROZ_BUILDER* builder, DAX_ROZ_BUILDER_CONTEXT* context,
                                        const std::vector<KRB_ATOM_NODE*>& atoms,
                                        std::vector<DAX_PARALLEL_WORK_OBJECT*>& work, bool expand_bcms);
    // Releases the pass's LAB timing cache, reports and clears the block
    // profiler when it is on, and cleans up the pass's director.
    virtual void end_annotate_timing();
    // Annotates one block group (run by its work object).
    void annotate_cell_timing_for_bcm(const DAX_BCM_WORK_OBJECT& work);
    // The pass's unplaced-atom groups (null outside a pass that has them).
    DAX_UNPLACED_ATOM_GROUPS* get_unplaced_atom_groups() const { return m_unplaced_groups.get(); }
    void set_retimer_mode(bool on) { m_retimer_mode = on; }
    bool is_retimer_mode() const { return m_retimer_mode; }

    // Block annotators by netlist type. True when the type became available
    // during the call (loaded by it, or by a thread it waited for); a
    // disabled type ("DAX_ENABLE_BCM_IP_<type>" off) is never loaded and
    // answers false. A type the delay-calculation library does not know is
    // the internal error "Missing block annotator: <type>".
    bool lazy_load_netlist_type(const std::string& netlist_type);
    // "rt_lab" needs "la_lab" and "la_mlab" loaded as well.
    void lazy_load_dependent_netlists(const std::string& netlist_type);
    // Null for a type not loaded (or disabled); internal error
    // "it != m_block_annotators.end()" for an unknown type.
    const DAX_PHYSICAL_TIMING_ANNOTATOR* get_block_annotator(const std::string& netlist_type) const;

    // Timing-database version of a block at a location, of an atom's block,
    // or of the block holding a routing element.
    VIRSK_TIMING_DB_VERSION_ENUM get_virsk_version(const std::string& netlist_type, std::uint16_t x, std::uint16_t y,
                                                   std::uint16_t sub) const;
    VIRSK_TIMING_DB_VERSION_ENUM get_virsk_version_for_atom(const KRB_ATOM_NODE* atom,
                                                            const std::string& netlist_type) const;
    VIRSK_TIMING_DB_VERSION_ENUM get_virsk_version_for_gid(std::uint32_t gid, const std::string& netlist_type) const;

    // The routing side of the configuration-bit model, made once per object.
    static std::unique_ptr<J4H4_ROUTING> create_j4h4_routing();
    J4H4_ROUTING* get_or_create_j4h4_routing() const;
    // The top-level block instance holding a routing element of the place
    // graph (possibly invalid).
    WAPL_INSTANCE get_instance_given_blc_re_gid(const WAPL_CHIP& chip, std::uint32_t gid) const;
    // The chip's route-programming bit of a routing element, read in the
    // block instance that holds it; false when the element has no setting.
    bool get_re_rpi_setting(const WAPL_CHIP& chip, std::uint32_t gid) const;

    // ---- routing elements timed by block netlists (dax_physical_timing_re.cpp) ----
    // Each needs an interface of exactly one corner ("m_corners.size() == 1")
    // once it reaches a block, and may run on many threads at once.
    //
    // A core-periphery crossing between two routing elements. Without a
    // netlist type the delays become zero (loaded and the output slew are
    // not written); a disabled type is the internal error "Annotator for
    // FCD RE annotation was not found.". Always true.
    bool annotate_fcd_crf_re_timing(const WAPL_CHIP& chip, std::uint32_t source_gid, std::uint32_t destination_gid,
                                    DAX_RE_DELAYS& delays, const ROZ_SLEW& input_slew, ROZ_SLEW& output_slew,
                                    bool& loaded, bool tolerate, DEV_ELEMENT_ENUM source_element,
                                    DEV_ELEMENT_ENUM destination_element);
    // A routing element inside a block instance (bcm_instance, within the
    // block's top instance), between two of its ports. A disabled block type
    // writes nothing; the scale factors are filled whenever the block has
    // trait 6.
    void annotate_bcm_re_timing(const WAPL_INSTANCE& bcm_instance, const WAPL_INSTANCE& top_instance,
                                std::uint32_t source_gid, std::uint32_t destination_gid,
                                const std::string& source_port, const std::string& destination_port,
                                DAX_RE_DELAYS& delays, const ROZ_SLEW& input_slew, const ROZ_CAP& load,
                                const VUNE_PI_MODEL_PAIR* pi_models, ROZ_SLEW& output_slew,
                                DAX_BLOCK_SCALE_FACTORS& factors, bool& loaded, bool no_configure,
                                bool keep_default_mode);
    // The input capacitance of an atom's input terminal, or of a port of a
    // block instance; the capacitance stays as given where no block netlist
    // describes the port.
    void get_input_cap_for_atom(const KRB_ATOM_ITERM* iterm, ROZ_CAP& cap);
    void get_input_cap_for_re(const WAPL_INSTANCE& bcm_instance, const WAPL_INSTANCE& top_instance,
                              const std::string& port_name, ROZ_CAP& cap);
    // The directional derate of a block instance; 1.0 where no block netlist
    // describes it. No netlist is generated.
    float get_dir_derate(const WAPL_INSTANCE& bcm_instance, const WAPL_INSTANCE& top_instance);

    const DEV_BASIC_INFO* get_basic_info() const { return m_basic_info; }
    MOLP_DIE_INFO* get_molp_die_info() const { return m_die_info; }
    const MOLP_PLACE_INFO* get_molp_place_info() const { return m_place_info; }
    const MOLP_ROUTE_INFO* get_molp_route_info() const { return m_route_info; }
    const WAPL_DEVICE* get_wapl_device() const { return m_wapl_device; }
    const J4H4_HSLP_UTIL* get_hslp_util() const { return m_hslp_util.get(); }
    // Replaces the high-speed/low-power utility (each pass makes its own).
    void set_hslp_util(std::shared_ptr<const J4H4_HSLP_UTIL> util);
    const ROZ_RE_HOP_MANAGER* get_re_hop_manager() const { return m_re_hop_manager; }
    const DAX_ROUTING_ANNOTATOR* get_routing_annotator() const { return m_routing_annotator; }
    CMP_FACADE* get_facade() const { return m_facade; }
    KRB_CHIP_DB_ENTRY* get_chip_db_entry() const { return m_chip_db_entry; }
    CACHED_DELAY_USAGE_ENUM get_cached_delay_usage() const { return m_cached_delay_usage; }
    int get_family() const { return m_family; }
    int get_device_code() const { return m_device_code; }
    bool is_detailed_timing_enabled() const { return m_detailed_timing; }
    bool cap_annotation_supported() const { return m_cap_annotation_supported; }
    std::size_t get_num_corners() const { return m_corners.size(); }
    const DAX_PHYSICAL_TIMING_CORNER& get_corner(std::size_t index) const { return m_corners.at(index); }
    std::string get_corner_description(std::size_t index) const { return m_corners.at(index).m_model.get_debug_string(); }
    // The corner's atom calculator (null before a pass made one); a new one
    // replaces (and, once unused, deletes) the corner's previous one.
    DAX_BCM_ATOM_CALCULATOR* get_atom_calculator(std::size_t index) const
    {
        return m_corners.at(index).m_atom_calculator.get();
    }
    void set_atom_calculator(std::size_t index, std::shared_ptr<DAX_BCM_ATOM_CALCULATOR> calculator)
    {
        m_corners.at(index).m_atom_calculator = std::move(calculator);
    }
    const std::vector<VIRSK_TIMING_MODEL>& get_virsk_models() const { return m_virsk_models; }
    const VIRSK_TIMING_NETLIST_MANAGER* get_netlist_manager() const { return m_netlist_manager.get(); }
    const DAX_MZ_GENERIC_ATOM_TRANSLATOR* get_generic_atom_translator() const { return m_translator.get(); }
    DAX_BCM_ANNOTATION_PROFILER& get_bcm_profiler() const { return *m_bcm_profiler; }
    // The pass's LAB timing cache, shared with the timing-netlist builder.
    void set_lab_timing_cache(std::shared_ptr<DAX_LAB_TIMING_CACHE> cache) { m_lab_timing_cache = std::move(cache); }
    const std::shared_ptr<DAX_LAB_TIMING_CACHE>& get_lab_timing_cache() const { return m_lab_timing_cache; }
    // The calling thread's own cache map (made on its first call).
    ID_CACHE_MAP& get_virsk_port_id_cache() const;

    // Reads the load-time switches again (tests).
    static void reload_switches_for_test();
    // Forgets which once-per-process banners the routing-element queries
    // printed (tests).
    static void reset_re_banners_for_test();
    // Makes the annotators of enabled netlist types in place of the family
    // classes (tests and benchmarks); an empty function restores them.
    using ANNOTATOR_FACTORY = std::function<DAX_PHYSICAL_TIMING_ANNOTATOR*(
        const DAX_PHYSICAL_TIMING_API* api, const std::string& netlist_type, bool debug)>;
    static void set_block_annotator_factory_for_test(ANNOTATOR_FACTORY factory);
    // The port-map director of the pass (null outside one); tests install one.
    J4H4_DIRECTOR* get_j4h4_director() const { return m_j4h4_director.get(); }
    void set_j4h4_director_for_test(std::unique_ptr<J4H4_DIRECTOR> director);

protected:
    // An interface without device, annotators or corners, for stand-ins of
    // the pass frame.
    DAX_PHYSICAL_TIMING_API();
    void set_detailed_timing_enabled(bool on) { m_detailed_timing = on; }
    void set_cap_annotation_supported(bool on) { m_cap_annotation_supported = on; }
    // The device facts such a stand-in answers with: family, base device
    // code and the die; and the routing-element hop manager.
    void set_device_for_test(int family, int device_code, MOLP_DIE_INFO* die_info)
    {
        m_family = family;
        m_device_code = device_code;
        m_die_info = die_info;
    }
    void set_re_hop_manager_for_test(const ROZ_RE_HOP_MANAGER* manager) { m_re_hop_manager = manager; }
    // Another device family for the routing-element queries, with the
    // name translator of that family (dax_physical_timing_re.cpp).
    void set_family_for_test(int family);

    // A new block annotator of a netlist type (null for a disabled type);
    // tests stand in for it.
    virtual DAX_PHYSICAL_TIMING_ANNOTATOR* create_block_annotator(const std::string& netlist_type) const;

private:
    struct BLOCK_ANNOTATOR_ENTRY;
    struct THREAD_CACHES;
    // The annotator of a netlist type for a routing-element query: loads
    // the type (loaded tells whether this call made it available) and
    // checks the corner count; null for a disabled type.
    const DAX_PHYSICAL_TIMING_ANNOTATOR* prepare_re_block(const std::string& netlist_type, bool& loaded);
    // The same, then a new netlist of the type; null (annotator null) for a
    // disabled type.
    std::unique_ptr<VIRSK_TIMING_NETLIST> generate_re_netlist(const std::string& netlist_type,
                                                              const DAX_PHYSICAL_TIMING_ANNOTATOR*& annotator);
    struct BCM_GROUPING;
    struct BCM_PENDING;
    // The calling worker's spares for the block groups it annotates.
    DAX_BCM_WORKER_SPARES& get_bcm_worker_spares() const;
    // The group of one atom, found without a lock (false: the atom joins
    // none).
    bool prepare_worker_for_one_atom(KRB_ATOM_NODE* atom, DAX_ROZ_BUILDER_CONTEXT& sink, const BCM_GROUPING& grouping,
                                     BCM_PENDING& pending);
    // New calculators of every corner; they compute the I/O buffer delays of
    // the pass's I/O atoms (`io_atoms`, in the pass's order).
    void renew_atom_calculators(DAX_ROZ_BUILDER* builder, const std::vector<KRB_ATOM_NODE*>& io_atoms);
    void report_port_id_cache_sizes() const;

    CMP_FACADE* m_facade = nullptr;
    KRB_CHIP_DB_ENTRY* m_chip_db_entry = nullptr;
    const DEV_BASIC_INFO* m_basic_info = nullptr;
    MOLP_DIE_INFO* m_die_info = nullptr;
    const MOLP_PLACE_INFO* m_place_info = nullptr;
    const MOLP_ROUTE_INFO* m_route_info = nullptr;
    const WAPL_DEVICE* m_wapl_device = nullptr;
    std::shared_ptr<const J4H4_HSLP_UTIL> m_hslp_util;
    std::unique_ptr<J4H4_DIRECTOR> m_j4h4_director;
    std::unique_ptr<DAX_UNPLACED_ATOM_GROUPS> m_unplaced_groups;
    std::unique_ptr<DAX_MZ_GENERIC_ATOM_TRANSLATOR> m_translator;
    std::unique_ptr<VEK_HASH_LITE<std::string, BLOCK_ANNOTATOR_ENTRY*>> m_block_annotators;
    mutable std::unique_ptr<J4H4_ROUTING> m_j4h4_routing;
    std::vector<DAX_PHYSICAL_TIMING_CORNER> m_corners;
    std::vector<VIRSK_TIMING_MODEL> m_virsk_models;
    std::unique_ptr<VIRSK_TIMING_NETLIST_MANAGER> m_netlist_manager;
    std::shared_ptr<DAX_LAB_TIMING_CACHE> m_lab_timing_cache;
    std::unique_ptr<THREAD_CACHES> m_thread_caches;
    const ROZ_RE_HOP_MANAGER* m_re_hop_manager = nullptr;
    const DAX_ROUTING_ANNOTATOR* m_routing_annotator = nullptr;
    CACHED_DELAY_USAGE_ENUM m_cached_delay_usage = CACHED_DELAY_USAGE_DEFAULT;
    int m_family = 0;
    int m_device_code = 0;
    bool m_cap_annotation_supported = false;
    bool m_retimer_mode = false;
    bool m_detailed_timing = false;
    std::unique_ptr<DAX_BCM_ANNOTATION_PROFILER> m_bcm_profiler;
};

// Whether an atom may take its cell timing from the LAB timing cache under
// the given cached-delay usage.
DAX_EXPORT bool dax_atom_may_use_lab_timing_cache(const KRB_ATOM_NODE* atom,
                                                  DAX_PHYSICAL_TIMING_API::CACHED_DELAY_USAGE_ENUM usage);
// Whether an atom is a pipelining register without a block: taken out of
// its site by the retimer, or put back on a routing element.
DAX_EXPORT bool dax_is_pipelining_register_in_routing(const KRB_ATOM_NODE* atom);
// Whether an atom is a core register or LUT that has no location yet.
DAX_EXPORT bool dax_is_unplaced_core_cell(const KRB_ATOM_NODE* atom);
// Whether a core register has time borrowing other than the default.
DAX_EXPORT bool dax_atom_has_non_default_time_borrowing(const KRB_ATOM_NODE* atom);
// Writes the port-map database's top-level and timing maps to
// "DAX_TOP_LEVEL_PORT_MAP_DB.<n>.txt" and "DAX_TIMING_PORT_MAP_DB.<n>.txt"
// in the working folder, n counting the dumps of the process from 0.
DAX_EXPORT void dax_dump_port_map_db(const J4H4_PORT_MAP_DB* port_map_db, const WAPL_DEVICE* device);
