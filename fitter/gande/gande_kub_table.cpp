#include "fitter/gande/gande_kub_table.h"

#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_kub_table_names.h"

#include "comp_zof_facade/cmp_facade.h"
#include "db_kub/kub_report.h"
#include "db_kub/kub_table_object.h"
#include "db_kub/kub_util.h"

#include <utility>

namespace {

constexpr const char* GANDE_KUB_TABLE_SOURCE = "fitter/gande/gande_kub_table";

const char* name_of(const char* const* names, int value, int max)
{
    return value >= 0 && value <= max && names[value] != nullptr ? names[value] : "";
}

} // namespace

GANDE_KUB_NETLIST_MOD::GANDE_KUB_NETLIST_MOD(std::string instance_name, int wysiwyg_type, int action, int table,
                                             int reason, const KRB_ATOM_NODE* node, const KRB_ATOM_NODE* dest_node,
                                             const KRB_ATOM_OTERM* oterm, const KRB_ATOM_OTERM* dest_oterm)
    : m_instance_name(std::move(instance_name)), m_wysiwyg_type(wysiwyg_type), m_action(action), m_table(table),
      m_reason(reason), m_node(node), m_dest_node(dest_node), m_oterm(oterm), m_dest_oterm(dest_oterm)
{
}

KUB_TABLE_OBJECT* GANDE_KUB_TABLE::get_kub_table()
{
    GANDE_ENV* env = GANDE_ENV::get_env();
    GANDE_ASSERT(env, GANDE_KUB_TABLE_SOURCE);
    KUB_REPORT* report = env->get_cmp() != nullptr ? env->get_cmp()->get_report() : nullptr;
    if (report == nullptr) return nullptr;
    KUB_FOLDER_OBJECT* folder = report->get_current_folder();
    const bool existed = kub_object_exists_in_folder(folder, KUB_NETLIST_OPTIMIZATIONS);
    KUB_TABLE_OBJECT* table = kub_get_table_by_name(folder, KUB_NETLIST_OPTIMIZATIONS, true);
    if (!existed && table != nullptr)
        table->add_row(kub_create_row({KUB_NODE_COL, KUB_ACTION_COL, KUB_OPERATION_COL, KUB_REASON_COL, KUB_ROW_END}));
    return table;
}

GANDE_KUB_TABLE::GANDE_KUB_TABLE(GANDE_ENV* env) : m_env(env) {}

GANDE_KUB_TABLE::~GANDE_KUB_TABLE()
{
    for (GANDE_KUB_NETLIST_MOD* modification : m_modifications) delete modification;
}

void GANDE_KUB_TABLE::add_netlist_modification(GANDE_KUB_NETLIST_MOD* modification)
{
    if (modification != nullptr) m_modifications.push_back(modification);
}

void GANDE_KUB_TABLE::flush()
{
    KUB_TABLE_OBJECT* table = m_env != nullptr ? get_kub_table() : nullptr;
    for (GANDE_KUB_NETLIST_MOD* modification : m_modifications) {
        if (table != nullptr)
            table->add_row(kub_create_row(
                {modification->get_instance_name(),
                 name_of(s_gande_kub_table_action_map, modification->get_action(), GANDE_KUB_MAX_ACTION),
                 name_of(s_gande_kub_table_type_map, modification->get_table(), GANDE_MAX_TABLE),
                 name_of(s_gande_kub_table_reason_map, modification->get_reason(), GANDE_KUB_MAX_REASON)}));
        delete modification;
    }
    m_modifications.clear();
}
