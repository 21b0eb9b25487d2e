#pragma once
// Fixture of the tests that run on a small design: the design read from
// JSON text or an example, in a fake fitter environment whose chip entry
// the atoms know.
#include "comp_zof_facade/cmp_facade.h"
#include "comp_zof_facade/zof_fake_environment.h"
#include "db_krb_atom/krb_atom_iterator.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_krb_mgr/krb_design_loader.h"
#include "koj_lof/lof_interface.h"
#include "zeb_test_support.h"

#include <memory>
#include <sstream>
#include <string>

class ZebDesignTest : public ZebTest {
protected:
    void load(const std::string& text)
    {
        std::istringstream in(text);
        m_design = KRB_DESIGN_LOADER::load(in, "test.json");
        ASSERT_NE(m_design, nullptr);
        ASSERT_NE(zof_create_fake_fitter_environment_for_design(*m_design, ""), nullptr);
        attach();
    }
    void load_example(const std::string& name)
    {
        m_design = KRB_DESIGN_LOADER::load(KRB_DESIGN_LOADER::get_example_design_path(name));
        ASSERT_NE(m_design, nullptr);
        ASSERT_NE(zof_create_fake_fitter_environment_for_design(*m_design, ""), nullptr);
        attach();
    }
    void attach()
    {
        m_chip = ZEB_VALUE_UTILS::get_chip_entry(zof_get_fake_fitter_environment());
        ASSERT_NE(m_chip, nullptr);
        for (KRB_ATOM_ITERATOR it(m_chip->get_atom_netlist(), KRB_TRAVERSE::FULL_HIERARCHICAL); !it.at_end(); ++it)
            (*it)->set_chip_entry(m_chip);
        lof_init_for(ZEB_VALUE_UTILS::get_family());
    }
    void TearDown() override
    {
        if (m_chip != nullptr && lof_current_interface() != nullptr)
            for (KRB_ATOM_ITERATOR it(m_chip->get_atom_netlist(), KRB_TRAVERSE::FULL_HIERARCHICAL); !it.at_end(); ++it)
                lof_current_interface()->clear_data(*it);
        ZEB_VALUE_UTILS::set_effective_cap_load_source(nullptr);
        ZEB_VALUE_UTILS::reset_for_test();
        ZEB_VALUE_UTILS::destroy_helper_manager();
        zof_destroy_fake_fitter_environment();
        ZebTest::TearDown();
    }
    KRB_ATOM_NODE* atom(const std::string& name) const
    {
        for (KRB_ATOM_ITERATOR it(m_chip->get_atom_netlist(), KRB_TRAVERSE::FULL_HIERARCHICAL); !it.at_end(); ++it)
            if ((*it)->get_string_hpath() == name) return *it;
        ADD_FAILURE() << "no atom " << name;
        return nullptr;
    }
    std::unique_ptr<KRB_DESIGN_DESCRIPTION> m_design;
    KRB_CHIP_DB_ENTRY* m_chip = nullptr;
};
