#pragma once
// The part of the timing-netlist builder through which timing nodes and
// edges are found or created: build mode creates what is missing, update
// mode creates nothing and treats anything missing as a mismatch between
// the stored timing netlist and the design. A mismatch during a block visit
// that carries a design snapshot first writes the snapshots to files so the
// difference can be inspected.
#include "vrl/dax/dax_export.h"

#include <string>

class ROZ_NETLIST;

class DAX_EXPORT DAX_ROZ_NETLIST_WRITER {
public:
    explicit DAX_ROZ_NETLIST_WRITER(ROZ_NETLIST* netlist) : m_netlist(netlist) {}

    ROZ_NETLIST* get_netlist() const { return m_netlist; }
    bool update_roz_only() const { return m_update; }
    void set_update_roz_only(bool on) { m_update = on; }

    // The snapshot window of one block visit: its name, the stored snapshot
    // of that name (null when none) and the visit's new one.
    void begin_snapshot(const std::string& name, const std::string* stored, const std::string* fresh);
    void end_snapshot();
    // The file a mismatch writes the new snapshot to: the name keeps only
    // letters, digits, '.', '-' and '_' (anything else becomes '_').
    static std::string snapshot_file_name(const std::string& name);

    // Ends the run with an internal error carrying the message; inside a
    // snapshot window it first writes the snapshot files and says what they
    // show.
    [[noreturn]] void raise_update_error(const std::string& message) const;

private:
    ROZ_NETLIST* m_netlist = nullptr;
    bool m_update = false;
    std::string m_snapshot_name;
    const std::string* m_stored_snapshot = nullptr;
    const std::string* m_new_snapshot = nullptr;
};
