#pragma once
// Value classes of the fast-recompile ("quickmend") library that the fitter
// passes around. Their layouts are fixed: the fitter's flow library provides
// the members marked "flow library"; the rest belong to this library.
#include "comp_quickmend/bbox_2d.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class KRB_ATOM_NETLIST;
class KRB_ATOM_NODE;
class KUB_FOLDER_OBJECT;
class R9W_DIRECTIVES;
class ZAL_NAMESPACE;
struct KRB_RE_STITCHED_NETWORK_NODE;
namespace FOM {
template <typename DATA, typename ID>
class FOREST;
}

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
    // Readers for libraries that link below the flow library.
    std::uint32_t get_gid() const { return m_gid; }
    float get_strength() const { return m_strength; }
    bool is_from_pfit_netlist() const { return m_from_pfit_netlist; }
    // A hint of this library's own making.
    static QUICKMEND_PLACER_HINT make(std::uint32_t gid, float strength, bool from_pfit_netlist)
    {
        QUICKMEND_PLACER_HINT hint;
        hint.m_gid = gid;
        hint.m_strength = strength;
        hint.m_from_pfit_netlist = from_pfit_netlist;
        return hint;
    }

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
    // This library, and readers for libraries that link below the flow library.
    static QUICKMEND_ROUTING_PRESERVATION_STATS make(std::uint64_t num_preserved, std::uint64_t num_total)
    {
        return QUICKMEND_ROUTING_PRESERVATION_STATS(num_preserved, num_total, 0);
    }
    std::uint64_t preserved() const { return m_num_preserved; }
    std::uint64_t total() const { return m_num_total; }

private:
    QUICKMEND_ROUTING_PRESERVATION_STATS(std::uint64_t num_preserved, std::uint64_t num_total, int)
        : m_num_preserved(num_preserved), m_num_total(num_total)
    {
    }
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
    // As above; the third flag is recorded for the caller to read back and
    // changes nothing else.
    void set_recompile_trait(QUICKMEND_TRAIT_ENUM trait, bool value, bool from_fitter);
    bool get_trait_set_by_fitter(QUICKMEND_TRAIT_ENUM trait) const;
    // Reader of a trait for libraries that link below the flow library.
    bool has_trait(QUICKMEND_TRAIT_ENUM trait) const { return trait >= 0 && trait < QUICKMEND_NUM_TRAITS && m_flags[trait]; }
    // Whether a recompile is running: some trait or operation is set (a
    // full compile leaves them all clear).
    bool is_recompile_active() const
    {
        for (bool flag : m_flags)
            if (flag) return true;
        return false;
    }
    // The running recompile's director (one per process; never null).
    static QUICKMEND_DIRECTOR* instance();
    // Sets the traits the netlist shows: trait 0 (the previous placement
    // applies) and trait 2 (the change is small) when the netlist holds an
    // atom of the previous compile's post-fit netlist (atom bit 46), both
    // cleared otherwise. VERBOSE is recorded only.
    void set_recompile_traits_based_on_netlist(const KRB_ATOM_NETLIST* netlist, bool verbose);
    // Clears every trait and operation and the lock below (tests; the next
    // request).
    void reset();
    // The recompile locked the placement of every atom. Kept beside the
    // director, not in it, so that the director keeps its layout.
    bool is_fully_placement_locked() const { return s_fully_placement_locked; }
    void set_fully_placement_locked(bool locked) { s_fully_placement_locked = locked; }

