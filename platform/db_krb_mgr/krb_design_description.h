#pragma once
// A design as a design file describes it: its atom netlists (a top netlist
// and the child netlists of its blackboxes), its partitions, its project
// assignments, chip settings and the parameters of its atoms. The loader
// (krb_design_loader.h) fills it; the compile stand-ins take what they need
// from it. The description owns its netlists until they are released.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

class KRB_ATOM_NETLIST;
class KRB_ATOM_NODE;
class KRB_ATOM_OTERM;
class KRB_CHIP_DB_ENTRY;

// A parameter of an atom, as written: its text and what kind of JSON value
// it was.
struct KRB_DESIGN_PARAMETER {
    enum KIND { STRING, NUMBER, BOOLEAN };
    std::string name;
    KIND kind = STRING;
    std::string value;  // numbers in their shortest text, booleans "true" / "false"
    int line = 0;       // where the design file gives it
};

// A typed attribute of an atom for the generic atom attribute interface:
// its kind, its number in that kind and its value.
struct KRB_DESIGN_ATTRIBUTE {
    enum KIND { BOOL, INT, UINT, ENUM, STRING };
    static constexpr unsigned MAX_ID = 65535;
    KIND kind = INT;
    unsigned id = 0;
    long long number = 0;  // INT, UINT, ENUM; BOOL as 0 or 1
    std::string text;      // STRING
    int line = 0;
};

struct KRB_DESIGN_PARTITION {
    std::string name;
    // The instance the partition stands for: "" for the top partition, else
    // the blackbox whose child netlist holds it.
    std::string hierarchy;
    std::string netlist_name;
    KRB_ATOM_NETLIST* netlist = nullptr;
    // Every other member of the partition, as text, in file order.
    std::vector<std::pair<std::string, std::string>> properties;
    int line = 0;
};

// The placement a previous compile gave a user placement region, and the
// atoms (by id) it placed in it.
struct KRB_DESIGN_PREVIOUS_REGION {
    std::string name;
    std::string parent;
    std::string origin; // "X3_Y4"; "" when the region was not placed
    int width = 0;
    int height = 0;
    bool placed = true;
    std::vector<int> member_ids;
};

struct KRB_DESIGN_ASSIGNMENT {
    std::string target;    // "" for a global assignment
    std::string variable;
    std::string value;
    std::string section;   // "" for the default section
    std::string from;      // source of a point-to-point assignment, "" when none
    int line = 0;
};

class KRB_ATOM_NODE;
class KRB_ATOM_OTERM;

// The "quickmend" section: the design is recompiled on top of a previous fit
// whose placement, routing and changes the section describes.
struct KRB_DESIGN_QUICKMEND {
    struct HINT {
        std::string partition; // short path of the partition's instance; "" the top one
        std::string atom;      // full atom name
        std::uint32_t gid = 0xFFFFFFFFu;
        double strength = 0.5;
        bool post_fit = true;
    };
    struct ASSIGNMENT {
        int which = 0; // 0 added, 1 deleted, 2 changed or new
        int variable = 0;
        std::string name;
        std::string value;
    };
    bool present = false;
    std::vector<HINT> hints;
    bool has_changed_routing = false;
    std::vector<int> changed_routing;
    std::vector<ASSIGNMENT> assignments;
    // The fix-up flows the recompile request asks for, as the compiler's
    // recompile argument: any of "-place_fixup", "-bsyn", "-hold_fixup".
    std::string recompile;
    // The partitions (short paths of their instances, "" the top one) that
    // ask for a recompile; without the list every partition does, with an
    // empty one none does (a compile with quickmend on that recompiles
    // nothing: the base compile of later recompiles).
    bool limits_recompile_partitions = false;
    std::vector<std::string> recompile_partitions;
};

class KRB_DESIGN_DESCRIPTION {
public:
    KRB_DESIGN_DESCRIPTION();
    ~KRB_DESIGN_DESCRIPTION();
    KRB_DESIGN_DESCRIPTION(const KRB_DESIGN_DESCRIPTION&) = delete;
    KRB_DESIGN_DESCRIPTION& operator=(const KRB_DESIGN_DESCRIPTION&) = delete;

