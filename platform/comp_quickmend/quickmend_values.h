#pragma once
// Value classes of the fast-recompile ("quickmend") library that the fitter
// passes around. Their layouts are fixed: the fitter's flow library provides
// the members marked "flow library"; the rest belong to this library.
#include "comp_quickmend/bbox_2d.h"

#include <cstdint>

#define QUICKMEND_VISIBLE __attribute__((visibility("default")))

// Recompile traits (six) and operations that may need optimisation (four).
enum QUICKMEND_TRAIT_ENUM : int {};
enum QUICKMEND_OP_ENUM : int {};
constexpr int QUICKMEND_NUM_TRAITS = 6;
constexpr int QUICKMEND_NUM_OPS = 4;

// A hint for the placer: where block `gid` was, and how strongly to keep it.
class QUICKMEND_VISIBLE QUICKMEND_PLACER_HINT {
public:
    QUICKMEND_PLACER_HINT() = default;
    // Flow library:
    std::uint32_t gid() const;
    void set_gid(std::uint32_t gid);
    float strength() const;
    void set_strength(float strength);
    BBOX_2D<int> box() const;
    void set_box(const BBOX_2D<int>& box);
    bool from_pfit_netlist() const;
    void set_from_pfit_netlist(bool from_pfit_netlist);
    QUICKMEND_PLACER_HINT& operator=(const QUICKMEND_PLACER_HINT& other);
    QUICKMEND_PLACER_HINT(const QUICKMEND_PLACER_HINT& other) = default;
    static float hint_strength_high();   // 0.99
    static float hint_strength_locked(); // 1.0

private:
    std::uint32_t m_gid = 0;
    float m_strength = 0.0f;
    BBOX_2D<int> m_box;
    bool m_from_pfit_netlist = false;
};

// How much of the previous routing a recompile kept.
class QUICKMEND_VISIBLE QUICKMEND_ROUTING_PRESERVATION_STATS {
public:
    // Flow library. Each count is widened with its sign.
    QUICKMEND_ROUTING_PRESERVATION_STATS(int num_preserved, int num_total);
    QUICKMEND_ROUTING_PRESERVATION_STATS(const QUICKMEND_ROUTING_PRESERVATION_STATS& other) = default;
    std::uint64_t get_num_preserved_routing_elements() const;
    std::uint64_t get_num_total_routing_elements() const;
    QUICKMEND_ROUTING_PRESERVATION_STATS& operator=(const QUICKMEND_ROUTING_PRESERVATION_STATS& other);

private:
    std::uint64_t m_num_preserved;
    std::uint64_t m_num_total;
};

// The recompile's traits and which operations it needs optimised.
class QUICKMEND_VISIBLE QUICKMEND_DIRECTOR {
public:
    QUICKMEND_DIRECTOR() = default;
    QUICKMEND_DIRECTOR(const QUICKMEND_DIRECTOR& other) = default;
    // Flow library:
    bool get_recompile_trait(QUICKMEND_TRAIT_ENUM trait) const;
    bool get_recompile_needs_optimization(QUICKMEND_OP_ENUM op) const;
    QUICKMEND_DIRECTOR& operator=(const QUICKMEND_DIRECTOR& other);
    QUICKMEND_DIRECTOR& operator=(QUICKMEND_DIRECTOR&& other);
    // This library. An index out of range is an internal error.
    void set_recompile_trait(QUICKMEND_TRAIT_ENUM trait, bool value);
    void set_recompile_needs_optimization(QUICKMEND_OP_ENUM op, bool value);

private:
    bool m_flags[QUICKMEND_NUM_TRAITS + QUICKMEND_NUM_OPS] = {};
};

// The recompile operation: which fix-up flow the compile runs.
class QUICKMEND_VISIBLE QUICKMEND_OP {
public:
    QUICKMEND_OP() = default;
    QUICKMEND_OP(const QUICKMEND_OP& other) = default;
    // Flow library:
    QUICKMEND_OP& operator=(const QUICKMEND_OP& other);
    // Any of the three fix-up flows, asked in this order: place fix-up,
    // place fix-up with block resynthesis, hold fix-up.
    static bool is_post_route_fixup_flow();

    // This library: the flows the recompile request asked for.
    static bool is_recompile_place_fixup_flow();
    static bool is_recompile_place_fixup_bsyn();
    static bool is_recompile_hold_fixup_flow();
    static void set_recompile_flows(bool place_fixup_flow, bool place_fixup_bsyn, bool hold_fixup_flow);
    // Whether the recompile request asks for the post-fit debug taps to be
    // bound again (set by the request; off until then).
    static bool should_process_postfit_wavetrap_assignments();
    static void set_process_postfit_wavetrap_assignments(bool process);
    // A recompile is requested for some partition: the running compile is a
    // quickmend the user asked for.
    static bool is_recompile_requested_for_any_partition();
    // Whether the running compile is a quickmend the user asked for.
    static bool is_user_quickmend_flow();
    // The current fitter stage has nothing to do in any partition: the
    // current design has partitions and every one of them is read-only.
    static bool can_skip_current_fitter_stage_for_all_partitions();
    // Whether the location of a placed register is a routing resource that
    // holds pipelining registers: a routing element's global id (pipelining
    // registers sit in routing elements only, block sites are not routing).
    static bool is_routing_resource_containing_utpls(std::uint32_t location);

private:
    std::uint64_t m_word = 0;
};

// Interfaces the recompile calls back through.
class QUICKMEND_VISIBLE QUICKMEND_CALLBACK {
public:
    QUICKMEND_CALLBACK(); // flow library
    virtual ~QUICKMEND_CALLBACK();
};

class QUICKMEND_VISIBLE QUICKMEND_ENV {
public:
    QUICKMEND_ENV(); // flow library
    virtual ~QUICKMEND_ENV();
};
