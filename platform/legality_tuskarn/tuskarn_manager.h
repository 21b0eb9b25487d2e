#pragma once
// Floating regions of the partial-reconfiguration legality library: regions
// the placer is free to place, each belonging to one partition of the
// current design (named by the partition's name). The manager lists them
// in the order they were added; their index in that list is how the placer
// refers to them.
#include <string>
#include <vector>

namespace TUSKARN {

class FLOATING_REGION {
public:
    FLOATING_REGION(int id, std::string name, std::string partition_name)
        : m_id(id), m_name(std::move(name)), m_partition_name(std::move(partition_name))
    {
    }
    // The region object's identifier, as records of its placement carry it.
    int get_id() const { return m_id; }
    const std::string& get_name() const { return m_name; }
    const std::string& get_partition_name() const { return m_partition_name; }

private:
    int m_id;
    std::string m_name;
    std::string m_partition_name;
};

class MANAGER {
public:
    static MANAGER* get();

    // Appends a region; returns its index.
    int add_floating_region(int id, const std::string& name, const std::string& partition_name);
    const std::vector<FLOATING_REGION>& get_floating_regions() const { return m_floating_regions; }
    // Forgets every region (tests and the compile's teardown).
    void reset() { m_floating_regions.clear(); }

private:
    std::vector<FLOATING_REGION> m_floating_regions;
};

} // namespace TUSKARN
