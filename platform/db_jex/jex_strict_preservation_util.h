#pragma once
// Strict preservation of the current design: a partition whose database
// entry asks for strict preservation is safe, and so is every atom the
// boundary-port manager puts in one.
class CMP_FACADE;
class KRB_ATOM_NETLIST;
class KRB_ATOM_NODE;
class KSH_BOUNDARY_PORT_MANAGER;

class JEX_STRICT_PRESERVATION_UTIL {
public:
    JEX_STRICT_PRESERVATION_UTIL(const CMP_FACADE* facade, const KRB_ATOM_NETLIST* netlist,
                                 const KSH_BOUNDARY_PORT_MANAGER* manager);
    // Some partition of the current design is safe.
    bool any_safe_partition() const { return m_any_safe; }
    // The atom's partition is safe; false without a manager.
    bool get_atom_is_safe(const KRB_ATOM_NODE* atom) const;

private:
    const KSH_BOUNDARY_PORT_MANAGER* m_manager;
    bool m_any_safe = false;
};
