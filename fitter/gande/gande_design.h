#pragma once
// The fitter's per-compile model of the design: one record per atom of the
// atom netlist, indexed by atom id, holding the atom and the first unique
// pin id of its output and input pins. The hub makes it over its netlist;
// construction performs the basic load of the table.
#include "fitter/gande/gande_device.h"
#include "fitter/gande/gande_export.h"
#include "db_krb_atom/krb_atom_pool.h"
#include "db_krb_atom/krb_port_type.h"
#include "fitter_boxal/boxal_location_constraint.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class BOXAL_LOCKED_CONSTRAINT;
class DEV_PAD;
class GANDE_ATOM_MOD_DRC;
class GANDE_ENV;
class LOF_INTERFACE;
class LUZ_ATOM_MOD_UTILITY;
class MOLP_PLACE_INFO;
class GANDE_FLR_PROPAGATE_UTIL;
class GANDE_EXPAND_TO_BLOCK_UTIL;
class GANDE_IGNORED_ASSIGNMENTS_REPORT;
class GANDE_ZRG_CONFLICT_REPORT;
class ZAL_OPTION;
class GANDE_LCELL_ATOM_UTIL;
class GANDE_MSGR;
class MSG_POST;
struct NARV_LOCATION;
class KRB_ATOM_ITERM;
class KRB_ATOM_NODE;
class KRB_ATOM_OTERM;
class MSG_POST;
class ZAL_INSTANCE_NAME;

struct GANDE_ATOM_INFORMATION {
    KRB_ATOM_NODE* atom_node;
    int first_unique_pin_id[GANDE_DEVICE::NUM_PORT_PIN_DIRECTIONS];
    BOXAL_LOCATION_CONSTRAINT location_constraint;
};

// One location read from a location text: a rectangle (element 0), a whole
// block, or an element's point with a sub-location.
struct GANDE_LOCATION {
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    int sub_location = -1;
    std::uint16_t type_of_dev_element = 0;
};

class GANDE_EXPORT GANDE_DESIGN {
public:
    // Switches read at construction, in this order.
    enum SWITCH : int {
        NETLIST_CHANGE_DEBUG,
        ATOM_ASSIGN_DEBUG,
        VERBOSE_DEBUG,
        DUMP_USER_LOCATION_CONSTRAINTS,
        CORRAL_OLD_STYLE,
        ALWAYS_ENFORCE_COMPATIBLE_LOCATION_CONSTRAINTS,
        FLR_PROPAGATE_DEBUG,
        NO_DEMOTE_EC_ASSIGNMENTS,
        PREFER_ABSOLUTE_ASGNS,
        MERGE_ZRG_AND_CSF_LOCATION_CONSTRAINTS,
        MERGE_LOCKED_ZRG_AND_LOCATION,
        ALWAYS_USE_THIRD,
        DUMP_NETLIST_COOKIE,
        COOKIE_IGNORES_ATOM_IDS,
        CONSIDER_MAX_FANOUT_REQUIREMENTS,
        NUM_SWITCHES
    };
    static constexpr std::uint32_t NO_LOCATION = 0xFFFFFFFFu;
    static constexpr int MAX_PIN_ID = 2126008811;

    explicit GANDE_DESIGN(GANDE_ENV* env);
    virtual ~GANDE_DESIGN();
    GANDE_DESIGN(const GANDE_DESIGN&) = delete;
    GANDE_DESIGN& operator=(const GANDE_DESIGN&) = delete;

    GANDE_ENV* get_env() const { return m_env; }
    // The floating-region utility the design owns.
    GANDE_FLR_PROPAGATE_UTIL* get_flr_propagate_util() const { return m_flr_propagate_util; }
    bool is_switch_on(SWITCH s) const { return m_switches[s]; }

    // Rebuilds the table, the record pool and the pin numbering from the
    // hub's atom netlist (its whole hierarchy).
    void load_basic_atom_information();
    // The second load, once per compile after a basic load: the user
    // location constraints, the locks that depend on them and the soft locks
    // of floating regions. False when the constraints could not be loaded.
    bool load_atom_information_which_requires_basic_information_load();

