#pragma once
// Wire-LUTs at partition boundaries. A wire-LUT is a combinational cell whose
// output repeats its one data input; every non-global boundary signal of a
// partial-reconfiguration, periphery-reuse or functional-safety partition
// passes through exactly one, on a known side of the boundary:
//   - insertion and the boundary rules (mixed global and local input
//     fan-out, outputs tied to global networks, preserved partitions that
//     must already hold their wire-LUTs);
//   - constraints across compiles: the location a previous compile wrote on
//     the boundary terminal ("WIRELUT_LOCATION") locks the new wire-LUT
//     there with a fixed port map; back-annotation writes it after routing;
//   - verification of an interface partition's shape;
//   - numbered wire-LUTs for boundary signals that feed a register in front
//     of a LUTRAM (UTPL paths), and sinks for dangling boundary ports.
#include "fitter/gande/gande_export.h"

#include <cstdarg>
#include <cstdint>
#include <optional>
#include <string>

class BOXAL_LOCATION_CONSTRAINT;
class GANDE_DESIGN;
class KRB_ATOM_BOUNDARY_PORT;
class KRB_ATOM_ITERM;
struct KRB_ATOM_LOGICAL_PORT;
class KRB_ATOM_NETLIST;
class KRB_ATOM_NODE;
class KRB_ATOM_OTERM;
class MSG_E;
class MSG_POST;
class TOV_DESIGN;
class TOV_PARTITION;
class ZAL_INSTANCE_NAME;

// An error value that is either empty or holds one error of a kind known by
// its type identity: the kind's name text with its length and CRC-32.
struct GANDE_ERRC_TYPE_INFO {
    const char* name;
    std::size_t length;
    std::uint32_t crc;
    bool operator==(const GANDE_ERRC_TYPE_INFO& other) const;
};

class GANDE_EXPORT GANDE_ERRC_STATE {
public:
    GANDE_ERRC_STATE() = default;
    // Holds an error of kind MSG_E_ERRC owning `msg` (internal error "m_msg_e"
    // for null).
    static GANDE_ERRC_STATE from_msg(MSG_E* msg);
    GANDE_ERRC_STATE(GANDE_ERRC_STATE&& other) noexcept;
    GANDE_ERRC_STATE& operator=(GANDE_ERRC_STATE&& other) noexcept;
    ~GANDE_ERRC_STATE();

    bool empty() const { return m_msg == nullptr; }
    const GANDE_ERRC_TYPE_INFO* get_type_info() const { return m_type_info; }
    // The error's text; internal error for an empty state.
    std::string get_text() const;
    // Posts the held error: its own message for a MSG_E_ERRC. Internal errors
    // for an empty state or one without type identity.
    void post();
    // Forgets the error (deleting its message).
    void destroy();

private:
    const GANDE_ERRC_TYPE_INFO* m_type_info = nullptr;
    MSG_E* m_msg = nullptr;
};

