#pragma once
// A generation-6 module over a compile on one of the example parts: the
// reserve-pin world (part, chip, facade, flow environment, netlist), the
// part's placement graph, and the module with its framework data and a
// placement device and design.
#include "periph/pex/pex_gen6.h"
#include "periph_zud/zud_design.h"
#include "periph_zud/zud_device.h"
#include "periph_zud/zud_location.h"
#include "periph_zud/zud_resource.h"
#include "pex_reserve_pin_test_world.h"
#include "vlg_molp/molp_die_info.h"

#include <memory>
#include <string>
#include <vector>

class PEX_GEN6_TEST_WORLD : public PEX_RESERVE_PIN_TEST_WORLD {
public:
    explicit PEX_GEN6_TEST_WORLD(const char* part_name = "KVS10") : PEX_RESERVE_PIN_TEST_WORLD(part_name)
    {
        chip.set_setting("default_io_standard", DEV_IO_STANDARD_LVCMOS_1_8V);
        die = MOLP_DIE_INFO::get_instance(part_name);
        EXPECT_NE(die, nullptr);
        const DEV_DEVICE* dev = YUST_UTILITY::get_current_device();
        dev->get_die_info();  // binds the pads' global ids
        data.marku_env = env;
        data.cmp = &facade;
        data.chip = &chip;
        data.atom_netlist = &netlist;
        data.family = family;
        data.second_family = family;
        data.basic_info = dev->get_basic_info();
        data.pad_info = dev->get_pad_info();
        data.dev_die_info = dev->get_die_info();
        data.die_info = die;
        data.amu = &amu;
        atom_io.reset(HEP_ATOM_IO::create_util(nullptr, family, false));
        data.hep_atom_io = atom_io.get();
        data.location_constraints = env->default_location_constraints();
    }
    ~PEX_GEN6_TEST_WORLD() { module.reset(); }

    // Makes the module (switches set before are read by its constructor).
    PEX_GEN6& make()
    {
        module.reset(static_cast<PEX_GEN6*>(PEX::create_gen6_module()));
        module->set_framework_data(data);
        module->set_device(&device);
        module->set_design(&design);
        return *module;
    }
    PEX_GEN6& build()
    {
        make();
        EXPECT_TRUE(module->create_device());
        return *module;
    }

    static std::vector<std::string> names(const std::vector<ZUD_LOCATION*>& locations)
    {
        std::vector<std::string> out;
        for (const ZUD_LOCATION* l : locations) out.push_back(l->name());
        return out;
    }
    ZUD_LOCATION* location(const std::string& name, const char* type = "IO_CLUSTER") const
    {
        for (ZUD_LOCATION* l : device.get_locations(ZUD_SYMBOL::use(type)))
            if (l->name() == name) return l;
        return nullptr;
    }
    static bool has(const ZUD_LOCATION* l, const char* resource) { return l->has_resource(ZUD_SYMBOL::use(resource)); }

    MOLP_DIE_INFO* die = nullptr;
    std::unique_ptr<HEP_ATOM_IO> atom_io;
    JOV_PERIPH_MODULE::FRAMEWORK_DATA data;
    ZUD_DEVICE device;
    ZUD_DESIGN design;
    std::unique_ptr<PEX_GEN6> module;
};
