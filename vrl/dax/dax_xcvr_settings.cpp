// Turning a transceiver configuration's parameters into settings of the
// block's delay-calculation instances: letter case, the width attributes'
// own value names, legality against the configuration-bit model, and the
// compiled settings completing each entry.
#include "vrl/dax/dax_miradonte_config.h"
#include "vrl/dax/dax_xcvr_reconfig.h"

#include "db_biro/biro.h"
#include "db_krb_atom/krb_atom_node.h"
#include "kfm_gen/gen_string.h"
#include "vlg_dev/dev_enums.h"
#include "vlg_wapl/wapl_block_type.h"
#include "vlg_wapl/wapl_chip.h"
#include "vlg_wapl/wapl_device.h"
#include "vrl/dax/dax_debug.h"
#include "vrl/dax/dax_port_map_data.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <set>

namespace {

constexpr const char* DAX_XCVR_SETTINGS_SOURCE = "vrl/dax/dax_physical_timing_mz_hssi";
const BLIX DAX_XCVR_BCM{1};

// The width attributes name their values apart from the setting texts.
struct DAX_XCVR_WIDTH_ROW {
    // Compared with the attribute's own name including letter case, so it is written in lower case
    // like the names that dax_mz_hssi_translate_attribute looks up.
    const char* attribute;
    // Pairs of setting text and value name. The texts are in upper case because the setting is
    // upper-cased before the search; a lower-case text here could not match.
    std::vector<std::pair<const char*, const char*>> settings;
};

// For example, "width_40" for gb_rx_idwidth is upper-cased to WIDTH_40 and becomes IDWIDTH_40,
// while the same text for gb_rx_odwidth becomes ODWIDTH_40. WIDTH_50 has no row under
// gb_rx_idwidth and is therefore illegal there.
const std::vector<DAX_XCVR_WIDTH_ROW>& dax_xcvr_width_table()
{
    static const std::vector<DAX_XCVR_WIDTH_ROW> table = {
        {"gb_rx_idwidth", {{"WIDTH_32", "IDWIDTH_32"}, {"WIDTH_40", "IDWIDTH_40"}, {"WIDTH_64", "IDWIDTH_64"}}},
        {"gb_rx_odwidth",
         {{"WIDTH_32", "ODWIDTH_32"}, {"WIDTH_40", "ODWIDTH_40"}, {"WIDTH_50", "ODWIDTH_50"}, {"WIDTH_64", "ODWIDTH_64"},
          {"WIDTH_66", "ODWIDTH_66"}, {"WIDTH_67", "ODWIDTH_67"}}},
        {"gb_tx_idwidth",
         {{"WIDTH_32", "IDWIDTH_32"}, {"WIDTH_40", "IDWIDTH_40"}, {"WIDTH_50", "IDWIDTH_50"}, {"WIDTH_64", "IDWIDTH_64"},
          {"WIDTH_66", "IDWIDTH_66"}, {"WIDTH_67", "IDWIDTH_67"}}},
        {"gb_tx_odwidth", {{"WIDTH_32", "ODWIDTH_32"}, {"WIDTH_40", "ODWIDTH_40"}, {"WIDTH_64", "ODWIDTH_64"}}},
    };
    return table;
}

// Null when the instance has no device; callers must test the result before using it.
const WAPL_BLOCK_TYPE* dax_xcvr_intent(const WAPL_INSTANCE& instance)
{
    const WAPL_DEVICE* device = instance.get_device();
    return device != nullptr ? device->get_block_type_of(instance.get_id()) : nullptr;
}

// All names are looked up here with the same first argument, so symbols made from the file and
// from the compiled settings can be compared. Callers treat a null result as an unknown name.
BLIX dax_xcvr_symbol(const std::string& name) { return BLIX::get(DAX_XCVR_BCM, name); }

// Qualifies the names for the delay-calculation instance they address and
// checks that an entry addresses one instance only.
void dax_xcvr_take_instance_name(std::string& entry_name, const std::string& reported)
{
    // The first reported name is adopted and later ones must equal it.
    if (entry_name.empty()) entry_name = reported;
    else if (entry_name != reported) DAX_INTERNAL_ERROR("m_sta_instance_name == sta_instance_name", DAX_XCVR_SETTINGS_SOURCE);
}

} // namespace

