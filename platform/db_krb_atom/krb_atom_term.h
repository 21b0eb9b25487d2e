#pragma once
// What input and output terminals share: the atom they belong to, their port
// type and literal index, the port types they are used as, and a word of
// flag bits.
#include "db_krb_atom/krb_atom_pool.h"

#include <cstddef>
#include <cstdint>

class KRB_ATOM_NODE;

class KRB_ATOM_TERM {
public:
    KRB_ATOM_TERM(const KRB_ATOM_TERM&) = delete;
    KRB_ATOM_TERM& operator=(const KRB_ATOM_TERM&) = delete;

    // Terminals live in the atom pool.
    static void* operator new(std::size_t size) { return KRB_ATOM_POOL::allocate(size); }
    static void operator delete(void* cell, std::size_t size) noexcept { KRB_ATOM_POOL::release(cell, size); }

    KRB_ATOM_NODE* get_node() const { return m_node; }
    unsigned get_literal_index() const { return m_literal_index; }
    void set_literal_index(unsigned index) { m_literal_index = static_cast<std::uint16_t>(index); }

    // The usages: the port types the terminal serves as. A new terminal is
    // used as its own port type. (Port types fit 16 bits.)
    using USAGE_ITERATOR = const std::int16_t*;
    USAGE_ITERATOR begin_usage() const { return usages(); }
    USAGE_ITERATOR end_usage() const { return usages() + m_num_usages; }
    int get_num_usages() const { return m_num_usages; }

    std::uint32_t get_flags() const { return m_flags; }
    bool test_flag_bits(std::uint32_t mask) const { return (m_flags & mask) == mask; }
    void set_flag_bits(std::uint32_t mask) { m_flags |= mask; }
    void clear_flag_bits(std::uint32_t mask) { m_flags &= ~mask; }

protected:
    KRB_ATOM_TERM(KRB_ATOM_NODE* node, int port_type)
        : m_node(node), m_port_type(static_cast<std::int16_t>(port_type)), m_usage(static_cast<std::int16_t>(port_type)),
          m_num_usages(1)
    {
    }
    ~KRB_ATOM_TERM()
    {
        if (m_num_usages > 1) forget_usages();
    }

    int port_type() const { return m_port_type; }
    void set_port_type_value(int type) { m_port_type = static_cast<std::int16_t>(type); }
    int any_usage() const { return m_num_usages == 0 ? -1 : *usages(); }
    bool used_as(int type) const;
    void set_usage(int type);
    void add_usage(int type);
    void remove_usage(int type);

private:
    friend class KRB_ATOM_NODE;

    const std::int16_t* usages() const { return m_num_usages > 1 ? many_usages() : &m_usage; }
    void push_usage(int type);
    // Two or more usages stand in a table of their own, by terminal.
    const std::int16_t* many_usages() const;
    void forget_usages();

    // A million-atom design has millions of terminals: kept to 20 bytes and
    // the padding to 24, which the terminal classes fill with 4 bytes of
    // their own.
    KRB_ATOM_NODE* m_node;
    std::uint32_t m_flags = 0;
    std::int16_t m_port_type;
    std::int16_t m_usage;  // the usage when there is one
    std::uint16_t m_literal_index = 0;
    std::uint16_t m_num_usages = 0;
};
