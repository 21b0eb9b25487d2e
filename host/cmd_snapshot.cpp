// veltrim snapshot --design DESIGN.json --part NAME OUT: writes the design
// snapshot of a loaded design (its slow corner) to OUT.
// veltrim snapshot FILE [--save OUT]: loads a snapshot into a fake compile of
// its part, summarises what it rebuilt and, with --save, writes it again.
#include "host/host_app.h"

#include "comp_zof_facade/cmp_facade.h"
#include "comp_zof_facade/zof_fake_environment.h"
#include "db_krb_atom/krb_atom_netlist_all.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_krb_mgr/krb_design_loader.h"
#include "kfm_fio/fio_atomic_file.h"
#include "kfm_msg/msg.h"
#include "kfm_msg/msg_internal_error.h"
#include "vrl/dax/dax_design_snapshot.h"

#include <fstream>
#include <memory>

namespace {

const char* const USAGE = "usage: veltrim snapshot --design DESIGN.json --part NAME OUT | veltrim snapshot FILE [--save OUT]";

void cmd_snapshot_post_error(const std::string& text)
{
    MSG_E msg;
    msg.fill_text(text);
    msg.post();
}

// Written next to PATH and renamed over it once whole: a failed write, even
// onto the file the snapshot was loaded from, leaves what was there.
bool write_snapshot(const DAX_DESIGN_SNAPSHOT& snapshot, const std::string& path)
{
    FIO_ATOMIC_FILE file(path);
    if (file.open()) {
        snapshot.save_filtered(file.stream(), DAX_DESIGN_SNAPSHOT::FILTER());
        if (file.commit()) return true;
    }
    cmd_snapshot_post_error("Can't write snapshot file " + path + ": " + file.reason());
    return false;
}

std::size_t count_atoms(const KRB_ATOM_NETLIST* netlist)
{
    std::size_t atoms = 0;
    if (netlist == nullptr) return 0;
    for (const KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL)) {
        (void)atom;
        ++atoms;
    }
    return atoms;
}

bool save_design(const std::string& design_path, const std::string& part, const std::string& out_path,
                 std::ostream& out)
{
    std::unique_ptr<KRB_DESIGN_DESCRIPTION> design = KRB_DESIGN_LOADER::load(design_path);
    if (!design) return false;
    CMP_FACADE* cmp = zof_create_fake_fitter_environment_for_design(*design, part);
    if (cmp == nullptr) return false;
    bool written = false;
    {
        DAX_DESIGN_SNAPSHOT snapshot;
        snapshot.initialize_from_veltrim_design(
            cmp, {ROZ_TIMING_MODEL::create_default_timing_model(cmp, DAT_SLOW_MODEL)},
            DAX_DELAY_ANNOTATOR::POST_FITTING, false, false);
        written = write_snapshot(snapshot, out_path);
        if (written)
            out << "Wrote the snapshot of design " << design->name << " on part " << cmp->get_part_name() << " ("
                << count_atoms(snapshot.get_netlist()) << " atoms) to " << out_path << "\n";
    }
    zof_destroy_fake_fitter_environment();
    return written;
}

