#pragma once
// The retiming module "vrl_nub": what it needs of the fitter that loads it,
// and the utility it makes. Callers load the module by name and call its
// entry "nub_utility_factory" with their environment; the utility is the
// caller's and is deleted through its virtual destructor.
#include "h/vek_hash_set_lite.h"

#include <unordered_map>
#include <vector>

class CMP_FACADE;
class KRB_ATOM_ITERM;
class KRB_ATOM_NETLIST;
class KRB_ATOM_NODE;
class KRB_RE_ROUTING;
class KUB_TABLE_OBJECT;
class LUZ_ATOM_MOD_UTILITY;
class MUV_ATOM_NETLIST_TAINT_MANAGER;
class ROZ_TIMING_MODEL;

// The atom bit that marks a register the retimer took out of its site.
inline constexpr int NUB_UTPL_MARKED_BIT = 47;

class NUB_ENV {
public:
    virtual ~NUB_ENV() {}
    virtual CMP_FACADE* get_cmp() const = 0;
    virtual KRB_ATOM_NETLIST* get_atom_netlist() const = 0;
    // The utility through which the retimer edits the netlist; may be null.
    virtual LUZ_ATOM_MOD_UTILITY* get_atom_mod_utility() const = 0;
    // A yes/no option of the run, by index.
    virtual bool get_option(int index) const = 0;
    // The routing of the fit, whose trees the repopulation follows; null
    // when the design is not routed.
    virtual KRB_RE_ROUTING* get_routing() const { return nullptr; }
};

using NUB_ITERM_SET = VEK_HASH_SET_LITE<const KRB_ATOM_ITERM*>;

// The retimer. Candidates are modifiable simple registers in the ordinary
// mode (392) on a global clock that have no location. Depopulating a
// register takes it out of its site (no location) and marks it (atom bit
// 47); repopulating one gives it a pipelining site of the routing (element
// kind 282) and clears the mark.
class NUB_UTILITY {
public:
    virtual ~NUB_UTILITY() {}
    // Moves registers backwards across cells with a single fan-out where
    // that shortens the longest register-to-register path. The two sets are
    // input terminals the caller wants left alone (not moved across).
    virtual bool early_retime(const NUB_ITERM_SET& keep_a, const NUB_ITERM_SET& keep_b) = 0;
    // Depopulates every candidate.
    virtual bool depopulate(MUV_ATOM_NETLIST_TAINT_MANAGER* taint) = 0;
    // The candidates, appended to `candidates`.
    virtual bool collect_candidate_list(MUV_ATOM_NETLIST_TAINT_MANAGER* taint,
                                        std::vector<KRB_ATOM_NODE*>* candidates) = 0;
    // One row per register the retimer may not move, with the reason.
    virtual void fill_restriction_table(KUB_TABLE_OBJECT* table) = 0;
    // Depopulates exactly the listed registers (whatever their clock).
    virtual bool force_depopulate(const std::vector<KRB_ATOM_NODE*>& registers,
                                  MUV_ATOM_NETLIST_TAINT_MANAGER* taint) = 0;
    // Gives every depopulated register a pipelining site: a free one on the
    // routing of its driver towards its loads (the element the routing of
    // its output leaves its driver's block by), else the free one nearest
    // to them. A repopulated register stays marked: it is a pipelining
    // register, timed as one. A register whose loads sit on two branches of that routing is
    // copied, one copy per branch; the copies go to `created`. False when
    // some register got no site.
    virtual bool repopulate(std::vector<KRB_ATOM_NODE*>* created) = 0;
    // Gives each listed register the free pipelining site nearest to the
    // routing port `ports` maps it to; false when one got none.
    virtual bool repopulate_to_ports(const std::vector<KRB_ATOM_NODE*>& registers,
                                     const std::unordered_map<KRB_ATOM_NODE*, int>& ports, bool p2c) = 0;
    // Repopulates the listed core registers of core-to-periphery transfers.
    virtual void repopulate_uib_esram_c2p(std::vector<KRB_ATOM_NODE*>* created,
                                          const std::vector<KRB_ATOM_NODE*>& registers) = 0;
    // Called before a repopulation: forgets the sites it handed out before.
    virtual void prep_update_netlist() = 0;
    // The environment the utility was made for (not owned).
    virtual NUB_ENV* get_env() const = 0;
    // Registers of the environment's netlist that retiming may move: every
    // register atom whose netlist may be modified.
    virtual int count_retimable_registers() const = 0;
    // The retiming run on the routed fit: every register taken out of its
    // site must have a pipelining site again; false when one has none. It
    // moves no register itself (the repopulation placed them).
    virtual bool retime() = 0;
    // The timing models the retimer times with, replacing `models`: the
    // slow corner of the environment's part.
    virtual void get_timing_models(std::vector<ROZ_TIMING_MODEL>& models) const = 0;
};

using NUB_UTILITY_FACTORY_FN = NUB_UTILITY* (*)(NUB_ENV*);
