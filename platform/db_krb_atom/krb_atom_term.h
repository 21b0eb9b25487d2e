#pragma once
// What input and output terminals share: the atom they belong to, their port
// type and literal index, the port types they are used as, and a word of
// flag bits.
#include "h/vek_small_vector.h"

#include <cstdint>

class KRB_ATOM_NODE;

class KRB_ATOM_TERM {
public:
    KRB_ATOM_TERM(const KRB_ATOM_TERM&) = delete;
    KRB_ATOM_TERM& operator=(const KRB_ATOM_TERM&) = delete;

    KRB_ATOM_NODE* get_node() const { return m_node; }
    unsigned get_literal_index() const { return m_literal_index; }
    void set_literal_index(unsigned index) { m_literal_index = static_cast<std::uint16_t>(index); }

    // The usages: the port types the terminal serves as. A new terminal is
    // used as its own port type.
    using USAGE_ITERATOR = const int*;
    USAGE_ITERATOR begin_usage() const { return m_usages.begin(); }
    USAGE_ITERATOR end_usage() const { return m_usages.end(); }
    int get_num_usages() const { return static_cast<int>(m_usages.size()); }

    std::uint32_t get_flags() const { return m_flags; }
    bool test_flag_bits(std::uint32_t mask) const { return (m_flags & mask) == mask; }
    void set_flag_bits(std::uint32_t mask) { m_flags |= mask; }
    void clear_flag_bits(std::uint32_t mask) { m_flags &= ~mask; }

protected:
    KRB_ATOM_TERM(KRB_ATOM_NODE* node, int port_type)
        : m_node(node), m_port_type(port_type), m_usages{port_type}
    {
    }
    ~KRB_ATOM_TERM() = default;

    int port_type() const { return m_port_type; }
    void set_port_type_value(int type) { m_port_type = type; }
    int any_usage() const { return m_usages.empty() ? -1 : *m_usages.begin(); }
    bool used_as(int type) const;
    void set_usage(int type)
    {
        m_usages.clear();
        m_usages.push_back(type);
    }
    void add_usage(int type);
    void remove_usage(int type);

private:
    friend class KRB_ATOM_NODE;

    KRB_ATOM_NODE* m_node;
    int m_port_type;
    std::uint16_t m_literal_index = 0;
    std::uint32_t m_flags = 0;
    VEK_SMALL_VECTOR<int> m_usages;
};
