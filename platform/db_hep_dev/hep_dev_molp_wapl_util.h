#pragma once
// Maps the device graph onto the configuration-bit model of a part: which
// top-level configuration-bit instance configures the place block at a
// global id. One utility per (die, configuration-bit device) pair is shared
// by everyone who obtains it while it lives; it holds no mutable state, so
// any number of threads may ask it.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>

class MOLP_DIE_INFO;
class WAPL_DEVICE;

class HEP_DEV_MOLP_WAPL_UTIL {
public:
    HEP_DEV_MOLP_WAPL_UTIL(const MOLP_DIE_INFO* die_info, const WAPL_DEVICE* wapl_device)
        : m_die_info(die_info), m_wapl_device(wapl_device)
    {
    }

    const MOLP_DIE_INFO* get_die_info() const { return m_die_info; }
    const WAPL_DEVICE* get_wapl_device() const { return m_wapl_device; }

    // The configuration-bit instance of the top-level place block that is,
    // or contains, the block of `gid`; -1 for a routing element, an unknown
    // gid or a block that no instance configures.
    int get_top_level_wapl_instance_id(unsigned int gid) const;

    // The top-level block port that the routing element of `gid` enters or
    // leaves by; -1 when none is known. The port map is filled from the
    // device's port data before the utility is handed out (any number of
    // threads may ask it afterwards).
    long long get_top_level_ihc_port_id(unsigned int gid) const;
    void set_top_level_ihc_port_id(unsigned int gid, long long port_id);

    // Whether the routing element of `gid` is a port of the top-level
    // block that holds the physical port `port_key` (the configuration-bit
    // instance of the port is, or lies in, the block's instance, or that of
    // the I/O bank the block belongs to): the element a routing hop of the
    // port's terminal leaves or enters the block by. False for a wire, an
    // unknown gid or key, or while the die's routing is not loaded.
    bool is_top_level_port_element(std::uint64_t port_key, unsigned int gid) const;

    // Whether the device names a top-level port an RPI (programmable
    // inversion) port; filled like the port map, before the utility is
    // handed out.
    bool is_rpi_port(long long port_id) const { return m_rpi_ports.count(port_id) != 0; }
    void set_rpi_port(long long port_id) { m_rpi_ports.insert(port_id); }
    // The routing element of a top-level block port as a port map names it
    // (the routing graph's name of the element); -1 when the die's routing
    // is not loaded or no element has that name.
    int get_top_level_molp_port_gid(const std::string& block_port) const;

private:
    const MOLP_DIE_INFO* m_die_info;
    const WAPL_DEVICE* m_wapl_device;
    std::unordered_map<unsigned int, long long> m_ihc_ports;
    std::unordered_set<long long> m_rpi_ports;
};

// The shared utility of the die and the configuration-bit device, made when
// nobody holds one; it loads the die's placement when it is not loaded yet.
// Null for a null argument or when the placement cannot be loaded (the load
// posts its fault).
std::shared_ptr<HEP_DEV_MOLP_WAPL_UTIL> hep_dev_obtain_molp_wapl_util(MOLP_DIE_INFO* die_info,
                                                                      const WAPL_DEVICE* wapl_device);
