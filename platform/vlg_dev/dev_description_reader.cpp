/*
 * Turns the JSON description of a device into either a DEV_PART_RECORD, a short record for a
 * catalog, or a complete DEV_DEVICE. Both routes begin with read_header, which checks the identity
 * and timing sections and counts pads, banks and pins; building a device then hands that record
 * and the same JSON to DEVICE_BUILDER. The builder reads sections in dependency order, because
 * later ones refer to earlier ones by name: descriptors, then banks, pads and pins. A fault in a
 * description is thrown with the JSON pointer of the member and caught in read_record or
 * build_device, which post one message and return false or null. The public functions differ only
 * in where the JSON comes from and whether a line number can be found for a fault.
 */
#include "vlg_dev/dev_description_reader.h"

#include "vlg_dev/dev_description_parser.h"
#include "vlg_dev/dev_json_document.h"
#include "vlg_dev/dev_messages.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <tuple>

namespace {

using JSON = nlohmann::json;
using P = DEV_DESCRIPTION_PARSER;

// The complete set of sections a description may have. read_header passes it to P::object, so a
// misspelt or new section name is refused until it is listed here.
const std::vector<const char*> s_top_members = {"part",  "device", "timing",   "basic_info", "io_standards",
                                                "banks", "pads",   "pad_info", "io_rules",   "package",
                                                "supply", "migration"};

// Builds the allowed-key list for an object that mixes its own members with typed data sections.
// Both groups must be in one list, since P::object refuses a key it does not find there, while
// read_typed_data later picks out only the sections.
std::vector<const char*> with_typed(std::vector<const char*> own, DEV_RECORD_KIND kind)
{
    // The list was taken by value, so appending here leaves the caller's list alone.
    for (const char* s : P::typed_sections(kind)) own.push_back(s);
    return own;
}

// A description read from a file names the line of a fault; one held in
// memory (located null) cannot.
void post(const DEV_DESCRIPTION_ERROR& e, const std::string& source, const DEV_JSON_DOCUMENT* located)
{
    // The pointer carried by the exception is looked up in the parsed document to find its line; 0
    // stands for no known line.
    int line = located != nullptr ? located->line_of(e.pointer()) : 0;
    dev_post_description_error(source, line, e.reason());
}

// Gives a trait list one normal form, whatever order the description uses: {3, 1, 3} becomes {1,
// 3}.
std::vector<int> sorted_unique(std::vector<int> values)
{
    // The sort has to come first, because std::unique drops only neighbouring duplicates.
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    return values;
}

// Reads one default timing model and checks it against the models offered. The caller must have
// filled that list first. The invalid model is returned only for an absent optional member: an
// absent required one throws in P::member, and read_header keeps the invalid model out of the
// list, so naming it fails the search below.
DEV_TIMING_MODEL_ENUM timing_model(const JSON& object, const std::string& pointer, const char* key,
                                   const std::vector<DEV_TIMING_MODEL_ENUM>& offered, bool required)
{
    const JSON* value = P::member(object, pointer, key, required);
    if (value == nullptr) return DEV_TIMING_MODEL_INVALID;
    std::string p = P::child(pointer, key);
    auto model = static_cast<DEV_TIMING_MODEL_ENUM>(P::get_enum(*value, p, DEV_ENUM_TIMING_MODEL));
    if (std::find(offered.begin(), offered.end(), model) == offered.end())
        P::fail(p, "member " + p + " names a timing model that /timing/models does not list");
    return model;
}

// Fills the record from the part, device and timing sections and takes sizes from the rest. It
// throws at the first fault, possibly with the record half filled, so read_record gives it a
// scratch record.
void read_header(const JSON& doc, DEV_PART_RECORD& r)
{
    // The empty pointer denotes the document root. This check covers the top-level keys for the
    // builder too, which reads its sections from the same document without repeating it.
    P::object(doc, "", s_top_members);

    const JSON& part = P::object(*P::member(doc, "", "part", true), "/part",
                                 {"name", "enum", "family", "speed_grade", "marketing_speed_grade",
                                  "temperature_grade", "grade_revision", "traits"});
    r.name = P::get_name(*P::member(part, "/part", "name", true), "/part/name");
    // The number must lie strictly between DEV_PART_INVALID and DEV_PART_GENERIC; neither of these
    // two can be given as a part.
    r.part = static_cast<DEV_PART_ENUM>(
        P::get_int(*P::member(part, "/part", "enum", true), "/part/enum", DEV_PART_INVALID + 1, DEV_PART_GENERIC - 1));
    r.family = static_cast<DEV_FAMILY_ENUM>(
        P::get_enum(*P::member(part, "/part", "family", true), "/part/family", DEV_ENUM_FAMILY));
    // The invalid enumerator needs a check of its own after get_enum, here and for the speed
    // grade, so that a finished record has a real family and speed.
    if (r.family == DEV_FAMILY_INVALID) P::fail("/part/family", "member /part/family must name a family");
    r.speed = static_cast<DEV_SPEED_ENUM>(
        P::get_enum(*P::member(part, "/part", "speed_grade", true), "/part/speed_grade", DEV_ENUM_SPEED));
    if (r.speed == DEV_SPEED_INVALID) P::fail("/part/speed_grade", "member /part/speed_grade must name a speed grade");
    const JSON* v = P::member(part, "/part", "marketing_speed_grade", false);
    // Without a marketing grade the part is sold under its real one, so r.speed must already have
    // been read.
    r.marketing_speed = v != nullptr ? static_cast<DEV_SPEED_ENUM>(
                                           P::get_enum(*v, "/part/marketing_speed_grade", DEV_ENUM_SPEED))
                                     : r.speed;
    v = P::member(part, "/part", "temperature_grade", false);
    r.temperature_grade = v != nullptr ? static_cast<DEV_TEMPERATURE_ENUM>(
                                             P::get_enum(*v, "/part/temperature_grade", DEV_ENUM_TEMPERATURE))
                                       : DEV_TEMPERATURE_COMMERCIAL;
    v = P::member(part, "/part", "grade_revision", false);
    r.grade_revision = v != nullptr ? static_cast<DEV_GRADE_REVISION_ENUM>(
                                          P::get_enum(*v, "/part/grade_revision", DEV_ENUM_GRADE_REVISION))
                                    : DEV_GRADE_REVISION_GENERIC;
    // The timing conditions carry their own copy of the revision; the builder hands over r.timing
    // alone, without the rest of the record.
    r.timing.grade_revision = r.grade_revision;
    v = P::member(part, "/part", "traits", false);
    if (v != nullptr) r.part_traits = sorted_unique(P::get_enum_list(*v, "/part/traits", DEV_ENUM_PART_TRAIT));

    const JSON& device =
        P::object(*P::member(doc, "", "device", true), "/device", {"name", "enum", "base_device", "traits"});
    r.device_name = P::get_name(*P::member(device, "/device", "name", true), "/device/name");
    // Zero and negative numbers are refused for the device itself, whereas base_device below may
    // be 0.
    r.device = static_cast<DEV_DEVICE_ENUM>(
        P::get_int(*P::member(device, "/device", "enum", true), "/device/enum", 1, INT32_MAX));
    v = P::member(device, "/device", "base_device", false);
    r.base_device = v != nullptr ? static_cast<DEV_DEVICE_ENUM>(P::get_int(*v, "/device/base_device", 0, INT32_MAX))
                                 : DEV_DEVICE_INVALID;
    // A device that names itself as its base is recorded as having none, so code following the
    // base never comes straight back to the same device.
    if (r.base_device == r.device) r.base_device = DEV_DEVICE_INVALID;
    v = P::member(device, "/device", "traits", false);
    if (v != nullptr) r.device_traits = sorted_unique(P::get_enum_list(*v, "/device/traits", DEV_ENUM_DEVICE_TRAIT));

    const JSON& timing = P::object(*P::member(doc, "", "timing", true), "/timing",
                                   {"models", "default_slow", "default_fast", "default_typical", "speed_grades"});
    for (int m : P::get_enum_list(*P::member(timing, "/timing", "models", true), "/timing/models",
                                  DEV_ENUM_TIMING_MODEL)) {
        // Refusing the invalid model here lets timing_model use it to mean "not given".
        if (m == DEV_TIMING_MODEL_INVALID) P::fail("/timing/models", "member /timing/models lists the invalid model");
        r.timing.timing_models.push_back(static_cast<DEV_TIMING_MODEL_ENUM>(m));
    }
    if (r.timing.timing_models.empty()) P::fail("/timing/models", "member /timing/models must list a timing model");
    // The three defaults are read after the model list is complete because each is searched for in
    // it. Slow and fast are required; typical may be absent.
    r.timing.default_slow = timing_model(timing, "/timing", "default_slow", r.timing.timing_models, true);
    r.timing.default_fast = timing_model(timing, "/timing", "default_fast", r.timing.timing_models, true);
    r.timing.default_typical = timing_model(timing, "/timing", "default_typical", r.timing.timing_models, false);
    v = P::member(timing, "/timing", "speed_grades", false);
    if (v != nullptr) {
        for (int s : P::get_enum_list(*v, "/timing/speed_grades", DEV_ENUM_SPEED))
            r.timing.speed_grades.push_back(static_cast<DEV_SPEED_ENUM>(s));
    }
    // The part's own speed grade must be among the grades. If missing, it goes to the front: a
    // part of grade A with the list {B, C} ends with {A, B, C}, and with no list at all it ends
    // with {A}. If it is already listed, the order given is kept.
    if (std::find(r.timing.speed_grades.begin(), r.timing.speed_grades.end(), r.speed) == r.timing.speed_grades.end())
        r.timing.speed_grades.insert(r.timing.speed_grades.begin(), r.speed);

    // Sizes for the catalog; their contents are checked when the device loads.
    if (const JSON* pads = P::member(doc, "", "pads", false)) r.pad_count = static_cast<int>(P::array(*pads, "/pads").size());
    if (const JSON* banks = P::member(doc, "", "banks", false))
        r.bank_count = static_cast<int>(P::array(*banks, "/banks").size());
    // Only the kind of the section is checked here, not its keys; read_package does that when the
    // device is built. The name is likewise optional for the record but required by read_package.
    if (const JSON* package = P::member(doc, "", "package", false)) {
        if (!package->is_object()) P::fail("/package", "member /package must be an object");
        if (const JSON* name = P::member(*package, "/package", "name", false))
            r.package_name = P::get_name(*name, "/package/name");
        if (const JSON* pins = P::member(*package, "/package", "pins", false))
            r.pin_count = static_cast<int>(P::array(*pins, "/package/pins").size());
    }
    if (const JSON* supply = P::member(doc, "", "supply", false)) {
        if (!supply->is_object()) P::fail("/supply", "member /supply must be an object");
        // Supply pins are added to the package's count, as the builder puts both lists into one
        // package: 100 package pins and 20 supply pins give 120.
        if (const JSON* pins = P::member(*supply, "/supply", "pins", false))
            r.pin_count += static_cast<int>(P::array(*pins, "/supply/pins").size());
    }
}

// ---- The device body. ----

class DEVICE_BUILDER {
public:
    // Keeps references to the document and the record, so both must outlive the builder.
    // build_device meets this by using a temporary builder while its record is still in scope.
    DEVICE_BUILDER(const JSON& doc, const DEV_PART_RECORD& record) : m_doc(doc), m_record(record) {}

