#pragma once
// Helpers shared by the wire-LUT passes (private to the fitter library).
#include <string>
#include <vector>

class KRB_ATOM_BOUNDARY_PORT;
class KRB_ATOM_ITERM;
class KRB_ATOM_OTERM;
class KRB_ATOM_NETLIST;
class KRB_ATOM_NODE;
class MSG_POST;

inline constexpr const char* WIRELUT_INSERTION_SOURCE = "gande_tov_wirelut_insertion";

// The boundary ports of a netlist (its own atoms answering is_port), in the
// netlist's order; a port atom without a boundary-port view is an internal
// error. Taken before any edit, so that atoms added meanwhile do not matter.
std::vector<KRB_ATOM_BOUNDARY_PORT*> wirelut_boundary_ports(const KRB_ATOM_NETLIST* netlist);
// The short hierarchical path of the netlist's name, "{ null }" without one.
std::string wirelut_netlist_name(const KRB_ATOM_NETLIST* netlist);
// A file-name-safe tag of the netlist for debug dumps.
std::string wirelut_file_tag(const KRB_ATOM_NETLIST* netlist);
// The short hierarchical path of an atom's name (its text without a name
// object).
std::string wirelut_short_name(const KRB_ATOM_NODE* atom);
// Marks a new wire-LUT don't-touch for the atom-modification manager and
// sets its node bits 42 and 55 (bit 55 only with `bit_55`).
void wirelut_mark_dont_touch(KRB_ATOM_NODE* wirelut, bool bit_55 = true);
// Posts a message with no report and deletes it.
void wirelut_post_and_delete(MSG_POST* msg);

// The first input and output terminal of an atom; null when it has none.
KRB_ATOM_ITERM* wirelut_first_iterm(const KRB_ATOM_NODE* atom);
KRB_ATOM_OTERM* wirelut_first_oterm(const KRB_ATOM_NODE* atom);

// A printf-style text (at most 511 characters) for internal-error texts
// built from names.
std::string wirelut_format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Opens a profiling bin of the module "GANDE" (tag value the largest signed
// 32-bit number) for the life of the object.
class WIRELUT_PROFILE_BIN {
public:
    explicit WIRELUT_PROFILE_BIN(const char* name);
    ~WIRELUT_PROFILE_BIN();
    WIRELUT_PROFILE_BIN(const WIRELUT_PROFILE_BIN&) = delete;
    WIRELUT_PROFILE_BIN& operator=(const WIRELUT_PROFILE_BIN&) = delete;

private:
    const char* m_name;
};
