// veltrim snapshot --design DESIGN.json --part NAME OUT: writes the design
// snapshot of a loaded design (its slow corner) to OUT.
// veltrim snapshot FILE [--save OUT]: loads a snapshot into a fake compile of
// its part, summarises what it rebuilt and, with --save, writes it again.
// Either write may keep only some atoms (by name, id or configuration
// instance, with their drivers or sinks) or routing elements, and the
// routing they use.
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

#include <algorithm>
#include <charconv>
#include <limits>
#include <fstream>
#include <memory>

namespace {

// A plain character pointer, so a message that starts with a literal must wrap it in std::string
// before adding this with +.
const char* const USAGE = "usage: veltrim snapshot --design DESIGN.json --part NAME OUT [FILTER] | veltrim snapshot FILE "
                          "[--save OUT [FILTER]]";

// What a write keeps, as the command line gives it.
struct SNAPSHOT_SELECTION {
    // Atoms can be picked by any mix of these three sets; one entry in any of them makes
    // selects_atoms() true.
    VEK_HASH_SET_LITE<std::string> atom_names;
    VEK_HASH_SET_LITE<int> atom_ids;
    VEK_HASH_SET_LITE<std::string> instances;
    // Routing elements don't count as an atom selection: the names go into the filter as they are,
    // and prepare_write checks what they bring in.
    std::vector<std::string> re_names;
    bool drivers = false, sinks = false;
    // Holds only the on/off switches. The atoms and routing element names are added by make_filter
    // to its own copy.
    DAX_DESIGN_SNAPSHOT::FILTER flags;

    bool selects_atoms() const { return atom_names.size() != 0 || atom_ids.size() != 0 || instances.size() != 0; }
    // True as soon as one filter option was given. run_snapshot uses it to refuse a filter when
    // nothing is written, and written_atoms to add "filtered". A new filter option has to be added
    // here too, or both would overlook it.
    bool any() const
    {
        return selects_atoms() || !re_names.empty() || drivers || sinks || flags.keep_sink_paths ||
               flags.include_parasitics || flags.anonymize_names || flags.stable_output || flags.complete_bcm_sets;
    }
};

void cmd_snapshot_post_error(const std::string& text)
{
    MSG_E msg;
    msg.fill_text(text);
    msg.post();
}

// The filter of a selection; false, with the error posted, when the atoms
// asked for match none of the snapshot (an empty atom set keeps everything).
bool make_filter(const DAX_DESIGN_SNAPSHOT& snapshot, const SNAPSHOT_SELECTION& selection,
                 DAX_DESIGN_SNAPSHOT::FILTER& filter)
{
    // Replaces the caller's filter as a whole, so nothing it held before remains.
    filter = selection.flags;
    filter.re_names = selection.re_names;
    if (!selection.selects_atoms()) {
        // Drivers and sinks are relative to the chosen atoms, so without a choice they would have
        // nothing to start from.
        if (selection.drivers || selection.sinks) {
            cmd_snapshot_post_error(std::string("--drivers and --sinks go with --atom, --atom-id or --instance; ") + USAGE);
            return false;
        }
        return true;
    }
    // Turns names, ids and instances into the atoms of this snapshot, which is why the snapshot
    // has to be built or loaded before the filter can be made.
    snapshot.get_atom_set_from_filter_strings(filter.atoms, selection.atom_names, selection.atom_ids,
                                              selection.instances, selection.drivers, selection.sinks);
    // Going on here with a mistyped --atom would write the whole design instead of the one atom
    // asked for.
    if (filter.atoms.empty()) {
        cmd_snapshot_post_error("No atom of the snapshot matches the --atom, --atom-id or --instance given");
        return false;
    }
    return true;
}

// The filter of a selection and the number of atoms it keeps; false, with
// the error posted, when it keeps nothing the user asked for.
bool prepare_write(const DAX_DESIGN_SNAPSHOT& snapshot, const SNAPSHOT_SELECTION& selection,
                   DAX_DESIGN_SNAPSHOT::FILTER& filter, std::size_t& atoms)
{
    if (!make_filter(snapshot, selection, filter)) return false;
    // Runs the filter once ahead of the write just to count. The count serves the check below and
    // the closing message, and an empty result is noticed before any file is opened.
    std::vector<const KRB_ATOM_NODE*> kept;
    snapshot.get_filtered_atom(kept, filter);
    atoms = kept.size();
    // Zero atoms is an error only together with --re. A snapshot that has no atoms may still be
    // written when no routing element was named.
    if (atoms == 0 && !filter.re_names.empty()) {
        cmd_snapshot_post_error("The routing elements given with --re join no atom of the snapshot (an unknown name "
                                "is reported above); nothing was written");
        return false;
    }
    return true;
}

// Written next to PATH and renamed over it once whole: a failed write, even
// onto the file the snapshot was loaded from, leaves what was there.
bool write_snapshot(const DAX_DESIGN_SNAPSHOT& snapshot, const std::string& path,
                    const DAX_DESIGN_SNAPSHOT::FILTER& filter)
{
    // The commit has to follow the complete save. A failed open and a failed commit both drop
    // through to the one message below, with the reason taken from the file object.
    FIO_ATOMIC_FILE file(path);
    if (file.open()) {
        snapshot.save_filtered(file.stream(), filter);
        if (file.commit()) return true;
    }
    cmd_snapshot_post_error("Can't write snapshot file " + path + ": " + file.reason());
    return false;
}

// " (N atoms, filtered)" after a filtered write, " (N atoms)" otherwise.
std::string written_atoms(std::size_t atoms, const SNAPSHOT_SELECTION& selection)
{
    // The word follows from the options given, not from the result: 12 atoms written with --stable
    // read " (12 atoms, filtered)" even if none was left out.
    return " (" + std::to_string(atoms) + " atoms" + (selection.any() ? ", filtered" : "") + ")";
}

// Counts by walking the full hierarchy; a missing netlist counts as 0, so the summary can print a
// number either way.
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
                 const SNAPSHOT_SELECTION& selection, std::ostream& out)
{
    // Declared first, so the description outlives both the environment and the snapshot made from
    // it.
    std::unique_ptr<KRB_DESIGN_DESCRIPTION> design = KRB_DESIGN_LOADER::load(design_path);
    if (!design) return false;
    // Once this succeeds, control must reach the destroy call at the end. That is why the code
    // below records its result in a flag instead of returning early.
    CMP_FACADE* cmp = zof_create_fake_fitter_environment_for_design(*design, part);
    if (cmp == nullptr) return false;
    bool written = false;
    {
        // The snapshot is built on the facade of the environment. The inner block ends its life
        // before that environment is torn down.
        DAX_DESIGN_SNAPSHOT snapshot;
        // Just one timing model is passed, the default slow one, so the snapshot covers a single
        // corner.
        snapshot.initialize_from_veltrim_design(
            cmp, {ROZ_TIMING_MODEL::create_default_timing_model(cmp, DAT_SLOW_MODEL)},
            DAX_DELAY_ANNOTATOR::POST_FITTING, false, false);
        DAX_DESIGN_SNAPSHOT::FILTER filter;
        std::size_t atoms = 0;
        // The && keeps the output file untouched when the filter is refused; the atom count is
        // meaningful only if this comes out true.
        written = prepare_write(snapshot, selection, filter, atoms) && write_snapshot(snapshot, out_path, filter);
        if (written)
            out << "Wrote the snapshot of design " << design->name << " on part " << cmp->get_part_name()
                << written_atoms(atoms, selection) << " to " << out_path << "\n";
    }
    // Reached whether or not the write succeeded.
    zof_destroy_fake_fitter_environment();
    return written;
}