private:
    bool m_flags[QUICKMEND_NUM_TRAITS + QUICKMEND_NUM_OPS] = {};
    static inline bool s_fully_placement_locked = false;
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
    // Sets the flows from a recompile argument "<stage> [-place_fixup]
    // [-bsyn] [-hold_fixup]": each option present turns its flow on, the
    // others off; the stage word is not kept.
    static void parse_recompile_argument(const std::string& argument);
    // Whether the recompile request asks for the post-fit debug taps to be
    // bound again (set by the request; off until then).
    static bool should_process_postfit_wavetrap_assignments();
    static void set_process_postfit_wavetrap_assignments(bool process);
    // A recompile is requested for some partition: the running compile is a
    // quickmend the user asked for, and the request names some partition to
    // recompile (every one unless it lists them).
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

    // ---- the previous compile, as the recompile request gives it
    // (QUICKMEND_REQUEST fills it) ----
    using NAME_TO_HINT = std::unordered_map<std::string, const QUICKMEND_PLACER_HINT*>;
    using ROUTING_NETWORK = FOM::FOREST<int, int>;
    // Makes the atoms of NETLIST (and of the netlists below its blackboxes)
    // findable by get_placer_hint: each atom gets the hint the partition
    // PARTITION_PATH holds for its full name.
    static void build_placer_hint_id_lookup(const KRB_ATOM_NETLIST* netlist, const std::string& partition_path);
    // The hint of an atom of a looked-up netlist; null when it has none.
    static const QUICKMEND_PLACER_HINT* get_placer_hint(const KRB_ATOM_NODE* atom);
    // The previous placement of an atom of the partition, by the atom's
    // full name; null when the partition holds none for it.
    static const QUICKMEND_PLACER_HINT* get_original_placement(const KRB_ATOM_NODE* atom,
                                                               const std::string& partition_path);
    // Adds the partition's hints, by atom name, to HINTS (names already there
    // keep their hint). NS is the namespace the names are read in.
    static void get_list_of_placer_hints_by_string_name(const std::string& partition_path, const ZAL_NAMESPACE* ns,
                                                        NAME_TO_HINT& hints);
    // The route-graph ids of the routing elements that the change routes
    // differently; null when the request reports none.
    static const std::unordered_set<int>* get_changed_routing_resources();
    // The previous compile's routing trees (node data: route-graph ids);
    // null when the request has none.
    static const std::vector<const ROUTING_NETWORK*>* get_previous_routing_networks();
    // One forest holding every tree of the routing the partitions of the
    // current design hold (their CRF networks, partition after partition);
    // when no partition holds routing, every tree of the previous routing
    // networks, network after network. Each tree keeps its shape; empty
    // without either.
    // RECOMPILE says the caller runs a recompile; the copy is the same either
    // way here.
    static ROUTING_NETWORK get_merged_previous_routing(bool recompile);
    // The previous compile's directives (atom mappings and metadata, the
    // LAB clock routing among them); null when the request has none.
    static const R9W_DIRECTIVES* get_previous_r9w_directives();
    // Routing elements of STITCHED, and those of them that some previous
    // routing tree also uses.
    // The current fit becomes the recompile's reference: the changed
    // routing resources of the request are forgotten (an empty set: nothing
    // is routed differently from the routing now held).
    static void reset_quickmend_to_current();
    // The atoms whose routing the route fix-up of finalisation redoes (the
    // fix-up's preamble records them, once each, in netlist order); empty
    // before it runs.
    static const std::vector<int>& get_spar_modified_atom_ids();
    static void set_spar_modified_atom_ids(std::vector<int> ids);
    static QUICKMEND_ROUTING_PRESERVATION_STATS
    compute_routing_preservation_stats(const KRB_ATOM_NETLIST* netlist,
                                       const FOM::FOREST<KRB_RE_STITCHED_NETWORK_NODE, int>* stitched);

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

// One changed assignment of the recompile: its variable and, for the debug
// output, its name and value.
struct QUICKMEND_VISIBLE QUICKMEND_ASSIGNMENT_INFO {
    int variable = 0;
    std::string name;
    std::string value;
};

// The assignments the change added, deleted and changed (or made new).
class QUICKMEND_VISIBLE QUICKMEND_ASSIGNMENT_MANAGER {
public:
    static const std::vector<QUICKMEND_ASSIGNMENT_INFO>& get_added_assignments();
    static const std::vector<QUICKMEND_ASSIGNMENT_INFO>& get_deleted_assignments();
    static const std::vector<QUICKMEND_ASSIGNMENT_INFO>& get_changed_or_new_assignments();
};

// Where the recompile writes its report tables.
class QUICKMEND_VISIBLE QUICKMEND_REPORT {
public:
    static void set_folder(KUB_FOLDER_OBJECT* folder);
    static KUB_FOLDER_OBJECT* get_folder();
};

// The recompile request: what the previous compile left (placer hints per
// partition, routing) and what the change did (routing resources, assignments).
// The host fills it from the design description's quickmend section; tests
// fill it directly. reset() forgets all of it.
class QUICKMEND_VISIBLE QUICKMEND_REQUEST {
public:
    static void set_placer_hint(const std::string& partition_path, const std::string& atom_name,
                                const QUICKMEND_PLACER_HINT& hint);
    static void set_changed_routing_resources(const std::unordered_set<int>& ids);
    // Only the partitions named (short paths of their instances, "" the top
    // one) ask for a recompile; none when the list is empty.
    static void set_recompile_partitions(const std::vector<std::string>& partition_paths);
    // Takes a copy of each tree.
    static void add_previous_routing_network(const FOM::FOREST<int, int>& network);
    static void add_assignment(int which, const QUICKMEND_ASSIGNMENT_INFO& info); // 0 added, 1 deleted, 2 changed
    // Takes a copy.
    static void set_previous_r9w_directives(const R9W_DIRECTIVES& directives);
    // Times get_list_of_placer_hints_by_string_name was asked for the partition.
    static int get_num_hint_list_requests(const std::string& partition_path);
    static void reset();
};