// Expects an attribute known to the instance's block type; an unknown or null one is an internal
// error, so names from a document go through dax_mz_hssi_translate_attribute first.
bool dax_mz_hssi_translate_setting(const WAPL_INSTANCE& instance, BLIX attribute, const std::string& setting,
                                   BLIX& value)
{
    const std::string text = gen_ascii_toupper(setting);
    const WAPL_BLOCK_TYPE* intent = dax_xcvr_intent(instance);
    if (intent == nullptr) DAX_INTERNAL_ERROR("intent != NULL", DAX_XCVR_SETTINGS_SOURCE);
    if (attribute.is_null()) DAX_INTERNAL_ERROR("!physical_attribute.is_null()", DAX_XCVR_SETTINGS_SOURCE);
    const WAPL_ATTRIBUTE_DEF* descriptor = intent->find_attribute(attribute);
    if (descriptor == nullptr)
        DAX_INTERNAL_ERROR("intent->is_valid_attribute(physical_attribute)", DAX_XCVR_SETTINGS_SOURCE);
    // Not a timing attribute: false without a message, and `value` is not written.
    if (!descriptor->timing) return false;

    const std::string name = attribute.cname();
    const auto& table = dax_xcvr_width_table();
    const auto row = std::find_if(table.begin(), table.end(), [&](const DAX_XCVR_WIDTH_ROW& r) { return name == r.attribute; });
    if (row != table.end()) {
        // Starts as null so that a text missing from the row ends up illegal and is not passed on
        // under its own name.
        value = BLIX_NULL;
        for (const auto& [setting_text, value_name] : row->settings)
            if (text == setting_text) value = dax_xcvr_symbol(value_name);
    } else {
        value = dax_xcvr_symbol(text);
    }

    // The null test comes first, so the block type is asked about real symbols only. After an
    // illegal setting `value` may still hold the rejected symbol; the result alone tells whether
    // to use it.
    const bool legal = !value.is_null() && intent->is_legal_value(attribute, value);
    if (!legal) {
        dax_debug_printf("MZ_HSSI: CRITICAL_WARNING: The setting %s for attribute %s is not found - possible "
                         "attribute settings:",
                         text.c_str(), name.c_str());
        for (BLIX legal_value : descriptor->values) dax_debug_printf("MZ_HSSI:    %s", legal_value.cname());
    }
    return legal;
}

bool dax_mz_hssi_translate_attribute(const WAPL_INSTANCE& instance, const std::string& attribute,
                                     const std::string& setting, BLIX& attribute_symbol, BLIX& value)
{
    attribute_symbol = dax_xcvr_symbol(gen_ascii_tolower(attribute));
    const WAPL_BLOCK_TYPE* intent = dax_xcvr_intent(instance);
    if (intent == nullptr) DAX_INTERNAL_ERROR("intent != NULL", DAX_XCVR_SETTINGS_SOURCE);
    // Catches names the block type does not know and returns false quietly, before the call below
    // would treat them as an internal error.
    if (attribute_symbol.is_null() || intent->find_attribute(attribute_symbol) == nullptr) {
        value = BLIX_NULL;
        return false;
    }
    return dax_mz_hssi_translate_setting(instance, attribute_symbol, setting, value);
}

bool dax_mz_hssi_translate_liberty_setting(const std::string& instance_path, const WAPL_INSTANCE& instance,
                                           const std::string& attribute, const std::string& setting,
                                           BLIX& attribute_symbol, BLIX& value, std::string& virsk_instance_name)
{
    // Local, so that a failed translation leaves the caller's symbols and instance name unwritten.
    BLIX physical_attribute;
    BLIX physical_value;
    if (!dax_mz_hssi_translate_attribute(instance, attribute, setting, physical_attribute, physical_value)) return false;
    std::string attribute_name = physical_attribute.cname();
    std::string value_name = physical_value.cname();
    // The default for a path without a listed instance in it: flattening then changes nothing, and
    // the setting addresses the path itself under its plain names.
    virsk_instance_name = instance_path;
    dax_mz_flatten_hssi_attribute(instance_path, virsk_instance_name, attribute_name, value_name);
    // Looked up again because flattening may have put the remainder of the path in front of the
    // name; the qualified name needs a symbol of its own.
    attribute_symbol = dax_xcvr_symbol(attribute_name);
    if (attribute_symbol.is_null()) return false;
    value = physical_value.is_null() ? BLIX_NULL : dax_xcvr_symbol(value_name);
    return true;
}

