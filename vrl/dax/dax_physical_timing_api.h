#pragma once
// The physical timing interface as delay annotation drives it: it turns the
// atoms of a pass into cell work objects (one per block group) and closes
// the pass after they ran. Interfaces are made through the pass seam
// (dax_annotation_passes.h); the driver owns and deletes them.
#include "h/vek_hash_lite.h"
#include "vlg_virsk/virsk_ids.h"
#include "vrl/dax/dax_export.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class DAX_PARALLEL_WORK_OBJECT;
class DAX_PHYSICAL_TIMING_ANNOTATOR;
class DAX_ROZ_BUILDER;
class KRB_ATOM_NODE;
struct DAX_ROZ_BUILDER_CONTEXT;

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

    DAX_PHYSICAL_TIMING_API();
    virtual ~DAX_PHYSICAL_TIMING_API();
    DAX_PHYSICAL_TIMING_API(const DAX_PHYSICAL_TIMING_API&) = delete;
    DAX_PHYSICAL_TIMING_API& operator=(const DAX_PHYSICAL_TIMING_API&) = delete;

    void set_retimer_mode(bool on) { m_retimer_mode = on; }
    bool is_retimer_mode() const { return m_retimer_mode; }
    bool is_detailed_timing_enabled() const { return m_detailed_timing; }
    bool cap_annotation_supported() const { return m_cap_annotation_supported; }
    // The block annotator registered under the block type's name; a name
    // never registered is an internal error.
    DAX_PHYSICAL_TIMING_ANNOTATOR* get_block_annotator(const std::string& block_type) const;
    // The calling thread's own cache map (made on its first call).
    ID_CACHE_MAP& get_virsk_port_id_cache() const;

    // Appends one cell work object per block group of the atoms (in the
    // order given); `expand_bcms` completes the groups with further atoms.
    virtual void build_bcm_work_objects(DAX_ROZ_BUILDER* builder, DAX_ROZ_BUILDER_CONTEXT* context,
                                        const std::vector<KRB_ATOM_NODE*>& atoms,
                                        std::vector<DAX_PARALLEL_WORK_OBJECT*>& work, bool expand_bcms) = 0;
    virtual void end_annotate_timing() = 0;

protected:
    void register_block_annotator(const std::string& block_type, DAX_PHYSICAL_TIMING_ANNOTATOR* annotator);
    void set_detailed_timing_enabled(bool on) { m_detailed_timing = on; }
    void set_cap_annotation_supported(bool on) { m_cap_annotation_supported = on; }

private:
    struct THREAD_CACHES;
    std::map<std::string, DAX_PHYSICAL_TIMING_ANNOTATOR*> m_block_annotators;
    std::unique_ptr<THREAD_CACHES> m_thread_caches;
    bool m_retimer_mode = false;
    bool m_detailed_timing = false;
    bool m_cap_annotation_supported = false;
};