namespace GANDE_TOV_WIRELUT {

// ---- insertion at partition boundaries -------------------------------------------
// The wire-LUT stage's entry: every partition of the current design. True
// when every partition was handled without error.
GANDE_EXPORT bool insert_wireluts();
// Inside the given netlist, whatever its partition's kind.
GANDE_EXPORT bool insert_wireluts(KRB_ATOM_NETLIST* netlist);

// Nothing for a partition of no listed kind; otherwise whether the wire-LUTs
// go in the parent partition (functional safety) or inside it.
GANDE_EXPORT std::optional<bool> get_wirelut_side(const TOV_PARTITION* partition);
GANDE_EXPORT std::string get_partition_type_name(const TOV_PARTITION* partition);
GANDE_EXPORT bool insert_wireluts_in_partition(TOV_PARTITION* partition, int family, GANDE_DESIGN* design);
GANDE_EXPORT bool insert_wireluts_in_netlist(KRB_ATOM_NETLIST* netlist, int family, GANDE_DESIGN* design,
                                             bool insert_wl_in_parent_partition);
GANDE_EXPORT bool check_mixed_global_local_inputs(KRB_ATOM_NETLIST* netlist);
GANDE_EXPORT bool check_output_ports_global_use(KRB_ATOM_NETLIST* netlist);
GANDE_EXPORT bool check_output_port_global_use(KRB_ATOM_BOUNDARY_PORT* port, KRB_ATOM_NETLIST* netlist);
GANDE_EXPORT void add_name_locations_to_msg(MSG_POST* msg, const ZAL_INSTANCE_NAME* name);
GANDE_EXPORT bool is_boundary_port_global(const KRB_ATOM_BOUNDARY_PORT* port);
GANDE_EXPORT bool is_global_source_atom(const KRB_ATOM_NODE* atom);
GANDE_EXPORT bool needs_wirelut(const KRB_ATOM_BOUNDARY_PORT* port, bool insert_wl_in_parent_partition);
GANDE_EXPORT void insert_wirelut_at_boundary_port(KRB_ATOM_BOUNDARY_PORT* port, int family, GANDE_DESIGN* design,
                                                  bool insert_wl_in_parent_partition);
GANDE_EXPORT KRB_ATOM_NODE* create_wirelut_atom(KRB_ATOM_BOUNDARY_PORT* port, int family, GANDE_DESIGN* design,
                                                bool insert_wl_in_parent_partition);
GANDE_EXPORT void connect_wirelut_at_boundary_port(KRB_ATOM_NODE* wirelut, KRB_ATOM_BOUNDARY_PORT* port,
                                                   bool insert_wl_in_parent_partition);
GANDE_EXPORT void insert_wirelut_after_oterm(KRB_ATOM_OTERM* driver, KRB_ATOM_ITERM* wl_iterm,
                                             KRB_ATOM_OTERM* wl_oterm);
GANDE_EXPORT void insert_wirelut_before_iterm(KRB_ATOM_ITERM* sink, KRB_ATOM_ITERM* wl_iterm,
                                              KRB_ATOM_OTERM* wl_oterm);
GANDE_EXPORT bool verify_preserved_partition_wireluts(TOV_PARTITION* partition, bool insert_wl_in_parent_partition);
GANDE_EXPORT GANDE_ERRC_STATE find_missing_wirelut_error(TOV_PARTITION* partition,
                                                         bool insert_wl_in_parent_partition);

// ---- constraints and back-annotation ---------------------------------------------
// Turns location indexes into names and back, reads placements and adds
// location constraints for the wire-LUT passes.
class GANDE_EXPORT LOCATION_CONSTRAINT_HELPER {
public:
    virtual ~LOCATION_CONSTRAINT_HELPER() = default;
    virtual void get_location_name(std::uint32_t location_index, std::string& name) const = 0;
    virtual bool parse_location_name(const std::string& name, int& element, std::uint32_t& location_index) const = 0;
    virtual void get_placed_position(const KRB_ATOM_NODE* atom, int& x, int& y, int& z) const = 0;
    virtual bool may_add_location_constraint(const KRB_ATOM_NODE* atom, const BOXAL_LOCATION_CONSTRAINT& constraint,
                                             int source) const = 0;
    virtual void add_location_constraint(const KRB_ATOM_NODE* atom, const BOXAL_LOCATION_CONSTRAINT& constraint,
                                         int source) = 0;
    virtual void notify_atom_modified(const KRB_ATOM_NODE* atom) = 0;
};

// The candidate of a boundary port: its direction and the wire-LUT found.
struct WIRELUT_CANDIDATE {
    bool is_input = false;
    KRB_ATOM_NODE* wirelut = nullptr;
};
// The terminal a wire-LUT's location is written on: exactly one is set.
struct ANNOTATED_TERMINAL {
    KRB_ATOM_ITERM* iterm = nullptr;
    KRB_ATOM_OTERM* oterm = nullptr;
};

GANDE_EXPORT bool constrain_wireluts(int family);
GANDE_EXPORT void backannotate_wireluts();
// The same over a helper of the caller's.
GANDE_EXPORT bool constrain_wireluts_with(int family, LOCATION_CONSTRAINT_HELPER& helper);
GANDE_EXPORT void backannotate_wireluts_with(LOCATION_CONSTRAINT_HELPER& helper);
// The back-annotated locations go with the compile's database for the next
// compile of the design in the same folder. Save answers how many were
// written, or -1 (a warning says why) when the file can't be written.
GANDE_EXPORT int save_wirelut_locations();
// Before the first constraining: takes over what the previous compile saved,
// for the terminals the design still has. False after a user error naming
// the file (and, for an entry, its terminal and value) when the file is
// damaged or names a place no wire-LUT can take.
GANDE_EXPORT bool restore_wirelut_locations();
GANDE_EXPORT bool constrain_pr_wirelut_location_and_port_map(KRB_ATOM_NETLIST* netlist, int family,
                                                             bool insert_wl_in_parent_partition,
                                                             LOCATION_CONSTRAINT_HELPER& helper);
GANDE_EXPORT void annotate_pr_wirelut_location_and_port_map(KRB_ATOM_NETLIST* netlist,
                                                            bool insert_wl_in_parent_partition,
                                                            LOCATION_CONSTRAINT_HELPER& helper);
GANDE_EXPORT std::optional<WIRELUT_CANDIDATE> get_pr_wirelut_candidate(const KRB_ATOM_BOUNDARY_PORT* port,
                                                                        bool insert_wl_in_parent_partition);
GANDE_EXPORT ANNOTATED_TERMINAL get_annotated_terminal(const KRB_ATOM_BOUNDARY_PORT* port,
                                                       bool insert_wl_in_parent_partition);
GANDE_EXPORT bool apply_pr_wirelut_location_and_port_map(const KRB_ATOM_LOGICAL_PORT& port, KRB_ATOM_NODE* wirelut,
                                                         int family, LOCATION_CONSTRAINT_HELPER& helper);
GANDE_EXPORT void annotate_pr_wirelut_location(KRB_ATOM_ITERM* iterm, KRB_ATOM_NODE* wirelut,
                                               bool insert_wl_in_parent_partition,
                                               LOCATION_CONSTRAINT_HELPER& helper);
GANDE_EXPORT void annotate_pr_wirelut_location(KRB_ATOM_OTERM* oterm, KRB_ATOM_NODE* wirelut,
                                               bool insert_wl_in_parent_partition,
                                               LOCATION_CONSTRAINT_HELPER& helper);

// ---- verification of an interface partition -----------------------------------------
GANDE_EXPORT bool wireluts_inserted_properly(const KRB_ATOM_NETLIST& netlist);

// ---- numbered wire-LUTs: UTPL LUTRAM paths and dangling ports ------------------------
enum class NUMBERED_WIRELUT_KIND : int {
    UTPL_OUTPUT_PORT = 0,
    UTPL_INPUT_PORT = 1,
    DANGLING_OUTPUT_PORT = 2,
    DANGLING_INPUT_PORT = 3,
};

GANDE_EXPORT bool insert_wirelut_for_utpl_lutram_parent_partition_in_design(TOV_DESIGN& design);
GANDE_EXPORT bool insert_wirelut_for_utpl_lutram_child_partition_in_design(TOV_DESIGN& design);
GANDE_EXPORT std::optional<std::uint64_t> insert_wireluts_for_utpl_lutram_in_parent(KRB_ATOM_NETLIST& netlist,
                                                                                     int family, GANDE_DESIGN* design);
GANDE_EXPORT std::optional<std::uint64_t> insert_wireluts_for_utpl_lutram_in_child(KRB_ATOM_NETLIST& netlist,
                                                                                    int family, GANDE_DESIGN* design);
GANDE_EXPORT bool output_port_feeds_utpl_lutram_in_parent(const KRB_ATOM_BOUNDARY_PORT* port);
GANDE_EXPORT bool input_port_feeds_utpl_lutram_in_child(const KRB_ATOM_BOUNDARY_PORT* port);
GANDE_EXPORT void insert_utpl_lutram_wirelut_in_parent(KRB_ATOM_BOUNDARY_PORT* port, int family, GANDE_DESIGN* design);
GANDE_EXPORT void insert_utpl_lutram_wirelut_in_child(KRB_ATOM_BOUNDARY_PORT* port, int family, GANDE_DESIGN* design);
GANDE_EXPORT KRB_ATOM_NODE* create_numbered_wirelut(NUMBERED_WIRELUT_KIND kind, const KRB_ATOM_NODE* reference,
                                                    KRB_ATOM_NETLIST* netlist, KRB_ATOM_OTERM* source, int family,
                                                    GANDE_DESIGN* design);
GANDE_EXPORT void wirelut_debug(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

GANDE_EXPORT bool insert_wirelut_to_complete_dangling_output_ports_in_design(TOV_DESIGN& design);
GANDE_EXPORT bool insert_wirelut_to_complete_dangling_input_ports_in_design(TOV_DESIGN& design);
GANDE_EXPORT std::optional<std::uint64_t> insert_wirelut_to_complete_dangling_output_ports(KRB_ATOM_NETLIST& netlist,
                                                                                           int family,
                                                                                           GANDE_DESIGN* design);
GANDE_EXPORT std::optional<std::uint64_t> insert_wirelut_to_complete_dangling_input_ports(KRB_ATOM_NETLIST& netlist,
                                                                                          int family,
                                                                                          GANDE_DESIGN* design);
GANDE_EXPORT bool insert_wirelut_for_dangling_output_port(KRB_ATOM_OTERM* bb_oterm, int family, GANDE_DESIGN* design);
GANDE_EXPORT bool insert_wirelut_for_dangling_input_port(KRB_ATOM_BOUNDARY_PORT* port, int family,
                                                         GANDE_DESIGN* design);
GANDE_EXPORT bool is_sink_lut_insertion_on(const TOV_PARTITION* partition);
GANDE_EXPORT bool is_source_mapped_in_partition(const TOV_DESIGN& design, const KRB_ATOM_OTERM* source);

// Tests only: the numbered names start again at 0 (the product never resets
// them).
GANDE_EXPORT void reset_numbered_wirelut_counters_for_test();

} // namespace GANDE_TOV_WIRELUT
