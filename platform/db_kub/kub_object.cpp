/*
 * Builds name cells and rows, reads a row back as strings and prints links to other reports.
 */
#include "db_kub/kub_object.h"

#include "db_zal/zal_instance_name.h"

KUB_TABLE_INAME_ELEMENT::KUB_TABLE_INAME_ELEMENT(const ZAL_INSTANCE_NAME* name)
    : m_text(name ? name->get_short_hpath() : ""), m_name_id(name ? name->get_id() : 0)
{
}

KUB_TABLE_ROW::KUB_TABLE_ROW(const std::vector<KUB_TABLE_ELEMENT*>& cells)
{
    for (KUB_TABLE_ELEMENT* c : cells) m_cells.emplace_back(c);
}

std::vector<std::string> KUB_TABLE_ROW::get_texts() const
{
    std::vector<std::string> out;
    // A null cell still yields an empty string, so the cells after it keep their column.
    for (const auto& c : m_cells) out.push_back(c ? c->get_text() : "");
    return out;
}

void KUB_LINK_OBJECT::render(std::ostream& out) const
{
    out << get_name() << ": see the " << m_type << " report " << m_report << "\n";
}
