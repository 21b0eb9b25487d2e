#pragma once
// Atom-modification utilities: the object through which an algorithm edits
// the atom netlist. Its owner registers a callback that hears about every
// change; the utility owns the callback once registered.
#include "db_krb_atom/krb_port_type.h"
#include "kfm_blix/blix.h"

#include <cstdint>
#include <string>
#include <vector>

class KRB_ATOM_ITERM;
class KRB_ATOM_NETLIST;
class KRB_ATOM_NODE;
class KRB_ATOM_OTERM;

// Algorithms that edit the netlist; 0 stands for no algorithm in particular.
enum e_LUZ_ALGORITHM_TYPE_ENUM : int {
    LUZ_ALGORITHM_INDEPENDENT = 0,
    LUZ_ALGORITHM_RETIMER = 7,
};

// What a change did to the atom it reports.
enum LUZ_ATOM_MOD_ACTION_ENUM : int {
    LUZ_ATOM_MOD_DUPLICATE = 0,
    LUZ_ATOM_MOD_CREATE = 1,
    LUZ_ATOM_MOD_DELETE = 2,
    LUZ_ATOM_MOD_MODIFY = 3,
    LUZ_ATOM_MOD_MERGE = 4,
};

// Hears every change a utility makes, as it makes it:
//  - create: `node` is the new atom;
//  - duplicate: `node` is the copy, `other` the atom copied, the port the
//    output copied;
//  - delete: `node` is about to go (its connections are still in place);
//  - merge: `node` is about to go into `other`, which takes its loads; the
//    port is `node`'s output merged;
//  - modify: `node`'s connections, terminals or settings changed.
// The port is a symbol of the output-port-type namespace (the maximum
// output-port symbol when there is none).
class LUZ_UTILITY_CALLBACK {
public:
    virtual void atom_modified(KRB_ATOM_NODE* node, KRB_ATOM_NODE* other, int algorithm,
                               LUZ_ATOM_MOD_ACTION_ENUM action, const BLIX* port_symbol) = 0;
    virtual ~LUZ_UTILITY_CALLBACK();
};

// One connection, as disconnect describes it and connect makes it. A
// record starts with every field unset; connect takes the terminals when
// they are given and otherwise finds (or makes) them on the nodes by port
// type and literal index. The four words at the end travel with the record
// for its callers; the utility leaves them alone.
struct LUZ_CONNECTION_RECORD {
    KRB_ATOM_NODE* source_node = nullptr;
    DB_OUTPUT_PORT_TYPE source_port_type = DB_MAX_OUTPUT_PORT_TYPE;
    std::uint16_t source_literal_index = 0;
    KRB_ATOM_OTERM* source_oterm = nullptr;
    std::int32_t source_word = -1;
    KRB_ATOM_NODE* destination_node = nullptr;
    DB_INPUT_PORT_TYPE destination_port_usage = DB_MAX_INPUT_PORT_TYPE;
    DB_INPUT_PORT_TYPE destination_port_type = DB_MAX_INPUT_PORT_TYPE;
    std::uint16_t destination_literal_index = 0;
    KRB_ATOM_ITERM* destination_iterm = nullptr;
    std::int32_t destination_words[3] = {0, -1, 0};
    std::uint16_t destination_half_word = 0;
};

class LUZ_ATOM_MOD_UTILITY {
public:
    explicit LUZ_ATOM_MOD_UTILITY(e_LUZ_ALGORITHM_TYPE_ENUM algorithm) : m_algorithm(algorithm) {}
    virtual ~LUZ_ATOM_MOD_UTILITY();
    LUZ_ATOM_MOD_UTILITY(const LUZ_ATOM_MOD_UTILITY&) = delete;
    LUZ_ATOM_MOD_UTILITY& operator=(const LUZ_ATOM_MOD_UTILITY&) = delete;

    e_LUZ_ALGORITHM_TYPE_ENUM get_algorithm() const { return m_algorithm; }
    // Takes the callback over, deleting one registered before.
    virtual void register_callback(LUZ_UTILITY_CALLBACK* callback);
    LUZ_UTILITY_CALLBACK* get_callback() const { return m_callback; }
    // Whether changes are reported to the callback as they happen (off
    // until turned on).
    virtual void set_report_changes(bool on) { m_report_changes = on; }
    bool reports_changes() const { return m_report_changes; }
    // Tells the callback about an atom the algorithm made, when reporting.
    void notify_atom_created(KRB_ATOM_NODE* atom);
    // In trial mode the edits that ask the rule manager (duplicate, remove,
    // merge, tie to ground) only ask and answer, changing nothing.
    virtual void set_trial_mode(bool on) { m_trial_mode = on; }
    bool is_trial_mode() const { return m_trial_mode; }

