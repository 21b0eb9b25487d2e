/*
 * Builds a complete small compile around the reserve-pin operation, so a test needs only to change
 * settings, pads or atoms and call run(). The constructor makes the part current, ties chip,
 * facade, namespace and netlist together and hands them to the flow environment from which run()
 * builds the operation. Afterwards the query methods read the captured messages, the netlist and
 * the location constraints. The device, environment, partitions and configuration switches are
 * process-wide, so two worlds must not be alive at once, and the constructor and destructor reset
 * that state around each test.
 */
#pragma once
// A compile on one of the example parts for the reserve-pin operation: the
// part made current, its chip settings, a compiler facade and a hierarchy
// namespace, a design with one partition over that namespace, the
// periphery flow environment, and a netlist to which the operation adds its
// pins. Messages are captured.
#include "comp_tov/tov_design.h"
#include "comp_tov/tov_partition.h"
#include "comp_tov/tov_root.h"
#include "comp_zof_facade/cmp_facade.h"
#include "comp_zof_facade/zof_name_binder.h"
#include "db_hep/hep_atom_io.h"
#include "db_krb_atom/krb_atom_netlist_all.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_luz/luz_atom_mod.h"
#include "db_narv/narv_translator.h"
#include "db_zal/zal.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_msg/msg_sink.h"
#include "koj_lof/lof_interface.h"
#include "periph/pex/pex_reserve_pin_op.h"
#include "periph_marku/marku_defaults.h"
#include "periph_marku/marku_env.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_pad.h"
#include "vlg_dev/dev_pad_info.h"
#include "vlg_dev/dev_part_manager.h"
#include "vlg_yust/yust_utility.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

class PEX_RESERVE_PIN_TEST_WORLD {
public:
    explicit PEX_RESERVE_PIN_TEST_WORLD(const char* part_name = "MDS20")
    {
        // These resets come before anything is built, because the device created below and the
        // operation's static data would otherwise mix with what an earlier test left in the
        // process.
        YUST_UTILITY::reset_for_test();
        narv_reset_for_test();
        PEX_RESERVE_PIN_OP::reset_for_test();
        DEV_PART_MANAGER parts;
        const DEV_PART_ENUM part = parts.find_part(part_name);
        EXPECT_TRUE(YUST_UTILITY::create_device(part));
        // The family can be read only once create_device has made the part current; the facade,
        // chip and environment below all take it from here.
        family = YUST_UTILITY::get_current_device()->get_basic_info()->get_family_enum();
        ZOF_NAME_BINDER::install();
        lof_init_for(family);
        netlist.set_own_all_nodes(true);
        netlist.set_namespace(ns.get());
        facade.set_device(family, family, part, part_name, YUST_UTILITY::get_current_device()->get_device_enum());
        facade.set_cap_inst(ns.get());
        chip.set_atom_netlist(&netlist);
        chip.set_base_family_enum(family);
        chip.set_part_enum(part);
        env = MARKU_ENV::create(&facade);
        env->set_chip(&chip);
        env->set_family(family);
        env->set_amu(&amu);
        TOV_DESIGN* design = TOV_ROOT::get()->create_design("", ns.get());
        design->create_partition("top", ns->get_rooted_at(), nullptr);
    }
    ~PEX_RESERVE_PIN_TEST_WORLD()
    {
        // The body of the destructor runs before the members are destroyed, so the atoms still
        // exist here and their side data can be cleared by atom pointer.
        if (LOF_INTERFACE* lof = lof_current_interface())
            for (KRB_ATOM_NODE* atom : netlist.nodes(KRB_TRAVERSE::HIERARCHICAL)) lof->clear_data(atom);
        MARKU_ENV::destroy();
        TOV_ROOT::get()->reset();
        YUST_UTILITY::reset_for_test();
        narv_reset_for_test();
        cfg_reset_for_test();
        PEX_RESERVE_PIN_OP::reset_for_test();
    }
    // Chip, facade and environment hold pointers to members of this object, so a copy would refer
    // to the original's netlist and namespace.
    PEX_RESERVE_PIN_TEST_WORLD(const PEX_RESERVE_PIN_TEST_WORLD&) = delete;
    PEX_RESERVE_PIN_TEST_WORLD& operator=(const PEX_RESERVE_PIN_TEST_WORLD&) = delete;

