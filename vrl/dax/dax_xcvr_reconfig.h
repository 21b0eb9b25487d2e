#pragma once
// Reconfiguration settings of transceiver tiles. A transceiver atom may name
// a JSON document listing the named configurations the design can load into
// the tile at run time:
//
//   {"configurations": [{"name": "cfg_a", "parameters": {"gb_rx_idwidth": "width_40", ...}}, ...]}
//
// The document comes from the design's source database or from a file in
// the project folder. Each configuration becomes, per atom, an entry of the
// store; an entry is later resolved into settings of the block's
// delay-calculation instances.
#include "h/json/json_elements.h"
#include "kfm_blix/blix.h"
#include "vlg_wapl/wapl_instance.h"
#include "vrl/dax/dax_export.h"

#include <cstddef>
#include <istream>
#include <map>
#include <string>
#include <utility>
#include <vector>

class DAX_PORT_MAP_DATA;
class KRB_ATOM_NODE;
class WAPL_CHIP;

// One atom's share of one configuration.
struct DAX_EXPORT DAX_HSSI_RECONFIG_ENTRY {
    const KRB_ATOM_NODE* m_atom = nullptr;
    // The configuration's "parameters": attribute name to setting text.
    json::Object m_parameters;
    // Filled by resolve: the configuration-bit instance of the atom, the
    // delay-calculation instance every setting addresses and the settings
    // (attribute, value), those of the file first.
    WAPL_INSTANCE m_instance;
    std::string m_virsk_instance_name;
    std::vector<std::pair<BLIX, BLIX>> m_settings;

    void resolve(const WAPL_CHIP& chip, const DAX_PORT_MAP_DATA& port_map);
};

// Configuration name (byte order) to the entries of every atom listing it.
using DAX_HSSI_RECONFIG_STORE = std::map<std::string, std::vector<DAX_HSSI_RECONFIG_ENTRY>>;

// Largest settings document read, from disk (compressed or not, counted
// after decompression) or from the source database.
constexpr std::size_t DAX_HSSI_RECONFIG_MAX_BYTES = std::size_t(16) << 20;

// Adds the configurations of the atom's settings document (string parameter
// 55) to the store. True when the atom names none or its document was read;
// false when it names one that cannot be read safely or parsed, or whose
// configurations are malformed (each with a critical warning on the debug
// channel; the store is then unchanged).
DAX_EXPORT bool dax_mz_hssi_read_reconfig_settings(const KRB_ATOM_NODE* atom, DAX_HSSI_RECONFIG_STORE& store,
                                                   bool verbose);

// Parses a settings document of at most DAX_HSSI_RECONFIG_MAX_BYTES from the
// stream into `document`. False, with the reason in *error, for a text too
// large, unreadable, not JSON or not a JSON object.
DAX_EXPORT bool dax_mz_hssi_parse_reconfig_document(std::istream& in, json::Object& document, std::string* error);

// Checks every configuration of the document and, when all are well formed,
// appends one entry per configuration to the store (printing them when
// verbose). A malformed one is a critical warning naming the file and the
// configuration; the document then adds nothing and the result is false. A
// document without "configurations" adds nothing and prints nothing.
DAX_EXPORT bool dax_mz_hssi_collect_configurations(const KRB_ATOM_NODE* atom, const std::string& file_name,
                                                   const json::Object& document, DAX_HSSI_RECONFIG_STORE& store,
                                                   bool verbose);

// The configuration-bit instance id of the atom's location on the chip's
// device.
DAX_EXPORT int dax_mz_hssi_get_bcm_instance_id(const KRB_ATOM_NODE* atom, const WAPL_CHIP& chip);

// Setting translation: the attribute's value symbol for a setting text (the
// width attributes through their table, any other attribute the upper-cased
// text itself). True when the attribute is a timing attribute of the
// instance and the value is legal for it; an illegal value lists the legal
// ones on the debug channel.
DAX_EXPORT bool dax_mz_hssi_translate_setting(const WAPL_INSTANCE& instance, BLIX attribute,
                                              const std::string& setting, BLIX& value);
// The same from an attribute name in any letter case.
DAX_EXPORT bool dax_mz_hssi_translate_attribute(const WAPL_INSTANCE& instance, const std::string& attribute,
                                                const std::string& setting, BLIX& attribute_symbol, BLIX& value);
// The same, then both names qualified for the delay-calculation instance
// below the instance path that the settings address (reported in
// virsk_instance_name).
DAX_EXPORT bool dax_mz_hssi_translate_liberty_setting(const std::string& instance_path, const WAPL_INSTANCE& instance,
                                                      const std::string& attribute, const std::string& setting,
                                                      BLIX& attribute_symbol, BLIX& value,
                                                      std::string& virsk_instance_name);