    // Runs the section readers in an order they depend on, then moves the collected parts into the
    // device. It can run only once per builder, because the bank descriptors and pad ids gathered
    // on the way are not reset.
    std::unique_ptr<DEV_DEVICE> build()
    {
        m_basic = std::make_unique<DEV_BASIC_INFO>(m_record.family, m_record.device, m_record.part);
        m_pads = std::make_unique<DEV_PAD_INFO>();
        // This comes before read_pads, since it settles m_third, the kind of the third coordinate
        // in every pad location.
        read_basic_info();
        // Banks and pads name these descriptors, and pads name banks, so the three calls cannot
        // change places.
        read_io_standards();
        read_banks();
        read_pads();
        if (const JSON* extra = P::member(m_doc, "", "pad_info", false)) {
            P::object(*extra, "/pad_info", P::typed_sections(DEV_RECORD_PAD_INFO));
            P::read_typed_data(*extra, "/pad_info", DEV_RECORD_PAD_INFO, *m_pads);
        }
        read_io_rules();
        // Pins look up pads and banks by name, so both must be there. This call also creates
        // m_pkg, which the supply pins below need even when the description has no package
        // section.
        read_package();
        const JSON* supply = P::member(m_doc, "", "supply", false);
        if (supply != nullptr) {
            P::object(*supply, "/supply", {"pins", "voltages", "supplies", "configuration_voltages"});
            // The pins are taken now, while the builder still owns the package and pads; the other
            // supply members wait until the device exists.
            if (const JSON* pins = P::member(*supply, "/supply", "pins", false)) read_pins(*pins, "/supply/pins");
        }
        // Reading pins still writes pin ids into pads, so the pad data is finished only after both
        // pin lists.
        m_pads->finish();
        // From here on m_basic, m_pads and m_pkg are null. Later steps must go through the device,
        // as read_supply does to find banks.
        auto device = std::make_unique<DEV_DEVICE>(m_record.name, std::move(m_basic), std::move(m_pads),
                                                   std::move(m_pkg));
        device->set_timing_conditions(m_record.timing);
        if (supply != nullptr) read_supply(*supply, *device);
        read_migration(*device);
        return device;
    }

private:
    // Fills the general data, the location kinds and the element descriptions. Identity values
    // come from the record, so they are set even when the section is absent.
    void read_basic_info()
    {
        const JSON* section = P::member(m_doc, "", "basic_info", false);
        // Stands in for an absent section, so that the same code applies the defaults. It is
        // static because b keeps a reference to it.
        static const JSON empty = JSON::object();
        const JSON& b = section != nullptr
                            ? P::object(*section, "/basic_info",
                                        with_typed({"third_coordinate", "locations", "elements"}, DEV_RECORD_BASIC_INFO))
                            : empty;
        P::read_typed_data(b, "/basic_info", DEV_RECORD_BASIC_INFO, *m_basic);
        m_third = DEV_LOCATION_SUB_LOC;
        if (const JSON* v = P::member(b, "/basic_info", "third_coordinate", false)) {
            m_third = static_cast<DEV_LOCATION_ENUM>(
                P::get_enum(*v, "/basic_info/third_coordinate", DEV_ENUM_LOCATION));
            // A pad has one third coordinate, and only these two kinds can hold it.
            if (m_third != DEV_LOCATION_SUB_LOC && m_third != DEV_LOCATION_Z)
                P::fail("/basic_info/third_coordinate", "member /basic_info/third_coordinate must be SUB_LOC or Z");
        }
        // Written after the typed data, so that the checked values of the header and of
        // third_coordinate win over the same items given in a typed section.
        m_basic->set_int_data(DEV_BASIC_INFO_INT_THIRD_DIMENSION_ENUM, m_third);
        m_basic->set_int_data(DEV_BASIC_INFO_INT_SPEED_GRADE, m_record.speed);
        m_basic->set_string_data(DEV_BASIC_INFO_STRING_DEVICE_NAME, m_record.device_name);
        m_basic->set_string_data(DEV_BASIC_INFO_STRING_PART_NAME, m_record.name);
        // The default kinds are X, Y and the chosen third. A locations list replaces them as a
        // whole, so a description that gives one must repeat X and Y if it wants them.
        std::vector<int> kinds = {DEV_LOCATION_X, DEV_LOCATION_Y, m_third};
        if (const JSON* v = P::member(b, "/basic_info", "locations", false))
            kinds = P::get_enum_list(*v, "/basic_info/locations", DEV_ENUM_LOCATION);
        for (size_t i = 0; i < kinds.size(); ++i) {
            if (kinds[i] == DEV_LOCATION_INVALID)
                P::fail(P::child("/basic_info/locations", i), "the invalid location kind cannot be used");
            m_basic->add_location(static_cast<DEV_LOCATION_ENUM>(kinds[i]));
        }
        const JSON* elements = P::member(b, "/basic_info", "elements", false);
        if (elements == nullptr) return;
        P::array(*elements, "/basic_info/elements");
        for (size_t i = 0; i < elements->size(); ++i) {
            std::string p = P::child("/basic_info/elements", i);
            const JSON& e = P::object((*elements)[i], p, with_typed({"element"}, DEV_RECORD_ELEMENT_DESC));
            auto element = static_cast<DEV_ELEMENT_ENUM>(
                P::get_enum(*P::member(e, p, "element", true), P::child(p, "element"), DEV_ENUM_ELEMENT));
            if (element == DEV_ELEMENT_INVALID) P::fail(P::child(p, "element"), "the invalid element cannot be described");
            // Asked before add_element, so a second entry is reported instead of changing the
            // first one's data.
            if (m_basic->get_element_by_enum(element) != nullptr)
                P::fail(P::child(p, "element"), "element " + std::string(dev_enum_table(DEV_ENUM_ELEMENT)
                                                                             .get_debug_string(element)) +
                                                    " is described twice");
            P::read_typed_data(e, p, DEV_RECORD_ELEMENT_DESC, *m_basic->add_element(element));
        }
    }

