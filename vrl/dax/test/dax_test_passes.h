/*
 * Lets a test see which calls the annotator makes and with what arguments. INSTALLED swaps in
 * factories, and each object they create appends to one shared RECORD, which must outlive them
 * all. The builder adds nodes and edges to the timing netlist, while the other two passes only
 * append work objects to the caller's list. Those objects compute no delays: running one just
 * notes its name.
 */
#pragma once
// Test passes for delay annotation, installed through the pass seam: a
// routing annotator that makes one work object per output terminal with
// routing-element hops, a physical timing interface that makes one cell
// work object per atom, and a builder that makes one timing node per atom
// and an interconnect edge per connection. Everything they are asked and
// every object that runs is recorded.
#include "vrl/dax/dax_annotation_passes.h"
#include "vrl/dax/dax_parallel_dat.h"

#include "db_krb_atom/krb_atom_netlist_all.h"
#include "vrl_roz/roz_manager.h"
#include "vrl_roz/roz_netlist.h"
#include "vrl_roz/roz_netlist_atom_deletor.h"

#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace dax_test {

// Lists filled at the same point share an index: routing_flags[i], routing_models[i] and
// power_info_set[i] belong to the same routing annotator. Terminals and atoms are kept as raw
// pointers, valid only while their atom netlist lives.
struct RECORD {
    // Guards only the insertion into runs; the vectors and counters are written without it.
    std::mutex mutex;
    std::vector<DAX_ROUTING_ANNOTATOR::FLAGS> routing_flags;
    std::vector<std::vector<ROZ_TIMING_MODEL>> routing_models;
    std::vector<DAX_ROZ_BUILDER::FAMILY_KIND> builder_kinds;
    std::vector<DAX_ROZ_BUILDER_RECORD> builder_records;
    // Filled by the builder's destructor, like builder_iopll, so a builder that is still alive has
    // no entry in either.
    std::vector<bool> builder_jitter;
    std::vector<int> builder_iopll;
    std::vector<std::vector<KRB_ATOM_OTERM*>> annotated;  // per begin_annotate_timing
    std::vector<std::vector<KRB_ATOM_NODE*>> built_atoms; // per build_or_update_roz_netlist
    std::vector<bool> build_reorder;
    std::vector<bool> expand_bcms;
    std::vector<bool> power_info_set;
    // A multiset, so an object that runs twice has count 2.
    std::multiset<std::string> runs; // names of the work objects that ran
    int routing_ends = 0;
    int timing_api_ends = 0;
    // Called inside build_or_update_roz_netlist (for looking at state then).
    std::function<void()> on_build;

    // Forgets what was recorded (keeps on_build).
    void clear()
    {
        // No lock is taken, so no work object may be running. Clearing between the creation of a
        // routing annotator and its set_power_info would leave that call without an element to
        // write.
        routing_flags.clear();
        routing_models.clear();
        builder_kinds.clear();
        builder_records.clear();
        builder_jitter.clear();
        builder_iopll.clear();
        annotated.clear();
        built_atoms.clear();
        build_reorder.clear();
        expand_bcms.clear();
        power_info_set.clear();
        runs.clear();
        routing_ends = timing_api_ends = 0;
    }

    void ran(const std::string& name)
    {
        std::lock_guard<std::mutex> lock(mutex);
        runs.insert(name);
    }
};

// Hop work for one output terminal. For a net from a to b and c, the slew input is a's output
// terminal and the outputs are the input terminals of b and c.
class RE_WORK : public DAX_PARALLEL_WORK_OBJECT {
public:
    RE_WORK(RECORD& record, KRB_ATOM_OTERM* oterm) : m_record(record), m_oterm(oterm) {}
    void run() override { m_record.ran(get_name()); }
    int get_bucket() const override { return 1; }
    std::string get_name() const override { return "re:" + m_oterm->get_string_hpath(); }
    // Replaces whatever the vector held, as clear does in the other key methods, so a reused
    // vector carries no keys over.
    void get_slew_inputs(KEYS& keys) const override { keys.assign(1, key_of(m_oterm)); }
    void get_outputs(KEYS& keys) const override
    {
        keys.clear();
        for (KRB_ATOM_ITERM* iterm : m_oterm->fanout(KRB_TRAVERSE::HIERARCHICAL)) keys.push_back(key_of(iterm));
    }

private:
    RECORD& m_record;
    KRB_ATOM_OTERM* m_oterm;
};

