#pragma once
// The delay estimation model's test fixture: a compile of a part with the
// model's process-wide state as at load, in a working folder of its own, and
// small netlist builders.
#include "dax_snapshot_fixture.h"
#include "dax_test_fixture.h"

#include "db_j4h4_krb/j4h4_logical_port_factory.h"
#include "db_j4h4_krb/j4h4_port_map_db.h"
#include "db_krb_atom/krb_atom_factory.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "h/veltrim_source_dir.h"
#include "vlg_gou_data/gou_timing_model.h"
#include "vlg_molp/molp_description.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_molp/molp_generator.h"
#include "vlg_wapl/wapl_bundle.h"
#include "vlg_yust/yust_utility.h"
#include "vrl/dax/dax_dem.h"
#include "vrl/dax/dax_dem_body.h"
#include "vrl/dax/dax_dem_body_kz.h"
#include "vrl/dax/dax_dem_misc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

// A compile of a part with the model's process-wide state as at load, in a
// working folder of its own; the model is shut down and forgotten at the end.
class DEM_FIXTURE {
public:
    explicit DEM_FIXTURE(const std::string& part = "MDS20", KRB_ATOM_NETLIST* netlist = nullptr, bool routed = false)
    {
        DAX_DEM::reset_for_test();
        GOU_TIMING_MODEL::reset_for_test();
        if (netlist != nullptr) zof_create_fake_fitter_environment(part, netlist);
        else m_dax = std::make_unique<DAX_FIXTURE>(part, routed);
        cmp = zof_get_fake_fitter_environment();
    }
    ~DEM_FIXTURE()
    {
        DAX_DEM::reset_for_test();
        GOU_TIMING_MODEL::reset_for_test();
        if (!m_dax) {
            zof_destroy_fake_fitter_environment();
            cfg_reset_for_test();
        }
    }
    DEM_FIXTURE(const DEM_FIXTURE&) = delete;
    DEM_FIXTURE& operator=(const DEM_FIXTURE&) = delete;

    DAX_DEM_BODY* body() { return dynamic_cast<DAX_DEM_BODY*>(DAX_DEM::get_instance(cmp, 0)); }
    // How often the library printed exactly `line`.
    std::size_t count(const std::string& line) const
    {
        return static_cast<std::size_t>(std::count(lines().begin(), lines().end(), "DAX: " + line));
    }
    // The debug lines so far, "DAX: text" (the compile's capture takes them
    // when there is one).
    const std::vector<std::string>& lines() const { return m_dax ? m_dax->capture.debug_lines : m_capture.debug_lines; }

    snapshot_test::TEMP_DIR folder;
    CMP_FACADE* cmp = nullptr;

private:
    MSG_CAPTURE m_capture;
    std::unique_ptr<DAX_FIXTURE> m_dax;
};

inline KRB_ATOM_NODE* dem_test_atom(KRB_ATOM_NETLIST& netlist, KRB_ATOM_TYPE type, const std::string& name)
{
    KRB_ATOM_NODE* atom = KRB_ATOM_FACTORY::create_node(type, false);
    atom->set_instance_name(name);
    netlist.add_node(atom);
    return atom;
}

// Wires a new output of `from` (usage `out`) to a new input of `to` (usage
// `in`, literal index `index`).
inline KRB_ATOM_ITERM* dem_test_connect(KRB_ATOM_NODE* from, DB_OUTPUT_PORT_TYPE out, KRB_ATOM_NODE* to,
                                 DB_INPUT_PORT_TYPE in, unsigned index = 0)
{
    KRB_ATOM_OTERM* oterm = from->create_oterm_by_type(out);
    KRB_ATOM_ITERM* iterm = to->create_iterm_by_type(in, index);
    iterm->set_used(true);
    oterm->insert_fanout(iterm);
    return iterm;
}
