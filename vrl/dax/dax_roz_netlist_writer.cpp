/*
 * Keeps the snapshot window of a block visit and ends the run when an update finds a mismatch.
 * begin_snapshot opens the window, raise_update_error compares the two snapshots held in it to
 * choose which files to write and what to add to the message, and end_snapshot closes it. A null
 * new snapshot means no window is open, and the message then goes out unchanged.
 */
#include "vrl/dax/dax_roz_netlist_writer.h"

#include "kfm_msg/msg_internal_error.h"
#include "vrl/dax/dax_debug.h"
#include "vrl/dax/dax_re_tree_node.h"

#include <cstdio>

namespace {

constexpr const char* DAX_RNW_SOURCE = "vrl/dax/dax_roz_builder";

// Writes the bytes, replacing an earlier file; never through a symbolic
// link. False when the file can't be written.
bool dax_rnw_write(const std::string& path, const std::string& bytes)
{
    std::FILE* file = dax_re_open_dump_file(path, false);
    if (file == nullptr) return false;
    // A short write is remembered rather than returned at once, so the file is still closed.
    // fclose is tested too because it flushes buffered bytes and can be the first call to report a
    // full disk.
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

std::string dax_rnw_written(const std::string& path, const std::string& bytes)
{
    if (dax_rnw_write(path, bytes)) return path;
    return path + " (could not be written)";
}

} // namespace

void DAX_ROZ_NETLIST_WRITER::begin_snapshot(const std::string& name, const std::string* stored,
                                            const std::string* fresh)
{
    // The name is copied, but both snapshots are held by pointer, so the caller's strings must
    // stay alive and in place until end_snapshot.
    m_snapshot_name = name;
    m_stored_snapshot = stored;
    m_new_snapshot = fresh;
}

void DAX_ROZ_NETLIST_WRITER::end_snapshot()
{
    m_snapshot_name.clear();
    m_stored_snapshot = nullptr;
    m_new_snapshot = nullptr;
}

std::string DAX_ROZ_NETLIST_WRITER::snapshot_file_name(const std::string& name)
{
    std::string file = "roz_design_snapshot.";
    for (char c : name) {
        // Works byte by byte: "top|u1" gives "roz_design_snapshot.top_u1.json", and a character of
        // several bytes becomes several underscores.
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                          c == '-' || c == '_';
        file += keep ? c : '_';
    }
    return file + ".json";
}

void DAX_ROZ_NETLIST_WRITER::raise_update_error(const std::string& message) const
{
    // Must stay first: the code below dereferences m_new_snapshot and relies on this error not
    // returning.
    if (m_new_snapshot == nullptr) DAX_INTERNAL_ERROR(message, DAX_RNW_SOURCE);
    const std::string file = snapshot_file_name(m_snapshot_name);
    const std::string& name = m_snapshot_name;
    if (m_stored_snapshot == nullptr) {
        const std::string fresh = dax_rnw_written(file, *m_new_snapshot);
        DAX_INTERNAL_ERROR(message + ". Missing design snapshot in update mode for " + name + ", dumped new: " + fresh,
                           DAX_RNW_SOURCE);
    }
    if (*m_stored_snapshot != *m_new_snapshot) {
        // The stored text goes beside the new one with ".base" added, so the two files can be
        // compared. A failed write only changes the wording of the message and does not hide the
        // mismatch.
        const std::string base = dax_rnw_written(file + ".base", *m_stored_snapshot);
        const std::string fresh = dax_rnw_written(file, *m_new_snapshot);
        DAX_INTERNAL_ERROR(message + ". Mismatched design snapshot in update mode for " + name + ", dumped new: " +
                               fresh + " base: " + base,
                           DAX_RNW_SOURCE);
    }
    // Equal snapshots mean the recorded design text does not explain the mismatch, so no file is
    // written and only the size is reported.
    DAX_INTERNAL_ERROR(message + ". Design snapshot " + name + " matched (" + std::to_string(m_new_snapshot->size()) +
                           " bytes)",
                       DAX_RNW_SOURCE);
}
