/*
 * Assigns each partition of the current design to an error-detection region and answers queries
 * about partitions, regions and tiles. The single instance reads the region settings once, when it
 * is made, and is enabled only if the family and the design option allow it and some partition has
 * a nonzero region. After a fit attribute_asd_bits marks the bits, and finalize_asd_bits adds the
 * power tiles, commits the masks and deletes the bits utility. Atoms and tiles are looked up in
 * the design on each call, while regions and common partitions come from stored tables.
 */
#include "fitter/gande/gande_asd_utility.h"

#include "fitter/gande/gande_asd_bits_utility.h"

#include "comp_tov/tov_root.h"
#include "db_krb/krb_routing_model.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_zal/zal_instance_name.h"
#include "db_zal/zal_option.h"
#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_msg.h"
#include "kfm_msg/msg_post.h"
#include "vlg_dev/dev_family_manager.h"

#include <map>
#include <vector>

namespace {

constexpr const char* ASD_SOURCE = "fitter/gande/gande_asd_utility";
constexpr int VAR_PARTITION_REGION = 1714;
constexpr int VAR_STRICT_PARTITION_REGIONS = 1297;
constexpr int TRAIT_REGION_SENSITIVITY = 44;
// Stands for no region, for no partition, and in m_common for a pair not computed yet.
constexpr std::uint32_t ASD_INVALID = static_cast<std::uint32_t>(-1);

TOV_DESIGN* asd_current_design() { return TOV_ROOT::get()->get_design(""); }

void asd_post_and_delete(MSG_POST* message)
{
    if (message == nullptr) return;
    message->post();
    delete message;
}

// The data and the generic queries.
class GANDE_ASD_UTILITY_IMPL : public GANDE_ASD_UTILITY {
public:
    GANDE_ASD_UTILITY_IMPL() : m_env(GANDE_ENV::get_env()) {}

    bool is_enabled() const override { return m_enabled; }
    // The region bits: attributed after the fit, written once the chip's
    // power tiles are known.
    void attribute_asd_bits() override
    {
        if (!m_enabled || get_num_asd_regions() == 0) return;
        GANDE_ASD_BITS_UTILITY::get_instance()->work();
    }
    // Tiles have to be attributed before the commit, and the bits utility can go only after it,
    // since it holds the scribe with the marks.
    void finalize_asd_bits() override
    {
        if (!m_enabled || get_num_asd_regions() == 0) return;
        GANDE_ASD_BITS_UTILITY* bits = GANDE_ASD_BITS_UTILITY::get_instance();
        bits->attribute_power_tiles_for_all_regions();
        bits->commit_masks();
        GANDE_ASD_BITS_UTILITY::destroy_instance();
    }
    void empty_hook() override {}
    std::uint32_t get_num_asd_regions() const override { return static_cast<std::uint32_t>(m_regions.size()); }
    REGION_ITERATOR asd_regions_begin() const override { return m_regions.begin(); }
    REGION_ITERATOR asd_regions_end() const override { return m_regions.end(); }
    std::uint32_t get_num_partitions() const override { return static_cast<std::uint32_t>(m_pid_to_asd_id.size()); }
    // An unknown id gives ASD_INVALID, which is distinct from region 0, a setting a partition can
    // really have.
    std::uint32_t get_asd_region_of_partition(std::uint32_t pid) const override
    {
        auto it = m_pid_to_asd_id.find(pid);
        return it == m_pid_to_asd_id.end() ? ASD_INVALID : it->second;
    }
    // Region 0 means the partition was set to be skipped. A setting of -1 turns into ASD_INVALID
    // when cast to unsigned, and this test keeps it from being registered.
    bool is_valid_asd_region(std::uint32_t region) const override { return region != 0 && region != ASD_INVALID; }
    // Each pair is computed once and stored under both orders, so a later call for b and a finds
    // the result of a and b. Both ids must be below the partition count, or at() throws.
    std::uint32_t get_common_partition(std::uint32_t a, std::uint32_t b) override
    {
        std::uint32_t& ab = m_common.at(a).at(b);
        if (ab != ASD_INVALID) return ab;
        ab = compute_common_partition(a, b);
        m_common.at(b).at(a) = ab;
        return ab;
    }
    virtual std::uint32_t compute_common_partition(std::uint32_t a, std::uint32_t b) const = 0;

protected:
    GANDE_ENV* m_env;
    bool m_enabled = false;
    std::map<std::uint32_t, std::uint32_t> m_pid_to_asd_id;
    std::set<std::uint32_t> m_regions;
    // Square table indexed by two partition ids, sized by assign_partitions and filled on demand
    // by get_common_partition.
    std::vector<std::vector<std::uint32_t>> m_common;
};

class GANDE_ASD_UTILITY_TOV_IMPL : public GANDE_ASD_UTILITY_IMPL {
public:
    GANDE_ASD_UTILITY_TOV_IMPL()
    {
        if (m_env == nullptr) GANDE_INTERNAL_ERROR("m_env", ASD_SOURCE);
        // If the family or the option rules regions out, the tables stay empty and the utility
        // stays disabled.
        if (supports_regions()) m_enabled = assign_partitions();
    }

