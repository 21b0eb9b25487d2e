// The annotator's debug dumps around each pass: a design snapshot of the
// request before it, the atom list of an incremental pass, and after it the
// timing netlist of each corner and the stored power values. All files go
// to the working folder and share one process-wide dump number, which only
// the post dump advances.
#include "vrl/dax/dax_delay_annotator.h"

#include "kfm_fio/fio_atomic_file.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "vrl/dax/dax_debug.h"
#include "vrl/dax/dax_design_snapshot.h"
#include "vrl_roz/roz_corner_manager.h"
#include "vrl_roz/roz_netlist.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <sys/stat.h>

namespace {

const char* const DAX_DELAY_ANNOTATOR_DUMP_SOURCE = "vrl/dax/dax_delay_annotator";

// The snapshot switch is read at every dump: the fitter turns it on for one
// creation of the timing facade (a single design snapshot) and off again.
// The other two are read once at load.
struct DUMP_SWITCHES {
    bool in_dax_tool = false;
    bool dump_manager = false;
};

bool dump_design_snapshot_on() { return cfg_is_on("dax_dump_design_snapshot", false); }

DUMP_SWITCHES read_dump_switches()
{
    DUMP_SWITCHES s;
    s.in_dax_tool = cfg_is_on("dax_in_dax_tool", false);
    s.dump_manager = cfg_is_on("dax_dump_manager", false);
    return s;
}

DUMP_SWITCHES& dump_switches()
{
    static DUMP_SWITCHES s = read_dump_switches();
    return s;
}

const bool s_dump_switches_read = (dump_switches(), true);

int s_dump_number = 0;

bool snapshot_dumps_on()
{
    const DUMP_SWITCHES& s = dump_switches();
    return dump_design_snapshot_on() && !s.in_dax_tool;
}

// A dump never follows a symbolic link: a link planted in the working
// folder must not redirect what we write.
bool is_symbolic_link(const std::string& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// Opens a dump file for writing (a temporary file renamed over PATH by
// commit_dump); not open (nothing written) when the path is a symbolic link.
void open_dump(FIO_ATOMIC_FILE& out)
{
    if (is_symbolic_link(out.path())) {
        dax_debug_printf("Not writing %s: it is a symbolic link", out.path().c_str());
        return;
    }
    if (!out.open()) dax_debug_printf("%s", out.error().c_str());
}

void commit_dump(FIO_ATOMIC_FILE& out)
{
    if (!out.commit()) dax_debug_printf("%s", out.error().c_str());
}

// Keeps letters, digits, '-', '_' and '.' of a text that goes into a file
// name; anything else becomes '_'.
std::string file_name_text(const std::string& text)
{
    std::string kept = text;
    for (char& c : kept) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                        c == '_' || c == '.';
        if (!ok) c = '_';
    }
    return kept;
}

} // namespace

void dax_delay_annotator_reset_dumps_for_test()
{
    dump_switches() = read_dump_switches();
    s_dump_number = 0;
}

int dax_delay_annotator_get_dump_number() { return s_dump_number; }

void DAX_DELAY_ANNOTATOR::dump_pre_annotation(bool store_power_info) const
{
    if (!snapshot_dumps_on()) return;
    const std::string path = "dax_design_snapshot" + std::to_string(s_dump_number) + ".json";
    FIO_ATOMIC_FILE out(path);
    open_dump(out);
    if (!out.is_open()) return;
    if (m_chip_entry != nullptr && m_chip_entry->get_atom_netlist() != nullptr) {
        dax_debug_printf("Dumping design snapshot to %s", path.c_str());
        DAX_DESIGN_SNAPSHOT snapshot;
        snapshot.initialize_from_veltrim_design(m_facade, m_timing_models, m_invoke_mode, store_power_info,
                                                m_retimer_mode);
        snapshot.set_re_networks(m_re_networks);
        snapshot.save_filtered(out.stream(), DAX_DESIGN_SNAPSHOT::FILTER());
    } else {
        dax_debug_printf("NULL atom netlist while trying to dump %s", path.c_str());
    }
    commit_dump(out);
}

void DAX_DELAY_ANNOTATOR::dump_incremental_atom_list(const std::vector<KRB_ATOM_NODE*>& atoms,
                                                     const char* pass_name) const
{
    if (!snapshot_dumps_on()) return;
    const std::string path =
        "dax_" + file_name_text(pass_name != nullptr ? pass_name : "") + "_atom_list" + std::to_string(s_dump_number) + ".json";
    FIO_ATOMIC_FILE out(path);
    open_dump(out);
    if (!out.is_open()) return;
    dax_debug_printf("Dumping incremental atom list to %s", path.c_str());
    DAX_DESIGN_SNAPSHOT::save_incremental_atom_list(out.stream(), atoms);
    commit_dump(out);
}

void DAX_DELAY_ANNOTATOR::dump_post_annotation() const
{
    const DUMP_SWITCHES& s = dump_switches();
    if (snapshot_dumps_on() || s.dump_manager) {
        if (m_netlist == nullptr) DAX_INTERNAL_ERROR("m_netlist", DAX_DELAY_ANNOTATOR_DUMP_SOURCE);
        for (const ROZ_TIMING_MODEL& model : m_timing_models) {
            const std::string path = "dax_design_snapshot" + std::to_string(s_dump_number) + "_" +
                                     file_name_text(model.get_debug_string()) + "_netlist_base";
            if (is_symbolic_link(path)) {
                dax_debug_printf("Not writing %s: it is a symbolic link", path.c_str());
                continue;
            }
            dax_debug_printf("Dumping ROZ_NETLIST to %s", path.c_str());
            m_netlist->dump_netlist(path, m_netlist->get_corner_manager()->get_internal_corner(model), 0);
        }
    }
    if (dump_design_snapshot_on() && m_power_info.size() != 0) {
        const std::string corner = m_timing_models.empty() ? std::string() : m_timing_models.front().get_debug_string();
        const std::string path = "dax_power_info" + std::to_string(s_dump_number) + "_" + file_name_text(corner);
        FIO_ATOMIC_FILE out(path);
        open_dump(out);
        if (out.is_open()) {
            for (const auto& [gid, info] : m_power_info)
                out.stream() << gid << ' ' << info.m_rise_slew << ' ' << info.m_fall_slew << ' ' << info.m_load_cap
                             << '\n';
            commit_dump(out);
        }
    }
    if (!cfg_is_on("dax_do_not_increment_dump_count", false)) ++s_dump_number;
}