    // Adds the I/O standard descriptors in two passes. The first checks keys and collects the
    // standards with an explicit default; the second creates the descriptors, which needs that
    // knowledge for entries standing before the explicit one.
    void read_io_standards()
    {
        const JSON* list = P::member(m_doc, "", "io_standards", false);
        if (list == nullptr) return;
        P::array(*list, "/io_standards");
        // First the standards, to know which name their default themselves.
        std::set<int> explicit_default;
        for (size_t i = 0; i < list->size(); ++i) {
            std::string p = P::child("/io_standards", i);
            // Keys are checked in this pass only; the second pass reads the same items again
            // without it.
            const JSON& d = P::object((*list)[i], p,
                                      with_typed({"name", "standard", "default", "current_set"},
                                                 DEV_RECORD_IO_STANDARD_DESC));
            int standard = P::get_enum(*P::member(d, p, "standard", true), P::child(p, "standard"),
                                       DEV_ENUM_IO_STANDARD);
            const JSON* is_default = P::member(d, p, "default", false);
            if (is_default != nullptr && P::get_bool(*is_default, P::child(p, "default")))
                explicit_default.insert(standard);
        }
        std::set<int> seen;
        for (size_t i = 0; i < list->size(); ++i) {
            std::string p = P::child("/io_standards", i);
            const JSON& d = (*list)[i];
            auto standard = static_cast<DEV_IO_STANDARD_ENUM>(
                P::get_enum(*P::member(d, p, "standard", true), P::child(p, "standard"), DEV_ENUM_IO_STANDARD));
            if (standard == DEV_IO_STANDARD_INVALID)
                P::fail(P::child(p, "standard"), "the invalid I/O standard cannot be described");
            // A descriptor without a name is called after its standard. Two unnamed descriptors of
            // one standard therefore collide in the check below, and the second needs a name of
            // its own.
            std::string name = dev_enum_table(DEV_ENUM_IO_STANDARD).get_debug_string(standard);
            if (const JSON* n = P::member(d, p, "name", false)) name = P::get_name(*n, P::child(p, "name"));
            if (m_pads->get_io_standard_desc_by_name(name) != nullptr)
                P::fail(P::child(p, "name"), "I/O standard descriptor " + name + " is described twice");
            DEV_IO_STANDARD_DESC* desc = m_pads->add_io_standard_desc(name, standard);
            P::read_typed_data(d, p, DEV_RECORD_IO_STANDARD_DESC, *desc);
            // Unless told, the first descriptor of a standard is its default
            // when no other one claims to be.
            bool is_default = explicit_default.count(standard) == 0 && seen.insert(standard).second;
            // An explicit value replaces the computed one. Take two descriptors of one standard:
            // with no default member, the first becomes the default and the second does not; if
            // the second says true, the first finds its standard in explicit_default and gets
            // false.
            if (const JSON* v = P::member(d, p, "default", false)) is_default = P::get_bool(*v, P::child(p, "default"));
            desc->set_bool_data(DEV_IO_STANDARD_DESC_BOOL_IS_DEFAULT, is_default);
            if (const JSON* v = P::member(d, p, "current_set", false)) {
                std::vector<DEV_CURRENT_STRENGTH_ENUM> set;
                for (int cs : P::get_enum_list(*v, P::child(p, "current_set"), DEV_ENUM_CURRENT_STRENGTH))
                    set.push_back(static_cast<DEV_CURRENT_STRENGTH_ENUM>(cs));
                desc->set_current_set(std::move(set));
            }
        }
    }