    // Ids and nodes.
    std::uint32_t get_atom_id(const KRB_ATOM_NODE* atom_node) const;
    int get_num_atoms() const;
    // Without `recount` the largest id of the table (-1 when empty); with it
    // the largest id met by a walk of the netlist.
    int get_max_atom_id(bool recount) const;
    // Null for an id without an atom; an id outside the table is an
    // internal error.
    KRB_ATOM_NODE* get_krb_atom_node(int atom_id) const;
    const std::vector<KRB_ATOM_NODE*>& get_new_atom_list() const { return m_new_atom_list; }
    void reset_new_atom_list() { m_new_atom_list.clear(); }

    // ---- netlist edits (gande_design_netlist_routines.cpp) ----------------------
    // Each edit keeps the netlist, the table and the hub's record of modified
    // atoms in step ("indicating" an atom marks it modified). Null or
    // inconsistent arguments are internal errors.
    //
    // Enters an atom made after the load: into the hub's netlist when it has
    // none, with pin ids unless it is a port, into a table grown by 5 % past
    // its id (an id already taken is an internal error), onto the new-atom
    // list; it and its loads are indicated. The flag asks for the atom's
    // user constraints to be loaded too; false when they could not be.
    bool insert_atom(KRB_ATOM_NODE* atom, bool load_constraints);
    // Forgets the atom's record; with REMOVE the atom leaves its netlist and
    // (delete_atom) is freed, without it it stays, flagged 0x400.
    void delete_atom(KRB_ATOM_NODE* atom, bool remove);
    void delete_atom_no_free(KRB_ATOM_NODE* atom, bool remove);
    // Forgets the record of the atom at POSITION of its parent netlist's
    // node list, takes it out there (out of the hub's netlist when it has no
    // parent) and frees it.
    void delete_atom(KRB_ATOM_NODE_LIST::iterator position);
    void cleanup_atom_before_deletion(KRB_ATOM_NODE* atom);
    void insert_fanout(KRB_ATOM_ITERM* iterm, KRB_ATOM_OTERM* oterm);
    void delete_fanout(KRB_ATOM_ITERM* iterm, KRB_ATOM_OTERM* oterm);
    void break_connection_between_iterm_and_oterm(KRB_ATOM_OTERM* oterm, KRB_ATOM_ITERM* iterm);
    void disconnect_iterm(KRB_ATOM_ITERM* iterm);
    // SRC's output OPORT drives DST's input IPORT, both made when missing; a
    // connected input is rewired only with DISCONNECT_DST.
    void connect_atoms_at_specified_ports(KRB_ATOM_NODE* src_atom, KRB_ATOM_NODE* dst_atom, DB_OUTPUT_PORT_TYPE oport,
                                          DB_INPUT_PORT_TYPE iport, bool disconnect_dst);
    void connect_oterm_based_on_path(KRB_ATOM_OTERM* old_oterm, KRB_ATOM_NODE* node, KRB_ATOM_OTERM* new_oterm);
    std::vector<KRB_ATOM_ITERM*> get_list_of_iterms_driven_by_oterm_on_node(const KRB_ATOM_OTERM* oterm,
                                                                             const KRB_ATOM_NODE* node) const;
    KRB_ATOM_ITERM* create_new_input_term(KRB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE port);
    KRB_ATOM_OTERM* create_new_output_term(KRB_ATOM_NODE* atom, DB_OUTPUT_PORT_TYPE port, const char* suffix);
    // A logic cell named after REF's preferred output and SUFFIX, in REF's
    // hierarchy and new-cell partition; not inserted.
    KRB_ATOM_NODE* create_new_lcell(KRB_ATOM_NODE* ref_atom, const char* suffix);
    // A copy of ATOM's output PORT (DB_COMB_OUT or DB_REG_OUT) made by the
    // hub's duplication utility; null when the utility declines.
    KRB_ATOM_NODE* duplicate_oterm(KRB_ATOM_NODE* atom, DB_OUTPUT_PORT_TYPE port, ZAL_INSTANCE_NAME* iname,
                                   bool copy_fanin, bool no_reuse);
    // EXT below INAME, else EXT_1, EXT_2, ... as INAME's EXT counts them; a
    // name already there is returned only with REUSE and its flag 1 set.
    ZAL_INSTANCE_NAME* create_unique_synthesized_name(ZAL_INSTANCE_NAME* iname, const char* ext, bool reuse);
    void set_oterm_name(KRB_ATOM_OTERM* oterm, ZAL_INSTANCE_NAME* name, bool user_name);
    // The inputs at ports A and B trade places; A == B changes nothing.
    void swap_iterms_connected_to_ports(KRB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE a, DB_INPUT_PORT_TYPE b);
    bool is_connected(const KRB_ATOM_ITERM* iterm) const;
    bool is_connected(const KRB_ATOM_NODE* node, DB_INPUT_PORT_TYPE port) const;
    bool iterm_has_only_one_usage(const KRB_ATOM_ITERM* iterm) const;
    bool is_in_qfbk_mode(const KRB_ATOM_NODE* node) const;
    bool atom_output_port_has_single_global_fanout(const KRB_ATOM_NODE* src_atom, const KRB_ATOM_NODE* dst_atom,
                                                   DB_OUTPUT_PORT_TYPE src_atom_output_port) const;
    bool atom_contains_register_loop_back(const KRB_ATOM_NODE* atom) const;