// Runs in a fixed order: check the file, load it, refuse what can't be saved, print the summary,
// then write. Without a save path it only summarises.
bool load_snapshot(const std::string& path, const std::string& save_path, const SNAPSHOT_SELECTION& selection,
                   std::ostream& out)
{
    // Returns an empty text for an acceptable file, otherwise the end of a sentence that begins
    // with "it".
    const std::string not_regular = fio_not_a_regular_file(path);
    if (!not_regular.empty()) {
        cmd_snapshot_post_error("Can't read snapshot file " + path + ": it " + not_regular);
        return false;
    }
    DAX_DESIGN_SNAPSHOT snapshot;
    try {
        // Loading fails in two ways, each with its own message: a false return, and an internal
        // error exception whose condition is turned into a readable text in the handler.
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

    DAX_DESIGN_SNAPSHOT::FILTER filter;
    std::size_t atoms = 0;
    // Done ahead of the summary, so a bad filter yields just the error and no output. Without a
    // save path the filter stays unused.
    if (!save_path.empty() && !prepare_write(snapshot, selection, filter, atoms)) return false;

    const KRB_ROUTING_MODEL_TRANSFER_PACKAGE& networks = snapshot.get_re_networks();
    // A network that is absent counts as 0 nodes.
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
        // The summary is already out at this point, so a failed write returns false after a
        // complete summary.
        if (!write_snapshot(snapshot, save_path, filter)) return false;
        out << "Wrote " << save_path << written_atoms(atoms, selection) << "\n";
    }
    return true;
}

