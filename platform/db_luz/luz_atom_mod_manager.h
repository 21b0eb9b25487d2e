#pragma once
// The atom-modification manager: the rules that say whether an algorithm may
// change an atom of the compile's netlist (the top partition's netlist of
// the current design, with the netlists below it).
//
// Its information is built per atom from
//  - dont-touch assignments (the atom's dont-touch bit): every change refused;
//  - preservation levels: atoms of a netlist that may not be modified start
//    at LUZ_PRESERVE_NETLIST (every change refused); a level set by a caller
//    is kept until the atom goes; LUZ_PRESERVE_PLACEMENT refuses duplication
//    and location changes;
//  - partition boundaries: boundary ports and atoms driven across a
//    partition boundary may not be duplicated, deleted, inverted or have
//    their outputs changed;
//  - in full builds, the timing netlist: atoms with an input on a clock edge
//    may not have their delay chains changed;
//  - custom rules, run in registration order at every build, which set flag
//    bits on output terminals. Flag 0 marks the outputs of dont-touch atoms
//    (every change refused); flag 20 refuses duplication and output changes.
// The information follows the netlist: it is up to date while the netlist
// it was built over is the compile's and has not changed since.
#include "db_luz/luz_atom_mod.h"

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

class FIO_PATH;
class GEN_BITSET;
class KRB_ATOM_ITERM;
class KRB_ATOM_NETLIST;
class KRB_ATOM_NODE;
class KRB_ATOM_OTERM;
class LUZ_ATOM_MOD_MANAGER;

// What a compile records for one connection (an atom input terminal), for
// the next compile: setup and hold slacks in the timing unit (0x7FFFFFFF:
// never measured), the setup slack ratio and the minimum and maximum delay
// budgets (-1: none). 24 bytes, stored little-endian in this order.
struct LUZ_ITERM_INFO {
    std::int32_t setup_slack = 0x7FFFFFFF;
    std::int32_t hold_slack = 0x7FFFFFFF;
    double slack_ratio = 1.0;
    float min_delay_budget = -1.0f;
    float max_delay_budget = -1.0f;
};
static_assert(sizeof(LUZ_ITERM_INFO) == 24, "the stored record is 24 bytes");
class MSG_POST;

// Kinds of change an algorithm asks about.
enum e_LUZ_ATOM_MOD_OPS : int {
    LUZ_ATOM_MOD_OP_ANY = 0,
    LUZ_ATOM_MOD_OP_DUPLICATE = 1,
    LUZ_ATOM_MOD_OP_LOCATION_ELEMENT = 23,
    LUZ_ATOM_MOD_OP_DELAY_CHAIN = 24,
    LUZ_ATOM_MOD_OP_DELAY_CHAIN_SETTING = 25,
    LUZ_ATOM_MOD_OP_DELETE = 39,
    LUZ_ATOM_MOD_OP_INVERT = 41,
    LUZ_ATOM_MOD_OP_CHANGE_OTERM = 42,
};

enum e_LUZ_ATOM_MOD_PRESERVE_LEVEL : int {
    LUZ_PRESERVE_NONE = 0,
    LUZ_PRESERVE_PLACEMENT = 1,
    LUZ_PRESERVE_NETLIST = 2,
};

// Reason bits a refusal sets.
enum LUZ_ATOM_MOD_REASON : int {
    LUZ_REASON_DONT_TOUCH = 0,
    LUZ_REASON_PRESERVED = 1,
    LUZ_REASON_PARTITION_BOUNDARY = 2,
    LUZ_REASON_TIMING = 3,
    LUZ_REASON_OTERM_FLAG = 4,
};

// Output-terminal flag numbers with a meaning here.
constexpr int LUZ_OTERM_FLAG_DONT_TOUCH = 0;
constexpr int LUZ_OTERM_FLAG_LAB_CONSTRAINED = 20;

// User messages of the manager.
enum LUZ_MESSAGE_ID : unsigned int {
    LUZ_MSG_ATOM_MOD_REFUSED = 296001,
    LUZ_MSG_DONT_TOUCH_CHANGED = 296002,
};

// What the manager keeps per output terminal; the first word is the set of
// flag bits.
struct LUZ_OTERM_INFO {
    std::uint64_t flags = 0;
};

// A rule of the manager's user, run at every build.
class LUZ_CUSTOM_RULE {
public:
    virtual ~LUZ_CUSTOM_RULE();
    // Marks what the rule protects through the manager; the result is the
    // rule's own.
    virtual bool check(LUZ_ATOM_MOD_MANAGER* manager) = 0;
};

class LUZ_ATOM_MOD_MANAGER {
public:
    // The process's manager; the argument asks for a manager of the
    // post-fit netlist, which is the same one here.
    static LUZ_ATOM_MOD_MANAGER* get(bool post_fit);
    // Forgets information, rules, levels and the timing-off notice (tests).
    static void reset_for_test();

