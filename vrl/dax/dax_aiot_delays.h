#pragma once
// I/O buffer delays from I/O simulation, held as integer picoseconds and
// answered in the eight-slot delay layout (min RR, RF, FR, FF, then max).
// -2147483647 marks an absent transition.
#include "vrl/dax/dax_export.h"

#include <cstddef>
#include <cstdint>
#include <string>

class DAX_EXPORT DAX_AIOT_DELAYS {
public:
    virtual ~DAX_AIOT_DELAYS() = default;
    // Fills the eight slots for an edge of the given port type.
    virtual void get_delays(std::int32_t out[8], std::uint32_t port_type, const std::string& name) const = 0;
    // Storage size of the object's own class.
    virtual std::size_t get_size() const = 0;
};