bool load_snapshot(const std::string& path, const std::string& save_path, std::ostream& out)
{
    const std::string not_regular = fio_not_a_regular_file(path);
    if (!not_regular.empty()) {
        cmd_snapshot_post_error("Can't read snapshot file " + path + ": it " + not_regular);
        return false;
    }
    DAX_DESIGN_SNAPSHOT snapshot;
    try {
        if (!snapshot.load(path)) {
            cmd_snapshot_post_error("Can't read snapshot file " + path + ": it is missing, empty or uses an unsupported wedge key");
            return false;
        }
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
        cmd_snapshot_post_error("Snapshot file " + path + ", " + DAX_DESIGN_SNAPSHOT::describe_load_fault(e.condition()));
        return false;
    }
    // What can't be saved is refused before anything is written.
    if (!save_path.empty() && (snapshot.get_facade() == nullptr || snapshot.get_chip_entry() == nullptr)) {
        cmd_snapshot_post_error("Snapshot file " + path + " names no \"part\": there is nothing to save to " + save_path);
        return false;
    }

    const KRB_ROUTING_MODEL_TRANSFER_PACKAGE& networks = snapshot.get_re_networks();
    auto nodes = [](const KRB_ROUTING_MODEL_TRANSFER_PACKAGE::RE_NETWORK* n) { return n ? n->num_nodes() : 0; };
    out << "Snapshot: " << path << "\n";
    out << "Part: " << (snapshot.get_facade() ? snapshot.get_facade()->get_part_name() : std::string("(none)")) << "\n";
    out << "Corners:";
    for (const ROZ_TIMING_MODEL& model : snapshot.get_timing_models())
        out << " " << model.get_debug_string() << " (" << model.get_voltage() << " mV, " << model.get_temperature()
            << " C)";
    out << "\n";
    out << "Invoke mode: " << DAX_DELAY_ANNOTATOR::get_invoke_mode_string(snapshot.get_invoke_mode()) << "\n";
    out << "Atoms: " << count_atoms(snapshot.get_netlist()) << "\n";
    out << "Connections without a driver: " << snapshot.get_pending_sources().size() << "\n";
    out << "Routing elements: crf " << nodes(networks.m_crf_network) << ", blc " << nodes(networks.m_blc_network)
        << ", fcd " << nodes(networks.m_fcd_network) << "\n";
    if (snapshot.get_chip_entry() != nullptr)
        out << "Power-supply voltages: " << snapshot.get_chip_entry()->get_power_supply_voltages().size() << "\n";
    if (!save_path.empty()) {
        if (!write_snapshot(snapshot, save_path)) return false;
        out << "Wrote " << save_path << "\n";
    }
    return true;
}

bool run_snapshot(const std::vector<std::string>& args, std::ostream& out)
{
    std::string design, part, save, positional;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--design" || a == "--part" || a == "--save") {
            if (i + 1 >= args.size()) {
                cmd_snapshot_post_error("Option " + a + " needs a value; " + USAGE);
                return false;
            }
            (a == "--design" ? design : a == "--part" ? part : save) = args[++i];
        } else if (!a.empty() && a[0] == '-') {
            cmd_snapshot_post_error("Unknown option " + a + " of snapshot; " + USAGE);
            return false;
        } else if (positional.empty()) {
            positional = a;
        } else {
            cmd_snapshot_post_error(std::string("snapshot takes one file; ") + USAGE);
            return false;
        }
    }
    if (positional.empty()) {
        cmd_snapshot_post_error(std::string("snapshot needs a file; ") + USAGE);
        return false;
    }
    if (!design.empty()) {
        if (!save.empty()) {
            cmd_snapshot_post_error(std::string("--save goes with loading a snapshot, not with --design; ") + USAGE);
            return false;
        }
        return save_design(design, part, positional, out);
    }
    if (!part.empty()) {
        cmd_snapshot_post_error(std::string("--part goes with --design; ") + USAGE);
        return false;
    }
    return load_snapshot(positional, save, out);
}

} // namespace

void host_register_snapshot_command(HOST_APP& app)
{
    app.add_command({"snapshot", "snapshot --design DESIGN.json --part NAME OUT | snapshot FILE [--save OUT]",
                     "write the timing snapshot of a design, or load one, summarise it and write it again",
                     run_snapshot,
                     "Arguments:\n"
                     "  --design DESIGN.json --part NAME OUT   load the design and write its timing snapshot (slow corner) to OUT\n"
                     "  FILE                                   load the snapshot FILE and summarise what it rebuilt\n"
                     "  --save OUT                             with FILE: write the loaded snapshot again to OUT\n"
                     "\nExample:\n"
                     "  veltrim snapshot --design platform/data/designs/counter.json --part KVS10 counter.snap\n"
                     "  veltrim snapshot counter.snap --save again.snap\n"});
}
