#pragma once
// Sets the I/O standard of an I/O pad atom for a reason and brings the
// pad's dependent settings (slew rate, bus hold, drive strengths, current
// strength, terminations, pre-emphasis, differential output voltage, VREF)
// into line with the standard and the user's assignments. Every change to
// an atom goes through the flow environment's atom-modification utility.
#include "periph/pex/pex_export.h"
#include "vlg_dev/dev_enums.h"

class DEV_PAD_INFO;
class HEP_ATOM_IO;
class HEP_MSGR;
class KRB_ATOM_NODE;
class LUZ_ATOM_MOD_MANAGER;
class LUZ_ATOM_MOD_UTILITY;
class PEX_IO_STANDARD_UTIL;

class PEX_EXPORT PEX_IO_STANDARD_CHANGER {
public:
    enum REASON : int {
        // The standard the user assigned; the requested standard must be NONE.
        USER_ASSIGNMENT = 0,
        // The requested standard, only when the user assigned none.
        DEFAULT_IO_STANDARD = 1,
        // The requested standard whatever the user assigned; not NONE.
        FITTER_CREATED_IO = 2,
    };

    // Needs the periphery flow environment and a current device.
    PEX_IO_STANDARD_CHANGER();
    virtual ~PEX_IO_STANDARD_CHANGER();
    PEX_IO_STANDARD_CHANGER(const PEX_IO_STANDARD_CHANGER&) = delete;
    PEX_IO_STANDARD_CHANGER& operator=(const PEX_IO_STANDARD_CHANGER&) = delete;

    // Changes the pad's standard, then legalises its settings (both always
    // run); true when both succeeded. Without a messenger the messages are
    // posted before returning; a caller's messenger is left unposted.
    bool change_io_standard_and_legalize(KRB_ATOM_NODE* atom, REASON reason, HEP_MSGR* msgr,
                                         DEV_IO_STANDARD_ENUM new_io_standard);
    // The standard the user assigned to the pad; NONE when none.
    DEV_IO_STANDARD_ENUM get_wob_io_standard(const KRB_ATOM_NODE* atom, HEP_MSGR* msgr);

    // Forgets the drive-strength bit count and the banner flag (tests).
    static void reset_for_test();

private:
    bool change_io_standard(KRB_ATOM_NODE* atom, REASON reason, DEV_IO_STANDARD_ENUM new_io_standard, HEP_MSGR* msgr);
    bool legalize_io_for_current_io_standard(KRB_ATOM_NODE* atom, REASON reason, HEP_MSGR* msgr);
    bool atom_property_change_allowed_by_wik(const KRB_ATOM_NODE* atom, HEP_MSGR* msgr) const;
    // The largest drive-strength bit count of the current device's pads,
    // worked out again when the current device changes.
    int get_number_of_drive_strength_bits();

    DEV_FAMILY_ENUM m_family = DEV_FAMILY_INVALID;
    PEX_IO_STANDARD_UTIL* m_io_standard_util = nullptr;
    HEP_ATOM_IO* m_hep_atom_io = nullptr;
    const DEV_PAD_INFO* m_pad_info = nullptr;
    LUZ_ATOM_MOD_MANAGER* m_mod_checker = nullptr;
    LUZ_ATOM_MOD_UTILITY* m_amu = nullptr;
};