    std::uint32_t get_partition_of_atom(const KRB_ATOM_NODE* atom) const override
    {
        const TOV_DESIGN* design = asd_current_design();
        const TOV_PARTITION* p = design != nullptr && atom != nullptr ? design->get_partition(atom->get_instance_name())
                                                                      : nullptr;
        // An atom that belongs to no partition, and likewise a null atom, counts as part of the
        // top partition; ASD_INVALID is left for when there is no design or no top partition.
        if (p == nullptr && design != nullptr) p = design->get_top_partition();
        return p != nullptr ? static_cast<std::uint32_t>(p->get_id()) : ASD_INVALID;
    }

    // Adds to the set without clearing it, so a caller can gather several partitions. A partition
    // without routing or tile bits adds nothing.
    void collect_partition_tiles(std::set<std::uint32_t>* tile_set, std::uint32_t pid) const override
    {
        if (tile_set == nullptr) GANDE_INTERNAL_ERROR("tile_set != 0", ASD_SOURCE);
        const TOV_DESIGN* design = asd_current_design();
        const TOV_PARTITION* p = design != nullptr ? design->get_partition_by_id(static_cast<int>(pid)) : nullptr;
        const KRB_ROUTING_MODEL* routing = p != nullptr ? p->get_routing() : nullptr;
        if (routing == nullptr || !routing->has_tile_bits()) return;
        const std::vector<bool>& bits = routing->get_tile_bits();
        if (bits.empty()) GANDE_INTERNAL_ERROR("num_tiles>0", ASD_SOURCE);
        // The position of a bit is the tile number: bits 0, 1, 1 add tiles 1 and 2.
        for (std::size_t t = 0; t < bits.size(); ++t)
            if (bits[t]) tile_set->insert(static_cast<std::uint32_t>(t));
    }

    // Finds the closest partition that contains both, which is the partition itself when a and b
    // are equal. Both ids must exist in the design, as the lookups are used without a null test.
    std::uint32_t compute_common_partition(std::uint32_t a, std::uint32_t b) const override
    {
        const TOV_DESIGN* design = asd_current_design();
        const TOV_PARTITION* pa = design->get_partition_by_id(static_cast<int>(a));
        const TOV_PARTITION* pb = design->get_partition_by_id(static_cast<int>(b));
        if (pa->is_top() || pb->is_top()) return static_cast<std::uint32_t>(design->get_top_partition()->get_id());
        // Counts the steps up to the top partition, so each parent chain has to end there; the
        // loop does not test for a null parent.
        auto depth = [](const TOV_PARTITION* p) {
            int d = 0;
            for (; !p->is_top(); p = p->get_parent()) ++d;
            return d;
        };
        int da = depth(pa), db = depth(pb);
        // Brings both to the same depth, so that the joint climb below meets at the first shared
        // ancestor. With depths 3 and 1, the first climbs two levels and the second stays.
        for (; da > db; --da) pa = pa->get_parent();
        for (; db > da; --db) pb = pb->get_parent();
        while (pa != pb) {
            pa = pa->get_parent();
            pb = pb->get_parent();
        }
        return static_cast<std::uint32_t>(pa->get_id());
    }

private:
    bool supports_regions() const
    {
        if (!DEV_FAMILY_MANAGER().test_trait_of(m_env->get_internal_family_code(),
                                                static_cast<DEV_FAMILY_TRAIT_ENUM>(TRAIT_REGION_SENSITIVITY))) {
            gande_debug_printf("GANDE_ASD_UTILITY - Family doesn't support region-based sensitivity detection");
            return false;
        }
        if (m_env->get_cmp() == nullptr) GANDE_INTERNAL_ERROR("facade != NULL", ASD_SOURCE);
        const TOV_DESIGN* design = asd_current_design();
        const auto* option = ZAL_DERIVED_OPTION<1, 0>::get_single_option(design->get_option_interface(),
                                                                         VAR_STRICT_PARTITION_REGIONS, true);
        // The option has to be found and be true; a design without it gets no regions.
        return option != nullptr && option->get_value();
    }

