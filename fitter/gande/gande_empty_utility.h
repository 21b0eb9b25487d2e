#pragma once
// The empty flow of an incremental compile: takes the locked atoms of
// partitions that keep their placement and routing out of the atom netlist
// before place and route, so that the placer and router see only what must
// be fitted, and puts them back with their location constraints afterwards.
// The toolkit (JEX_EMPTY_UTIL) chooses what to hide; this class decides
// whether the flow applies, caches the post-fit locations, weighs the keep
// set against the thresholds, edits the netlist and the constraints, keeps
// the timing set-up valid and restores everything.
//
// The incremental utility holds at most one in its empty-flow slot. A
// utility made without an implementation (the protected constructor, for
// test doubles) answers what the empty slot answers.
#include "fitter/gande/gande_export.h"

#include <cstdint>
#include <memory>

class GANDE_EMPTY_UTIL_IMPL;
class GANDE_WUD_UTILITY;
class JEX_EMPTY_FILTER;
class KRB_ATOM_NODE;
class KSH_BOUNDARY_PORT_MANAGER;
class KWF_FILTER;
class KWF_INTERFACE_WRAPPER;

class GANDE_EXPORT GANDE_EMPTY_UTILITY {
public:
    explicit GANDE_EMPTY_UTILITY(GANDE_WUD_UTILITY* wud);
    virtual ~GANDE_EMPTY_UTILITY();
    GANDE_EMPTY_UTILITY(const GANDE_EMPTY_UTILITY&) = delete;
    GANDE_EMPTY_UTILITY& operator=(const GANDE_EMPTY_UTILITY&) = delete;

    // Remembers every placed atom's location; true.
    virtual bool cache_postfit_gids();
    // Whether NODE has a cached location (written to GID when given).
    virtual bool has_cached_postfit_gid(const KRB_ATOM_NODE* node, std::uint32_t* gid) const;
    virtual bool has_locked_nodes() const;
    // Chooses the atoms to hide (FILTER, or the default filter when null,
    // is deleted here); false when the flow does not pay or does not apply,
    // which ends it.
    virtual bool determine_hide_set(JEX_EMPTY_FILTER* filter);
    // Takes the chosen atoms out; true when the netlist changed and the
    // timing set-up on what is left succeeded.
    virtual bool hide_locked_nodes();
    // Puts the hidden atoms back; true.
    virtual bool show_locked_nodes(bool success, bool called_from_hide);
    virtual bool is_empty_flow_enabled() const;
    virtual bool is_empty_node(const KRB_ATOM_NODE* node) const;
    // VPR: the routing constraints the placer sees (not owned); RE: those
    // of the routing (owned from now on). While the flow is not enabled
    // nothing is registered and the caller keeps both.
    virtual void register_kwf(KWF_INTERFACE_WRAPPER* vpr_kwf, KWF_INTERFACE_WRAPPER* re_kwf);
    virtual bool filter_re_kwf(KWF_FILTER* filter);

    GANDE_EMPTY_UTIL_IMPL* get_impl() const { return m_impl.get(); }

    // Whether a compile has anything the flow could hide: a partition that
    // keeps a previous fit's (source 3, 5 or 6) placement and routing
    // (preservation level 2 or 5). False without a manager.
    static bool is_wanted(const KSH_BOUNDARY_PORT_MANAGER* manager);

protected:
    // For answering doubles: no implementation.
    GANDE_EMPTY_UTILITY();

private:
    std::unique_ptr<GANDE_EMPTY_UTIL_IMPL> m_impl;
};
