/*
 * Declares the object that carries one hide and show cycle from the cached placement to the
 * restored netlist. Its members record how far the cycle has come: locations and wrappers are
 * filled in first, then the hide set, then the saved constraints. The public queries read that
 * state and change nothing.
 */
#pragma once
// The state and the work behind GANDE_EMPTY_UTILITY.
#include "fitter/gande/gande_export.h"
#include "fitter/gande/gande_empty_filter.h"

#include "fitter_boxal/boxal_location_constraint.h"
#include "h/vek_hash_lite.h"
#include "h/vek_hash_set_lite.h"

#include <cstdint>
#include <memory>
#include <string>

class GANDE_ENV;
class GANDE_WUD_UTILITY;
class JEX_EMPTY_FILTER;
class KRB_ATOM_NODE;
class KWF_FILTER;
class KWF_INTERFACE_WRAPPER;

class GANDE_EXPORT GANDE_EMPTY_UTIL_IMPL {
public:
    explicit GANDE_EMPTY_UTIL_IMPL(GANDE_WUD_UTILITY* wud);
    ~GANDE_EMPTY_UTIL_IMPL();
    // The preservation utility whose partition records the keep filter
    // reads (not owned); a compile gives it once the partitions are known.
    void set_preservation_utility(GANDE_WUD_UTILITY* wud) { m_wud = wud; }
    GANDE_WUD_UTILITY* get_preservation_utility() const { return m_wud; }
    // The destructor deletes the second wrapper and destroys the shared toolkit instance, so a
    // copy would do both twice.
    GANDE_EMPTY_UTIL_IMPL(const GANDE_EMPTY_UTIL_IMPL&) = delete;
    GANDE_EMPTY_UTIL_IMPL& operator=(const GANDE_EMPTY_UTIL_IMPL&) = delete;

    bool cache_postfit_gids();
    bool has_cached_postfit_gid(const KRB_ATOM_NODE* node, std::uint32_t* gid) const;
    // Becomes true when determine_hide_set runs to a successful end and is not reset when the
    // atoms are shown again.
    bool has_locked_nodes() const { return m_locked_nodes; }
    bool determine_hide_set(JEX_EMPTY_FILTER* filter);
    bool hide_locked_nodes();
    bool show_locked_nodes(bool success, bool called_from_hide);
    bool is_empty_flow_enabled() const { return m_enabled; }
    bool is_empty_node(const KRB_ATOM_NODE* node) const;
    void register_kwf(KWF_INTERFACE_WRAPPER* vpr_kwf, KWF_INTERFACE_WRAPPER* re_kwf);
    bool filter_re_kwf(KWF_FILTER* filter);

    // The supported check (also run at construction).
    bool is_empty_flow_supported() const;
    // The map stays owned here, and the pointer is null until cache_postfit_gids has made it.
    const GANDE_EMPTY_GID_MAP* get_gid_map() const { return m_gid_map.get(); }
    const KWF_INTERFACE_WRAPPER* get_vpr_kwf() const { return m_vpr_kwf; }
    const KWF_INTERFACE_WRAPPER* get_re_kwf() const { return m_re_kwf; }

private:
    bool temporary_placement();
    void undo_temporary_placement(bool placed);
    void sync_clock_buffers() const;
    bool request_timing(bool refresh) const;
    void dump_netlist(const std::string& file) const;
    void dump_constraints(const std::string& file) const;

    GANDE_WUD_UTILITY* m_wud = nullptr;
    std::unique_ptr<VEK_HASH_LITE<std::uint32_t, BOXAL_LOCATION_CONSTRAINT>> m_loc_map;
    std::unique_ptr<GANDE_EMPTY_GID_MAP> m_gid_map;
    std::unique_ptr<VEK_HASH_SET_LITE<std::uint32_t>> m_hide_set;
    // Ids of atoms placed before temporary_placement; null outside a placement and its undo.
    std::unique_ptr<VEK_HASH_SET_LITE<std::uint32_t>> m_unchanged_gids;
    // Borrowed, whereas m_re_kwf below is owned and deleted.
    KWF_INTERFACE_WRAPPER* m_vpr_kwf = nullptr;
    KWF_INTERFACE_WRAPPER* m_re_kwf = nullptr;
    bool m_hide_set_started = false;
    bool m_enabled = false;
    bool m_locked_nodes = false;
    bool m_debug = false;
};

// Whether a debug dump may be written to PATH: never through a symbolic
// link.
GANDE_EXPORT bool gande_empty_dump_allowed(const std::string& path);