    // A RESERVE_PIN assignment of the code to the name, with an optional
    // I/O standard and location.
    ZAL_ASSIGNMENT* reserve(const std::string& name, int code, const std::string& io_standard = "",
                            const std::string& location = "")
    {
        // The assignments made here share one target name; the I/O standard and location are
        // assignments of their own, made only when their text is not empty. The RESERVE_PIN one is
        // returned.
        ZAL_INSTANCE_NAME* target = ns->create_instance_name_from_path(name);
        ZAL_ASSIGNMENT* a = assign(PEX_RESERVE_PIN_OP::VARIABLE_RESERVE_PIN, std::to_string(code));
        a->create_option(target, ns.get());
        if (!io_standard.empty())
            assign(PEX_RESERVE_PIN_OP::VARIABLE_IO_STANDARD, io_standard)->create_option(target, ns.get());
        if (!location.empty()) assign(ZAL_LOCATION_VARIABLE, location)->create_option(target, ns.get());
        return a;
    }
    ZAL_ASSIGNMENT* assign(int variable, const std::string& value)
    {
        ZAL_CREATE_ASGN_INFO info(1, variable, value);
        info.section_name = "1";
        return ns->create_assignment(info);
    }
    // An existing pad of the direction ("in", "out", "bidir") with a named
    // output.
    KRB_ATOM_NODE* add_pad(const std::string& name, const std::string& direction, const std::string& out_name = "")
    {
        ZAL_INSTANCE_NAME* iname = ns->create_instance_name_from_path(name);
        // Without an output name the pad and its output terminal share one instance name.
        ZAL_INSTANCE_NAME* oname = out_name.empty() ? iname : ns->create_instance_name_from_path(out_name);
        KRB_ATOM_NODE* pad = KRB_ATOM_FACTORY::create_node(
            family == DEV_FAMILY_MIRADONTE ? KRB_ATOM_MIRADONTE_IO_PAD_ENUM : KRB_ATOM_KORVEL_IO_PAD_ENUM, false);
        pad->set_instance_name(iname);
        pad->set_bit(direction == "in"    ? KRB_IO_TYPE_INPUT
                     : direction == "out" ? KRB_IO_TYPE_OUTPUT
                                          : KRB_IO_TYPE_BIDIR);
        pad->create_oterm_by_type(DB_PAD_OUT)->set_instance_name(oname);
        netlist.add_node(pad, true);
        return pad;
    }
    // An atom of a configuration block type with its outputs.
    KRB_ATOM_NODE* add_block(KRB_ATOM_TYPE type, const std::string& name)
    {
        ns->create_instance_name_from_path(name);
        KRB_ATOM_NODE* block = KRB_ATOM_FACTORY::create_node(type, false);
        block->set_instance_name(name);
        // All outputs of the type are made here but no inputs; a test must create the input
        // terminals it wants to connect.
        for (DB_OUTPUT_PORT_TYPE out : block->get_type_info().outputs) block->create_oterm_by_type(out);
        netlist.add_node(block, true);
        return block;
    }
    // Changes one flag or text of a pad of the current part.
    static DEV_PAD* edit_pad(unsigned index)
    {
        // The edit goes into the current device itself, not into a copy, and so has to be made
        // after the world is constructed and before run().
        auto* pads = const_cast<DEV_PAD_INFO*>(YUST_UTILITY::get_current_device()->get_pad_info());
        return pads->edit_pad(index);
    }

    // The atom that carries the name.
    KRB_ATOM_NODE* atom(const std::string& name) const
    {
        // Names are compared by pointer. The null check keeps an atom without an instance name
        // from matching a name that the namespace does not hold.
        const ZAL_INSTANCE_NAME* wanted = ns->get_instance_name(name);
        for (KRB_ATOM_NODE* a : netlist.nodes(KRB_TRAVERSE::LOCAL))
            if (wanted != nullptr && a->get_instance_name() == wanted) return a;
        return nullptr;
    }
    std::vector<int> ids() const
    {
        std::vector<int> out;
        for (const MSG_RECORD& m : capture.messages) out.push_back(m.id);
        return out;
    }
    long count(int id) const
    {
        return std::count_if(capture.messages.begin(), capture.messages.end(),
                             [id](const MSG_RECORD& m) { return m.id == id; });
    }
    bool traced(const std::string& text) const
    {
        return std::any_of(capture.debug_lines.begin(), capture.debug_lines.end(),
                           [&](const std::string& line) { return line.find(text) != std::string::npos; });
    }
    std::vector<std::string> reserved_names(int kind) const
    {
        std::unique_ptr<HEP_ATOM_IO> io(HEP_ATOM_IO::create_util(nullptr, family, false));
        std::vector<std::string> out;
        for (KRB_ATOM_NODE* a : netlist.nodes(KRB_TRAVERSE::LOCAL))
            if (a->is_io_pad() && io->is_reserved_as(a, kind))
                out.push_back(a->get_instance_name()->get_short_hpath(0));
        return out;
    }
    unsigned locked_gid(const KRB_ATOM_NODE* a) const
    {
        return env->default_location_constraints()->get_locked_gid(a);
    }
    // Initialises and works an operation.
    bool run()
    {
        // Each call builds a new operation on the same environment and keeps it in op, so a test
        // can read its pin locations after the pass, also when the pass failed.
        op = std::make_unique<PEX_RESERVE_PIN_OP>(env);
        op->initialize();
        return op->work();
    }

    // Being the first member, the capture is constructed before the others and destroyed after
    // them.
    MSG_CAPTURE capture;
    DEV_FAMILY_ENUM family = DEV_FAMILY_INVALID;
    // Declared ahead of the netlist, the facade and the chip, which point to it directly or
    // through each other, so that it outlives them.
    std::unique_ptr<ZAL_NAMESPACE> ns = std::make_unique<ZAL_NAMESPACE>("top");
    KRB_ATOM_NETLIST netlist;
    KRB_CHIP_DB_ENTRY chip;
    CMP_FACADE facade{"pex_rp", ".", "pex_rp"};
    LUZ_ATOM_MOD_UTILITY amu{LUZ_ALGORITHM_INDEPENDENT};
    MARKU_ENV* env = nullptr;
    // Null until run() is called.
    std::unique_ptr<PEX_RESERVE_PIN_OP> op;
};
