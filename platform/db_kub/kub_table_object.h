#pragma once
// A report table. Its first row is the header row.
#include "db_kub/kub_object.h"

class KUB_TABLE_OBJECT : public KUB_OBJECT {
public:
    explicit KUB_TABLE_OBJECT(std::string name) : KUB_OBJECT(std::move(name)) {}

    // Rows are taken over; a null row is ignored.
    void add_row(KUB_TABLE_ROW* row);
    void add_row(const std::vector<KUB_TABLE_ELEMENT*>& cells) { add_row(new KUB_TABLE_ROW(cells)); }
    void add_row_to_top(KUB_TABLE_ROW* row);
    int get_number_of_rows() const { return static_cast<int>(m_rows.size()); }
    const KUB_TABLE_ROW* get_row(int index) const;
    // Removes and frees a row; false for an index out of range.
    bool remove_row(int index);
    // Moves every row of `other` to the end of this table.
    void take_rows(KUB_TABLE_OBJECT& other, bool skip_first);

    // "Name", a grid of the rows with the header row ruled off, then the
    // footer.
    void render(std::ostream& out) const override;

private:
    std::vector<std::unique_ptr<KUB_TABLE_ROW>> m_rows;
};

KUB_TABLE_OBJECT* dynamic_cast_to_KUB_TABLE_OBJECT(KUB_OBJECT* object);
