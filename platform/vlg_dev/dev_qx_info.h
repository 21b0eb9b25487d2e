#pragma once
// The QX information of a device: a table of records by value, each with
// numbered integer fields (field 1 the x extent and field 2 the y extent, in
// grid cells, of the area a QX block's record stands for). Held in memory;
// whoever describes the device fills it.
#include <map>
#include <utility>

class DEV_QX_INFO {
public:
    static constexpr int FIELD_X_EXTENT = 1;
    static constexpr int FIELD_Y_EXTENT = 2;

    // False, leaving *value alone, when the record or its field is unknown.
    bool get_record_value(int record, int field, int* value) const;
    void set_record_value(int record, int field, int value) { m_values[{record, field}] = value; }
    void clear() { m_values.clear(); }

private:
    std::map<std::pair<int, int>, int> m_values;
};
