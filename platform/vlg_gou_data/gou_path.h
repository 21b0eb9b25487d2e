#pragma once
// A path through the device for a path delay: a sequence of entries, each
// a routing element's gid (bit 31 set) or an element kind (any other value).
#include <cstdint>
#include <vector>

class GOU_PATH {
public:
    void append(std::uint32_t entry) { m_entries.push_back(entry); }
    void clear() { m_entries.clear(); }
    const std::vector<std::uint32_t>& get_entries() const { return m_entries; }
    std::size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }

private:
    std::vector<std::uint32_t> m_entries;
};