    // The region of a partition: its own setting, else the closest
    // ancestor's, else 1.
    static std::uint32_t region_of(const TOV_PARTITION* partition)
    {
        // A setting of 0 also ends the climb, so a child can opt out of its parent's region. A
        // child without a setting under a parent set to 4 gets 4.
        for (const TOV_PARTITION* p = partition; p != nullptr; p = p->get_parent()) {
            const auto* option =
                ZAL_DERIVED_OPTION<4, 0>::get_single_option(p->get_option_target(), VAR_PARTITION_REGION, true,
                                                            ZAL_PROCESSING_MARK_VISITED);
            // A project-wide setting is the top partition's own.
            if (option != nullptr && (option->get_target() != nullptr || p->is_top())) return static_cast<std::uint32_t>(option->get_int_value());
        }
        return 1;
    }

    bool assign_partitions()
    {
        m_regions.clear();
        m_pid_to_asd_id.clear();
        m_common.clear();
        const TOV_DESIGN* design = asd_current_design();
        for (const TOV_PARTITION* p : design->get_partitions()) {
            const std::uint32_t region = region_of(p);
            const std::string name = p->get_instance_name() != nullptr ? p->get_instance_name()->get_short_hpath()
                                                                       : p->get_name();
            gande_debug_printf(" Partition %s id % d, assigned to ASD region %d", name.c_str(), p->get_id(),
                               static_cast<int>(region));
            // Region 0 stays out of m_regions but is still stored for the partition below, so the
            // partition is known and only its region is left out of the count.
            if (region != 0) m_regions.insert(region);
            else asd_post_and_delete(msg_WGANDE_GANDE_ASD_SKIP_PARTITION(name.c_str()));
            m_pid_to_asd_id.emplace(static_cast<std::uint32_t>(p->get_id()), region);
        }
        asd_post_and_delete(msg_IGANDE_GANDE_ASD_REGIONS_FOUND(static_cast<int>(m_regions.size())));
        // emplace keeps the first entry for an id, so two partitions with the same id would make
        // the map smaller than the partition count and be caught here.
        if (m_pid_to_asd_id.size() != static_cast<std::size_t>(design->get_num_partitions()))
            GANDE_INTERNAL_ERROR("m_pid_to_asd_id.size() == tov_design.get_num_partitions()", ASD_SOURCE);
        const std::size_t n = static_cast<std::size_t>(design->get_num_partitions());
        m_common.assign(n, std::vector<std::uint32_t>(n, ASD_INVALID));
        // False when all partitions are set to region 0, which leaves the whole utility disabled.
        return !m_regions.empty();
    }
};

} // namespace

GANDE_ASD_UTILITY* GANDE_ASD_UTILITY::s_instance = nullptr;

GANDE_ASD_UTILITY::~GANDE_ASD_UTILITY() = default;

// Needs a current design on the first call. Region settings changed later are not seen until
// destroy has been called and a new instance is made.
GANDE_ASD_UTILITY* GANDE_ASD_UTILITY::get_instance()
{
    if (s_instance == nullptr) {
        if (asd_current_design() == nullptr) GANDE_INTERNAL_ERROR("wif_service", ASD_SOURCE);
        s_instance = new GANDE_ASD_UTILITY_TOV_IMPL();
    }
    return s_instance;
}

// Takes ownership of the utility and deletes the one before it. Null is accepted and makes the
// next get_instance build a new one.
void GANDE_ASD_UTILITY::set_instance(GANDE_ASD_UTILITY* utility)
{
    // Without this test, setting the current instance again would delete it and keep a dangling
    // pointer.
    if (utility == s_instance) return;
    delete s_instance;
    s_instance = utility;
}

// The bits utility keeps a plain pointer to this instance, so it has to be deleted first. Calling
// this with no instance does nothing to the utility itself, as deleting null has no effect.
void GANDE_ASD_UTILITY::destroy()
{
    // A bits utility left by an interrupted post-fit goes with it.
    if (GANDE_ASD_BITS_UTILITY::get_existing_instance() != nullptr) GANDE_ASD_BITS_UTILITY::destroy_instance();
    delete s_instance;
    s_instance = nullptr;
}