    std::string file;  // where it was read from
    std::string name;  // the design's name
    std::string part;  // the part the design is meant for; "" when not given
    std::vector<KRB_DESIGN_PARTITION> partitions;
    std::vector<KRB_DESIGN_ASSIGNMENT> assignments;
    std::map<std::string, int> chip_settings;
    // The user's requests for SDM_IO pins: SDM_IO number -> usage text.
    std::map<int, std::string> sdm_io_usage;
    // The chip's power-tile settings ("pwr_tile_settings": one of 0, 1, -1
    // per power tile of the die, separated by commas) and the line they
    // stand on; "" when not given.
    std::string pwr_tile_settings;
    int pwr_tile_settings_line = 0;
    // The previous compile's region placements ("previous_regions" of the
    // chip settings); apply_chip_settings puts them into the floorplan
    // results.
    std::vector<KRB_DESIGN_PREVIOUS_REGION> previous_regions;
    // The reserved type of the I/O pads that state one (a
    // KRB_IO_RESERVED_TYPE_ENUM value), in file order; the compile puts it
    // into the family's attribute interface.
    std::vector<std::pair<KRB_ATOM_NODE*, int>> pad_reserved_types;
    KRB_DESIGN_QUICKMEND quickmend;
    // The atoms the file places ("location"), with the line of each: the
    // compile checks their sites against its part's die.
    std::vector<std::pair<KRB_ATOM_NODE*, int>> located_atoms;
    // The wire-LUTs of a previous compile ("wirelut" atoms), in file order;
    // the compile marks their names as the fitter marks the ones it makes.
    std::vector<KRB_ATOM_NODE*> wirelut_atoms;

    // Netlists by the name the file gives them, in file order.
    void add_netlist(std::string name, std::unique_ptr<KRB_ATOM_NETLIST> netlist);
    KRB_ATOM_NETLIST* get_netlist(std::string_view name) const;
    const std::string& get_netlist_name(const KRB_ATOM_NETLIST* netlist) const;
    std::vector<KRB_ATOM_NETLIST*> get_netlists() const;
    KRB_ATOM_NETLIST* get_top_netlist() const { return m_top; }
    void set_top_netlist(KRB_ATOM_NETLIST* netlist) { m_top = netlist; }

    // Parameters of an atom by atom id; null when it has none.
    const std::vector<KRB_DESIGN_PARAMETER>* get_atom_parameters(int atom_id) const;
    void set_atom_parameters(int atom_id, std::vector<KRB_DESIGN_PARAMETER> parameters);
    // The atoms that have parameters, in file order.
    const std::vector<KRB_ATOM_NODE*>& get_atoms_with_parameters() const { return m_parameter_atoms; }
    void add_atom_parameters(KRB_ATOM_NODE* atom, std::vector<KRB_DESIGN_PARAMETER> parameters);

    // Typed attributes of the atoms, in file order.
    void add_atom_attribute(KRB_ATOM_NODE* atom, KRB_DESIGN_ATTRIBUTE attribute);
    const std::vector<std::pair<KRB_ATOM_NODE*, KRB_DESIGN_ATTRIBUTE>>& get_atom_attributes() const
    {
        return m_attributes;
    }

    // Metadata of the atoms for the fitter's directives (key, value), in
    // file order.
    struct ATOM_METADATA {
        KRB_ATOM_NODE* atom;
        std::string key;
        std::string value;
    };
    void add_atom_metadata(ATOM_METADATA metadata) { m_metadata.push_back(std::move(metadata)); }
    const std::vector<ATOM_METADATA>& get_atom_metadata() const { return m_metadata; }
    // Outputs an earlier compile mapped to a port of their cell (output,
    // cell port name), in file order: the atom-to-cell directives of a
    // netlist that comes from that compile.
    struct OUTPUT_MAPPING {
        KRB_ATOM_OTERM* oterm;
        std::string cell_port;
    };
    void add_output_mapping(OUTPUT_MAPPING mapping) { m_output_mappings.push_back(std::move(mapping)); }
    const std::vector<OUTPUT_MAPPING>& get_output_mappings() const { return m_output_mappings; }
    // The IP kind of blackbox instances ("EMIF", ...): the IP the atoms
    // below them belong to.
    void set_ip_kind(KRB_ATOM_NODE* box, std::string kind) { m_ip_kinds.emplace_back(box, std::move(kind)); }
    const std::vector<std::pair<KRB_ATOM_NODE*, std::string>>& get_ip_kinds() const { return m_ip_kinds; }

    // Writes the chip settings into a chip entry.
    void apply_chip_settings(KRB_CHIP_DB_ENTRY& chip) const;

    // Hands the netlists over to the caller (top first); the description keeps
    // pointing at them but no longer deletes them.
    std::vector<std::unique_ptr<KRB_ATOM_NETLIST>> release_netlists();

private:
    std::vector<std::pair<std::string, std::unique_ptr<KRB_ATOM_NETLIST>>> m_netlists;
    std::vector<std::pair<std::string, KRB_ATOM_NETLIST*>> m_released;
    KRB_ATOM_NETLIST* m_top = nullptr;
    std::unordered_map<int, std::vector<KRB_DESIGN_PARAMETER>> m_parameters;
    std::vector<KRB_ATOM_NODE*> m_parameter_atoms;
    std::vector<std::pair<KRB_ATOM_NODE*, KRB_DESIGN_ATTRIBUTE>> m_attributes;
    std::vector<ATOM_METADATA> m_metadata;
    std::vector<OUTPUT_MAPPING> m_output_mappings;
    std::vector<std::pair<KRB_ATOM_NODE*, std::string>> m_ip_kinds;
};