// Cell work for one atom, using the same terminal keys as RE_WORK from the other side. If a drives
// b, the keys lead from a's cell work through the hop work on a's output to b's cell work.
class BCM_WORK : public DAX_PARALLEL_WORK_OBJECT {
public:
    BCM_WORK(RECORD& record, KRB_ATOM_NODE* atom) : m_record(record), m_atom(atom) {}
    void run() override { m_record.ran(get_name()); }
    int get_bucket() const override { return 0; }
    std::string get_name() const override { return "bcm:" + m_atom->get_string_hpath(); }
    void get_inputs(KEYS& keys) const override
    {
        keys.clear();
        for (KRB_ATOM_ITERM* iterm : m_atom->iterms()) keys.push_back(key_of(iterm));
    }
    void get_slew_outputs(KEYS& keys) const override
    {
        keys.clear();
        for (KRB_ATOM_OTERM* oterm : m_atom->oterms()) keys.push_back(key_of(oterm));
    }

private:
    RECORD& m_record;
    KRB_ATOM_NODE* m_atom;
};

class ROUTING : public DAX_ROUTING_ANNOTATOR {
public:
    ROUTING(RECORD& record, ROZ_NETLIST* netlist) : m_record(record), m_netlist(netlist) {}
    // Overwrites the false that the factory in INSTALLED pushed when it created the annotator, so
    // the list must not be empty here.
    void set_power_info(DAX_POWER_INFO_MAP* power_info) override { m_record.power_info_set.back() = power_info != nullptr; }
    void begin_annotate_timing(std::vector<DAX_PARALLEL_WORK_OBJECT*>& work, const std::vector<KRB_ATOM_OTERM*>& oterms,
                               bool /*update*/) override
    {
        // The full list is recorded before filtering, so a test can tell a terminal that was not
        // passed in from one that has no hops.
        m_record.annotated.push_back(oterms);
        for (KRB_ATOM_OTERM* oterm : oterms)
            if (!m_netlist->get_re_hop_manager()->get_re_hops_for_oterm(oterm).empty())
                work.push_back(new RE_WORK(m_record, oterm));
    }
    void end_annotate_timing() override { ++m_record.routing_ends; }

private:
    RECORD& m_record;
    ROZ_NETLIST* m_netlist;
};

class TIMING_API : public DAX_PHYSICAL_TIMING_API {
public:
    explicit TIMING_API(RECORD& record) : m_record(record) {}
    void build_bcm_work_objects(DAX_ROZ_BUILDER*, DAX_ROZ_BUILDER_CONTEXT*, const std::vector<KRB_ATOM_NODE*>& atoms,
                                std::vector<DAX_PARALLEL_WORK_OBJECT*>& work, bool expand_bcms) override
    {
        m_record.expand_bcms.push_back(expand_bcms);
        // Nothing is filtered here: three atoms give three objects, connected or not.
        for (KRB_ATOM_NODE* atom : atoms) work.push_back(new BCM_WORK(m_record, atom));
    }
    void end_annotate_timing() override { ++m_record.timing_api_ends; }

private:
    RECORD& m_record;
};

