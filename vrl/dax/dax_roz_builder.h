#pragma once
// The family's timing-netlist builder as delay annotation drives it. The
// driver makes one per pass through the pass seam, sets its family
// settings, hands it to the cell work objects through the builder context
// and finally lets it build or update the timing netlist.
#include "vlg_dev/dev_enums.h"
#include "vrl/dax/dax_export.h"
#include "vrl_roz/roz_timing_model.h"

#include <memory>
#include <vector>

class CMP_FACADE;
class HEP_ATOM_IO;
class KRB_ATOM_NETLIST;
class KRB_ATOM_NODE;
class ROZ_NETLIST;
class ROZ_NETLIST_ATOM_DELETOR;
class THR_MUTEX;

// What a family builder is constructed from.
struct DAX_ROZ_BUILDER_RECORD {
    KRB_ATOM_NETLIST* m_atom_netlist = nullptr;
    ROZ_NETLIST* m_netlist = nullptr;
    CMP_FACADE* m_facade = nullptr;
    std::vector<ROZ_TIMING_MODEL> m_timing_models;
    bool m_update = false;            // update an existing netlist
    bool m_routing_in_scope = false;  // the pass annotates routing
};

class DAX_EXPORT DAX_ROZ_BUILDER {
public:
    // The two family builders.
    enum FAMILY_KIND {
        MIRADONTE, // family codes 15, 47
        KORVEL,    // family codes 25, 45
    };

    DAX_ROZ_BUILDER();
    virtual ~DAX_ROZ_BUILDER();
    DAX_ROZ_BUILDER(const DAX_ROZ_BUILDER&) = delete;
    DAX_ROZ_BUILDER& operator=(const DAX_ROZ_BUILDER&) = delete;
    // Builds or updates the timing-netlist objects of the atoms, lets the
    // deleter (may be null) delete what it collected, and with `reorder`
    // reorders the netlist by cell.
    virtual void build_or_update_roz_netlist(const std::vector<KRB_ATOM_NODE*>& atoms,
                                             ROZ_NETLIST_ATOM_DELETOR* deleter, bool reorder) = 0;

    bool get_jitter() const { return m_jitter; }
    void set_jitter(bool on) { m_jitter = on; }
    // KORVEL: IOPLL compensation adjustment in ps.
    int get_iopll_compensation_ps() const { return m_iopll_compensation_ps; }
    void set_iopll_compensation_ps(int ps) { m_iopll_compensation_ps = ps; }
    // MIRADONTE: the I/O atom utility; the builder owns it.
    HEP_ATOM_IO* get_io_util() const { return m_io_util.get(); }
    void set_io_util(HEP_ATOM_IO* util);

private:
    bool m_jitter = false;
    int m_iopll_compensation_ps = 0;
    std::unique_ptr<HEP_ATOM_IO> m_io_util;
};

// The builder and the mutex (made with thr_mutex_create) that cell work
// objects share while they hand results to it.
struct DAX_ROZ_BUILDER_CONTEXT {
    DAX_ROZ_BUILDER* m_builder = nullptr;
    THR_MUTEX* m_mutex = nullptr;
};
