#pragma once
// Flattens one sub-circuit instance into primitive netlist elements. The
// whole instance is checked first (expand) and only then added (commit), so
// a rejected instance leaves the netlist as it was.
#include "vrl_werbo/werbo_element.h"

#include <map>
#include <string>
#include <vector>

class WERBO_NODE;
class WERBO_WAVSIM_NETLIST;
class WERBO_WAVSIM_SUB_CIRCUIT;
class WERBO_WAVSIM_LIBRARY_ENTRY;
struct WERBO_DEVICE_PARAMETER;

class WERBO_INSTANCE_EXPANDER {
public:
    WERBO_INSTANCE_EXPANDER(WERBO_WAVSIM_NETLIST& netlist, int instance_id, int power_group);

    bool expand(const WERBO_WAVSIM_SUB_CIRCUIT& sub_circuit, const WERBO_WAVSIM_LIBRARY_ENTRY* entry,
                const std::vector<WERBO_NODE*>& ports, const std::string& name, const std::vector<double>& values,
                std::string& error);
    // Adds the nodes and elements; returns the number of elements added and
    // the internal nodes of the instance.
    int commit(std::vector<int>& internal_nodes);

private:
    struct PENDING {
        WERBO_ELEMENT element;
        int refs[4] = {0, 0, 0, 0};
    };
    using SCOPE = std::map<std::string, double>;

    bool expand_level(const WERBO_WAVSIM_SUB_CIRCUIT& sub, const std::vector<int>& port_refs,
                      const std::string& prefix, const SCOPE& scope, int depth, std::string& error);
    bool resolve(const WERBO_WAVSIM_SUB_CIRCUIT& sub, const std::string& device, const SCOPE& scope, int index,
                 const WERBO_DEVICE_PARAMETER* parameter, double& value, std::string& error) const;
    int internal_ref(const std::string& full_name);

    WERBO_WAVSIM_NETLIST& m_netlist;
    int m_instance;
    int m_group;
    const WERBO_WAVSIM_LIBRARY_ENTRY* m_entry = nullptr;
    std::vector<PENDING> m_pending;
    std::vector<std::string> m_new_nodes;        // ref -2 - k
    std::map<std::string, int> m_new_node_refs;
    std::vector<int> m_internal_refs;
};
