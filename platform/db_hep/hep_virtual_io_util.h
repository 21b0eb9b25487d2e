#pragma once
// Virtual I/O: pins the user asked to keep inside the device (assignment
// VIRTUAL_PIN).
class ZAL_INSTANCE_NAME;

class HEP_VIRTUAL_IO_UTIL {
public:
    HEP_VIRTUAL_IO_UTIL() = delete;
    // Whether the name carries a user's (not a default) VIRTUAL_PIN
    // assignment that is on ("ON" or "TRUE", in any case). False for a
    // null name.
    static bool has_user_vio_assignment(const ZAL_INSTANCE_NAME* name);
    // Marks that assignment as used, once the pin became virtual I/O.
    static void mark_user_vio_assignment_used(const ZAL_INSTANCE_NAME* name);
};
