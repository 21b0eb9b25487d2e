/*
 * Multiplies a small description by editing its JSON. The parsed device serves to check the input
 * and to measure it: grid size, largest pad global id and number of banks. The lists of banks,
 * pads, pins, parasitics and voltages are then rebuilt copy by copy. Names and the members that
 * refer to them get the same suffix, so references stay inside one copy, while bank ids and pad
 * global ids are shifted by a fixed step per copy.
 */
#include "vlg_dev/dev_description_generator.h"

#include "vlg_dev/dev_description_reader.h"
#include "vlg_dev/dev_enum_table.h"
#include "vlg_dev/dev_messages.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>

namespace {

using JSON = nlohmann::json;

std::string copy_name(const std::string& name, int copy)
{
    // Copy 0 keeps its name, so three copies of PAD are PAD, PAD_1 and PAD_2. Definitions and
    // references must both come through here to keep matching.
    return copy == 0 ? name : name + "_" + std::to_string(copy);
}

// Moves bank references of a typed data object ("int"/"vec_int" members
// naming bank ids) to the copy's banks.
void shift_bank_ids(JSON& record, DEV_ENUM_KIND int_kind, int int_item, DEV_ENUM_KIND vec_kind, int vec_item,
                    int shift)
{
    if (shift == 0) return;
    // Keys are matched by item number through the enumeration table. Values that are not integers
    // are left alone.
    if (record.contains("int"))
        for (auto& [key, value] : record["int"].items())
            if (dev_enum_table(int_kind).find(key) == int_item && value.is_number_integer())
                value = value.get<int>() + shift;
    // DEV_ENUM_KIND_COUNT as vec_kind says that the record has no list of bank ids to shift, as
    // for pads.
    if (vec_kind != DEV_ENUM_KIND_COUNT && record.contains("vec_int"))
        for (auto& [key, value] : record["vec_int"].items())
            if (dev_enum_table(vec_kind).find(key) == vec_item && value.is_array())
                for (JSON& id : value)
                    if (id.is_number_integer()) id = id.get<int>() + shift;
}

} // namespace

