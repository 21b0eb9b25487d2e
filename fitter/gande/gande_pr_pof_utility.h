#pragma once
// The identifier a reconfigurable persona's programming file must match.
// Its 32-bit form is held by 32 registers of the static region (data input
// tied to VCC for a set bit, to a ground cell for a clear one) and stored as
// "0x" and 8 hexadecimal digits in the host netlist's PRPOF_ID_VALUE
// assignment; its digest form (32 bytes) is stored there as 64 hexadecimal
// digits. The identifier is set in netlists that may change and checked in
// those that may not.
#include "fitter/gande/gande_export.h"

#include <cstdint>
#include <string>

class KRB_ATOM_NETLIST;
class LUZ_ATOM_MOD_UTILITY;
class TOV_DESIGN;
class ZAL_INSTANCE_NAME;

class GANDE_EXPORT GANDE_PR_POF_UTILITY {
public:
    // Sets or checks the 32-bit identifier of every host netlist and, under
    // the hierarchical scheme, writes "<revision>.hpr_pof_id.txt" into the
    // project output folder. False after a user error: a host netlist whose
    // registers or stored identifier cannot carry one, a revision name that
    // is no plain file name.
    static bool process_prpof_id();
    // True when the fit stores digest identifiers of the design's partitions:
    // the switch on and a chip of the family that takes them.
    static bool digests_apply(const TOV_DESIGN* design);
    // A preserved partition that hosts reconfigurable partitions keeps the
    // digest of the compile it comes from: its stored text must be empty or
    // 64 hexadecimal digits. False after the user error naming the first
    // partition whose text is neither.
    static bool check_stored_digests();
    static void check_prpof_id(const KRB_ATOM_NETLIST* netlist, std::uint32_t& id);
    static void set_prpof_id(LUZ_ATOM_MOD_UTILITY* amu, KRB_ATOM_NETLIST* netlist, std::uint32_t id);
    // The stored digest (32 raw bytes); without one a warning, and the
    // digest is left as it was.
    static void check_prpof_id(const KRB_ATOM_NETLIST* netlist, std::string& digest);
    static void set_prpof_id(KRB_ATOM_NETLIST* netlist, const std::string& digest);

    // The stored 32-bit identifier text of an instance, read strictly.
    static std::uint32_t read_prpof_id_value(const ZAL_INSTANCE_NAME* instance);
    // 64 hexadecimal digits to 32 bytes; empty text gives no bytes; any other
    // text is an internal error.
    static std::string hex_string_to_bytes(const std::string& text);
    // The readers behind the two above, without side effects: the value of
    // an identifier text ("0x" in either case, then exactly 8 hexadecimal
    // digits), or the condition it fails; the bytes of a digest text (empty,
    // or exactly 64 hexadecimal digits), or false.
    static const char* parse_prpof_id_text(const std::string& text, std::uint32_t* id);
    static bool parse_digest_text(const std::string& text, std::string* bytes);
    // Writes the identifier file of the design; false after a user error.
    static bool write_hpr_pof_id_file(const TOV_DESIGN* design);
};
