/*
 * Sets up an environment in which RAM slices can be converted and gives tests the means to look at
 * the outcome. Building a hub resets the shared managers, creates the environment and registers
 * the conversion rules and the duplication utility with it; the conversion utility itself appears
 * on the first request. Tests then change the netlist and read it back by atom name, by driver, by
 * report row or as a sorted text picture. The destructor takes this apart again, because much of
 * the state is static and would leak into the next test.
 */
#pragma once
// A hub over the example design with RAM slices and "DUPLICATE_ATOM"
// assignments, with the fitter-operations library's conversion rules and
// duplication utility installed as the flow would, and helpers that build
// RAM and LUTRAM atoms for the rules.
#include "fitter/gande/gande_lut_ram_conversion_util.h"
#include "fitter/gande/gande_lut_ram_utility.h"
#include "fitter/gande/test/gande_hub_fixture.h"

#include "db_hep/hep_ram_util.h"
#include "db_krb_atom/krb_atom_family_forms.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_kub/kub_report.h"
#include "db_kub/kub_table_object.h"
#include "db_kub/kub_util.h"
#include "db_luz/luz_atom_mod_manager.h"
#include "fitter/gande/gande_kub_table.h"
#include "fitter_boxal/boxal_env.h"
#include "fitter_vosk/vosk_atom_dup_utility.h"
#include "fitter_vosk/vosk_utility_bodies.h"

#include <memory>
#include <string>
#include <vector>

// Returned by value, so a test can adjust its own copy, such as the part or the device traits,
// before it builds a hub from it.
inline HUB_SETUP lutram_setup()
{
    HUB_SETUP setup;
    setup.design = "lutram_dup";
    return setup;
}

// The rules and utilities are registered through static functions, so two hubs alive at once would
// replace each other's. Let one end before building the next, as the loops in the tests do. The
// hub owns rules and dup_util as raw pointers, which is why copying is disabled: a copy would
// delete them twice.
class LUTRAM_HUB {
public:
    explicit LUTRAM_HUB(HUB_SETUP setup = lutram_setup()) : fixture(setup)
    {
        LUZ_ATOM_MOD_MANAGER::reset_for_test();
        HEP_RAM_UTIL::reset_for_test();
        env = std::make_unique<GANDE_ENV>(fixture.cmp, 0, nullptr);
        rules = new VOSK_LUT_RAM_CONVERSION_UTIL(env.get());
        GANDE_ENV::set_lut_ram_conversion_util(rules);
        dup_util = new VOSK_ATOM_DUP_UTILITY();
        GANDE_ENV::set_atom_dup_util(dup_util);
    }
    ~LUTRAM_HUB()
    {
        // The conversion utility exists only if a test asked for it. It goes first, while the
        // environment, the rules and the duplication utility are still alive; those two helpers
        // are deleted after the environment they were registered for.
        if (GANDE_LUT_RAM_UTILITY::get_utility() != nullptr) GANDE_LUT_RAM_UTILITY::destroy_utility();
        BOXAL_ENV::set_lut_ram_utility(nullptr);
        env.reset();
        delete rules;
        delete dup_util;
        LUZ_ATOM_MOD_MANAGER::reset_for_test();
        HEP_RAM_UTIL::reset_for_test();
    }
    LUTRAM_HUB(const LUTRAM_HUB&) = delete;
    LUTRAM_HUB& operator=(const LUTRAM_HUB&) = delete;

