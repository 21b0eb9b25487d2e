/*
 * Resets a mask store and writes it out as one line of JSON. Regions and block kinds live in
 * ordered maps and sets, so equal contents give the same text whatever the order of insertion; the
 * secure entries are a vector and keep the order in which they were added.
 */
#include "vlg_wapl/wapl_mask_store.h"

#include <sstream>

// The mode returns to 0 and the unowned count restarts, but the kind stays as constructed.
void WAPL_MASK_STORE::clear()
{
    m_regions.clear();
    m_unowned_blocks = 0;
    m_mode = 0;
}

namespace {

// An empty container gives "[]".
template <typename SET> void write_list(std::ostringstream& out, const SET& values)
{
    out << '[';
    bool first = true;
    for (const auto& v : values) {
        out << (first ? "" : ",") << v;
        first = false;
    }
    out << ']';
}

} // namespace

std::string WAPL_MASK_STORE::to_json() const
{
    std::ostringstream out;
    out << "{\"kind\":" << m_kind << ",\"mode\":" << m_mode << ",\"unowned_blocks\":" << m_unowned_blocks
        << ",\"regions\":[";
    bool first_region = true;
    for (const auto& [id, r] : m_regions) {
        out << (first_region ? "" : ",") << "{\"id\":" << id << ",\"locked\":" << (r.locked ? "true" : "false")
            << ",\"routing\":";
        first_region = false;
        write_list(out, r.routing_ids);
        out << ",\"blocks\":{";
        bool first_kind = true;
        for (const auto& [kind, ids] : r.block_ids) {
            // The kind is a number but is quoted, because JSON object keys must be strings.
            out << (first_kind ? "" : ",") << '"' << kind << "\":";
            first_kind = false;
            write_list(out, ids);
        }
        out << "},\"tiles\":";
        write_list(out, r.tiles);
        out << ",\"secure\":[";
        for (std::size_t i = 0; i < r.secure.size(); ++i)
            out << (i ? "," : "") << '[' << r.secure[i].first << ',' << r.secure[i].second << ']';
        out << "]}";
    }
    out << "]}";
    return out.str();
}
