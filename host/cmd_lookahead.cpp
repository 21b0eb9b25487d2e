// "veltrim lookahead --part NAME [--write FILE | --read FILE]": builds the
// routing lookahead of a part (or takes its stored vectors from FILE),
// prints the map counts, sizes and a few lookups, and with --write stores
// the serialized vectors.
#include "host/host_app.h"

#include "kfm_fio/fio_atomic_file.h"
#include "kfm_msg/msg_kinds.h"
#include "vlg_dev/dev_description_error.h"
#include "vlg_dev/dev_messages.h"
#include "vlg_dev/dev_part_manager.h"
#include "vlg_dev/dev_part_record.h"
#include "vlg_gou_data/gou_lookahead_data.h"
#include "vlg_gou_data/gou_timing_model.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_molp/molp_messages.h"
#include "vrl/dax/dax_dem_lookahead.h"

#include <cstdio>

namespace {

// Checks the arguments before any costly work, then looks up the part, loads its die's timing data
// and gets a timing model. The lookahead body takes its maps from one of two sources: a file whose
// grid and contents have been checked, or a full build from the model. Both paths end in the same
// report, so a stored lookahead can be compared with a built one line by line. Storing comes last,
// after the report is printed. The steps that fail here with a posted message return false at
// once, and the one registered function drives the whole sequence.
void cmd_lookahead_post_error(const std::string& text)
{
    MSG_E msg;
    msg.fill_text(text);
    msg.post();
}

// Delays are held in seconds and shown in picoseconds, in the order min rise, min fall, max rise,
// max fall: 1.5e-10 becomes 150. A maximum rise above 0.1 s is far beyond a real delay and marks a
// target with no route, while a null pointer means there is no entry at all.
std::string cmd_lookahead_ps(const DAX_DEM_DELAY* d)
{
    if (d == nullptr) return "none";
    if (d->max_rise > 0.1f) return "unreached";
    char text[96];
    std::snprintf(text, sizeof text, "%.0f/%.0f/%.0f/%.0f ps", d->min_rise * 1e12, d->min_fall * 1e12,
                  d->max_rise * 1e12, d->max_fall * 1e12);
    return text;
}

bool run_lookahead(const std::vector<std::string>& args, std::ostream& out)
{
    const char* usage = "Usage: veltrim lookahead --part NAME [--write FILE | --read FILE]";
    std::string part_name;
    std::string write_file;
    std::string read_file;
    for (std::size_t i = 0; i < args.size(); ++i) {
        // Each option maps to the string that receives its value; an unknown word maps to null and
        // is refused below.
        std::string* target = args[i] == "--part" ? &part_name : args[i] == "--write" ? &write_file
                              : args[i] == "--read"                    ? &read_file
                                                                       : nullptr;
        // An empty string stands for "not given", so empty values are refused and a filled target
        // means the option was repeated: "--part A --part B" fails at the second "--part".
        if (target == nullptr || i + 1 >= args.size() || args[i + 1].empty() || !target->empty()) {
            cmd_lookahead_post_error(usage);
            return false;
        }
        *target = args[++i];
    }
    // Reading and writing exclude each other, so what is stored further down always comes from a
    // fresh build.
    if (part_name.empty() || (!write_file.empty() && !read_file.empty())) {
        cmd_lookahead_post_error(usage);
        return false;
    }
    // A name the vectors can't be stored under is refused before they are
    // built.
    const std::string refused = write_file.empty() ? std::string() : fio_not_a_file_to_write(write_file);
    if (!refused.empty()) {
        cmd_lookahead_post_error("Can't write the stored lookahead " + write_file + ": " + refused);
        return false;
    }
    DEV_PART_MANAGER parts;
    const DEV_PART_ENUM part = parts.find_part(part_name);
    if (part == DEV_PART_INVALID) {
        dev_post_unknown_part(part_name, parts.get_part_names_text());
        return false;
    }
    // From here on the part goes by its record's name, not by the text the user typed.
    const DEV_PART_RECORD* record = parts.get_part_record(part);
    MOLP_DIE_INFO* die = MOLP_DIE_INFO::get_instance(record->name);
    if (!die->load(MOLP_DIE_DATA_TIMING, "")) return false; // the reader said why
    std::shared_ptr<const GOU_TIMING_MODEL> model =
        GOU_TIMING_MODEL::get_timing_model(record->name, 0, 0, nullptr, nullptr, false, false);
    if (model == nullptr) return false;

    const int family = static_cast<int>(record->family);
    DAX_DEM_LOOKAHEAD_BODY body(family != 25 && family != 45, die);
    if (!read_file.empty()) {
        GOU_LOOKAHEAD_DATA stored;
        try {
            stored = gou_read_lookahead_file(read_file);
        } catch (const DEV_DESCRIPTION_ERROR& error) {
            cmd_lookahead_post_error("The stored lookahead " + read_file + " cannot be used: " + error.reason());
            return false;
        }
        // The sizes are compared first, so that a file made for another part gets a message naming
        // both grids.
        if (stored.nx != body.get_nx() || stored.ny != body.get_ny() || stored.box != body.get_box_size()) {
            cmd_lookahead_post_error("The stored lookahead " + read_file + " is for a grid of " +
                                     std::to_string(stored.nx) + "x" + std::to_string(stored.ny) + " with box " +
                                     std::to_string(stored.box) + ", " + record->name + " has " +
                                     std::to_string(body.get_nx()) + "x" + std::to_string(body.get_ny()) +
                                     " with box " + std::to_string(body.get_box_size()));
            return false;
        }
        // This must come before the vectors are moved into the model, which leaves the stored ones
        // unusable.
        const DAX_DEM_STORED_LOOKAHEAD check =
            dax_dem_check_stored_lookahead(stored.map_data, stored.delay_data, stored.nx, stored.ny, stored.box);
        if (!check.ok) {
            cmd_lookahead_post_error("The stored lookahead " + read_file + " cannot be used: " + check.problem);
            return false;
        }
        // The body gets only a raw pointer, so the new model has to be in place before it is
        // initialised. The model is declared before the body and therefore outlives it.
        model = model->with_lookahead_data(std::move(stored.map_data), std::move(stored.delay_data));
        body.initialize(model.get());
    } else {
        body.build_all(model.get(), -1);
    }

    const int nx = body.get_nx();
    const int ny = body.get_ny();
    // Counts the grid positions that have a local map; a negative index means there is none.
    int located = 0;
    for (int y = 0; y < ny; ++y)
        for (int x = 0; x < nx; ++x) located += body.get_local_index(x, y) >= 0 ? 1 : 0;
    // The box size is a reach to either side of the centre, so a size of 3 prints as 7x7.
    out << "Lookahead of " << record->name << ": grid " << nx << "x" << ny << ", box " << 2 * body.get_box_size() + 1
        << "x" << 2 * body.get_box_size() + 1 << (read_file.empty() ? ", built" : ", read from " + read_file) << "\n";
    out << "Local maps: " << body.get_nlocal() << " for " << located << " locations"
        << (body.local_maps_borrowed() ? " (stored)" : "") << "\n";
    // Offsets run from -(nx-1) to nx-1, which gives 2*nx-1 columns: 19 for a grid 10 wide. Rows
    // follow the same rule.
    out << "Delta maps: " << body.get_num_delta_maps() << " of " << 2 * nx - 1 << "x" << 2 * ny - 1 << " cells"
        << (body.delta_maps_borrowed() ? " (stored)" : "") << "\n";
    const int cx = nx / 2;
    const int cy = ny / 2;
    out << "Local (" << cx << "," << cy << ")->(" << cx + 1 << "," << cy << "): "
        << cmd_lookahead_ps(body.get_local_delay(cx, cy, cx + 1, cy)) << "\n";
    out << "Placer (0,0)->(" << cx << "," << cy << "): " << cmd_lookahead_ps(body.get_placer_delta_delay(0, 0, cx, cy, 1))
        << "\n";
    int shown = 0;
    for (const DAX_DEM_DELTA_KEY& key : body.get_delta_keys()) {
        // Prints at most four router samples, and only for keys with one long wire, which matches
        // the 1 passed to the lookup below.
        if (key.element == DAX_DEM_ELEMENT_PLACER || key.long_wires != 1 || shown == 4) continue;
        out << "Router " << DAX_DEM_LOOKAHEAD_BODY::element_name(key.element) << "["
            << DAX_DEM_LOOKAHEAD_BODY::direction_name(key.direction) << "] (0,0)->(" << cx << "," << cy << "): "
            << cmd_lookahead_ps(body.get_delta_delay(key.element, key.direction, 1, 0, 0, cx, cy)) << "\n";
        ++shown;
    }
    if (!write_file.empty()) {
        GOU_LOOKAHEAD_DATA data;
        // The grid and box sizes are stored with the vectors because a later --read compares them
        // with the part's own.
        data.nx = nx;
        data.ny = ny;
        data.box = body.get_box_size();
        body.serialize(data.map_data, data.delay_data);
        std::string error;
        if (!gou_write_lookahead_file(write_file, data, &error)) {
            cmd_lookahead_post_error("Can't write the stored lookahead " + write_file + ": " + error);
            return false;
        }
        out << "Wrote the stored lookahead to " << write_file << ": " << data.map_data.size() << " map words, "
            << data.delay_data.size() << " delay words\n";
    }
    return true;
}

} // namespace

// The options are spelled out here and again in the parser's usage text, so a change to them has
// to be made in both places.
void host_register_lookahead_command(HOST_APP& app)
{
    app.add_command({"lookahead", "lookahead --part NAME [--write FILE | --read FILE]",
                     "build a part's routing lookahead (or read stored vectors), print its maps and sample lookups; "
                     "--write stores the vectors",
                     run_lookahead,
                     "Arguments:\n"
                     "  --part NAME    the part whose routing lookahead is built\n"
                     "  --write FILE   store the lookahead vectors in FILE\n"
                     "  --read FILE    read stored vectors from FILE instead of building them\n"
                     "\nExample:\n"
                     "  veltrim lookahead --part MDS20 --write mds20.lookahead\n"});
}