bool DEV_DESCRIPTION_GENERATOR::scale(const JSON& small, const std::string& source, const DEV_SCALE_OPTIONS& options,
                                      JSON& large)
{
    // The small description must be sound before it is multiplied.
    std::unique_ptr<DEV_DEVICE> device = DEV_DESCRIPTION_READER::read_device(small, source);
    if (device == nullptr) return false;
    std::string name = options.part_name;
    // The cast matters: isalnum is undefined for a negative char.
    bool name_ok = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
    });
    if (!name_ok || options.part_enum <= DEV_PART_INVALID || options.part_enum >= DEV_PART_GENERIC ||
        options.tiles < 1 || options.grid_width < 0 || options.grid_height < 0) {
        dev_post_description_error(source, 0,
                                   "a scaled copy needs a part name of letters, digits and underscores, a part "
                                   "number from 1 to 65534 and at least one tile");
        return false;
    }

    const int k = options.tiles;
    const DEV_PAD_INFO* pads = device->get_pad_info();
    int width = options.grid_width, height = options.grid_height;
    long long max_gid = -1;
    for (unsigned int i = 0; i < pads->get_number_of_pads(); ++i) {
        const DEV_PAD* pad = pads->get_pad(i);
        if (options.grid_width == 0) width = std::max(width, pad->get_location().get_x() + 1);
        if (options.grid_height == 0) height = std::max(height, pad->get_location().get_y() + 1);
        if (pad->is_valid_int_enum(DEV_PAD_INT_ELEMENT_GLOBAL_ID))
            max_gid = std::max<long long>(max_gid, pad->get_int_data(DEV_PAD_INT_ELEMENT_GLOBAL_ID));
    }
    // Without any global id max_gid stays -1 and the step is 0. With a largest id of 99 the step
    // is 100, and id 5 becomes 205 in copy 2.
    const long long gid_step = max_gid + 1;
    const int bank_count = pads->get_number_of_io_banks();
    // The highest id after scaling is (max_gid + 1) * k - 1. The product is formed in long long,
    // so the test itself does not overflow.
    if (max_gid >= 0 && (max_gid + 1) * k > 0x7FFFFFFFLL) {
        dev_post_description_error(source, 0, "the scaled pad global ids would not fit in 31 bits");
        return false;
    }

    // large is first written here, after the last check, so a false return leaves it as it was.
    // Whatever is not replaced below is carried over unchanged.
    large = small;
    large["part"]["name"] = name;
    large["part"]["enum"] = options.part_enum;
    int small_device = small["device"]["enum"].get<int>();
    int small_base = small["device"].value("base_device", 0);
    large["device"]["name"] = name;
    large["device"]["enum"] = 1000000 + options.part_enum;
    // The base stays one level deep: a small device that has a base of its own passes that one on
    // instead of becoming the base itself.
    large["device"]["base_device"] = small_base != 0 ? small_base : small_device;

    if (small.contains("banks")) {
        JSON banks = JSON::array();
        // Copies are appended one whole set after another, so a bank of copy c comes c full sets
        // after its original, in step with the bank id shift below.
        for (int c = 0; c < k; ++c)
            for (JSON bank : small["banks"]) {
                bank["name"] = copy_name(bank["name"].get<std::string>(), c);
                banks.push_back(std::move(bank));
            }
        large["banks"] = std::move(banks);
    }

    if (small.contains("pads")) {
        JSON out = JSON::array();
        for (int c = 0; c < k; ++c)
            for (JSON pad : small["pads"]) {
                int x = pad["x"].get<int>(), y = pad["y"].get<int>();
                // The x tests come first, so a corner counts as left or right edge. On a 10 by 8
                // grid with 2 tiles, copy 1 sends (0,3) to (0,11), (9,3) to (19,11), (4,0) to
                // (14,0), (4,7) to (14,15) and the interior (4,3) to (14,11), one tile along the
                // diagonal. Right and top pads move even in copy 0: (9,3) goes to (19,3).
                if (x == 0)
                    y += c * height;
                else if (x == width - 1)
                    x = k * width - 1, y += c * height;
                else if (y == 0)
                    x += c * width;
                else if (y == height - 1)
                    x += c * width, y = k * height - 1;
                else
                    x += c * width, y += c * height;
                pad["x"] = x;
                pad["y"] = y;
                pad["name"] = copy_name(pad["name"].get<std::string>(), c);
                if (pad.contains("bank")) pad["bank"] = copy_name(pad["bank"].get<std::string>(), c);
                if (pad.contains("gid")) pad["gid"] = pad["gid"].get<long long>() + c * gid_step;
                shift_bank_ids(pad, DEV_ENUM_PAD_INT, DEV_PAD_INT_IO_BANK_ID, DEV_ENUM_KIND_COUNT, 0, c * bank_count);
                out.push_back(std::move(pad));
            }
        large["pads"] = std::move(out);
    }

    if (small.contains("package")) {
        const JSON& package = small["package"];
        if (package.contains("pins")) {
            JSON pins = JSON::array();
            for (int c = 0; c < k; ++c)
                for (JSON pin : package["pins"]) {
                    pin["name"] = copy_name(pin["name"].get<std::string>(), c);
                    // With 4 banks, a pin listing bank ids 0 and 2 lists 4 and 6 in copy 1.
                    shift_bank_ids(pin, DEV_ENUM_PIN_INT, DEV_PIN_INT_IO_BANK_ID, DEV_ENUM_PIN_VEC_INT,
                                   DEV_PIN_VEC_INT_IO_BANK_IDS, c * bank_count);
                    if (pin.contains("pads"))
                        for (JSON& pad : pin["pads"]) pad = copy_name(pad.get<std::string>(), c);
                    pins.push_back(std::move(pin));
                }
            large["package"]["pins"] = std::move(pins);
        }
        if (package.contains("parasitics")) {
            JSON values = JSON::array();
            for (int c = 0; c < k; ++c)
                for (JSON value : package["parasitics"]) {
                    // Parasitics find their pin by name, so they take the suffix of the pin's
                    // copy.
                    value["pin"] = copy_name(value["pin"].get<std::string>(), c);
                    values.push_back(std::move(value));
                }
            large["package"]["parasitics"] = std::move(values);
        }
    }

    // Power pins and bank voltages are copied with their banks; a voltage of
    // every bank stays one entry.
    if (small.contains("supply")) {
        const JSON& supply = small["supply"];
        if (supply.contains("pins")) {
            JSON pins = JSON::array();
            for (int c = 0; c < k; ++c)
                for (JSON pin : supply["pins"]) {
                    pin["name"] = copy_name(pin["name"].get<std::string>(), c);
                    shift_bank_ids(pin, DEV_ENUM_PIN_INT, DEV_PIN_INT_IO_BANK_ID, DEV_ENUM_PIN_VEC_INT,
                                   DEV_PIN_VEC_INT_IO_BANK_IDS, c * bank_count);
                    if (pin.contains("banks"))
                        for (JSON& bank : pin["banks"]) bank = copy_name(bank.get<std::string>(), c);
                    if (pin.contains("pads"))
                        for (JSON& pad : pin["pads"]) pad = copy_name(pad.get<std::string>(), c);
                    pins.push_back(std::move(pin));
                }
            large["supply"]["pins"] = std::move(pins);
        }
        if (supply.contains("voltages")) {
            JSON voltages = JSON::array();
            for (const JSON& voltage : supply["voltages"]) {
                if (!voltage.contains("bank")) {
                    voltages.push_back(voltage);
                    continue;
                }
                for (int c = 0; c < k; ++c) {
                    JSON copy = voltage;
                    copy["bank"] = copy_name(voltage["bank"].get<std::string>(), c);
                    voltages.push_back(std::move(copy));
                }
            }
            large["supply"]["voltages"] = std::move(voltages);
        }
    }
    // The larger package is its own: it migrates nowhere.
    large.erase("migration");
    return true;
}