    // ---- edits (luz_atom_mod_edit.cpp) ----------------------------------------
    // Every edit keeps both sides of each connection in step (a source lists
    // exactly the inputs that name it) and tells the callback, when
    // reporting, about every atom it made, deletes or changes; atoms are
    // reported created once.
    //
    // A new atom of the type code with an output terminal of `oport` (index
    // 0), both named `name`, added to `netlist` with a new id; null for an
    // unknown type, a null netlist or an empty name.
    KRB_ATOM_NODE* create_atom(int atom_type, DB_OUTPUT_PORT_TYPE oport, const std::string& name,
                               KRB_ATOM_NETLIST* netlist);
    // The same for the first atom type of the basic type, with the output
    // named by a symbol of the output port-type namespace; null when no type
    // has that basic type or the symbol names no output port type.
    KRB_ATOM_NODE* create_atom(int basic_type, BLIX oport_symbol, const std::string& name, KRB_ATOM_NETLIST* netlist);
    // A new atom next to `reference`, in its netlist, named after it and the
    // role ("<reference>~<role>", with "~2", "~3", ... until the name is
    // free). Null without a reference, netlist or role.
    KRB_ATOM_NODE* create_atom_from_node(int atom_type, DB_OUTPUT_PORT_TYPE oport, KRB_ATOM_NODE* reference,
                                         const char* role);
    // Disconnects every terminal of the atom, takes it out of its netlist
    // and frees it (its generic attributes too). The second argument is
    // reserved (0).
    void delete_atom(KRB_ATOM_NODE* node, int reserved);

    // The terminal loses its source; with a record, the record first
    // describes the connection as it was (source fields unset when it had
    // none). False for a null terminal.
    bool disconnect(KRB_ATOM_ITERM* iterm, LUZ_CONNECTION_RECORD* record);
    // Makes the connection the record describes: the source output terminal
    // (or the source node's terminal of that port type and index, made when
    // missing) drives the destination input terminal (or the destination
    // node's terminal of that port type and index, made when missing, used
    // as the usage when one is set). The input loses any earlier source.
    // False, changing nothing, when either end can't be told. With `slot`,
    // it receives the input terminal.
    bool connect(const LUZ_CONNECTION_RECORD& record, KRB_ATOM_ITERM** slot = nullptr);
    // The terminal is driven by `source` instead; false for a null argument.
    bool change_source(KRB_ATOM_ITERM* iterm, KRB_ATOM_OTERM* source, int reserved);
    // connect for two nodes by port type and literal index; false, changing
    // nothing, for a port that the node's kind does not have and the node
    // carries no terminal of (KRB_ATOM_NODE::implements).
    bool connect_ports(KRB_ATOM_NODE* source, DB_OUTPUT_PORT_TYPE oport, KRB_ATOM_NODE* destination,
                       DB_INPUT_PORT_TYPE iport);
    bool connect_ports(KRB_ATOM_NODE* source, DB_OUTPUT_PORT_TYPE oport, unsigned source_literal,
                       KRB_ATOM_NODE* destination, DB_INPUT_PORT_TYPE iport, unsigned destination_literal);
    // A new output terminal of the port type and index, named `name` (or
    // after the atom). Null, and none in the slot, when the atom already has
    // one there.
    KRB_ATOM_OTERM* create_output_terminal(KRB_ATOM_OTERM** slot, KRB_ATOM_NODE* node, DB_OUTPUT_PORT_TYPE oport,
                                           unsigned literal, const char* name);
    // The input terminal (port, literal) of `node` moves with its source to
    // (target port, target literal) of `target`, replacing a terminal there.
    // False when `node` has no such terminal.
    bool move_input_terminal(KRB_ATOM_NODE* node, DB_INPUT_PORT_TYPE port, unsigned literal, KRB_ATOM_NODE* target,
                             DB_INPUT_PORT_TYPE target_port, unsigned target_literal);
    // The loads of `node`'s output (oport, literal) move, in order, to
    // `target`'s output (target oport, literal), made when missing. False
    // when `node` has no such output.
    bool move_fanouts_to_port(KRB_ATOM_NODE* node, DB_OUTPUT_PORT_TYPE oport, KRB_ATOM_NODE* target,
                              DB_OUTPUT_PORT_TYPE target_oport, unsigned literal);
    bool move_fanouts(KRB_ATOM_OTERM* from, KRB_ATOM_OTERM* to, int reserved);
    // ---- edits the rule manager must allow (luz_atom_mod_rules.cpp) ------------
    // Each asks the process's rule manager first and refuses (false,
    // nothing changed) what it forbids; in trial mode it answers without
    // editing.
    //
    // The input loses its source and is tied to ground.
    bool tie_to_ground(KRB_ATOM_ITERM* iterm);
    // Removes the atom: with flag 0 at once (as delete_atom); with flag 1 it
    // is disconnected and reported deleted now and freed by
    // finish_removals. False for a null atom.
    bool remove_atom(KRB_ATOM_NODE* node, int flag);
    // Frees the atoms removed with flag 1; how many there were.
    int finish_removals();
    // An atom its caller has already taken out of the design (the caller
    // decided, so the rule manager is not asked): it is disconnected and
    // reported deleted now, and freed by finish_removals when `defer`,
    // else at once. False for a null atom.
    bool take_deleted_atom(KRB_ATOM_NODE* node, bool defer);
    // `from` goes into `into`: with `test_equivalence`, only when both are
    // of one type with the same settings (mode, LUT mask, power-up) and
    // every input of `from` has the same source (or tie) on `into`. `into`
    // takes the loads of each output of `from`, then `from` is freed.
    bool merge_atoms(KRB_ATOM_NODE* from, KRB_ATOM_NODE* into, bool test_equivalence);
    // Register merge: FROM and INTO are registers with the same data
    // source, clock, enable and clear (same driver or the same constant,
    // same inversion) and the same power-up, and the rule gate lets them
    // merge; FROM's loads then move to INTO and FROM is deleted.
    bool merge_registers(KRB_ATOM_NODE* from, KRB_ATOM_NODE* into);
    // A copy of the atom named `name` (after the atom with "~dup" when
    // empty), in its netlist: the same type, settings and input sources,
    // its outputs made but driving nothing. The copy goes to `holder` when
    // given. Only a logic cell or a register can be copied: any other atom
    // (a pad, an I/O buffer, a RAM) is refused, in trial mode too.
    bool duplicate_atom(KRB_ATOM_NODE* source, KRB_ATOM_NODE** holder, const std::string& name);
    // The loads that `from` drives on `destination` move to `to`. False,
    // changing nothing, when `destination` has no such load, may not be
    // changed, or lies in another netlist (another partition) than `to`'s
    // atom; in trial mode it only answers.
    virtual bool transfer_fanouts(KRB_ATOM_OTERM* from, KRB_ATOM_OTERM* to, KRB_ATOM_NODE* destination);
    // Two settings made once, right after the utility is made for an
    // algorithm: change reporting (as set_report_changes), and whether the
    // copies that duplicate_atom makes are also reported as created.
    virtual void set_duplication_flags(bool report_changes, bool report_copies_created)
    {
        m_report_changes = report_changes;
        m_report_copies_created = report_copies_created;
    }