    // Resolves a list of descriptor names to the descriptors in m_pads, keeping their order.
    // read_io_standards must have run; an unknown name fails at its own list index. The pointers
    // do not own what they point to.
    std::vector<const DEV_IO_STANDARD_DESC*> desc_list(const JSON& value, const std::string& pointer)
    {
        std::vector<const DEV_IO_STANDARD_DESC*> out;
        P::array(value, pointer);
        for (size_t i = 0; i < value.size(); ++i) {
            std::string p = P::child(pointer, i);
            std::string name = P::get_name(value[i], p);
            const DEV_IO_STANDARD_DESC* desc = m_pads->get_io_standard_desc_by_name(name);
            if (desc == nullptr) P::fail(p, "no I/O standard descriptor is named " + name);
            out.push_back(desc);
        }
        return out;
    }

    // Creates the banks and keeps, beside each, the descriptors its pads take by default. Each
    // bank needs a unique name and at least one VCCIO level.
    void read_banks()
    {
        const JSON* list = P::member(m_doc, "", "banks", false);
        if (list == nullptr) return;
        P::array(*list, "/banks");
        for (size_t i = 0; i < list->size(); ++i) {
            std::string p = P::child("/banks", i);
            const JSON& b = P::object((*list)[i], p, {"name", "vccio", "io_standards"});
            std::string name = P::get_name(*P::member(b, p, "name", true), P::child(p, "name"));
            if (m_pads->get_io_bank_by_name(name) != nullptr)
                P::fail(P::child(p, "name"), "bank " + name + " is described twice");
            std::vector<DEV_VOLTAGE_ENUM> vccio;
            for (int v : P::get_enum_list(*P::member(b, p, "vccio", true), P::child(p, "vccio"), DEV_ENUM_VOLTAGE))
                vccio.push_back(static_cast<DEV_VOLTAGE_ENUM>(v));
            if (vccio.empty()) P::fail(P::child(p, "vccio"), "bank " + name + " must list a VCCIO level");
            m_pads->add_io_bank(name, std::move(vccio));
            // One entry is added per bank even when it lists no standards, so that the position in
            // m_bank_descs stays equal to the bank id that read_pads uses as index.
            m_bank_descs.emplace_back();
            if (const JSON* v = P::member(b, p, "io_standards", false))
                m_bank_descs.back() = desc_list(*v, P::child(p, "io_standards"));
        }
    }