// Converts the atom's location to a dotted name, turns each component into a symbol and looks the
// list up in the device's tree. The caller has to check for -1.
int dax_mz_hssi_get_bcm_instance_id(const KRB_ATOM_NODE* atom, const WAPL_CHIP& chip)
{
    const unsigned int gid = atom->get_location_index();
    if (gid == DEV_ILLEGAL_GLOBAL_ID) DAX_INTERNAL_ERROR("gid != DEV_ILLEGAL_GLOBAL_ID", DAX_XCVR_SETTINGS_SOURCE);
    const std::unique_ptr<BIRO_CONVERTER> converter = BIRO::create_converter_for_current_device();
    const std::string text = converter != nullptr ? converter->convert(gid) : std::string();
    std::vector<BLIX> symbols;
    std::size_t start = 0;
    // Takes one component per turn: "A.B.C" gives the symbols of A, B and C in that order. The
    // last component has no dot after it, so the loop ends after storing it and not before.
    while (true) {
        const std::size_t dot = text.find('.', start);
        const std::string component = text.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        const BLIX symbol = dax_xcvr_symbol(component);
        if (symbol.is_null()) {
            const std::string condition = "Failed to find BCM symbol " + component;
            DAX_INTERNAL_ERROR(condition.c_str(), DAX_XCVR_SETTINGS_SOURCE);
        }
        symbols.push_back(symbol);
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    return chip.get_device()->get_tree().get_id(symbols, false);
}

// Works in two passes: the parameters of the file first, then the compiled value of each timing
// attribute the file did not settle. Settings are appended and not cleared, so an entry is to be
// resolved once.
void DAX_HSSI_RECONFIG_ENTRY::resolve(const WAPL_CHIP& chip, const DAX_PORT_MAP_DATA& port_map)
{
    const int instance_id = dax_mz_hssi_get_bcm_instance_id(m_atom, chip);
    if (instance_id == -1) DAX_INTERNAL_ERROR("instance_id != -1", DAX_XCVR_SETTINGS_SOURCE);
    m_instance = chip.get_instance(instance_id);

    // A leading slash would make the first component empty, and the step below, which replaces
    // that component, would then keep the real one.
    const std::string port_name = m_instance.get_path_str("/");
    if (!port_name.empty() && port_name[0] == '/')
        DAX_INTERNAL_ERROR("port_name.empty() || port_name[0] != '/'", DAX_XCVR_SETTINGS_SOURCE);
    const std::size_t slash = port_name.find('/');
    // The first component gives way to the port map's prefix: "top/a/b" with the prefix "P"
    // becomes "P/a/b". A path of a single component becomes the prefix alone.
    const std::string instance_path =
        port_map.get_path_prefix() + (slash == std::string::npos ? std::string() : port_name.substr(slash));

    // Holds the qualified attribute symbols, the same form the second pass builds, so that the two
    // can be matched.
    std::set<BLIX> given;
    for (const json::Object::Member& member : m_parameters) {
        BLIX attribute;
        BLIX value;
        std::string reported;
        const std::string& setting = static_cast<const json::String&>(member.element).Value();
        // A parameter that is unknown, not a timing attribute or illegal in value is left out and
        // not recorded in `given`. After gb_rx_idwidth = width_50, for instance, the second pass
        // can still supply the compiled width.
        if (!dax_mz_hssi_translate_liberty_setting(instance_path, m_instance, member.name, setting, attribute, value,
                                                   reported))
            continue;
        // One entry addresses one delay-calculation instance; settings for two of them could not
        // be told apart in m_settings, which has no instance of its own per setting.
        if (m_virsk_instance_name.empty()) {
            m_virsk_instance_name = reported;
        } else if (m_virsk_instance_name != reported) {
            const std::string condition = "Attribute " + member.name + " (atom " + std::to_string(m_atom->get_id()) +
                                          ") applies to a different instance name (" + reported + " , expected " +
                                          m_virsk_instance_name + ")";
            DAX_INTERNAL_ERROR(condition.c_str(), DAX_XCVR_SETTINGS_SOURCE);
        }
        given.insert(attribute);
        m_settings.emplace_back(attribute, value);
    }

    const WAPL_BLOCK_TYPE* intent = dax_xcvr_intent(m_instance);
    // Without a block type there are no compiled settings to add.
    if (intent == nullptr) return;
    for (const WAPL_ATTRIBUTE_DEF& definition : intent->get_attributes()) {
        if (!definition.timing) continue;
        const BLIX current = m_instance.get_symbol(definition.name);
        std::string attribute_name = definition.name.cname();
        std::string value_name = current.cname();
        // Preset for the same reason as in dax_mz_hssi_translate_liberty_setting: flattening
        // writes it only when it finds a listed instance.
        std::string reported = instance_path;
        dax_mz_flatten_hssi_attribute(instance_path, reported, attribute_name, value_name);
        // Done before the attribute can be skipped, so an entry whose parameters were all rejected
        // still gets its instance name.
        dax_xcvr_take_instance_name(m_virsk_instance_name, reported);
        const BLIX attribute = dax_xcvr_symbol(attribute_name);
        // The file's value wins over the compiled one. An attribute whose qualified name has no
        // symbol is skipped without a message.
        if (attribute.is_null() || given.count(attribute) != 0) continue;
        const BLIX value = dax_xcvr_symbol(value_name);
        // A compiled value whose qualified name has no symbol is reported and not added, so this
        // pass puts no null value into the settings.
        if (!value.is_null()) {
            dax_debug_printf("MZ_HSSI: WARNING: Atom %d missing attribute setting, using existing setting %s = %s",
                             m_atom->get_id(), attribute_name.c_str(), value_name.c_str());
            m_settings.emplace_back(attribute, value);
        } else {
            dax_debug_printf("MZ_HSSI: ERROR: Atom %d has unsupported Liberty setting found for timing attribute %s = %s",
                             m_atom->get_id(), attribute_name.c_str(), value_name.c_str());
        }
    }
}
