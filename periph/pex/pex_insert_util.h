#pragma once
// The toolkit of the I/O insert operation: where a top-level port's pad and
// buffers already sit, and the creation of the ones that are missing (input
// and output buffers, pads, virtual-I/O cells), plus the removal of a
// buffer. Every netlist edit goes through the atom-modification utility.
#include "db_krb_atom/krb_port_type.h"
#include "periph/pex/pex_export.h"

#include <cstdint>
#include <string>
#include <vector>

class KRB_ATOM_NETLIST;
class KRB_ATOM_NODE;
class KRB_ATOM_OTERM;
class LUZ_ATOM_MOD_UTILITY;
class ZAL_INSTANCE_NAME;

class PEX_EXPORT PEX_INSERT_UTIL {
public:
    // Atom types of the cells made here.
    static constexpr int IBUF_ATOM_TYPE = 283;
    static constexpr int OBUF_ATOM_TYPE = 284;
    static constexpr int PAD_ATOM_TYPE = 289;
    static constexpr int LCELL_ATOM_TYPE = 306;

    PEX_INSERT_UTIL(std::uint32_t family, LUZ_ATOM_MOD_UTILITY* amu, bool debug, bool pads_in_partitions)
        : m_family(family), m_amu(amu), m_debug(debug), m_pads_in_partitions(pads_in_partitions)
    {
    }

    // Lookups around a top port; null when nothing of the kind is there.
    KRB_ATOM_NODE* get_destination_ibuf(KRB_ATOM_NODE* port) const;
    KRB_ATOM_NODE* get_destination_pad(KRB_ATOM_NODE* port) const;
    KRB_ATOM_NODE* get_source_obuf(KRB_ATOM_NODE* port) const;
    KRB_ATOM_NODE* get_source_pad(KRB_ATOM_NODE* port) const;

    // The deepest boundary port down (input) or up (output) the port's
    // connection through modifiable child netlists outside reconfigurable
    // partitions, stopping where the connection branches.
    KRB_ATOM_NODE* find_last_input_port(KRB_ATOM_NODE* port) const;
    KRB_ATOM_NODE* find_last_output_port(KRB_ATOM_NODE* port) const;

    // New buffers at the last port of the top port's connection.
    KRB_ATOM_NODE* create_ibuf(KRB_ATOM_NODE* port, KRB_ATOM_NODE* last_port);
    KRB_ATOM_NODE* create_obuf(KRB_ATOM_NODE* port, KRB_ATOM_NODE* last_port);
    KRB_ATOM_NODE* create_obuf_with_oe(KRB_ATOM_NODE* port, KRB_ATOM_NODE* last_port);

    // New pads; null when no pad name can be made.
    KRB_ATOM_NODE* create_input_pad(KRB_ATOM_NODE* port, KRB_ATOM_NODE* ibuf);
    KRB_ATOM_NODE* create_output_pad(KRB_ATOM_NODE* port, KRB_ATOM_NODE* obuf);
    KRB_ATOM_NODE* create_bidir_pad(KRB_ATOM_NODE* port, KRB_ATOM_NODE* ibuf, KRB_ATOM_NODE* obuf);

    // Virtual-I/O logic cells in place of the port (which is deleted).
    KRB_ATOM_NODE* create_virtual_input(KRB_ATOM_NODE* port);
    KRB_ATOM_NODE* create_virtual_output(KRB_ATOM_NODE* port);
    KRB_ATOM_NODE* create_virtual_bidir(KRB_ATOM_NODE* port);

    // Connects the buffer's driver straight to its loads and deletes it.
    void remove_buffer(KRB_ATOM_NODE* buffer);

    // The type a new pad or buffer gets: the device family's own I/O atom
    // type where the family has one (what the fitter places), else the
    // family-independent type.
    int family_type(int atom_type) const;
    // A new pad of that type, named, in the netlist, without an I/O standard.
    KRB_ATOM_NODE* make_pad(const std::string& name, KRB_ATOM_NETLIST* netlist);