    // Creates the pads in list order, with location, side, bank and I/O standards. Names must be
    // unique, because pins refer to pads by name alone.
    void read_pads()
    {
        const JSON* list = P::member(m_doc, "", "pads", false);
        if (list == nullptr) return;
        P::array(*list, "/pads");
        std::set<std::string> names;
        for (size_t i = 0; i < list->size(); ++i) {
            std::string p = P::child("/pads", i);
            const JSON& j = P::object((*list)[i], p,
                                      with_typed({"name", "x", "y", "sub_loc", "bank", "side", "gid", "io_standards"},
                                                 DEV_RECORD_PAD));
            std::string name = P::get_name(*P::member(j, p, "name", true), P::child(p, "name"));
            if (!names.insert(name).second) P::fail(P::child(p, "name"), "pad " + name + " is described twice");
            DEV_PAD* pad = m_pads->add_pad();
            P::read_typed_data(j, p, DEV_RECORD_PAD, *pad);
            // Set after the typed data, so the pad's name is the one checked for duplicates and
            // later found by pad_id.
            pad->set_string_data(DEV_PAD_STRING_NAME, name);
            int x = P::get_int(*P::member(j, p, "x", true), P::child(p, "x"), 0, INT32_MAX);
            int y = P::get_int(*P::member(j, p, "y", true), P::child(p, "y"), 0, INT32_MAX);
            int third = 0;
            if (const JSON* v = P::member(j, p, "sub_loc", false)) third = P::get_int(*v, P::child(p, "sub_loc"), 0, INT32_MAX);
            // The third coordinate is 0 when sub_loc is absent, and its kind is the one chosen in
            // read_basic_info, not necessarily SUB_LOC.
            pad->set_location(DEV_LOCATION(x, y, m_third, third));
            if (const JSON* v = P::member(j, p, "gid", false))
                pad->set_int_data(DEV_PAD_INT_ELEMENT_GLOBAL_ID,
                                  P::get_int(*v, P::child(p, "gid"), 0, INT32_MAX));
            if (const JSON* v = P::member(j, p, "side", false)) {
                static const char* const sides[] = {"top", "bottom", "left", "right"};
                std::string side = P::get_string(*v, P::child(p, "side"));
                int found = -1;
                for (int s = 0; s < 4; ++s)
                    if (side == sides[s]) found = s;
                if (found < 0) P::fail(P::child(p, "side"), "member " + P::child(p, "side") +
                                                                 " must be top, bottom, left or right");
                // The four side flags are addressed as consecutive numbers from DEV_PAD_BOOL_TOP,
                // so the order of the names in sides must match the enumeration. For "left", found
                // is 2 and only DEV_PAD_BOOL_TOP + 2 becomes true. Without a side member the flags
                // are not touched.
                for (int s = 0; s < 4; ++s) pad->set_bool_data(DEV_PAD_BOOL_TOP + s, s == found);
            }
            // -1 means the pad names no bank. Such a pad gets no bank id and inherits no
            // descriptors.
            int bank = -1;
            if (const JSON* v = P::member(j, p, "bank", false)) {
                std::string bank_name = P::get_name(*v, P::child(p, "bank"));
                const DEV_IO_BANK* b = m_pads->get_io_bank_by_name(bank_name);
                if (b == nullptr) P::fail(P::child(p, "bank"), "no bank is named " + bank_name);
                bank = b->get_id();
                pad->set_int_data(DEV_PAD_INT_IO_BANK_ID, bank);
            }
            // The pad's own list replaces the bank's instead of adding to it, and an empty list
            // counts too: the pad then has no descriptors although its bank has some.
            std::vector<const DEV_IO_STANDARD_DESC*> descs;
            if (const JSON* v = P::member(j, p, "io_standards", false))
                descs = desc_list(*v, P::child(p, "io_standards"));
            else if (bank >= 0)
                descs = m_bank_descs[bank];
            for (const DEV_IO_STANDARD_DESC* d : descs) pad->add_io_standard_desc(d);
        }
    }

    // Each item selects a rule by enumeration, and its typed sections are read straight into the
    // record that add_io_rule returns.
    void read_io_rules()
    {
        const JSON* list = P::member(m_doc, "", "io_rules", false);
        if (list == nullptr) return;
        P::array(*list, "/io_rules");
        for (size_t i = 0; i < list->size(); ++i) {
            std::string p = P::child("/io_rules", i);
            const JSON& r = P::object((*list)[i], p, with_typed({"rule"}, DEV_RECORD_IO_RULE));
            auto rule = static_cast<DEV_IO_RULE_ENUM>(
                P::get_enum(*P::member(r, p, "rule", true), P::child(p, "rule"), DEV_ENUM_IO_RULE));
            P::read_typed_data(r, p, DEV_RECORD_IO_RULE, *m_pads->add_io_rule(rule));
        }
    }