    // ---- early-retime clean-ups (gande_design_early_retime.cpp) --------------------
    // After the early retimer: the atoms it made join the table, bypassed
    // registers are resurrected or swept, and (with RUN_CLEAN_UPS) duplicate
    // new registers merge, power-up-high LAB registers turn low and new
    // inverters are absorbed; the new-atom list is emptied then.
    void update_atom_info_for_early_retime(bool run_clean_ups);
    // Merges new registers that compute the same as another register (new
    // into new or new into old, never old into new).
    void clean_duplicated_new_ffs(LUZ_ATOM_MOD_UTILITY* amu);
    // FF goes into the first other register fed by its data source that the
    // utility's equivalence test accepts; false when none does.
    bool merge_ff_with_equivalent_ff(KRB_ATOM_NODE* ff, LUZ_ATOM_MOD_UTILITY* amu);
    void absorb_new_inverters(LUZ_ATOM_MOD_UTILITY* amu);
    // A wire cell, or an inverter whose inversion its driver or its loads
    // can take, hands its loads to its input's source and goes away.
    bool absorb_inverter_atom_if_possible(KRB_ATOM_NODE* comb, LUZ_ATOM_MOD_UTILITY* amu,
                                          GANDE_ATOM_MOD_DRC* checker);
    bool try_invert_inputs_and_outputs_of_comb(KRB_ATOM_NODE* comb, LUZ_ATOM_MOD_UTILITY* amu,
                                               GANDE_ATOM_MOD_DRC* checker);
    // The constraint parts of SOURCE of the atom that goes away move to the
    // one that stays.
    void update_info_for_merging_atom(int merged_atom_id, int kept_atom_id, int source);

    // ---- register power-up (gande_design_power_up.cpp) ----------------------------
    // Every LAB register that powers up high powers up low, with inverters
    // on its data input and its output so that it computes the same.
    void fix_power_up_of_lab_ffs(LUZ_ATOM_MOD_UTILITY* amu);
    void change_power_up_of_lab_ff(KRB_ATOM_NODE* ff, LUZ_ATOM_MOD_UTILITY* amu, LOF_INTERFACE* lof);
    // The connected port that keeps a LAB register from turning to power up
    // low: one that is not its clock, data or enable while the register
    // powers up high and attribute 239 is not set. Null when there is none.
    static const KRB_ATOM_ITERM* find_power_up_blocking_port(const KRB_ATOM_NODE* ff, const LOF_INTERFACE* lof);
    // Those ports of every register that fix_power_up_of_lab_ffs would
    // turn, one per register, in walk order.
    std::vector<const KRB_ATOM_ITERM*> find_power_up_blocking_ports() const;

