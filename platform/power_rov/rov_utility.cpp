/*
 * Finds the clock domains of the current netlist and estimates signal activities from them. An
 * initialisation fills the domain map, the clock set and the fmax list, and load_sa_data and the
 * lookups then read these, so it has to come first. A domain id is an index into m_clock_fmax. The
 * netlist and its terminals are held by address, so the results serve only while that netlist
 * stands unchanged.
 */
#include "power_rov/rov_utility.h"

#include "comp_tov/tov_root.h"
#include "comp_zof_facade/cmp_facade.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_atom/krb_port_type.h"
#include "db_kub/kub_report.h"
#include "db_kub/kub_util.h"
#include "db_wob/wob_variable.h"
#include "db_zal/zal_instance_name.h"
#include "db_zal/zal_namespace.h"
#include "db_zal/zal_option.h"
#include "power_mavro/mavro_sa_data.h"

#include <string>

namespace {

constexpr int FMAX_REQUIREMENT = 2007;
constexpr float CLOCKED_TOGGLE_SHARE = 0.125f;
constexpr float STATIC_PROBABILITY = 0.5f;

KRB_ATOM_NETLIST* current_netlist()
{
    const TOV_DESIGN* design = TOV_ROOT::get()->get_design("");
    const TOV_PARTITION* top = design != nullptr ? design->get_top_partition() : nullptr;
    return top != nullptr ? top->get_netlist() : nullptr;
}

// The clock terminal of an atom: the source of its first DB_CLK input.
const KRB_ATOM_OTERM* clock_of(const KRB_ATOM_NODE* node)
{
    // A clock input without a source is passed over, so a later connected one can still name the
    // clock.
    for (const KRB_ATOM_ITERM* iterm : node->iterms())
        if (iterm->get_port_type() == DB_CLK && iterm->get_source() != nullptr) return iterm->get_source();
    return nullptr;
}

// The clock atom's own setting wins as soon as one exists, even with a value of 0 or less, which
// then gives 0 and does not fall back to the project's.
float fmax_of(const KRB_ATOM_OTERM* clock, CMP_FACADE* cmp)
{
    const ZAL_OPTION* option = nullptr;
    if (const ZAL_INSTANCE_NAME* name = clock->get_node()->get_instance_name())
        option = ZAL_OPTION::get_option(name, FMAX_REQUIREMENT, true);
    if (option == nullptr && cmp != nullptr && cmp->get_cap_inst() != nullptr)
        option = ZAL_OPTION::get_option(cmp->get_cap_inst(), FMAX_REQUIREMENT, true);
    const int mhz = option != nullptr ? option->get_int_value() : 0;
    return mhz > 0 ? static_cast<float>(mhz) : 0.0f;
}

} // namespace

ROV_UTILITY* ROV_UTILITY::s_instance = nullptr;

ROV_UTILITY* ROV_UTILITY::get_instance()
{
    if (s_instance == nullptr) s_instance = new ROV_UTILITY();
    return s_instance;
}

void ROV_UTILITY::destroy_instance()
{
    delete s_instance;
    s_instance = nullptr;
}

void ROV_UTILITY::compute_clock_domains(CMP_FACADE* cmp)
{
    m_cmp = cmp;
    m_netlist = current_netlist();
    // Cleared before the null check, so a compile without a netlist leaves no domains from an
    // earlier one.
    m_domain_of.clear();
    m_clocks.clear();
    m_clock_fmax.clear();
    if (m_netlist == nullptr) return;
    std::map<const KRB_ATOM_OTERM*, int> clock_ids;
    for (const KRB_ATOM_NODE* node : m_netlist->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL)) {
        const KRB_ATOM_OTERM* clock = clock_of(node);
        if (clock == nullptr) continue;
        // The id is the list size before the push below: the first clock gets 0, the second 1.
        auto [it, added] = clock_ids.emplace(clock, static_cast<int>(m_clock_fmax.size()));
        if (added) {
            m_clock_fmax.push_back(fmax_of(clock, cmp));
            // Assignment, not emplace: a divider register clocked by domain 0 may have had its
            // output entered there already, and as a clock it must move to its own domain. The
            // emplace below never overwrites, so the result is the same when the divider is
            // visited later.
            m_domain_of[clock] = it->second;
            m_clocks.insert(clock);
        }
        for (const KRB_ATOM_OTERM* oterm : node->oterms()) m_domain_of.emplace(oterm, it->second);
    }
}

void ROV_UTILITY::initialize_clock_domain_calculator_for_pdc(CMP_FACADE* cmp)
{
    compute_clock_domains(cmp);
    m_sa_data = std::make_unique<MAVRO_SA_DATA>();
}

void ROV_UTILITY::initialize_for_pdc(CMP_FACADE* cmp)
{
    initialize_clock_domain_calculator_for_pdc(cmp);
}

void ROV_UTILITY::load_sa_data(bool combinational, bool registered, bool pins)
{
    // Replaces, and frees, a table that nobody took. Without a netlist the new table stays empty
    // but is still there to be taken.
    m_sa_data = std::make_unique<MAVRO_SA_DATA>();
    if (m_netlist == nullptr) return;
    for (const KRB_ATOM_NODE* node : m_netlist->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL)) {
        const bool is_pin = node->is_pin() || node->is_io_pad();
        for (const KRB_ATOM_OTERM* oterm : node->oterms()) {
            const int domain = get_clock_domain_id_for_oterm(oterm);
            const bool clock = m_clocks.count(oterm) != 0;
            // Pins are decided first, whatever their domain. Of the rest, clocked outputs follow
            // the registered flag, while clocks and outputs without a domain follow the
            // combinational one.
            const bool chosen = is_pin ? pins : (domain >= 0 && !clock ? registered : combinational);
            if (!chosen) continue;
            float toggle = 0.0f;
            if (clock) {
                // For an fmax of 100 a clock gets 200 and a clocked output 12.5. With no
                // requirement fmax is 0 and both get 0.
                toggle = 2.0f * m_clock_fmax[domain];
            } else if (domain >= 0) {
                toggle = CLOCKED_TOGGLE_SHARE * m_clock_fmax[domain];
            }
            m_sa_data->set_output_signal_data(oterm, toggle, STATIC_PROBABILITY);
        }
    }
}

MAVRO_SA_DATA* ROV_UTILITY::get_sa_data() { return m_sa_data.release(); }

// Uses the compile given at the last initialisation, so before one it adds nothing.
void ROV_UTILITY::create_and_store_files_read_panel()
{
    if (m_cmp == nullptr || m_cmp->get_report() == nullptr) return;
    KUB_TABLE_OBJECT* table = kub_create_table("Signal Activity Files Read");
    table->add_row(kub_create_row({"Source", "Clock Domains"}));
    table->add_row(kub_create_row({"Vectorless estimation (no activity file read)",
                                   std::to_string(get_num_clock_domains())}));
    m_cmp->get_report()->get_current_folder()->add_object_to_list(table);
}

int ROV_UTILITY::get_clock_domain_id_for_oterm(const KRB_ATOM_OTERM* oterm) const
{
    auto it = m_domain_of.find(oterm);
    return it != m_domain_of.end() ? it->second : -1;
}

float ROV_UTILITY::get_clock_fmax_requirement(const KRB_ATOM_OTERM* oterm) const
{
    const int domain = get_clock_domain_id_for_oterm(oterm);
    return domain >= 0 ? m_clock_fmax[domain] : 0.0f;
}