    // Creates the package, then its pins and their parasitic values. With no package section a
    // package object is made all the same, since build and read_pins use m_pkg without a null
    // check.
    void read_package()
    {
        const JSON* section = P::member(m_doc, "", "package", false);
        if (section == nullptr) {
            m_pkg = std::make_unique<DEV_PKG_INFO>("");
            return;
        }
        const JSON& pkg = P::object(*section, "/package", {"name", "pins", "parasitics"});
        m_pkg = std::make_unique<DEV_PKG_INFO>(P::get_name(*P::member(pkg, "/package", "name", true), "/package/name"));
        // Pins come before parasitics, which refer to them by name. Supply pins are added only
        // after this method returns, so a parasitic value can name just the package's own pins.
        if (const JSON* pins = P::member(pkg, "/package", "pins", false)) read_pins(*pins, "/package/pins");
        if (const JSON* list = P::member(pkg, "/package", "parasitics", false)) {
            P::array(*list, "/package/parasitics");
            DEV_PKG_PARASITIC* parasitic = m_pkg->make_parasitic();
            for (size_t i = 0; i < list->size(); ++i) {
                std::string p = P::child("/package/parasitics", i);
                const JSON& j = P::object((*list)[i], p, {"parameter", "pin", "qualifier1", "qualifier2", "value"});
                std::string parameter = P::get_name(*P::member(j, p, "parameter", true), P::child(p, "parameter"));
                std::string pin = P::get_name(*P::member(j, p, "pin", true), P::child(p, "pin"));
                if (m_pkg->get_pin_id_by_string(pin) == DEV_ILLEGAL_PIN_ID)
                    P::fail(P::child(p, "pin"), "no package pin is named " + pin);
                // Qualifiers are optional and free text, unlike parameter and pin, which must be
                // names.
                std::string q1, q2;
                if (const JSON* v = P::member(j, p, "qualifier1", false)) q1 = P::get_string(*v, P::child(p, "qualifier1"));
                if (const JSON* v = P::member(j, p, "qualifier2", false)) q2 = P::get_string(*v, P::child(p, "qualifier2"));
                parasitic->set_value(parameter, pin, q1, q2,
                                     P::get_double(*P::member(j, p, "value", true), P::child(p, "value")));
            }
        }
    }

    // Package pins, from the package or from the supply section, which adds
    // its pins after the package's own. A pin's banks are named by `banks`
    // or given by id (integer IO_BANK_ID, vector IO_BANK_IDS); either way
    // they must exist.
    void read_pins(const JSON& pins, const std::string& list_pointer)
    {
        P::array(pins, list_pointer);
        for (size_t i = 0; i < pins.size(); ++i) {
            std::string p = P::child(list_pointer, i);
            const JSON& j = P::object(pins[i], p, with_typed({"name", "pads", "banks"}, DEV_RECORD_PIN));
            std::string name = P::get_name(*P::member(j, p, "name", true), P::child(p, "name"));
            // m_pkg already holds the pins read so far, from either section, so a supply pin
            // cannot repeat the name of a package pin.
            if (m_pkg->get_pin_id_by_string(name) != DEV_ILLEGAL_PIN_ID)
                P::fail(P::child(p, "name"), "pin " + name + " is described twice");
            std::vector<unsigned int> pad_ids;
            if (const JSON* v = P::member(j, p, "pads", false)) {
                std::string pp = P::child(p, "pads");
                P::array(*v, pp);
                for (size_t k = 0; k < v->size(); ++k) {
                    std::string pad_name = P::get_name((*v)[k], P::child(pp, k));
                    unsigned int id = pad_id(pad_name);
                    // All pad names are resolved before any pad is changed or the pin is added.
                    if (id == DEV_ILLEGAL_PAD_ID) P::fail(P::child(pp, k), "no pad is named " + pad_name);
                    pad_ids.push_back(id);
                }
            }
            // The pin about to be added will get the present pin count as its id: with 12 pins
            // there, the next is 12. The number must be taken before add_pin.
            unsigned int pin_id = m_pkg->get_number_of_pins();
            for (unsigned int id : pad_ids) {
                DEV_PAD* pad = m_pads->edit_pad(id);
                // A pad keeps the first pin id it gets. If pins 0 and 5 both list a pad, the pad
                // records 0, though both pins list the pad; an id from the pad's own typed data
                // also stays.
                if (!pad->is_valid_int_enum(DEV_PAD_INT_PIN_ID))
                    pad->set_int_data(DEV_PAD_INT_PIN_ID, static_cast<int>(pin_id));
            }
            // The pad ids are moved away here, so the loop over them has to come first.
            DEV_DATA* data = m_pkg->add_pin(name, std::move(pad_ids));
            P::read_typed_data(j, p, DEV_RECORD_PIN, *data);
            // Follows the typed data so that the checked name is the one kept.
            data->set_string_data(DEV_PIN_STRING_USER_PIN_NAME, name);
            read_pin_banks(j, p, name, *data);
        }
    }

    // Settles which banks a pin belongs to and checks them. It must run after the pin's typed data
    // is read, because the bank ids may have come from there and because names given in banks
    // overwrite IO_BANK_ID.
    void read_pin_banks(const JSON& j, const std::string& p, const std::string& name, DEV_DATA& data)
    {
        if (const JSON* v = P::member(j, p, "banks", false)) {
            std::string bp = P::child(p, "banks");
            P::array(*v, bp);
            // An empty list is refused; a pin with no bank simply leaves the member out.
            if (v->empty()) P::fail(bp, "pin " + name + " must name a bank in " + bp);
            std::vector<int> ids;
            for (size_t k = 0; k < v->size(); ++k) {
                std::string bank_name = P::get_name((*v)[k], P::child(bp, k));
                const DEV_IO_BANK* b = m_pads->get_io_bank_by_name(bank_name);
                if (b == nullptr) P::fail(P::child(bp, k), "pin " + name + " names bank " + bank_name + ", which the part lacks");
                if (std::find(ids.begin(), ids.end(), b->get_id()) != ids.end())
                    P::fail(P::child(bp, k), "pin " + name + " names bank " + bank_name + " twice");
                ids.push_back(b->get_id());
            }
            // The first bank named becomes the pin's single bank, and the vector is written only
            // for several. Names with ids 2 and 5 give IO_BANK_ID 2 and IO_BANK_IDS {2, 5}; one
            // name with id 2 gives IO_BANK_ID 2 alone.
            data.set_int_data(DEV_PIN_INT_IO_BANK_ID, ids.front());
            if (ids.size() > 1) data.set_vec_int_data(DEV_PIN_VEC_INT_IO_BANK_IDS, ids);
        }
        // Ids found by name are in range already, so this check matters for numbers from the typed
        // data. With 8 banks, 0 to 7 pass, while 8 and -1 fail. The message points at the pin as a
        // whole.
        int banks = m_pads->get_number_of_io_banks();
        if (data.is_valid_int_enum(DEV_PIN_INT_IO_BANK_ID)) {
            int id = data.get_int_data(DEV_PIN_INT_IO_BANK_ID);
            if (id < 0 || id >= banks)
                P::fail(p, "pin " + name + " names bank " + std::to_string(id) + ", which the part lacks");
        }
        if (data.is_valid_vec_int_enum(DEV_PIN_VEC_INT_IO_BANK_IDS))
            for (int id : data.get_vec_int_data(DEV_PIN_VEC_INT_IO_BANK_IDS))
                if (id < 0 || id >= banks)
                    P::fail(p, "pin " + name + " names bank " + std::to_string(id) + ", which the part lacks");
    }