    // ---- high fan-out duplication and constraint queries (gande_design_high_fanout.cpp)
    // Pipelining registers with more loads than "depop_high_fanout_limit"
    // get one copy per square bin of their placed loads.
    void update_atom_info_for_high_fanout_depop();
    int duplicate_high_fanout_utpl_atom(KRB_ATOM_NODE* ff, LUZ_ATOM_MOD_UTILITY* amu);
    // The project's maximum fan-out for the output (and its atom); 0 for none.
    int get_max_fanout_requirement(const KRB_ATOM_OTERM* oterm, bool include_atom) const;
    // Whether the second logic cell may follow the first in a register
    // cascade: consecutive sub-locations and compatible other constraints.
    bool are_atom_location_constraints_register_cascadable(int atom_id1, int atom_id2) const;
    // "Node ... assigned to ... due to ..." for the atom's constraint; the
    // caller owns it.
    MSG_POST* get_msg_for_atom_location_constraint_and_sources(int atom_id) const;

    // ---- carry chains (gande_design_carry_chain.cpp) ------------------------------
    // Inserts after an arithmetic cell either a break (two cells) or COUNT
    // pass-through cells; the first inserted cell is returned. Each cell
    // joins the design with the preceding cell's partition and location
    // constraints and gets one row in the report.
    KRB_ATOM_NODE* insert_in_carry_chain_after_atom(KRB_ATOM_NODE* preceding_atom, bool insert_break, int count);
    KRB_ATOM_NODE* insert_carry_chain_break_after_node(KRB_ATOM_NODE* atom);
    KRB_ATOM_NODE* insert_trivial_carry_cell_after_node(KRB_ATOM_NODE* atom);
    // The installed family hook's answer.
    bool update_carry_chain_connections(int* count);

    // Names.
    std::string get_atom_name(int atom_id) const;
    std::string get_atom_type_name_for_atom(int atom_id, bool debug) const;
    std::string get_atom_short_debug_name(int atom_id) const;
    std::string get_atom_debug_name(int atom_id) const;
    std::string get_oterm_name(int atom_id, int output_port_type, unsigned short literal_index) const;
    const ZAL_INSTANCE_NAME* get_zal_instance_name(int atom_id) const;

    // Region block types: the one atom type a region holds (990 when none or
    // several), and every (atom type, implementation) pair it accepts.
    int get_region_block_type(const BOXAL_LOCKED_CONSTRAINT* region) const;
    bool get_all_region_block_types(const BOXAL_LOCKED_CONSTRAINT* region,
                                    std::vector<std::pair<int, int>>* region_block_types) const;

    // Unique pin ids: per direction a dense numbering over all atoms.
    int get_unique_pin_id(int atom_id, GANDE_DEVICE::PORT_PIN_DIRECTION direction, int port_type,
                          int literal_index) const;
    int get_unique_pin_id(int atom_id, DB_INPUT_PORT_TYPE port_type, int literal_index) const;
    int get_unique_pin_id(int atom_id, DB_OUTPUT_PORT_TYPE port_type, int literal_index) const;
    int get_unique_pin_id(const KRB_ATOM_ITERM* iterm) const;
    int get_unique_pin_id(const KRB_ATOM_OTERM* oterm) const;
    int get_max_assigned_unique_pin_id(int port_direction) const;

    // Netlist cookie and dumps.
    std::uint64_t get_cookie() const;
    void dump_locations_annotated_on_atoms(const char* file_name) const;

    // printf into one static buffer shared by every call (texts longer than
    // the buffer are cut).
    static const char* printf_string_to_cstr(const char* format, ...) __attribute__((format(printf, 1, 2)));

    // Process-wide element tables, rebuilt from the current device by each
    // construction.
    static bool element_uses_third_coordinate(int element);
    static bool element_is_atom_level(int element);
    static bool element_648_seen();