class BUILDER : public DAX_ROZ_BUILDER {
public:
    BUILDER(RECORD& record, ROZ_NETLIST* netlist) : m_record(record), m_netlist(netlist) {}
    // The base part is still alive in this body, so its getters give the values the builder ended
    // up with, including those set after construction.
    ~BUILDER() override
    {
        m_record.builder_jitter.push_back(get_jitter());
        m_record.builder_iopll.push_back(get_iopll_compensation_ps());
    }
    // If a drives b and c, and b drives c, passing all three atoms gives three nodes and three
    // edges. Passing just b and c gives two nodes and the edge from b to c, as only nodes made in
    // this call are looked up.
    void build_or_update_roz_netlist(const std::vector<KRB_ATOM_NODE*>& atoms, ROZ_NETLIST_ATOM_DELETOR* deleter,
                                     bool reorder) override
    {
        // The hook runs before this call records, deletes or creates anything.
        if (m_record.on_build) m_record.on_build();
        m_record.built_atoms.push_back(atoms);
        m_record.build_reorder.push_back(reorder);
        if (deleter != nullptr) deleter->delete_collected_objects();
        std::map<const KRB_ATOM_NODE*, ROZ_NODE*> nodes;
        // Nodes for the whole list come before the edges, because an atom's source may stand later
        // in the list.
        for (KRB_ATOM_NODE* atom : atoms) nodes[atom] = m_netlist->create_node(atom->get_string_hpath(), atom->get_id());
        for (KRB_ATOM_NODE* atom : atoms)
            for (KRB_ATOM_ITERM* iterm : atom->iterms())
                if (KRB_ATOM_OTERM* source = iterm->get_source(); source != nullptr && nodes.count(source->get_node()))
                    m_netlist->create_edge(nodes[source->get_node()], nodes[atom], iterm);
    }

    void update_family_timing_for_atom(KRB_ATOM_NODE*) override {}

private:
    RECORD& m_record;
    ROZ_NETLIST* m_netlist;
};

// Installs the three test passes writing to `record` while it lives.
class INSTALLED {
public:
    // A false flag leaves that factory at its default instead of keeping the one installed before.
    // Nested instances must end in reverse order, or the wrong set is put back.
    explicit INSTALLED(RECORD& record, bool routing = true, bool builder = true, bool timing_api = true)
        : m_previous(dax_get_annotation_passes())
    {
        DAX_ANNOTATION_PASSES passes;
        if (routing)
            passes.m_routing_annotator = [&record](DEV_FAMILY_ENUM, KRB_CHIP_DB_ENTRY*,
                                                   const std::vector<ROZ_TIMING_MODEL>& models, CMP_FACADE*,
                                                   const DAX_ROUTING_ANNOTATOR::FLAGS& flags) {
                record.routing_flags.push_back(flags);
                record.routing_models.push_back(models);
                record.power_info_set.push_back(false);
                // The netlist is looked up when the annotator is created, not when the passes are
                // installed.
                return new ROUTING(record, ROZ_MANAGER::get()->get_roz_netlist());
            };
        if (builder)
            passes.m_roz_builder = [&record](DAX_ROZ_BUILDER::FAMILY_KIND kind, const DAX_ROZ_BUILDER_RECORD* r) {
                record.builder_kinds.push_back(kind);
                // Copies the record, so r must not be null; pointers in the copy still refer to
                // the caller's objects.
                record.builder_records.push_back(*r);
                return new BUILDER(record, r->m_netlist);
            };
        if (timing_api)
            passes.m_physical_timing_api = [&record](const std::vector<ROZ_TIMING_MODEL>&, CMP_FACADE*,
                                                     KRB_CHIP_DB_ENTRY*, DAX_ROUTING_ANNOTATOR*,
                                                     DAX_PHYSICAL_TIMING_API::CACHED_DELAY_USAGE_ENUM) {
                return new TIMING_API(record);
            };
        dax_set_annotation_passes(passes);
    }
    // The passes installed before come back.
    ~INSTALLED() { dax_set_annotation_passes(m_previous); }
    // A copy would put the previous passes back a second time when destroyed.
    INSTALLED(const INSTALLED&) = delete;
    INSTALLED& operator=(const INSTALLED&) = delete;

private:
    DAX_ANNOTATION_PASSES m_previous;
};

} // namespace dax_test