    // Voltages by (supply, region, bank), the supplies' own data and the
    // configuration levels of each programming mode.
    void read_supply(const JSON& supply, DEV_DEVICE& device)
    {
        DEV_POWER_SUPPLY_INFO* info = device.edit_power_supply_info();
        if (const JSON* list = P::member(supply, "/supply", "voltages", false)) {
            P::array(*list, "/supply/voltages");
            // The bank is part of the key, with -1 for none. One supply and region may thus have a
            // voltage without a bank and another for bank 0, but a second entry for bank 0 fails.
            std::set<std::tuple<int, int, int>> seen;
            for (size_t i = 0; i < list->size(); ++i) {
                std::string p = P::child("/supply/voltages", i);
                const JSON& j = P::object((*list)[i], p, {"supply", "region", "bank", "mv"});
                auto s = static_cast<DEV_POWER_SUPPLY_ENUM>(
                    P::get_enum(*P::member(j, p, "supply", true), P::child(p, "supply"), DEV_ENUM_POWER_SUPPLY));
                auto r = static_cast<DEV_POWER_REGION_ENUM>(
                    P::get_enum(*P::member(j, p, "region", true), P::child(p, "region"), DEV_ENUM_POWER_REGION));
                if (s == DEV_POWER_SUPPLY_INVALID) P::fail(P::child(p, "supply"), "the invalid supply has no voltage");
                if (r == DEV_POWER_REGION_INVALID) P::fail(P::child(p, "region"), "the invalid region has no voltage");
                int bank = -1;
                if (const JSON* v = P::member(j, p, "bank", false)) {
                    std::string bank_name = P::get_name(*v, P::child(p, "bank"));
                    // Banks are looked up through the device, because m_pads was moved into it in
                    // build.
                    const DEV_IO_BANK* b = device.get_pad_info()->get_io_bank_by_name(bank_name);
                    if (b == nullptr) P::fail(P::child(p, "bank"), "no bank is named " + bank_name);
                    bank = b->get_id();
                }
                if (!seen.insert({s, r, bank}).second) P::fail(p, "this voltage is given twice");
                info->set_voltage_mv(s, r, bank, P::get_int(*P::member(j, p, "mv", true), P::child(p, "mv"), 0, 100000));
            }
        }
        if (const JSON* list = P::member(supply, "/supply", "supplies", false)) {
            P::array(*list, "/supply/supplies");
            for (size_t i = 0; i < list->size(); ++i) {
                std::string p = P::child("/supply/supplies", i);
                const JSON& j = P::object((*list)[i], p, {"supply", "bool"});
                auto s = static_cast<DEV_POWER_SUPPLY_ENUM>(
                    P::get_enum(*P::member(j, p, "supply", true), P::child(p, "supply"), DEV_ENUM_POWER_SUPPLY));
                DEV_DATA* data = info->edit_supply_data(s);
                if (const JSON* b = P::member(j, p, "bool", false)) {
                    // Items by number: the supplies' data has no names of its own.
                    std::string bp = P::child(p, "bool");
                    if (!b->is_object()) P::fail(bp, "member " + bp + " must be an object");
                    for (auto it = b->begin(); it != b->end(); ++it) {
                        const std::string& key = it.key();
                        std::string ip = P::child(bp, key);
                        // One or two digits are accepted, which bounds the item to 0 to 99 and
                        // means std::stoi below can neither fail to parse nor overflow. Leading
                        // zeros are allowed, so "07" and "7" are the same item.
                        if (key.empty() || key.size() > 2 || key.find_first_not_of("0123456789") != std::string::npos)
                            P::fail(ip, "member " + ip + " must name a supply item by number (0 to 99)");
                        data->set_bool_data(std::stoi(key), P::get_bool(it.value(), ip));
                    }
                }
            }
        }
        if (const JSON* list = P::member(supply, "/supply", "configuration_voltages", false)) {
            P::array(*list, "/supply/configuration_voltages");
            for (size_t i = 0; i < list->size(); ++i) {
                std::string p = P::child("/supply/configuration_voltages", i);
                const JSON& j = P::object((*list)[i], p, {"mode", "voltages"});
                // The programming mode is a plain number here, not looked up in an enumeration
                // table; only the range 0 to 1000 is checked.
                int mode = P::get_int(*P::member(j, p, "mode", true), P::child(p, "mode"), 0, 1000);
                std::vector<DEV_VOLTAGE_ENUM> levels;
                for (int v : P::get_enum_list(*P::member(j, p, "voltages", true), P::child(p, "voltages"),
                                              DEV_ENUM_VOLTAGE))
                    levels.push_back(static_cast<DEV_VOLTAGE_ENUM>(v));
                info->set_configuration_voltages(mode, std::move(levels));
            }
        }
    }

