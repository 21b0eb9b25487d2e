/*
 * Holds a table's rows in order and prints them as a text grid. Rows come in as raw pointers that
 * the table then owns, at either end or in bulk from another table. Rendering first collects the
 * texts to find the column widths, then draws, treating row 0 as the header.
 */
#include "db_kub/kub_table_object.h"

#include <algorithm>

void KUB_TABLE_OBJECT::add_row(KUB_TABLE_ROW* row)
{
    if (row) m_rows.emplace_back(row);
}

void KUB_TABLE_OBJECT::add_row_to_top(KUB_TABLE_ROW* row)
{
    if (row) m_rows.emplace(m_rows.begin(), row);
}

const KUB_TABLE_ROW* KUB_TABLE_OBJECT::get_row(int index) const
{
    return index >= 0 && index < get_number_of_rows() ? m_rows[static_cast<size_t>(index)].get() : nullptr;
}

bool KUB_TABLE_OBJECT::remove_row(int index)
{
    if (index < 0 || index >= get_number_of_rows()) return false;
    m_rows.erase(m_rows.begin() + index);
    return true;
}

void KUB_TABLE_OBJECT::take_rows(KUB_TABLE_OBJECT& other, bool skip_first)
{
    // A skipped header stays behind in the other table and is freed by the clear below.
    for (size_t i = skip_first ? 1 : 0; i < other.m_rows.size(); ++i) m_rows.push_back(std::move(other.m_rows[i]));
    other.m_rows.clear();
}

void KUB_TABLE_OBJECT::render(std::ostream& out) const
{
    out << get_name() << "\n";
    std::vector<std::vector<std::string>> texts;
    size_t columns = 0;
    for (const auto& r : m_rows) {
        texts.push_back(r->get_texts());
        columns = std::max(columns, texts.back().size());
    }
    // A column is as wide as its longest cell: "Node" above "ab" gives 4, and the rule draws 6
    // dashes to cover the blank on either side.
    std::vector<size_t> width(columns, 0);
    for (const auto& row : texts)
        for (size_t c = 0; c < row.size(); ++c) width[c] = std::max(width[c], row[c].size());
    auto rule = [&] {
        out << "+";
        for (size_t w : width) out << std::string(w + 2, '-') << "+";
        out << "\n";
    };
    if (columns > 0) {
        rule();
        for (size_t r = 0; r < texts.size(); ++r) {
            out << "|";
            for (size_t c = 0; c < columns; ++c) {
                // Rows shorter than the widest one are filled out with blank cells.
                std::string cell = c < texts[r].size() ? texts[r][c] : "";
                out << " " << cell << std::string(width[c] - cell.size(), ' ') << " |";
            }
            out << "\n";
            if (r == 0) rule();
        }
        // With a header alone, the rule drawn after row 0 already closes the grid.
        if (texts.size() > 1) rule();
    } else {
        out << "(empty)\n";
    }
    if (!get_footer().empty()) out << get_footer() << "\n";
}

KUB_TABLE_OBJECT* dynamic_cast_to_KUB_TABLE_OBJECT(KUB_OBJECT* object) { return dynamic_cast<KUB_TABLE_OBJECT*>(object); }