    LUZ_ATOM_MOD_MANAGER() = default;
    virtual ~LUZ_ATOM_MOD_MANAGER();
    LUZ_ATOM_MOD_MANAGER(const LUZ_ATOM_MOD_MANAGER&) = delete;
    LUZ_ATOM_MOD_MANAGER& operator=(const LUZ_ATOM_MOD_MANAGER&) = delete;

    // A new utility, owned by the caller, with the callback registered
    // when one is given.
    LUZ_ATOM_MOD_UTILITY* create_atom_mod_utility(e_LUZ_ALGORITHM_TYPE_ENUM algorithm,
                                                  LUZ_UTILITY_CALLBACK* callback = nullptr);
    int get_num_created() const { return m_created; }

    // ---- life cycle of the information ------------------------------------------
    // Built over the compile's netlist as it is now.
    virtual bool is_up_to_date() const;
    // `full` adds the timing-netlist rules (unless timing-driven compilation
    // was reported off). Without a compile netlist nothing is built.
    virtual void build(bool full);
    // Discards the information; levels set by callers stay.
    virtual void free_info();
    virtual bool is_built_from_timing_netlist() const { return m_built && m_full; }
    // Brings the atom information up to date with the netlist; output-terminal
    // flags of terminals still present are kept as they were (custom rules do
    // not run), those of terminals gone are dropped. Without information it
    // builds a lite one.
    virtual void update_incrementally();
    // Timing-driven compilation is off for this compile: full builds over
    // the compile's netlist carry no timing rules.
    virtual void notify_timing_driven_compile_off();
    bool timing_driven_compile_is_off() const;

    // ---- decisions -------------------------------------------------------------------
    // `reasons` receives the reason bits of a refusal; `messages` a message
    // to post for it unless `quiet`. `caller` names the asking algorithm in
    // the message (may be null).
    virtual bool atom_mod_allowed(const KRB_ATOM_NODE* atom, e_LUZ_ATOM_MOD_OPS op, const char* caller,
                                  GEN_BITSET* reasons, std::vector<MSG_POST*>* messages, bool quiet);
    virtual bool oterm_mod_allowed(const KRB_ATOM_OTERM* oterm, e_LUZ_ATOM_MOD_OPS op, const char* caller,
                                   GEN_BITSET* reasons, std::vector<MSG_POST*>* messages, bool quiet);
    // Atoms may become one when none is dont-touch or at a partition
    // boundary, all lie in one netlist and share one preservation level.
    // The empty set is compatible.
    virtual bool atoms_are_compatible_for_merge(const std::vector<KRB_ATOM_NODE*>& atoms, const char* caller);
    // The same for the terminals' atoms.
    virtual bool iterms_are_compatible_for_merge(const std::vector<KRB_ATOM_ITERM*>& iterms, const char* caller);

    // ---- output-terminal flags and custom rules -------------------------------
    // Flags 0 to 63; false (nothing set) for another number or a terminal
    // outside the compile's netlist information.
    virtual bool set_oterm_flag(const KRB_ATOM_OTERM* oterm, int flag);
    // Null for a terminal the information does not hold.
    virtual const LUZ_OTERM_INFO* get_oterm_info(const KRB_ATOM_OTERM* oterm) const;
    // A rule registered twice runs once; the caller keeps ownership and
    // unregisters the rule before deleting it.
    virtual void register_custom_rule(LUZ_CUSTOM_RULE* rule);
    virtual void unregister_custom_rule(LUZ_CUSTOM_RULE* rule);
    int get_num_custom_rules() const { return static_cast<int>(m_rules.size()); }

    // ---- preservation, profile, files ----------------------------------------
    virtual e_LUZ_ATOM_MOD_PRESERVE_LEVEL get_preserve_level(const KRB_ATOM_NODE* atom);
    virtual void set_preserve_level(const KRB_ATOM_NODE* atom, e_LUZ_ATOM_MOD_PRESERVE_LEVEL level);
    // Adds to counters[0] the atom records (0 or 1) and to counters[1] the
    // output-terminal records of the atom.
    virtual void profile_atom(const KRB_ATOM_NODE* atom, int* counters);
    // The information as text, one line per atom and per flagged output
    // terminal; false when the file can't be written.
    virtual bool dump(const FIO_PATH& path);
    // The same into the cache file (LUZ_DEFAULT_CACHE_FILE for null).
    virtual bool write_cache_file(const char* file_name);
    static constexpr const char* LUZ_DEFAULT_CACHE_FILE = "atom_mod_info.luz";

    // ---- dont-touch verification ---------------------------------------------------
    // Records every atom refused for any change with its connections.
    virtual void build_dont_touch_verification_sets();
    // Posts a warning for every recorded atom that is gone or whose
    // connections changed; answers how many.
    virtual int verify_dont_touch();

    // ---- netlist edits ---------------------------------------------------------------------
    // The copy inherits the atom information and the flags of the outputs
    // at the same positions.
    virtual void copy_info_for_duplicated_atom(const KRB_ATOM_NODE* from, const KRB_ATOM_NODE* to);
    virtual void update_partition_boundary_info();