    // The logic cell computes `mask` over `num_inputs` inputs (1 to 6).
    // False for another atom or input count.
    bool set_lut_mask(KRB_ATOM_NODE* cell, std::uint64_t mask, int num_inputs);
    // A logic cell that drives constant ground: a combinational cell whose
    // mask is all zeros.
    static bool is_gnd(const KRB_ATOM_NODE* node);
    // Integer attributes of an atom. Attribute 15 is the atom's I/O
    // standard (the generic attribute interface's I/O-standard enumeration);
    // other numbers are integer attributes of that interface. False without
    // an interface or for a null atom.
    static constexpr int INT_ATTRIBUTE_IO_STANDARD = 15;
    bool set_int_attribute(KRB_ATOM_NODE* atom, int attribute, int value);
    // Enumerated and Boolean attributes of that interface, by number.
    bool set_enum_attribute(KRB_ATOM_NODE* atom, int attribute, int value);
    bool set_bool_attribute(KRB_ATOM_NODE* atom, int attribute, bool value);

    // How many atoms this utility made and deleted.
    int get_num_created() const { return m_num_created; }
    int get_num_deleted() const { return m_num_deleted; }

private:
    e_LUZ_ALGORITHM_TYPE_ENUM m_algorithm;
    LUZ_UTILITY_CALLBACK* m_callback = nullptr;
    bool m_report_changes = false;
    bool m_trial_mode = false;
    std::vector<KRB_ATOM_NODE*> m_pending_removals;
    int m_num_created = 0;
    int m_num_deleted = 0;
    bool m_report_copies_created = false;

    KRB_ATOM_NODE* adopt_new_atom(KRB_ATOM_NODE* atom, DB_OUTPUT_PORT_TYPE oport, const std::string& name,
                                  KRB_ATOM_NETLIST* netlist);
    void notify_modified(KRB_ATOM_NODE* atom);
    void notify(KRB_ATOM_NODE* node, KRB_ATOM_NODE* other, LUZ_ATOM_MOD_ACTION_ENUM action, BLIX port);
    // Disconnects every terminal of the atom; the atoms it was connected to.
    std::vector<KRB_ATOM_NODE*> disconnect_all(KRB_ATOM_NODE* node);
    // Takes the atom out of its netlist and frees it.
    void free_atom(KRB_ATOM_NODE* node);
    bool allowed(const KRB_ATOM_NODE* atom, int op) const;
};

// The manager itself: luz_atom_mod_manager.h.
#include "db_luz/luz_atom_mod_manager.h"