// Reads all arguments first, then checks which of them go together, and only then starts either of
// the two jobs. The strings stay empty until an option sets them, and the later checks rely on
// that.
bool run_snapshot(const std::vector<std::string>& args, std::ostream& out)
{
    std::string design, part, save, positional;
    SNAPSHOT_SELECTION selection;
    // Pairs each switch with the bool it sets inside the selection, so a new switch needs a row
    // here and its place in SNAPSHOT_SELECTION::any().
    const std::pair<const char*, bool*> switches[] = {
        {"--drivers", &selection.drivers},
        {"--sinks", &selection.sinks},
        {"--keep-sink-paths", &selection.flags.keep_sink_paths},
        {"--parasitics", &selection.flags.include_parasitics},
        {"--anonymize", &selection.flags.anonymize_names},
        {"--stable", &selection.flags.stable_output},
        {"--complete-bcm-sets", &selection.flags.complete_bcm_sets},
    };
    // A name added here also needs its own branch below, because the final else treats what is
    // left as --atom-id.
    const char* const with_value[] = {"--design", "--part", "--save", "--atom", "--atom-id", "--instance", "--re"};
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        bool* flag = nullptr;
        for (const auto& [name, target] : switches)
            if (a == name) flag = target;
        // Each entry is compared with a std::string, so the text is compared and not the pointer.
        // The match is exact: "--save=x" is an unknown option.
        const bool valued = std::find(std::begin(with_value), std::end(with_value), a) != std::end(with_value);
        if (flag != nullptr) {
            *flag = true;
        } else if (valued) {
            if (i + 1 >= args.size()) {
                cmd_snapshot_post_error("Option " + a + " needs a value; " + USAGE);
                return false;
            }
            // Takes the next argument whatever it looks like, so "--atom --drivers" asks for an
            // atom named "--drivers". If --design, --part or --save is repeated, the last value
            // counts, while the atom, instance and routing options accumulate.
            const std::string& value = args[++i];
            if (a == "--design") design = value;
            else if (a == "--part") part = value;
            else if (a == "--save") save = value;
            else if (a == "--atom") selection.atom_names.insert(value);
            else if (a == "--instance") selection.instances.insert(value);
            else if (a == "--re") selection.re_names.push_back(value);
            else {
                int id = 0;
                // Parses without exceptions and reports where it stopped. "12x" is refused because
                // the end isn't reached, "99999999999" because it overflows an int, an empty value
                // because it has no digits, and "-3" by the sign test.
                const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), id);
                if (error != std::errc() || end != value.data() + value.size() || id < 0) {
                    cmd_snapshot_post_error("Option --atom-id takes an atom id (0 to " +
                                            std::to_string(std::numeric_limits<int>::max()) + "), not \"" + value +
                                            "\"");
                    return false;
                }
                selection.atom_ids.insert(id);
            }
        } else if (!a.empty() && a[0] == '-') {
            // Any other argument with a leading dash ends up here, so a file whose name starts
            // with one has to be given with a path, such as "./-x".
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
    // --design decides what the positional file means: the output in this branch, the input to
    // load otherwise.
    if (!design.empty()) {
        if (!save.empty()) {
            cmd_snapshot_post_error(std::string("--save goes with loading a snapshot, not with --design; ") + USAGE);
            return false;
        }
        return save_design(design, part, positional, selection, out);
    }
    if (!part.empty()) {
        cmd_snapshot_post_error(std::string("--part goes with --design; ") + USAGE);
        return false;
    }
    // With no write to apply it to, a filter would have no effect, so it is refused rather than
    // ignored.
    if (save.empty() && selection.any()) {
        cmd_snapshot_post_error(std::string("A filter goes with writing a snapshot (--design or --save); ") + USAGE);
        return false;
    }
    return load_snapshot(positional, save, selection, out);
}

} // namespace

void host_register_snapshot_command(HOST_APP& app)
{
    // The usage line repeats the one in USAGE, and the help text lists the options by hand; both
    // have to be kept in step with the tables in run_snapshot.
    app.add_command({"snapshot", "snapshot --design DESIGN.json --part NAME OUT [FILTER] | snapshot FILE [--save OUT [FILTER]]",
                     "write the timing snapshot of a design, or load one, summarise it and write it again",
                     run_snapshot,
                     "Arguments:\n"
                     "  --design DESIGN.json --part NAME OUT   load the design and write its timing snapshot (slow corner) to OUT\n"
                     "  FILE                                   load the snapshot FILE and summarise what it rebuilt\n"
                     "  --save OUT                             with FILE: write the loaded snapshot again to OUT\n"
                     "\nFILTER (what a write keeps; without one, everything):\n"
                     "  --atom NAME                            the atom of that name (again for more)\n"
                     "  --atom-id N                            the atom of that id in the design\n"
                     "  --instance NAME                        the atoms of that configuration instance\n"
                     "  --drivers, --sinks                     with those atoms, the atoms driving them, or driven by them\n"
                     "  --re NAME                              the routing element of that name and the atoms it joins\n"
                     "  --keep-sink-paths                      keep the routing from each sink back to its root\n"
                     "  --parasitics                           keep the drivers whose routing couples with what is kept\n"
                     "  --complete-bcm-sets                    add the atoms sharing a configuration instance with one kept\n"
                     "  --anonymize                            write anonymous names\n"
                     "  --stable                               write the atoms sorted by name, without the part and the\n"
                     "                                         original ids: a file to compare with another, not to load\n"
                     "  Only the routing the kept atoms use is written.\n"
                     "\nExample:\n"
                     "  veltrim snapshot --design platform/data/designs/counter.json --part KVS10 counter.snap\n"
                     "  veltrim snapshot counter.snap --save again.snap\n"
                     "  veltrim snapshot counter.snap --save cnt0.snap --atom 'cnt[0]' --drivers\n"});
}
