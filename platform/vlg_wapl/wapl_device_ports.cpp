/*
 * Packs an instance id and a port-name symbol into one 64-bit key, and turns that key into text or
 * a 32-bit form and back. make_port_key takes the id as given, so the methods that read a key
 * split it and check the id against the tree first. get_port_key32 and get_instance_key report a
 * bad id as an internal error, while the name lookups answer with an empty string or the illegal
 * key.
 */
#include "kfm_msg/msg_internal_error.h"
#include "vlg_wapl/wapl_device.h"

#include <cstdio>

namespace {

constexpr const char* SOURCE = "platform/vlg_wapl/wapl_device_ports";

BLIX port_namespace()
{
    static const BLIX name_space = BLIX::use_namespace("WAPL_PORT");
    return name_space;
}

// The cast through a signed 32-bit value turns the all-ones high half of the illegal key into -1
// rather than a large positive id.
int instance_of(std::uint64_t key) { return static_cast<int>(static_cast<std::int32_t>(key >> 32)); }
BLIX port_of(std::uint64_t key) { return BLIX(static_cast<BLIX::VALUE>(key & 0xffffffffu)); }

} // namespace

std::uint64_t WAPL_DEVICE::make_port_key(int instance_id, const std::string& port_name)
{
    const BLIX port = BLIX::use(port_namespace(), port_name);
    return (std::uint64_t(static_cast<std::uint32_t>(instance_id)) << 32) | port.value();
}

std::uint32_t WAPL_DEVICE::get_port_key32(std::uint64_t port_key, int relative_to_top) const
{
    const int id = instance_of(port_key);
    if (!m_tree.is_valid_id(id)) MSG_INTERNAL_ERROR::report("m_tree.is_valid_id(instance_id)", "WAPL", SOURCE, __LINE__);
    // Numbering from the top-level instance is what makes the key equal across instances of one
    // type: an instance 3 ids after its top with port symbol 5 gives (3 << 20) | 5 = 0x300005. A
    // negative base counts as 0.
    const int base = relative_to_top != 0 ? m_tree.get_top_level_id(id) : 0;
    const std::uint32_t offset = static_cast<std::uint32_t>(id - (base < 0 ? 0 : base));
    const BLIX::VALUE port = port_of(port_key).value();
    // Twelve bits of instance offset, twenty of port-name symbol.
    if (offset >= (1u << 12) || port >= (1u << 20))
        MSG_INTERNAL_ERROR::report("port key fits 32 bits", "WAPL", SOURCE, __LINE__);
    return (offset << 20) | port;
}

std::string WAPL_DEVICE::get_port_name(std::uint64_t port_key) const
{
    const int id = instance_of(port_key);
    const BLIX port = port_of(port_key);
    // A symbol of another namespace is refused too, so an arbitrary number whose high half happens
    // to be a valid id does not get a name.
    if (port_key == WAPL_ILLEGAL_PORT_KEY || !m_tree.is_valid_id(id) || id == WAPL_TREE::ROOT ||
        port.get_namespace() != port_namespace())
        return "";
    std::string name;
    for (const BLIX& level : m_tree.get_path(id)) {
        name += level.cname();
        name += '/';
    }
    return name + port.cname();
}

std::uint64_t WAPL_DEVICE::find_port_key(const std::string& name) const
{
    // Cuts at the last slash first and moves left, because port names may contain slashes
    // themselves: "a/b/c:x" is tried as "a/b" with "c:x", then as "a" with "b/c:x". Stopping at
    // slash 0 keeps slash - 1 from wrapping around.
    for (std::size_t slash = name.rfind('/'); slash != std::string::npos && slash > 0;
         slash = name.rfind('/', slash - 1)) {
        const int id = m_tree.get_id(name.substr(0, slash), false);
        if (id == WAPL_TREE::INVALID) continue;
        const BLIX port = BLIX::get(port_namespace(), std::string_view(name).substr(slash + 1));
        if (!port.is_null()) return (std::uint64_t(static_cast<std::uint32_t>(id)) << 32) | port.value();
    }
    return WAPL_ILLEGAL_PORT_KEY;
}

std::string WAPL_DEVICE::get_printable_port_name(std::uint64_t port_key) const
{
    std::string name = get_port_name(port_key);
    if (!name.empty()) return name;
    char text[48];
    std::snprintf(text, sizeof text, "<invalid port 0x%llx>", static_cast<unsigned long long>(port_key));
    return text;
}

std::uint32_t WAPL_DEVICE::get_instance_key(int instance_id, int parent_id) const
{
    // The parent is the instance's own parent or its top-level instance (a
    // top-level instance is its own).
    const int top = m_tree.is_valid_id(instance_id) ? m_tree.get_top_level_id(instance_id) : -1;
    if (!m_tree.is_valid_id(instance_id) || (m_tree.get_parent(instance_id) != parent_id && top != parent_id))
        MSG_INTERNAL_ERROR::report("instance is a child of parent", "WAPL", SOURCE, __LINE__);
    // Counted from the top-level instance: children of different parents may
    // share names.
    return static_cast<std::uint32_t>(instance_id - (top < 0 ? 0 : top));
}
