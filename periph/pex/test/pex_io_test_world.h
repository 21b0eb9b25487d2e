#pragma once
// A small design for the passes that apply the user's I/O assignments: a
// device of the Korvel family with the standards a test adds, the periphery
// flow environment with an atom-modification utility, and a netlist of pads
// with their buffers, named in a namespace that holds the user's
// assignments.
#include "comp_zof_facade/zof_name_binder.h"
#include "db_hep/hep_atom_io.h"
#include "db_hep/hep_msgr.h"
#include "db_krb_atom/krb_atom_netlist_all.h"
#include "db_krb_atom/test/krb_atom_test_fixture.h"
#include "db_luz/luz_atom_mod.h"
#include "db_zal/zal.h"
#include "koj_lof/lof_interface.h"
#include "kfm_msg/msg_post.h"
#include "periph/pex/pex_io_standard_changer.h"
#include "periph_marku/marku_env.h"
#include "pex_test_support.h"

#include <memory>
#include <string>
#include <vector>

class PEX_IO_TEST_WORLD {
public:
    explicit PEX_IO_TEST_WORLD(DEV_FAMILY_ENUM family = DEV_FAMILY_KORVEL) : device(family)
    {
        ZOF_NAME_BINDER::install();
        lof_init_for(family);
        netlist.set_own_all_nodes(true);
        netlist.set_namespace(ns.get());
        MARKU_ENV* env = MARKU_ENV::create(nullptr);
        env->set_family(family);
        env->set_amu(&amu);
        PEX_IO_STANDARD_CHANGER::reset_for_test();
    }
    ~PEX_IO_TEST_WORLD()
    {
        if (LOF_INTERFACE* lof = lof_current_interface())
            for (KRB_ATOM_NODE* atom : atoms) lof->clear_data(atom);
        MARKU_ENV::destroy();
        PEX_IO_STANDARD_CHANGER::reset_for_test();
    }
    PEX_IO_TEST_WORLD(const PEX_IO_TEST_WORLD&) = delete;
    PEX_IO_TEST_WORLD& operator=(const PEX_IO_TEST_WORLD&) = delete;

    // A pad of the direction ("in", "out", "bidir") with its input buffer
    // (input and bidirectional pads) and output buffer (output and
    // bidirectional pads), named "<name>~ibuf" and "<name>~obuf".
    KRB_ATOM_NODE* add_pad(const std::string& name, const std::string& direction)
    {
        KRB_ATOM_NODE* pad = add(KRB_ATOM_KORVEL_IO_PAD_ENUM, name);
        const bool input = direction != "out";
        const bool output = direction != "in";
        pad->set_bit(input && output ? KRB_IO_TYPE_BIDIR : (input ? KRB_IO_TYPE_INPUT : KRB_IO_TYPE_OUTPUT));
        if (input) krb_test::wire(pad, add(KRB_ATOM_KORVEL_IO_IBUF_ENUM, name + "~ibuf"), DB_DATA);
        if (output) krb_test::wire(add(KRB_ATOM_KORVEL_IO_OBUF_ENUM, name + "~obuf"), pad, DB_PAD_IN);
        return pad;
    }
    KRB_ATOM_NODE* add(KRB_ATOM_TYPE type, const std::string& name)
    {
        ns->create_instance_name_from_path(name);
        KRB_ATOM_NODE* atom = krb_test::add_atom(netlist, type, name);
        atoms.push_back(atom);
        return atom;
    }
    KRB_ATOM_NODE* atom(const std::string& name) const { return netlist.get_atom(name); }

    // A user assignment (a default one with `is_default`) of the variable to
    // the atom's name.
    ZAL_ASSIGNMENT* assign(int variable, const std::string& value, const std::string& target, bool is_default = false)
    {
        ZAL_CREATE_ASGN_INFO info(WOB_SECTION_TYPE_CHIP, variable, value);
        info.section_name = std::to_string(WOB_SECTION_TYPE_CHIP);
        if (is_default) info.flags = 1u << ZAL_ASSIGNMENT::FLAG_DEFAULT;
        ZAL_ASSIGNMENT* assignment = ns->create_assignment(info);
        assignment->create_option(ns->create_instance_name_from_path(target), ns.get());
        return assignment;
    }

    // Attributes as the generic interface holds them; `unset` when absent.
    static int get_int(const KRB_ATOM_NODE* atom, LOF_INT_DATA_ENUM e, int unset = -100)
    {
        int v = unset;
        return lof_current_interface()->get_int_data(atom, e, &v) ? v : unset;
    }
    static int get_enum(const KRB_ATOM_NODE* atom, LOF_ENUM_DATA_ENUM e, int unset = -100)
    {
        int v = unset;
        return lof_current_interface()->get_enum_data(atom, e, &v) ? v : unset;
    }
    static void set_standard(KRB_ATOM_NODE* pad, int io_standard)
    {
        lof_current_interface()->set_enum_data(pad, LOF_ENUM_IO_STANDARD, io_standard);
    }

    // The ids of the messenger's messages, each followed by those of its
    // sub-messages (depth first).
    static std::vector<int> ids(const HEP_MSGR& m)
    {
        std::vector<int> out;
        for (const MSG_POST* p : m.get_queue()) add_ids(p, out);
        return out;
    }
    static void add_ids(const MSG_POST* p, std::vector<int>& out)
    {
        out.push_back(static_cast<int>(p->get_id()));
        for (size_t i = 0; i < p->get_sub_msg_count(); ++i) add_ids(p->get_sub_msg(i), out);
    }

    PEX_TEST_DEVICE device;
    std::unique_ptr<ZAL_NAMESPACE> ns = std::make_unique<ZAL_NAMESPACE>("top");
    KRB_ATOM_NETLIST netlist;
    LUZ_ATOM_MOD_UTILITY amu{LUZ_ALGORITHM_INDEPENDENT};
    HEP_MSGR msgr{0};
    std::vector<KRB_ATOM_NODE*> atoms;
};