    // The pad of a top port made beside the given buffers: its instance
    // name and the netlist it goes to. The name is the unit name of the port
    // the buffers sit behind (the top port's when the buffers of a
    // bidirectional pin sit in different netlists; then with warning 17944)
    // with "[" and "]" turned into "(" and ")" and "~pad" appended, made
    // beside that port in the netlist's namespace. The assignments of the
    // pin's path move onto the name (its bus groups' are copied); value
    // conflicts keep one value, with warning 16643.
    ZAL_INSTANCE_NAME* create_pad_instance_name(KRB_ATOM_NODE* port, KRB_ATOM_NODE* ibuf, KRB_ATOM_NODE* obuf,
                                                KRB_ATOM_NETLIST** pad_netlist) const;
    // The same, giving the pad's atom name (its path as the netlist names
    // atoms) instead of the name object.
    bool create_pad_instance_name(KRB_ATOM_NODE* port, KRB_ATOM_NODE* ibuf, KRB_ATOM_NODE* obuf, std::string& name,
                                  KRB_ATOM_NETLIST*& netlist) const;

    // Names whose options move onto a pad, and bus groups whose options are
    // copied there, in the order they are met.
    using TARGET_LIST = std::vector<ZAL_INSTANCE_NAME*>;
    // The ports from the top port down to the input buffer and on through
    // the blackboxes its output feeds.
    void collect_input_path_options(TARGET_LIST& moved, TARGET_LIST& copied, KRB_ATOM_NODE* top_bp,
                                    KRB_ATOM_NODE* ibuf) const;
    // The ports from the top port up to the output buffer.
    void collect_output_path_options(TARGET_LIST& moved, TARGET_LIST& copied, KRB_ATOM_NODE* top_bp,
                                     KRB_ATOM_NODE* obuf) const;
    // Where the gathered names give one option several values, keeps one
    // (the first user-written one, else the smallest) and destroys every
    // option carrying another; warning 16643 lists the values. Values of a
    // variable that takes several, none of them generated or scoped by
    // argument 2, are left alone.
    void resolve_conflicting_options(KRB_ATOM_NODE* top_bp, const TARGET_LIST& moved, const TARGET_LIST& copied) const;
    // Recreates every option of `src` on `dst` (in `dst`'s namespace, in
    // sections like the originals'); with `move`, the originals go (those
    // of variable 1510 stay) and so do assignments left without options.
    void move_options(ZAL_INSTANCE_NAME* src, ZAL_INSTANCE_NAME* dst, bool move) const;
    // Forgets the once-read switch "tov_transient_options". For tests only.
    static void reset_for_test();

    // "bus[3]" -> "bus(3)".
    static std::string pex_insert_util_paren_name(const std::string& name);

    std::uint32_t get_family() const { return m_family; }

private:
    ZAL_INSTANCE_NAME* make_pad_name(KRB_ATOM_NODE* port, KRB_ATOM_NODE* ibuf, KRB_ATOM_NODE* obuf, std::string& text,
                                     KRB_ATOM_NETLIST*& netlist) const;
    void transfer_options(ZAL_INSTANCE_NAME* iname, const TARGET_LIST& moved, const TARGET_LIST& copied) const;
    void trace_pad(const char* what, KRB_ATOM_NODE* pad) const;
    // `direction`: 0 input, 1 output, 2 bidirectional pin; the cell's name
    // records it.
    KRB_ATOM_NODE* create_virtual_cell(KRB_ATOM_NODE* port, std::uint64_t mask, int direction);
    void move_global_marking(KRB_ATOM_NODE* port, KRB_ATOM_NODE* obuf);
    void hook_obuf(KRB_ATOM_NODE* last_port, KRB_ATOM_NODE* obuf);
    KRB_ATOM_NODE* new_obuf(KRB_ATOM_NODE* last_port);
    static void check_buffer_ports(KRB_ATOM_NODE* bp, KRB_ATOM_NODE* last_port);
    void connect_to(KRB_ATOM_OTERM* source, KRB_ATOM_NODE* node, DB_INPUT_PORT_TYPE usage);
    // The port's signal reaches the input buffer through the pad: the
    // buffer's input moves onto the pad's simulation input and the pad
    // output drives the buffer.
    void feed_ibuf_through_pad(KRB_ATOM_NODE* top_bp, KRB_ATOM_NODE* ibuf, KRB_ATOM_NODE* pad);

    std::uint32_t m_family;
    LUZ_ATOM_MOD_UTILITY* m_amu;
    bool m_debug;
    bool m_pads_in_partitions;
};