    // The family's logic-cell maker; not owned.
    void set_lcell_atom_util(GANDE_LCELL_ATOM_UTIL* util) { m_lcell_atom_util = util; }
    GANDE_LCELL_ATOM_UTIL* get_lcell_atom_util() const { return m_lcell_atom_util; }

    // Location texts: reads TEXT for ATOM into a constraint of SOURCE, checks
    // it and (with ADD) adds it to CONSTRAINT. False when the text names no
    // location; OK is cleared when the location is refused or clashes with
    // CONSTRAINT. REGION_INDEX is -1 for a direct assignment, else the user
    // region whose member text it is.
    bool load_atom_location_string(KRB_ATOM_NODE* atom_node, const std::string& text,
                                   BOXAL_LOCATION_CONSTRAINT& constraint, int region_index, bool& ok, GANDE_MSGR* msgr,
                                   bool quiet, int source, bool add);
    bool convert_location_description(const NARV_LOCATION& description, GANDE_LOCATION& location) const;
    bool check_sub_location_assignment(const GANDE_LOCATION& location, KRB_ATOM_NODE* atom, const std::string& text,
                                       int region_index, GANDE_MSGR* msgr);
    bool check_block_assignment(const GANDE_LOCATION& location, KRB_ATOM_NODE* atom, const std::string& text,
                                GANDE_MSGR* msgr);
    bool check_register_at_element(KRB_ATOM_NODE* atom, const GANDE_LOCATION& location) const;
    bool check_ram_anywhere(KRB_ATOM_NODE* atom, const GANDE_LOCATION& location) const;
    bool check_bonded_pad(const GANDE_LOCATION& location, KRB_ATOM_NODE* atom, GANDE_MSGR* msgr);
    void report_multiple_user_locations_give_nofit(KRB_ATOM_NODE* atom, GANDE_MSGR* msgr) const;

    // The stored location constraint of each atom.
    const BOXAL_LOCATION_CONSTRAINT& get_atom_location_constraint(int atom_id) const;
    void add_atom_location_constraint(int atom_id, const BOXAL_LOCATION_CONSTRAINT& constraint, int source);
    void add_atom_locked_constraint_for_set(int atom_id, const BOXAL_LOCKED_CONSTRAINT& locked, int which_set,
                                            int source);
    // The first constraint of an atom; an atom that has one already is an
    // internal error.
    void apply_atom_location_constraint(int atom_id, const BOXAL_LOCATION_CONSTRAINT& constraint);
    // 0 when the constraint may be added, 1 when not.
    enum GANDE_FAILED_LOCATION_CONSTRAINT_REASON : int { MAY_ADD = 0, MAY_NOT_ADD = 1 };
    bool may_add_atom_location_constraint(int atom_id, const BOXAL_LOCATION_CONSTRAINT& constraint, int source,
                                          GANDE_FAILED_LOCATION_CONSTRAINT_REASON* reason) const;
    void clear_atom_constraints(KRB_ATOM_NODE* atom_node);
    bool clear_existing_location_constraints();
    void remove_this_atoms_constraint_in_a_dangerous_manner(int atom_id);
    bool replace_this_atoms_constraints_in_a_dangerous_manner(int atom_id, BOXAL_LOCATION_CONSTRAINT constraint);
    // A placed atom's placement as a constraint of source 1 (with its region,
    // when it has one); an unplaced atom's stored constraint.
    void get_pre_or_post_fit_location_constraint(int atom_id, BOXAL_LOCATION_CONSTRAINT& constraint) const;
    // Writes every atom's soft lock into the project's instance-data
    // database under the atom's name: its rectangle (6, 4) and sources
    // (1, 0) when it has one, and for every atom (3, 3), whether the soft
    // lock is a single location.
    void write_user_location_constraints_to_db() const;

