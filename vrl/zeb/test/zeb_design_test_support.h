#pragma once
// Fixture of the tests that run on a small design: the design read from
// JSON text or an example, in a fake fitter environment whose chip entry
// the atoms know.
#include "zeb_design_world.h"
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
        m_chip = zeb_open_design(*m_design);
        ASSERT_NE(m_chip, nullptr);
    }
    void load_example(const std::string& name)
    {
        m_design = KRB_DESIGN_LOADER::load(KRB_DESIGN_LOADER::get_example_design_path(name));
        ASSERT_NE(m_design, nullptr);
        m_chip = zeb_open_design(*m_design);
        ASSERT_NE(m_chip, nullptr);
    }
    void TearDown() override
    {
        zeb_close_design(m_chip);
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