    GANDE_LUT_RAM_UTILITY* utility(unsigned threshold = 6)
    {
        // The threshold counts only in the call that creates the utility. After utility(0), a
        // plain utility() returns the same object and its default of 6 has no effect.
        if (GANDE_LUT_RAM_UTILITY::get_utility() == nullptr) GANDE_LUT_RAM_UTILITY::create_utility(threshold);
        return GANDE_LUT_RAM_UTILITY::get_utility();
    }
    KRB_ATOM_NODE* atom(const std::string& name) const { return atom_named(*env, name); }
    bool has_atom(const std::string& name) const
    {
        // Nodes without an instance name are skipped before their name is asked for.
        for (KRB_ATOM_NODE* node : env->get_atom_netlist()->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL))
            if (node->get_instance_name() != nullptr && env->get_design()->get_atom_name(node->get_id()) == name)
                return true;
        return false;
    }
    // The name of the atom driving input PORT[literal] of NAME; "" when none.
    std::string driver_of(const std::string& name, DB_INPUT_PORT_TYPE port, unsigned literal = 0) const
    {
        const KRB_ATOM_NODE* node = atom(name);
        // Each step may find nothing: no atom, no such input, no source or an unnamed source.
        // Every one of these ends in the empty string, so a test cannot tell them apart by this
        // result.
        const KRB_ATOM_ITERM* iterm = node != nullptr ? node->get_input_term_by_type(port, literal) : nullptr;
        const KRB_ATOM_OTERM* source = iterm != nullptr ? iterm->get_source() : nullptr;
        return source != nullptr && source->get_instance_name() != nullptr ? source->get_instance_name()->get_short_hpath()
                                                                             : "";
    }
    // Every written row of the netlist-modification table, header left out.
    std::vector<std::vector<std::string>> kub_rows() const
    {
        std::vector<std::vector<std::string>> out;
        const KUB_TABLE_OBJECT* table = GANDE_KUB_TABLE::get_kub_table();
        for (int r = 1; table != nullptr && r < table->get_number_of_rows(); ++r)
            out.push_back(table->get_row(r)->get_texts());
        return out;
    }
    // Atoms and their connections, one line each, for comparing netlists.
    std::vector<std::string> netlist_picture() const
    {
        std::vector<std::string> lines;
        for (const KRB_ATOM_NODE* node : env->get_atom_netlist()->nodes(KRB_TRAVERSE::HIERARCHICAL)) {
            // A line reads like "name:type port[index]<source", with "-" for an unconnected input.
            // Inputs stay in the atom's own order, so a change in that order shows up as a
            // difference.
            std::string line = node->get_string_hpath() + ":" + std::to_string(node->get_atom_type());
            for (const KRB_ATOM_ITERM* iterm : node->iterms()) {
                const KRB_ATOM_OTERM* source = iterm->get_source();
                line += " " + std::to_string(iterm->get_port_type()) + "[" + std::to_string(iterm->get_literal_index()) +
                        "]<" + (source != nullptr ? source->get_string_hpath() : std::string("-"));
            }
            // The RAM settings (widths, modes) too: a restored RAM must keep them.
            std::vector<std::pair<int, int>> settings = krb_get_family_settings(node);
            std::sort(settings.begin(), settings.end());
            for (const auto& [key, value] : settings) line += " s" + std::to_string(key) + "=" + std::to_string(value);
            lines.push_back(line);
        }
        // Atoms are sorted because a restored netlist may hold the same atoms in another order.
        std::sort(lines.begin(), lines.end());
        return lines;
    }

    HUB_FIXTURE fixture;
    std::unique_ptr<GANDE_ENV> env;
    VOSK_LUT_RAM_CONVERSION_UTIL* rules = nullptr;
    VOSK_ATOM_DUP_UTILITY* dup_util = nullptr;
};

// A RAM or LUTRAM atom outside any netlist, with mode flags per port and
// widths, for the rules.
struct RAM_SPEC {
    std::vector<int> flags_a;
    std::vector<int> flags_b;
    // The rule tests rely on these defaults: index 16 is the first data bit and index 4 the first
    // byte enable beyond the width.
    int data_width = 16;
    int address_width = 5;
    int port_b_address_width = 5;
    int byte_enable_width = 4;
};

inline std::unique_ptr<KRB_ATOM_NODE> make_ram(const RAM_SPEC& spec, KRB_ATOM_TYPE type = KRB_ATOM_RAM_ENUM)
{
    // The caller owns the atom. It has modes and widths but no inputs; a test creates the ones its
    // rule looks at.
    auto ram = std::make_unique<KRB_ATOM_NODE>(type);
    for (int flag : spec.flags_a) krb_set_ram_mode(ram.get(), flag, KRB_RAM_PORT_A, true);
    for (int flag : spec.flags_b) krb_set_ram_mode(ram.get(), flag, KRB_RAM_PORT_B, true);
    krb_set_ram_width(ram.get(), KRB_RAM_WIDTH_PORT_A_DATA, spec.data_width);
    krb_set_ram_width(ram.get(), KRB_RAM_WIDTH_PORT_A_ADDRESS, spec.address_width);
    krb_set_ram_width(ram.get(), KRB_RAM_WIDTH_PORT_B_ADDRESS, spec.port_b_address_width);
    krb_set_ram_width(ram.get(), KRB_RAM_WIDTH_BYTE_ENABLE, spec.byte_enable_width);
    return ram;
}