    // Expansion, copying and merging of stored constraints; region-removal
    // messages and their queue; pad, assignment and netlist dumps.
    // Widens CONSTRAINT to whole blocks where ATOM needs it: a DSP atom whose
    // location is not exact to DSP blocks, a pin whose location names no
    // block to I/O blocks.
    void expand_location_assignment(KRB_ATOM_NODE* atom, BOXAL_LOCATION_CONSTRAINT& constraint,
                                    bool is_user_assignment);
    void expand_atom_location_constraint(int atom_id, const GANDE_EXPAND_TO_BLOCK_UTIL* expander_util);
    // Gives TO the region (REGION_ONLY) or the whole constraint of FROM; an
    // exact location of FROM is copied only with ALLOW_EXACT.
    bool copy_atom_location_constraints(KRB_ATOM_NODE* from, KRB_ATOM_NODE* to, bool region_only, bool allow_exact);
    // Every output terminal the netlist made from another on an earlier
    // compile gets the constraints of the atom it was made from.
    bool copy_user_constraints_based_on_created_from();
    // Between these two, warnings about atoms taken out of their regions for
    // a Fast I/O register assignment are collected under one warning, posted
    // when the queue is flushed.
    void queue_zrg_removal_messages();
    void flush_queued_zrg_removal_messages();
    void post_atom_zrg_removed_for_new_constraint_msg(KRB_ATOM_NODE* atom, int old_region_id,
                                                      const BOXAL_LOCATION_CONSTRAINT& constraint, int source);
    // The pad of an atom locked exactly for SOURCE; null otherwise.
    const DEV_PAD* get_pad_from_atom(KRB_ATOM_NODE* atom, int source) const;
    void dump_atom_assignments(const KRB_ATOM_NODE* atom) const;
    bool are_atoms_mergeable(unsigned num_atoms, const std::vector<int>* atom_ids, int source) const;
    // Whether the atoms' constraints can be merged into one. MERGED receives
    // the running merge, also when an atom did not fit it; without a merge,
    // REASON is 1 and MSGR receives one message naming every further atom's
    // constraint.
    bool are_atom_location_constraints_mergeable(unsigned num_old_atoms, const std::vector<int>* old_atom_ids,
                                                 int source, GANDE_FAILED_LOCATION_CONSTRAINT_REASON* reason,
                                                 BOXAL_LOCATION_CONSTRAINT* merged, GANDE_MSGR* msgr) const;
    void dump_current_atom_netlist_to_koj_file(std::string file_name) const;

    // Placement locks: a placed atom's current location as a constraint of
    // the placement-lock source; every placed atom of a netlist that may not
    // be modified is locked so.
    void lock_atom_placement(KRB_ATOM_NODE* atom_node);
    void lock_readonly_netlist_placement();
    // Pins every terminal of the atom that has no atom-to-cell mapping yet
    // to the block ports the port maps give it.
    void lock_atom_ports(KRB_ATOM_NODE* atom_node);
    // Once the fit is past its plan stage (the host's "fit_in_plan_stage"
    // says so), every placed periphery atom is locked where it is, with the
    // periphery-lock source.
    void lock_periphery_atoms_location();
    // Wire-LUTs at partial-reconfiguration boundaries keep their placement,
    // and in a netlist that may be modified their ports too.
    void lock_pr_wirelut_location_and_ports();

private:
    friend struct GANDE_PLACEMENT_LOCKS_TEST_ACCESS;
    bool is_pr_wirelut(KRB_ATOM_NODE* atom_node) const;
    // The locks the atom-to-cell metadata asks for, taken by the second load.
    void lock_atoms_marked_in_metadata();

public:

    // Soft locks of the atoms of floating regions: given to every atom,
    // cleared, and the places the placer chose for floating regions recorded
    // on (and cleared from) the netlists of their partitions.
    bool propagate_floating_constraints();
    void destroy_all_softlocked_constraints(bool remove);
    void back_annotate_floating_region_by_id(int floating_region_index, int x1, int y1, int x2, int y2);
    void clear_back_annotated_floating_regions();

