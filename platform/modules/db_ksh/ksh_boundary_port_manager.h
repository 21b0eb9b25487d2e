#pragma once
// The boundary-port module "db_ksh": which partition of the current design
// each atom belongs to. Callers reach the active manager through the
// module's entry "ksh_drl_get_active_boundary_port_manager" (no arguments),
// loaded by name; this header is all they include.
#include <cstdint>

#include <string>

class KRB_ATOM_NODE;
class KRB_ATOM_OTERM;
class ZAL_NAMESPACE;

// The partition of an atom that belongs to none.
constexpr std::uint32_t KSH_OPEN = 0xFFFFFFFFu;

class KSH_BOUNDARY_PORT_MANAGER {
public:
    virtual ~KSH_BOUNDARY_PORT_MANAGER() = default;
    // Partitions of the current design; 0 without a design.
    virtual int get_num_partitions() const = 0;
    // The partition id of an atom: the one given to it with
    // set_partition_id, else the partition whose netlist holds the atom or
    // the blackbox it sits below; KSH_OPEN when none does.
    virtual std::uint32_t get_partition_id(const KRB_ATOM_NODE* atom) const = 0;
    // Puts an atom into a partition (KSH_OPEN takes it out of its given one).
    virtual void set_partition_id(const KRB_ATOM_NODE* atom, std::uint32_t partition) = 0;
    // The boundary-port information is consistent: every partition given
    // by hand names a partition of the current design. With `verbose` each
    // bad entry is written to the standard error stream.
    virtual bool check_bp_info(bool verbose) const = 0;

    // Checkpoints of the partitions given by hand, kept by the manager
    // under a name (a later save under the same name replaces it; FLAGS is
    // unused). Reloading a name never saved gives false and changes nothing.
    virtual void save_state(const std::string& name, int flags) = 0;
    virtual bool reload_state(const std::string& name, int flags) = 0;
    // Binds the manager to the hierarchy namespace that the compile uses
    // now (after its namespace was replaced); null until the first rebind.
    virtual void rebind(ZAL_NAMESPACE* cap_inst) = 0;
    virtual ZAL_NAMESPACE* get_bound_namespace() const = 0;

    // The boundary-port index an output terminal drives across a partition
    // boundary; KSH_OPEN when the manager does not know the terminal.
    // set_bp_index with KSH_OPEN forgets it. Forgotten, like the partitions
    // given by hand, when the current design changes.
    virtual std::uint32_t get_bp_index(const KRB_ATOM_OTERM* oterm) const = 0;
    virtual void set_bp_index(const KRB_ATOM_OTERM* oterm, std::uint32_t index) = 0;
    // The type of the boundary port an atom stands for (3: a port that the
    // partition keeps as it is); 0 when none was given. Forgotten with the
    // other hand-given data when the current design changes.
    virtual int get_bp_type(const KRB_ATOM_NODE* atom) const = 0;
    virtual void set_bp_type(const KRB_ATOM_NODE* atom, int type) = 0;
};

using KSH_GET_ACTIVE_BOUNDARY_PORT_MANAGER_FN = KSH_BOUNDARY_PORT_MANAGER* (*)();