    // An atom an algorithm has just made: it gets its information and its
    // output terminals their records now, as a build would give them, and
    // remembers the origin code the maker gives.
    virtual void register_new_atom(const KRB_ATOM_NODE* atom, int origin);
    // The origin an atom was registered with; -1 when none.
    int get_registered_origin(const KRB_ATOM_NODE* atom) const;

    // Counters of the information's life cycle.
    int get_num_builds() const { return m_num_builds; }
    int get_num_full_builds() const { return m_num_full_builds; }
    int get_num_incremental_updates() const { return m_num_incremental_updates; }

    // ---- connection information of a previous compile ------------------------------
    // The connection records are kept with the compile database, one set
    // per database kind (KUF_TYPE), as the segment "luz<KUF_TYPE>" (extension
    // "cdb") of the revision's archive in the database folder. A terminal's
    // record is found again by its atom's name, port type and literal index.
    //
    // Database kinds of a compile: its map database and its compile
    // database. A compile stores its records for the compile database; the
    // next compile reads them as its map database's.
    static constexpr int KUF_TYPE_MAP = 1;
    static constexpr int KUF_TYPE_CMP = 2;
    // A manager holding the records stored for KUF_TYPE (for KUF_TYPE_MAP
    // without a set of its own, those stored for KUF_TYPE_CMP); null when none are
    // stored or the stored set can't be read (a damaged set is reported on
    // the debug channel of "YEM" or "LUZ" only: the compile goes on without).
    static LUZ_ATOM_MOD_MANAGER* create_from_disk(int kuf_type);
    // Stores the records held (those set for terminals and those read);
    // false when they can't be written, with FILE and REASON set when given.
    bool write_connection_info_to_disk(int kuf_type, std::string* file = nullptr, std::string* reason = nullptr) const;
    // The records of a stored set's bytes: false (and nothing kept) for
    // bytes that are not a well-formed set.
    bool read_connection_info(const std::vector<unsigned char>& bytes);
    std::vector<unsigned char> connection_info_bytes() const;
    // Whether any connection record is held.
    bool has_connection_info() const { return !m_iterm_info.empty() || !m_named_info.empty(); }
    // The record of an input terminal; null when there is none.
    LUZ_ITERM_INFO* get_iterm_info(const KRB_ATOM_ITERM* iterm);
    void set_iterm_info(const KRB_ATOM_ITERM* iterm, const LUZ_ITERM_INFO& info) { m_iterm_info[iterm] = info; }
    // Drops the records held for terminals (those read from disk stay): a
    // new compile's netlist has terminals of its own.
    void clear_iterm_info() { m_iterm_info.clear(); }

private:
    std::unordered_map<const KRB_ATOM_ITERM*, LUZ_ITERM_INFO> m_iterm_info;
    // Records read from disk, by "<atom name>\n<port type>\n<literal index>".
    std::unordered_map<std::string, LUZ_ITERM_INFO> m_named_info;
    enum : std::uint32_t {
        ATOM_DONT_TOUCH = 1u << 0,
        ATOM_BOUNDARY = 1u << 1,
        ATOM_TIMING = 1u << 2,
    };
    struct ATOM_INFO {
        std::uint32_t bits = 0;
    };

    static KRB_ATOM_NETLIST* compile_netlist();
    std::vector<KRB_ATOM_NODE*> walk(KRB_ATOM_NETLIST* netlist) const;
    std::uint32_t derive_atom_bits(const KRB_ATOM_NODE* atom) const;
    void derive_all(KRB_ATOM_NETLIST* netlist, bool keep_flags);
    void add_timing_rules();
    void prune_levels(const std::vector<KRB_ATOM_NODE*>& atoms);
    // Reason bits of a refusal of `op` for the atom; 0 when allowed.
    std::uint32_t refusal_of(const KRB_ATOM_NODE* atom, e_LUZ_ATOM_MOD_OPS op);
    void report_refusal(const std::string& what, std::uint32_t reasons, const char* caller, GEN_BITSET* reason_set,
                        std::vector<MSG_POST*>* messages, bool quiet) const;
    std::string connection_signature(const KRB_ATOM_NODE* atom) const;
    std::string info_text();

    int m_created = 0;
    KRB_ATOM_NETLIST* m_netlist = nullptr;
    std::uint64_t m_netlist_changes = 0;
    bool m_built = false;
    bool m_full = false;
    const KRB_ATOM_NETLIST* m_timing_off_netlist = nullptr;
    std::unordered_map<const KRB_ATOM_NODE*, ATOM_INFO> m_atoms;
    std::unordered_map<const KRB_ATOM_OTERM*, LUZ_OTERM_INFO> m_oterms;
    std::unordered_map<const KRB_ATOM_NODE*, e_LUZ_ATOM_MOD_PRESERVE_LEVEL> m_levels;
    std::vector<LUZ_CUSTOM_RULE*> m_rules;
    std::unordered_map<const KRB_ATOM_NODE*, int> m_origins;
    // Dont-touch atoms recorded for verification: hierarchy path -> signature.
    std::map<std::string, std::string> m_dont_touch_sets;
    int m_num_builds = 0;
    int m_num_full_builds = 0;
    int m_num_incremental_updates = 0;
};