    // Atoms the placer keeps together (source 10 carry chain, 2 cascade
    // chain, 12 DSP slice) share one region: whether the group's regions
    // disagree, and moving the group into its common child region (or out
    // of regions when an atom also has a location). The parent message is
    // taken over. The getters make new messages for the caller to own.
    bool must_i_call_set_atoms_to_common_zrg_id(const std::vector<int>& atom_ids, int source) const;
    bool set_atoms_to_common_zrg_id(const std::vector<int>& atom_ids, int source, MSG_POST* parent_msg);
    MSG_POST* get_changed_zrg_constraint_msg(int source) const;
    MSG_POST* get_nocommon_zrg_constraint_msg(int source) const;
    MSG_POST* get_removed_zrg_for_locked_constraint_msg(int source) const;
    MSG_POST* get_atom_zrg_changed_msg(int atom_id, int old_region_id, int new_region_id) const;
    MSG_POST* get_atom_zrg_info_msg(int atom_id, int region_id) const;
    MSG_POST* get_atom_zrg_removed_msg(int atom_id, int region_id) const;
    // Exports the regions and every atom's region into the chip's floorplan
    // result, unless it holds results already. Always true.
    bool report_zrg_constraints() const;
    // After the fit: marks every atom (all levels) as a post-fit atom where
    // its type has that bit, and records its region (the floating part of
    // its effective constraint; -1 for none or for an atom without a
    // record) in the chip's floorplan result.
    void set_post_fit_atom_bit_info();
    // Writes every atom's constraint and every region with its members.
    void dump_user_location_constraints(std::string file_name) const;

    // Records taken from the pool so far (for load-cost tracing).
    static std::size_t get_num_pool_blocks_made();

    // User location constraints: every atom's direct location assignments
    // (on its outputs and on itself), its Corral region membership and its
    // soft lock, merged into its stored constraint. A direct assignment wins
    // over a region membership of equal or lower specificity score; a tie
    // is written to the region-conflict report. False when an atom's
    // assignments could not be read or clash (the others are still loaded).
    bool load_user_constraints();
    bool load_user_constraint_information_for_one_atom(KRB_ATOM_NODE* atom_node, bool announce);
    bool load_atom_user_location_constraint(KRB_ATOM_NODE* atom_node, BOXAL_LOCATION_CONSTRAINT& constraint,
                                            int& score, bool& ok, GANDE_MSGR* msgr);
    bool load_atom_location_option(KRB_ATOM_NODE* atom_node, const ZAL_OPTION* option,
                                   BOXAL_LOCATION_CONSTRAINT& constraint, bool& ok, GANDE_MSGR* msgr, bool quiet);
    // The hierarchy depth of the option's target, plus 32767 (with
    // gande_prefer_absolute_asgns) when the target is NAME itself; -1 for
    // no option.
    int score_atom_location_option(const ZAL_INSTANCE_NAME* name, const ZAL_OPTION* option) const;
    bool demote_user_location_assignment(KRB_ATOM_NODE* atom_node, BOXAL_LOCATION_CONSTRAINT& constraint,
                                         const std::string& assigned_name, GANDE_MSGR* msgr);
    bool load_atom_user_burin_constraint(KRB_ATOM_NODE* atom_node, BOXAL_LOCATION_CONSTRAINT& constraint,
                                         int& score, bool& has_region, GANDE_MSGR* msgr);
    bool apply_direct_and_zrg_location_constraints(KRB_ATOM_NODE* atom_node, BOXAL_LOCATION_CONSTRAINT& direct,
                                                   int direct_score, bool direct_ok, GANDE_MSGR* direct_msgr,
                                                   BOXAL_LOCATION_CONSTRAINT& region, int region_score,
                                                   bool has_region, GANDE_MSGR* region_msgr);
    // Every atom's current placement as a hard constraint.
    bool load_constraints_from_placed_atoms();
    GANDE_IGNORED_ASSIGNMENTS_REPORT* get_ignored_assignments_report() const { return m_ignored_assignments_report; }

private:
    class RECORD_POOL;
    friend struct GANDE_DESIGN_NETLIST_TEST_ACCESS;