    // The parts the package migrates to. Whether each exists is for the
    // part catalog to say when it loads the device.
    void read_migration(DEV_DEVICE& device)
    {
        // Without this section the device gets no migration info at all. When it is present, parts
        // is required, though the list may be empty.
        const JSON* section = P::member(m_doc, "", "migration", false);
        if (section == nullptr) return;
        const JSON& m = P::object(*section, "/migration", {"parts", "non_socket"});
        const JSON& list = *P::member(m, "/migration", "parts", true);
        P::array(list, "/migration/parts");
        std::vector<std::string> names;
        for (size_t i = 0; i < list.size(); ++i) {
            std::string name = P::get_name(list[i], P::child("/migration/parts", i));
            if (std::find(names.begin(), names.end(), name) != names.end())
                P::fail(P::child("/migration/parts", i), "part " + name + " is listed twice");
            // Order is kept as written, which is why duplicates are searched for in the vector and
            // not removed by sorting.
            names.push_back(name);
        }
        bool non_socket = false;
        if (const JSON* v = P::member(m, "/migration", "non_socket", false))
            non_socket = P::get_bool(*v, "/migration/non_socket");
        device.set_migration_info(std::make_unique<DEV_MIGRATION_INFO>(std::move(names), non_socket));
    }

    // Finds a pad's id by name, or DEV_ILLEGAL_PAD_ID if there is none. The map is filled on the
    // first call and not refreshed, so the first call must come after read_pads has added the last
    // pad.
    unsigned int pad_id(const std::string& name)
    {
        if (m_pad_ids.empty())
            for (unsigned int i = 0; i < m_pads->get_number_of_pads(); ++i)
                m_pad_ids.emplace(m_pads->get_pad(i)->get_name(), i);
        auto it = m_pad_ids.find(name);
        return it != m_pad_ids.end() ? it->second : DEV_ILLEGAL_PAD_ID;
    }

    const JSON& m_doc;
    // Already checked by read_header; the builder takes names, family, device, part, speed and
    // timing from it without reading those sections again.
    const DEV_PART_RECORD& m_record;
    // Written by read_basic_info and used by read_pads for each location.
    DEV_LOCATION_ENUM m_third = DEV_LOCATION_SUB_LOC;
    std::unique_ptr<DEV_BASIC_INFO> m_basic;
    std::unique_ptr<DEV_PAD_INFO> m_pads;
    std::unique_ptr<DEV_PKG_INFO> m_pkg;
    // Default descriptors of each bank, indexed by bank id.
    std::vector<std::vector<const DEV_IO_STANDARD_DESC*>> m_bank_descs;
    // Filled by pad_id when first needed; a pad's id is its index in m_pads.
    std::map<std::string, unsigned int> m_pad_ids;
};

// Reads the header into a local record and moves it out only on success, so the caller's record is
// unchanged after a failure. The fault has been posted by the time false is returned.
bool read_record(const JSON& document, const std::string& source, const DEV_JSON_DOCUMENT* located,
                 DEV_PART_RECORD& record)
{
    try {
        DEV_PART_RECORD r;
        read_header(document, r);
        r.source = source;
        record = std::move(r);
        return true;
    } catch (const DEV_DESCRIPTION_ERROR& e) {
        post(e, source, located);
        return false;
    }
}

// Reads the header, then builds the body from it. Null means that a message was posted, so callers
// need not add one.
std::unique_ptr<DEV_DEVICE> build_device(const JSON& document, const std::string& source,
                                         const DEV_JSON_DOCUMENT* located)
{
    DEV_PART_RECORD record;
    // read_record has posted its own fault, so nothing is posted a second time here.
    if (!read_record(document, source, located, record)) return nullptr;
    try {
        // If a section throws, the unique_ptr members of the builder release whatever was built so
        // far, and no partial device gets out.
        std::unique_ptr<DEV_DEVICE> device = DEVICE_BUILDER(document, record).build();
        device->set_source(source);
        return device;
    } catch (const DEV_DESCRIPTION_ERROR& e) {
        post(e, source, located);
        return nullptr;
    }
}

} // namespace

// Loads the JSON text. A failure here comes before there is a document to look up pointers in, so
// file and line are taken from the exception itself and not through post. The caller's document is
// assigned only if reading succeeds.
bool DEV_DESCRIPTION_READER::read_document(const std::string& path, DEV_JSON_DOCUMENT& document)
{
    try {
        document = DEV_JSON_DOCUMENT::read_file(path);
        return true;
    } catch (const DEV_DESCRIPTION_ERROR& e) {
        dev_post_description_error(e.file(), e.line(), e.reason());
        return false;
    }
}

// Passes the document along as the means of turning a pointer into a line number.
bool DEV_DESCRIPTION_READER::read_part_record(const DEV_JSON_DOCUMENT& document, DEV_PART_RECORD& record)
{
    return read_record(document.root(), document.get_file(), &document, record);
}

bool DEV_DESCRIPTION_READER::read_part_record(const nlohmann::json& document, const std::string& source,
                                              DEV_PART_RECORD& record)
{
    return read_record(document, source, nullptr, record);
}

// Builds from a document already read, so a caller can take the record and the device from one
// parse.
std::unique_ptr<DEV_DEVICE> DEV_DESCRIPTION_READER::read_device(const DEV_JSON_DOCUMENT& document)
{
    return build_device(document.root(), document.get_file(), &document);
}

// The in-memory counterpart; a fault in the description still returns null and posts a message,
// but without a line.
std::unique_ptr<DEV_DEVICE> DEV_DESCRIPTION_READER::read_device(const nlohmann::json& document,
                                                                const std::string& source)
{
    return build_device(document, source, nullptr);
}

// Reads and builds in one step. Null covers both an unreadable file and a faulty description, each
// already posted. The parsed document lives only for this call.
std::unique_ptr<DEV_DEVICE> DEV_DESCRIPTION_READER::read_file(const std::string& path)
{
    DEV_JSON_DOCUMENT document;
    if (!read_document(path, document)) return nullptr;
    return read_device(document);
}
