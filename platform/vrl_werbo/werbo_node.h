#pragma once
// A named node of a netlist or of a sub-circuit. Nodes are made and owned by
// their container; callers hold plain pointers for its lifetime.
#include "vrl_werbo/werbo_text.h"

#include <string>

class WERBO_NODE {
public:
    WERBO_NODE(const void* owner, std::string name, int index)
        : m_owner(owner), m_name(std::move(name)), m_token(werbo_escape_name(m_name)), m_index(index)
    {
    }
    WERBO_NODE(const WERBO_NODE&) = delete;
    WERBO_NODE& operator=(const WERBO_NODE&) = delete;

    const std::string& get_name() const { return m_name; }
    // The name as one text token (werbo_escape_name), made once.
    const std::string& get_token() const { return m_token; }
    // Position in the owner's node list; 0 is the reference (ground) node.
    int get_index() const { return m_index; }
    bool is_ground() const { return m_index == 0; }
    // The netlist or sub-circuit the node belongs to.
    const void* get_owner() const { return m_owner; }

private:
    const void* m_owner;
    std::string m_name;
    std::string m_token;
    int m_index;
};
