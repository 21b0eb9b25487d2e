/*
 * Builds the netlist writer's settings from the project options on first request and then hands
 * out the same object.
 */
#include "bom_gril/gril_util.h"

#include "db_zal/zal_namespace.h"
#include "db_wob/wob_variable.h"
#include "db_zal/zal_option.h"
#include "db_zal/zal_section.h"

const GRIL_TOOL* GRIL_UTIL::get_tool(int category)
{
    if (category != EDA_CATEGORY_NETLIST_WRITER) return nullptr;
    // The options are read only once for each utility, so a change made to them after the first
    // call does not show in the tool.
    if (m_tool == nullptr) {
        std::string dir = "simulation";
        int type = 0;
        // Project options live in the project section.
        const ZAL_SECTION* project = m_ns != nullptr ? ZAL_SECTION::find_section(m_ns, WOB_SECTION_TYPE_PROJECT) : nullptr;
        if (project != nullptr) {
            // A missing option or an empty value leaves the default directory "simulation" in
            // place.
            if (const ZAL_OPTION* option = ZAL_OPTION::get_option(project, VARIABLE_OUTPUT_DIR, true))
                if (!option->get_string_value().empty()) dir = option->get_string_value();
            if (const ZAL_OPTION* option = ZAL_OPTION::get_option(project, VARIABLE_NETLIST_TYPE, true))
                type = option->get_int_value();
        }
        m_tool = std::make_unique<GRIL_TOOL>(dir, type);
    }
    return m_tool.get();
}
