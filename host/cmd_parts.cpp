// The part commands: "veltrim parts" lists the parts the tool knows,
// "veltrim part NAME" summarises one of them.
#include "host/host_app.h"

#include "kfm_msg/msg_kinds.h"
#include "vlg_dev/dev_enum_table.h"
#include "vlg_dev/dev_family_manager.h"
#include "vlg_dev/dev_messages.h"
#include "vlg_dev/dev_part_manager.h"
#include "vlg_kolv/kolv.h"

#include <algorithm>
#include <iomanip>
#include <map>
#include <sstream>


namespace {

// Both command handlers call this before they return false for wrong arguments, so a misuse ends
// in a posted message with nothing written to the output stream.
void post_usage_error(const std::string& text)
{
    MSG_E msg;
    msg.fill_text(text);
    msg.post();
}

// Building a std::string from a null pointer is undefined behaviour, so the enum name lookups
// below pass through here and an enumerator without a text prints as "?".
std::string text_of(const char* s) { return s != nullptr ? s : "?"; }

// Works for element types that have a stream operator, here int and std::string. The separator
// goes in front of each value but the first, so {1, 2, 3} with ", " gives "1, 2, 3" and an empty
// vector gives an empty string. Callers that want a word for "nothing" test for empty first.
template <typename T>
std::string join(const std::vector<T>& values, const std::string& separator)
{
    std::ostringstream out;
    for (size_t i = 0; i < values.size(); ++i) out << (i == 0 ? "" : separator) << values[i];
    return out.str();
}

std::string numbers(const std::vector<int>& values) { return values.empty() ? "none" : join(values, ", "); }

// Rows of cells printed as columns two blanks apart.
void print_table(std::ostream& out, const std::vector<std::vector<std::string>>& rows, const std::string& indent)
{
    // Rows may have different lengths, so the number of columns isn't known beforehand: the first
    // pass finds the widest cell of each column and the second one prints.
    std::vector<size_t> width;
    for (const auto& row : rows)
        for (size_t i = 0; i < row.size(); ++i) {
            // The index grows by one per cell, so a single push_back is enough to make width[i]
            // exist.
            if (width.size() <= i) width.push_back(0);
            width[i] = std::max(width[i], row[i].size());
        }
    for (const auto& row : rows) {
        std::string line = indent;
        for (size_t i = 0; i < row.size(); ++i) {
            line += row[i];
            // The width is the maximum over the column, so the unsigned subtraction can't wrap. In
            // a column whose widest cell is "KVS10", the cell "Part" gets 5 - 4 + 2 = 3 blanks.
            // The last cell of a row gets none, which keeps trailing blanks off the line.
            if (i + 1 < row.size()) line += std::string(width[i] - row[i].size() + 2, ' ');
        }
        out << line << "\n";
    }
}

// Fails only when arguments are given; finding no parts at all still counts as success.
bool list_parts(const std::vector<std::string>& args, std::ostream& out)
{
    if (!args.empty()) {
        post_usage_error("Command parts takes no arguments");
        return false;
    }
    DEV_PART_MANAGER parts;
    // The titles are an ordinary first row, so they count towards the column widths. The row count
    // is therefore one more than the number of parts.
    std::vector<std::vector<std::string>> rows = {{"Part", "Family", "Package", "Pins", "Pads", "Banks"}};
    for (DEV_PART_ENUM part : parts.get_parts()) {
        // The record is used without a null check, which relies on get_parts() returning only
        // parts that have one.
        const DEV_PART_RECORD* r = parts.get_part_record(part);
        rows.push_back({r->name, text_of(kolv_get_debug_string(r->family)), r->package_name.empty() ? "-" : r->package_name,
                        std::to_string(r->pin_count), std::to_string(r->pad_count), std::to_string(r->bank_count)});
    }
    // Only the title row is there, so no part was found; the message names the directory searched
    // instead of printing a bare heading.
    if (rows.size() == 1) {
        out << "No parts are described in " << DEV_PART_MANAGER::get_description_dir() << "\n";
        return true;
    }
    print_table(out, rows, "");
    return true;
}

// The roles of a pad beyond general-purpose I/O, as the pin list shows them;
// empty for an ordinary pad.
std::string parts_pad_roles(const DEV_PAD& pad)
{
    // The validity test must come first: && stops there, so the value is read only for an item the
    // pad has. An item the pad lacks counts as false.
    auto has = [&](DEV_PAD_BOOL_DATA_ENUM item) { return pad.is_valid_bool_enum(item) && pad.get_bool_data(item); };
    std::vector<std::string> roles;
    // The four signal flags are looked at only when the general JTAG flag is set, and they extend
    // the same role: JTAG with TCK gives the single entry "JTAG TCK".
    if (has(DEV_PAD_BOOL_JTAG)) {
        std::string role = "JTAG";
        if (has(DEV_PAD_BOOL_JTAG_TCK)) role += " TCK";
        if (has(DEV_PAD_BOOL_JTAG_TMS)) role += " TMS";
        if (has(DEV_PAD_BOOL_JTAG_TDI)) role += " TDI";
        if (has(DEV_PAD_BOOL_JTAG_TDO)) role += " TDO";
        roles.push_back(role);
    }
    if (has(DEV_PAD_BOOL_HSSI_INPUT) || has(DEV_PAD_BOOL_HSSI_OUTPUT)) {
        // The reference clock is tested before the direction, because such a pad also carries an
        // input or output flag to get here. An input pad with the REFCLK and POSITIVE flags reads
        // "transceiver reference clock +".
        std::string role = has(DEV_PAD_BOOL_REFCLK)       ? "transceiver reference clock"
                           : has(DEV_PAD_BOOL_HSSI_INPUT) ? "transceiver receiver"
                                                          : "transceiver transmitter";
        role += has(DEV_PAD_BOOL_HSSI_POSITIVE) ? " +" : " -";
        roles.push_back(role);
    }
    // These tests are independent of one another and of those above, so roles add up in the order
    // tested: a JTAG pad that also has the SDM flag gives "JTAG, SDM".
    if (has(DEV_PAD_BOOL_SDM)) roles.push_back("SDM");
    if (has(DEV_PAD_BOOL_DEDICATED_CONFIGURATION)) roles.push_back("configuration");
    if (has(DEV_PAD_BOOL_DUAL_PURPOSE_CONFIGURATION)) roles.push_back("dual-purpose configuration");
    if (has(DEV_PAD_BOOL_MSEL)) roles.push_back("MSEL");
    return join(roles, ", ");
}

// Writes the sections from two sources: the record gives family, timing and package facts, the
// device gives banks, pads and pins. Both stay the caller's, and the device must have pad and
// package information, since those pointers are used unchecked.
void print_summary(const DEV_PART_RECORD& r, const DEV_DEVICE& device, std::ostream& out)
{
    DEV_FAMILY_MANAGER families;
    DEV_FAMILY_ENUM base = families.get_base_family_enum(r.family);
    std::vector<std::string> family_traits;
    // A trait prints as its number, followed by its text only if the enum table names it, so
    // unnamed traits still show up.
    for (DEV_FAMILY_TRAIT_ENUM t : families.get_traits_of(r.family))
        family_traits.push_back(dev_enum_table(DEV_ENUM_FAMILY_TRAIT).is_named(t)
                                    ? std::to_string(t) + " " + text_of(kolv_get_user_string(t))
                                    : std::to_string(t));
    std::vector<std::string> models;
    // One model can be the default for more than one case, so the three tests are not exclusive
    // and the suffixes add up.
    for (DEV_TIMING_MODEL_ENUM m : r.timing.timing_models) {
        std::string name = text_of(kolv_get_debug_string(m));
        if (m == r.timing.default_slow) name += " (default slow)";
        if (m == r.timing.default_fast) name += " (default fast)";
        if (m == r.timing.default_typical) name += " (default typical)";
        models.push_back(name);
    }
    std::vector<std::string> speeds;
    for (DEV_SPEED_ENUM s : r.timing.speed_grades) speeds.push_back(text_of(kolv_get_user_string(s)));

    out << "Part " << r.name << " (" << r.source << ")\n";
    print_table(out,
                {{"Family:", std::string(text_of(kolv_get_debug_string(r.family))) + " (base " +
                                 text_of(kolv_get_debug_string(base)) + ")"},
                 {"Family traits:", family_traits.empty() ? "none" : join(family_traits, ", ")},
                 {"Device:", r.device_name + " (" + std::to_string(r.device) + ")" +
                                 (r.base_device != DEV_DEVICE_INVALID
                                      ? ", base device " + text_of(kolv_get_debug_string(r.base_device))
                                      : "")},
                 {"Device traits:", numbers(r.device_traits)},
                 {"Part traits:", numbers(r.part_traits)},
                 {"Speed grade:", std::string(text_of(kolv_get_user_string(r.speed))) + " (timing for " +
                                      join(speeds, ", ") + ")"},
                 {"Temperature:", text_of(kolv_get_user_string(r.temperature_grade))},
                 {"Timing models:", join(models, ", ")},
                 {"Package:", (r.package_name.empty() ? std::string("none") : r.package_name) + ", " +
                                  std::to_string(r.pin_count) + " pins"}},
                "  ");

    const DEV_PAD_INFO* pads = device.get_pad_info();
    const DEV_PKG_INFO* pkg = device.get_pkg_info();
    // An ordered map, so banks print by rising id, and the key -1, which collects the pads without
    // a bank id, comes first.
    std::map<int, std::vector<std::string>> by_bank;
    for (unsigned int i = 0; i < pads->get_number_of_pads(); ++i) {
        const DEV_PAD* pad = pads->get_pad(i);
        std::string entry = pad->get_name();
        // The pin id may be read only after this test; a pad without one has no package pin to
        // name and is marked instead.
        if (pad->is_valid_int_enum(DEV_PAD_INT_PIN_ID))
            entry += " (" + pkg->get_pin_name(static_cast<unsigned int>(pad->get_int_data(DEV_PAD_INT_PIN_ID))) + ")";
        else
            entry += " (not bonded)";
        by_bank[pad->is_valid_int_enum(DEV_PAD_INT_IO_BANK_ID) ? pad->get_int_data(DEV_PAD_INT_IO_BANK_ID) : -1]
            .push_back(entry);
    }
    out << "Banks: " << pads->get_number_of_io_banks() << "\n";
    // Bank ids are taken to run from 0 to the count less one, the same numbers that the pads carry
    // and that key the map.
    for (int b = 0; b < pads->get_number_of_io_banks(); ++b) {
        const DEV_IO_BANK* bank = pads->get_io_bank(b);
        std::vector<std::string> vccio;
        for (DEV_VOLTAGE_ENUM v : bank->get_supported_vccio()) vccio.push_back(text_of(kolv_get_user_string(v)));
        // Indexing the map adds an empty list for a bank that has no pads. Such a bank shows "0
        // pads" here and still gets a line, with no names, in the list by bank below.
        out << "  " << bank->get_name() << ": VCCIO " << join(vccio, ", ") << "; " << by_bank[b].size() << " pads\n";
    }
    out << "Pads by bank: " << pads->get_number_of_pads() << "\n";
    for (auto& [bank_id, names] : by_bank) {
        // An id for which there is no bank object, as expected for the key -1, is printed as "no
        // bank".
        const DEV_IO_BANK* bank = pads->get_io_bank(bank_id);
        out << "  " << (bank != nullptr ? bank->get_name() : std::string("no bank")) << ": " << join(names, ", ")
            << "\n";
    }
    out << "I/O standards: " << pads->get_io_standard_descs().size() << "\n";
    std::vector<std::vector<std::string>> rows;
    for (const DEV_IO_STANDARD_DESC* desc : pads->get_io_standard_descs()) {
        std::vector<std::string> strengths;
        for (DEV_CURRENT_STRENGTH_ENUM cs : desc->get_current_set()) strengths.push_back(text_of(kolv_get_user_string(cs)));
        // The true differential flag is tested first, so a standard with both flags set gets the
        // more specific word.
        std::string kind = desc->get_bool_data(DEV_IO_STANDARD_DESC_BOOL_IS_TRUE_DIFFERENTIAL) ? "true differential"
                           : desc->get_bool_data(DEV_IO_STANDARD_DESC_BOOL_IS_DIFFERENTIAL) ? "differential"
                                                                                             : "single ended";
        rows.push_back({desc->get_name(), text_of(kolv_get_user_string(desc->get_io_standard_enum())),
                        desc->get_voltage_enum() != DEV_VOLTAGE_INVALID
                            ? "VCCIO " + text_of(kolv_get_user_string(desc->get_voltage_enum()))
                            : "VCCIO -",
                        kind, desc->is_default() ? "default" : "variant",
                        strengths.empty() ? "-" : join(strengths, " ")});
    }
    print_table(out, rows, "  ");

    // Power pins: what each supplies, the banks it feeds, its region.
    std::vector<std::vector<std::string>> power;
    // Goes through the package pins, not the pads, because the supply data is held per pin. Pins
    // without a supply type are skipped.
    for (unsigned int i = 0; i < pkg->get_number_of_pins(); ++i) {
        if (!pkg->is_valid_pin_int_enum(i, DEV_PIN_INT_SUPPLY_TYPE)) continue;
        int supply = pkg->get_pin_int_data(i, DEV_PIN_INT_SUPPLY_TYPE);
        // A list of banks takes precedence over a single bank id. With neither, the vector stays
        // empty and the last column shows "-".
        std::vector<int> bank_ids;
        if (pkg->is_valid_pin_vec_int_enum(i, DEV_PIN_VEC_INT_IO_BANK_IDS))
            bank_ids = pkg->get_pin_vec_int_data(i, DEV_PIN_VEC_INT_IO_BANK_IDS);
        else if (pkg->is_valid_pin_int_enum(i, DEV_PIN_INT_IO_BANK_ID))
            bank_ids.push_back(pkg->get_pin_int_data(i, DEV_PIN_INT_IO_BANK_ID));
        std::vector<std::string> bank_names;
        // Ids that give no bank are dropped, so the names can be fewer than the ids.
        for (int b : bank_ids)
            if (const DEV_IO_BANK* bank = pads->get_io_bank(b)) bank_names.push_back(bank->get_name());
        std::string region = pkg->is_valid_pin_int_enum(i, DEV_PIN_INT_POWER_REGION)
                                 ? text_of(dev_enum_table(DEV_ENUM_POWER_REGION)
                                               .get_debug_string(pkg->get_pin_int_data(i, DEV_PIN_INT_POWER_REGION)))
                                 : "-";
        power.push_back({pkg->get_pin_name(i), pkg->get_pin_string_data(i, DEV_PIN_STRING_TYPE_NAME),
                         text_of(dev_enum_table(DEV_ENUM_POWER_SUPPLY).get_debug_string(supply)), region,
                         bank_names.empty() ? "-" : "banks " + join(bank_names, ", ")});
    }
    // The rows are gathered before anything is printed because the heading needs their number.
    out << "Power pins: " << power.size() << "\n";
    print_table(out, power, "  ");

    // JTAG, transceiver, configuration and SDM pads with their functions.
    std::vector<std::vector<std::string>> special;
    for (unsigned int i = 0; i < pads->get_number_of_pads(); ++i) {
        const DEV_PAD* pad = pads->get_pad(i);
        const std::string roles = parts_pad_roles(*pad);
        // An empty role text marks an ordinary pad, which was already listed under its bank.
        if (roles.empty()) continue;
        const DEV_IO_BANK* bank =
            pad->is_valid_int_enum(DEV_PAD_INT_IO_BANK_ID) ? pads->get_io_bank(pad->get_int_data(DEV_PAD_INT_IO_BANK_ID)) : nullptr;
        const std::string function = pad->is_valid_string_enum(DEV_PAD_STRING_AUXILIARY_FUNCTION_NAME)
                                         ? pad->get_string_data(DEV_PAD_STRING_AUXILIARY_FUNCTION_NAME)
                                         : "-";
        special.push_back({pad->is_valid_int_enum(DEV_PAD_INT_PIN_ID)
                               ? pkg->get_pin_name(static_cast<unsigned int>(pad->get_int_data(DEV_PAD_INT_PIN_ID)))
                               : "(not bonded)",
                           pad->get_name(), bank != nullptr ? "bank " + bank->get_name() : "-", roles, function});
    }
    out << "Special pins: " << special.size() << "\n";
    print_table(out, special, "  ");
    // Without migration information the whole line is left out.
    if (const DEV_MIGRATION_INFO* migration = device.get_migration_info())
        out << "Migrates to: " << join(migration->get_migratable_part_names(), ", ")
            << (migration->is_non_socket_migration() ? " (non-socket)" : "") << "\n";
}

// Finds the part, loads its device and prints the summary, in that order, so nothing reaches the
// output stream unless both earlier steps succeed.
bool show_part(const std::vector<std::string>& args, std::ostream& out)
{
    if (args.size() != 1) {
        post_usage_error("Command part needs exactly one part name: veltrim part NAME");
        return false;
    }
    DEV_PART_MANAGER parts;
    DEV_PART_ENUM part = parts.find_part(args[0]);
    if (part == DEV_PART_INVALID) {
        dev_post_unknown_part(args[0], parts.get_part_names_text());
        return false;
    }
    // The device is owned here and freed on return, after print_summary has finished with the raw
    // pad, package and bank pointers it takes from it.
    std::unique_ptr<DEV_DEVICE> device = parts.load_device(part);
    if (device == nullptr) return false; // the reader said why
    print_summary(*parts.get_part_record(part), *device, out);
    return true;
}

} // namespace

// The handlers are local to this file, so this registration is what makes them reachable. Both
// share one signature: the arguments after the command name, the output stream, and a bool for
// success.
void host_register_part_commands(HOST_APP& app)
{
    app.add_command({"parts", "parts", "list the parts the device descriptions define", list_parts,
                     "Takes no arguments.\n\nExample:\n  veltrim parts\n"});
    app.add_command({"part", "part NAME", "summarise a part: family, traits, banks, pads, I/O standards", show_part,
                     "Arguments:\n"
                     "  NAME   a part that `veltrim parts` lists\n"
                     "\nExample:\n"
                     "  veltrim part KVS10\n"});
}