    GANDE_ATOM_INFORMATION* take_atom_record();
    void give_back_atom_record(GANDE_ATOM_INFORMATION* record);
    // Checks shared by the carry-chain insertions: the atom is an arithmetic
    // logic cell outside a register cascade. DUAL tells whether its chain
    // runs on carry outputs 0 and 1 (then VCIN0 and VCIN1 are their loads);
    // VCIN_SRC is the source of its carry input when that is connected.
    struct CARRY_SITE {
        bool dual = false;
        KRB_ATOM_ITERM* vcin0 = nullptr;
        KRB_ATOM_ITERM* vcin1 = nullptr;
        KRB_ATOM_OTERM* vcin_src = nullptr;
    };
    CARRY_SITE check_carry_chain_atom(KRB_ATOM_NODE* atom) const;
    // A new logic cell after ATOM with carry inputs 0 and 1 (and a carry
    // input from VCIN_SRC when given).
    KRB_ATOM_NODE* new_carry_cell(KRB_ATOM_NODE* atom, const char* suffix, KRB_ATOM_OTERM* vcin_src,
                                  KRB_ATOM_ITERM*& cin0, KRB_ATOM_ITERM*& cin1);
    // CELL's carry outputs 0 and 1 drive the dual chain's old loads; it gets
    // a carry output too.
    void pass_dual_chain_on(KRB_ATOM_NODE* cell, const CARRY_SITE& site);
    // Partition, insertion and constraints of a new carry cell after ATOM.
    void enter_carry_cell(KRB_ATOM_NODE* atom, KRB_ATOM_NODE* cell);
    void give_inverta_like(KRB_ATOM_NODE* atom, KRB_ATOM_NODE* cell);

    // Bypassed registers after early retiming.
    bool resurrect_bypassed_ff(KRB_ATOM_NODE* ff, LUZ_ATOM_MOD_UTILITY* amu);
    bool bypassed_ff_may_be_swept(const KRB_ATOM_NODE* ff, const MOLP_PLACE_INFO* place_info) const;
    void sweep_bypassed_ff(KRB_ATOM_NODE* ff, LUZ_ATOM_MOD_UTILITY* amu);
    void dump_early_retime_netlist(const char* extension) const;

    void free_atom_information();
    void check_atom_id(int atom_id) const;
    bool netlist_is_empty() const;
    // A null atom or an empty netlist is an internal error.
    void check_atom_in_netlist(const KRB_ATOM_NODE* atom_node) const;
    const GANDE_ATOM_INFORMATION& record_of(int atom_id) const;
    BOXAL_LOCATION_CONSTRAINT* get_atom_loc_ptr(int atom_id);
    bool check_location_compatibility(KRB_ATOM_NODE* atom, const BOXAL_LOCATION_CONSTRAINT& collected,
                                      const BOXAL_LOCATION_CONSTRAINT& added, int source, int region_index,
                                      bool& ok, GANDE_MSGR* msgr, bool quiet) const;
    std::string region_name(int region_index) const;
    void build_element_tables() const;
    void report_unsupported_atoms(const std::vector<KRB_ATOM_NODE*>& unsupported) const;
    static bool comes_from_parameterised_library(const ZAL_INSTANCE_NAME* name);

    GANDE_ENV* m_env;
    std::vector<GANDE_ATOM_INFORMATION*> m_atom_information_vector;
    std::vector<KRB_ATOM_NODE*> m_new_atom_list;
    std::unique_ptr<RECORD_POOL> m_pool;
    int m_unique_pin_id_counter[GANDE_DEVICE::NUM_PORT_PIN_DIRECTIONS] = {0, 0};
    bool m_switches[NUM_SWITCHES] = {};
    GANDE_LCELL_ATOM_UTIL* m_lcell_atom_util = nullptr;
    GANDE_FLR_PROPAGATE_UTIL* m_flr_propagate_util = nullptr;
    // Present only while region-removal messages are queued.
    std::unique_ptr<std::array<MSG_POST*, 3>> m_queued_zrg_removal_msgs;
    GANDE_ZRG_CONFLICT_REPORT* m_zrg_rpt_panel = nullptr;
    GANDE_IGNORED_ASSIGNMENTS_REPORT* m_ignored_assignments_report = nullptr;
};
