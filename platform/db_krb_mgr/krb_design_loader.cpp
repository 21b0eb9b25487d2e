/*
 * Turns the JSON text of a design into a KRB_DESIGN_DESCRIPTION, or posts an error with file and
 * line and returns null. The text comes from a mapped file or a stream and goes to a LOADER, which
 * serves one run. During the parse, atoms are streamed to read_atom and built into netlists by
 * position, before those netlists have names; references that may point forward go to pending
 * lists. Afterwards read_root names the netlists, links blackboxes to their children, settles the
 * pending lists and reads the sections that refer to the finished design. Faults travel as
 * json::LineError up to LOADER::run.
 */
#include "db_krb_mgr/krb_design_loader.h"

#include "db_krb_atom/krb_atom_family_forms.h"

#include "db_krb_atom/krb_atom_netlist_all.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "h/json/json_lined_value.h"
#include "h/veltrim_file_name.h"
#include "h/veltrim_name_limit.h"
#include "kfm_msg/msg.h"

#include <array>
#include <charconv>
#include <deque>
#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string_view>

#include <memory>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include "h/veltrim_source_dir.h"

namespace {

// The two arrays pair by position, and the count given to the registrar must be their length. A
// message added here needs an entry in both.
const unsigned k_ids[] = {KRB_MSG_ID_BAD_DESIGN_FILE, KRB_MSG_ID_DESIGN_FILE_NOT_FOUND};
const MSG_POST_TYPE k_types[] = {MSG_POST_ERROR, MSG_POST_ERROR};
const MSG_ID_REGISTRAR s_registrar(k_ids, k_types, 2, "KRB");

void post_bad_file(const std::string& file, int line, const std::string& what)
{
    MSG_E msg;
    msg.fill_args("Design file %1!s!, line %2!d!: %3!s!/EKRB_BAD_DESIGN_FILE", file, line, what);
    msg.set_id(KRB_MSG_ID_BAD_DESIGN_FILE);
    msg.post();
}

void post_missing_file(const std::string& file)
{
    MSG_E msg;
    msg.fill_args("Can't open design file %1!s!/EKRB_DESIGN_FILE_NOT_FOUND", file);
    msg.set_id(KRB_MSG_ID_DESIGN_FILE_NOT_FOUND);
    msg.post();
}

void post_not_a_file(const std::string& file)
{
    MSG_E msg;
    msg.fill_args("Can't open design file %1!s!: it is not a regular file/EKRB_DESIGN_FILE_NOT_FOUND", file);
    // Shares its id with the message for a file that can't be opened; the text alone tells the two
    // apart.
    msg.set_id(KRB_MSG_ID_DESIGN_FILE_NOT_FOUND);
    msg.post();
}

using VALUE = json::LinedValue;

// Ends the load: LOADER::run catches the exception, posts it and drops the design. Code after a
// failed check therefore never runs, and the readers below need no error results of their own.
[[noreturn]] void fail(int line, const std::string& what)
{
    throw json::LineError(line, what);
}

// The name of what is being read, for messages: kept as its pieces and
// joined only when a message needs it, so that reading a million atoms
// builds no text that no message uses. Pieces must outlive the name.
// A name that a message shows in quotes (see in_quotes), quoted only when
// the message is made.
struct QUOTED {
    std::string_view text;
};

class WHAT {
public:
    WHAT(const std::string& text) { add(text); }
    WHAT(const char* text) { add(text); }
    // Appends to a copy, so a common prefix such as the atom's name can be extended many times.
    // The pieces are views and must still exist when str() runs; a temporary string lasts until
    // the end of its own full expression, which is enough for a direct call of fail() but not for
    // a WHAT kept in a variable.
    WHAT operator+(std::string_view piece) const
    {
        WHAT more = *this;
        more.add(piece);
        return more;
    }
    WHAT operator+(QUOTED name) const
    {
        WHAT more = *this;
        more.add(name.text, true);
        return more;
    }
    WHAT operator+(const std::string& piece) const { return *this + std::string_view(piece); }
    WHAT operator+(const char* piece) const { return *this + std::string_view(piece); }
    std::string str() const
    {
        std::string text;
        for (std::size_t i = 0; i < m_count; ++i) {
            if (m_quoted & (1u << i)) text += veltrim_quoted(m_pieces[i]);
            else text += m_pieces[i];
        }
        return text + m_rest;
    }

private:
    void add(std::string_view piece, bool quoted = false)
    {
        // Once a piece has gone to m_rest the later ones must follow it there, or str() would put
        // them out of order. Pieces in m_rest are quoted at once, since the bits of m_quoted
        // describe the array alone.
        if (m_count < m_pieces.size() && m_rest.empty()) {
            if (quoted) m_quoted |= 1u << m_count;
            m_pieces[m_count++] = piece;
        } else {
            m_rest += quoted ? veltrim_quoted(piece) : std::string(piece);
        }
    }
    std::array<std::string_view, 12> m_pieces;
    std::size_t m_count = 0;
    unsigned m_quoted = 0;  // bit i: piece i is shown in quotes
    std::string m_rest;  // pieces beyond the array, copied
};

[[noreturn]] void fail(int line, const WHAT& what)
{
    throw json::LineError(line, what.str());
}

// A literal converts to std::string and to WHAT equally well, so without this overload a call with
// one would be ambiguous.
[[noreturn]] void fail(int line, const char* what)
{
    throw json::LineError(line, what);
}

// A name from the file as messages quote it: in quotes, a long one cut.
std::string in_quotes(const std::string& text)
{
    return veltrim_quoted(text);
}

// ---- member checks ------------------------------------------------------------

void expect_kind(const VALUE& v, VALUE::KIND kind, const WHAT& what)
{
    // An integer passes where FLOAT is asked for, so FLOAT here means any number. get_integer
    // relies on that and tests for whole numbers itself. The reverse, a fraction where INTEGER is
    // asked for, is refused.
    bool ok = v.kind == kind || (kind == VALUE::FLOAT && v.kind == VALUE::INTEGER);
    if (!ok) fail(v.line, what + " must be " + VALUE::kind_name(kind) + ", not " + VALUE::kind_name(v.kind));
}

template <typename NAMES>
void check_member_names(const VALUE& object, const NAMES& allowed, const WHAT& what)
{
    // Refusing unknown members turns a misspelt optional member into an error; otherwise it would
    // be ignored and the default used without a word. The line reported is that of the member's
    // value, not of the object around it.
    for (const auto& [key, value] : object.members) {
        bool known = false;
        for (std::string_view name : allowed) known = known || key == name;
        if (!known) fail(value.line, what + ": unknown member " + in_quotes(key));
    }
}

// A braced list can't be deduced as a template argument, so this function gives it a type before
// handing it to the template above.
void check_members(const VALUE& object, std::initializer_list<std::string_view> allowed, const WHAT& what)
{
    check_member_names(object, allowed, what);
}

// Returns a reference into the JSON value, or to the fallback when an optional member is absent.
// The fallback may be a temporary, so the result for an optional member must be copied within the
// same statement, as the callers do. A required member gives a reference that lives as long as the
// object.
const std::string& get_string(const VALUE& object, const char* key, const WHAT& what, bool required,
                              const std::string& fallback = std::string())
{
    const VALUE* v = object.find(key);
    if (v == nullptr) {
        if (required) fail(object.line, what + ": member " + in_quotes(key) + " is missing");
        return fallback;
    }
    expect_kind(*v, VALUE::STRING, what + ": " + QUOTED{key});
    return v->text;
}

// Takes 7 and 7.0 alike and refuses 7.5. The range is tested before the cast, because converting a
// double such as 1e30 to long long is undefined. For the test on doubles to be exact, low and high
// must be numbers that a double holds exactly, as it does any of 32 bits.
long long get_integer(const VALUE& v, const WHAT& what, long long low, long long high)
{
    expect_kind(v, VALUE::FLOAT, what);
    if (v.kind == VALUE::FLOAT && v.number != std::floor(v.number)) fail(v.line, what + " must be a whole number");
    // A whole number written with a fraction or an exponent is compared as
    // it stands: it may lie far beyond any integer.
    bool inside = v.kind == VALUE::INTEGER ? v.integer >= low && v.integer <= high
                                           : v.number >= static_cast<double>(low) && v.number <= static_cast<double>(high);
    if (!inside) fail(v.line, what + " must lie between " + std::to_string(low) + " and " + std::to_string(high));
    return v.kind == VALUE::INTEGER ? v.integer : static_cast<long long>(v.number);
}

bool get_bool(const VALUE& object, const char* key, const WHAT& what, bool fallback)
{
    const VALUE* v = object.find(key);
    if (v == nullptr) return fallback;
    expect_kind(*v, VALUE::BOOLEAN, what + ": " + QUOTED{key});
    return v->boolean;
}

// A scalar as text: strings as they are, numbers in their shortest form.
std::string scalar_text(const VALUE& v, const WHAT& what, KRB_DESIGN_PARAMETER::KIND* kind = nullptr)
{
    switch (v.kind) {
    case VALUE::STRING:
        if (kind) *kind = KRB_DESIGN_PARAMETER::STRING;
        return v.text;
    case VALUE::BOOLEAN:
        if (kind) *kind = KRB_DESIGN_PARAMETER::BOOLEAN;
        return v.boolean ? "true" : "false";
    case VALUE::INTEGER:
        if (kind) *kind = KRB_DESIGN_PARAMETER::NUMBER;
        return std::to_string(v.integer);
    case VALUE::FLOAT: {
        if (kind) *kind = KRB_DESIGN_PARAMETER::NUMBER;
        std::ostringstream out;
        // Seventeen significant digits are enough to read the same double back: 2.5 stays 2.5,
        // while 0.1 becomes 0.10000000000000001.
        out.precision(17);
        out << v.number;
        return out.str();
    }
    // Null, arrays and objects end here. fail() does not return, so the switch never runs out
    // without a value.
    default: fail(v.line, what + " must be a string, a number or true or false");
    }
}

// ---- what atoms refer to, resolved when the whole file is read -------------------

// One per driven input of the design, so kept to 16 bytes. The rare driver
// that names its output has a PENDING_OUTPUT of its own, in the same order;
// the rare blackbox port names stand in a list of their own.
struct PENDING_CONNECTION {
    KRB_ATOM_ITERM* iterm;
    KRB_NAME_ID source;
    int line;  // negative when the driver's output is named
};

// At most one of box_port and has_port is set; with neither, the connection means the driver's
// preferred output. The index in box_port is shifted by one so that zero can stand for none: the
// first name in the list is stored as 1.
struct PENDING_OUTPUT {
    DB_OUTPUT_PORT_TYPE port = DB_MAX_OUTPUT_PORT_TYPE;
    std::uint32_t box_port = 0;  // 1 + index in the box port names; 0 for none
    std::uint16_t index = 0;
    bool has_port = false;
};

// The child netlist may stand later in the file, so its name is copied and looked up by
// link_children once the netlists have their names.
struct PENDING_CHILD {
    KRB_ATOM_BLACKBOX* box;
    std::string child;
    int line;
};

// A blackbox input tied high in place of a driver, checked once the
// hierarchy says whether the box may be modified.
struct PENDING_HIGH_PORT {
    KRB_ATOM_BLACKBOX* box;
    std::string port;
    int line;
};

// An output's mapping by an earlier compile, kept until the netlists are
// known to come from one.
struct PENDING_MAPPING {
    KRB_ATOM_OTERM* oterm;
    std::string cell_port;
    int line;
    // A finished text and not a WHAT, whose views would point into an atom's JSON value that is
    // gone by the time of the check.
    std::string what;
};

// What the loader knows of a name, in one word (a million atoms have one):
// the line of the atom of that name (0: no atom has it), and whether some
// input driven by this name waits for the end of the file, so that the later
// ones wait too and fan-outs stay in the order of the file. The atom itself
// is found in its netlist by name: names are unique in the design.
class ATOM_RECORD {
public:
    int line() const { return static_cast<int>(m_word & LINE); }
    void set_line(int line) { m_word = (m_word & WAITED_FOR) | (static_cast<std::uint32_t>(line) & LINE); }
    bool waited_for() const { return (m_word & WAITED_FOR) != 0; }
    void set_waited_for() { m_word |= WAITED_FOR; }

private:
    static constexpr std::uint32_t WAITED_FOR = 0x80000000u;
    static constexpr std::uint32_t LINE = ~WAITED_FOR;
    std::uint32_t m_word = 0;
};

// The records by interned name. Name ids are small and dense, so the records
// stand in a table indexed by id, in pages made as ids appear.
class ATOM_TABLE {
public:
    // The record of a name; null when no atom has it.
    ATOM_RECORD* find(KRB_NAME_ID id)
    {
        const std::size_t page = id / PAGE;
        if (page >= m_pages.size() || !m_pages[page]) return nullptr;
        ATOM_RECORD& record = (*m_pages[page])[id % PAGE];
        return record.line() != 0 ? &record : nullptr;
    }
    // The record of a name, made empty when it has none.
    ATOM_RECORD& at(KRB_NAME_ID id)
    {
        // With 4096 records to a page, id 5000 is slot 904 of page 1. Growing m_pages moves the
        // pointers and not the pages, so a returned reference stays good while more names are
        // added. make_unique clears a new page, and a cleared word is an empty record.
        const std::size_t page = id / PAGE;
        if (page >= m_pages.size()) m_pages.resize(page + 1);
        if (!m_pages[page]) m_pages[page] = std::make_unique<std::array<ATOM_RECORD, PAGE>>();
        return (*m_pages[page])[id % PAGE];
    }

private:
    static constexpr std::size_t PAGE = 4096;
    std::vector<std::unique_ptr<std::array<ATOM_RECORD, PAGE>>> m_pages;
};

// Serves one run, which moves the finished design out. The pending lists collect what atoms refer
// to during the parse and are worked off by read_root; nothing may be added to them after that.
class LOADER {
public:
    explicit LOADER(std::string file) : m_file(std::move(file)) {}

    std::unique_ptr<KRB_DESIGN_DESCRIPTION> run(std::string_view text, const std::function<void(std::size_t)>& release);

private:
    bool select(const json::LinedReader::PATH& path) const;
    void take(const json::LinedReader::PATH& path, VALUE&& atom);
    void read_atom(std::size_t netlist_index, const VALUE& v);
    void read_location(KRB_ATOM_NODE* atom, const VALUE& v, const WHAT& what);
    void read_wirelut(KRB_ATOM_NODE* atom, const std::string& name, const VALUE& v, const WHAT& what);
    void read_bits(KRB_ATOM_NODE* atom, const VALUE& v, const WHAT& what);
    void read_direction(KRB_ATOM_NODE* atom, const VALUE& v, const WHAT& what);
    void read_lutmask(KRB_ATOM_NODE* atom, const VALUE& v, bool carry, const WHAT& what);
    void read_parameters(KRB_ATOM_NODE* atom, const VALUE& v, const WHAT& what);
    void read_attributes(KRB_ATOM_NODE* atom, const VALUE& v, const WHAT& what);
    void read_ram(KRB_ATOM_NODE* atom, const VALUE& v, const WHAT& what);
    void read_reserved(KRB_ATOM_NODE* atom, const VALUE& v, const WHAT& what);
    void read_outputs(KRB_ATOM_NODE* atom, const VALUE* v, const WHAT& what, int line);
    void read_inputs(KRB_ATOM_NODE* atom, const VALUE& v, const WHAT& what);
    void read_global(KRB_ATOM_ITERM* iterm, const VALUE& g, const WHAT& what);
    void read_input_connection(KRB_ATOM_ITERM* iterm, const VALUE& e, const WHAT& what);
    bool connect_now(const PENDING_CONNECTION& c, const PENDING_OUTPUT& named);
    KRB_ATOM_OTERM* driver_output(KRB_ATOM_NODE* source, const PENDING_OUTPUT& named) const;
    void read_box(KRB_ATOM_BLACKBOX* box, const VALUE& atom_value, const WHAT& what);
    void read_root(const VALUE& root);
    void read_netlists(const VALUE& list);
    void link_children();
    void connect();
    void read_partitions(const VALUE* list);
    void read_assignments(const VALUE* list);
    void read_chip(const VALUE* chip);
    void read_quickmend(const VALUE* section);
    void read_sdm_io_usage(const VALUE& usages);
    void read_previous_regions(const VALUE& regions);

    KRB_ATOM_NETLIST* netlist_at(std::size_t index);
    void untie_netlists();

    std::string m_file;
    std::unique_ptr<KRB_DESIGN_DESCRIPTION> m_design = std::make_unique<KRB_DESIGN_DESCRIPTION>();
    // Netlists by their position in the file's list, filled as atoms arrive. read_netlists moves
    // them into the design under their names.
    std::vector<std::unique_ptr<KRB_ATOM_NETLIST>> m_built;
    ATOM_TABLE m_atoms;
    std::deque<PENDING_CONNECTION> m_connections;  // grows without moving what it holds
    // Runs in step with those entries of m_connections whose line is negative. Both must be
    // appended together, or connect() gives a driver the output named for another one.
    std::deque<PENDING_OUTPUT> m_outputs;
    // Addressed by PENDING_OUTPUT::box_port minus one. Entries are not removed, so numbers already
    // handed out stay good.
    std::vector<std::string> m_box_ports;
    std::vector<PENDING_CHILD> m_children;
    std::vector<PENDING_HIGH_PORT> m_high_box_ports;
    std::vector<PENDING_MAPPING> m_mappings;
};

bool LOADER::select(const json::LinedReader::PATH& path) const
{
    // Matches the array at netlists[i].atoms and nothing else. The length is tested first, so the
    // three steps exist when they are looked at. Arrays that don't match stay in the tree that
    // read_root gets.
    return path.size() == 3 && !path[0].is_index && path[0].key == "netlists" && path[1].is_index &&
           !path[2].is_index && path[2].key == "atoms";
}

// The first atom to arrive may belong to a later netlist, when the ones before it have no atoms.
// The gap is filled with empty netlists, so that a position in m_built stays the position in the
// file.
KRB_ATOM_NETLIST* LOADER::netlist_at(std::size_t index)
{
    while (m_built.size() <= index) m_built.push_back(std::make_unique<KRB_ATOM_NETLIST>());
    return m_built[index].get();
}

void LOADER::take(const json::LinedReader::PATH& path, VALUE&& atom)
{
    // The path is that of the element, netlists[i].atoms[j], so step 1 holds the index of the
    // netlist. The JSON value need not outlive this call: whatever read_atom leaves for later has
    // to be copied or interned.
    read_atom(path[1].index, atom);
}

// Holds the driver members that a boundary port takes directly, but not "vcc", "gnd" or "invert",
// so these are refused on an atom itself.
constexpr std::string_view k_atom_members[] = {"name", "type", "mode", "bits", "direction", "location",
                                              "lutmask", "carry_lutmask", "parameters", "attributes", "outputs", "inputs",
                                              "child", "ports", "modifiable", "from", "from_port", "from_index",
                                              "from_box_port", "reserved", "ram", "metadata", "ip_kind", "wirelut"};

// A level of a hierarchical name that ends in "[digits]" names one bit of a
// bus; the index must fit an int.
void check_bus_indices(const std::string& name, int line, const WHAT& what)
{
    // Walks the levels between the bars. When no bar is left, min() gives the end of the name,
    // start then passes the size and the loop ends.
    for (size_t start = 0; start <= name.size();) {
        size_t bar = std::min(name.find('|', start), name.size());
        std::string_view level = std::string_view(name).substr(start, bar - start);
        size_t open = level.rfind('[');
        // Asks for text before the bracket and at least one character inside it, so "[3]" and
        // "d[]" count as plain names. In "d[3]" the bracket is at 1 and the digits are the one
        // character from position 2.
        if (level.size() > 2 && level.back() == ']' && open != std::string_view::npos && open > 0 &&
            open + 2 < level.size()) {
            std::string_view digits = level.substr(open + 1, level.size() - open - 2);
            if (digits.find_first_not_of("0123456789") == std::string_view::npos) {
                int index = 0;
                auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
                // from_chars reports overflow, so "d[2147483647]" passes and "d[2147483648]" is
                // refused.
                if (ec != std::errc() || end != digits.data() + digits.size())
                    fail(line, what + ": bus index " + veltrim_cut_text(digits) + " is out of range (0.." +
                                   std::to_string(INT32_MAX) + ")");
            }
        }
        start = bar + 1;
    }
}

// Builds one atom from its JSON object. The name is read first because messages quote it, then the
// type because the atom can't be made without one. Settings follow and terminals come last. A
// blackbox leaves early through read_box; the other types get their outputs and then their inputs.
void LOADER::read_atom(std::size_t netlist_index, const VALUE& v)
{
    if (!v.is_object()) fail(v.line, std::string("an atom must be an object, not ") + VALUE::kind_name(v.kind));
    const std::string& name = get_string(v, "name", "atom", true);
    if (name.empty()) fail(v.line, "atom: the name is empty");
    const WHAT what = WHAT("atom ") + QUOTED{name};
    check_bus_indices(name, v.line, what);
    check_member_names(v, k_atom_members, what);

    const VALUE* type_value = v.find("type");
    if (type_value == nullptr) fail(v.line, what + ": member \"type\" is missing");
    const KRB_ATOM_TYPE_INFO* info = nullptr;
    if (type_value->is_string()) info = krb_find_atom_type_info(type_value->text);
    else if (type_value->is_integer()) info = krb_get_atom_type_info(static_cast<int>(type_value->integer));
    else fail(type_value->line, what + ": \"type\" must be a string or a number");
    if (info == nullptr) fail(type_value->line, what + ": unknown atom type " + veltrim_cut_text(scalar_text(*type_value, what)));

    // The table covers the whole design, so a name is refused even if its first use was in another
    // netlist. A record may be here already without a line, when an earlier input named this atom
    // as its driver; that is no repeat.
    ATOM_RECORD& known = m_atoms.at(krb_intern_instance_name(name));
    if (known.line() != 0)
        fail(v.line, what + ": the name is used twice (first on line " + std::to_string(known.line()) + ")");
    known.set_line(v.line);

    // The netlist takes the atom at once, so that an error below leaves
    // nothing behind when the loader gives up.
    KRB_ATOM_NODE* atom = KRB_ATOM_FACTORY::create_node(info->type, false);
    atom->set_instance_name(name);
    // connect_now looks for drivers through the parent netlist of the atom being read, so the atom
    // must be in its netlist before any input is read below.
    netlist_at(netlist_index)->add_node(atom);

    if (const VALUE* mode = v.find("mode")) atom->set_mode(static_cast<int>(get_integer(*mode, what + ": \"mode\"", 0, INT32_MAX)));
    if (const VALUE* m = v.find("modifiable")) {
        expect_kind(*m, VALUE::BOOLEAN, what + ": \"modifiable\"");
        atom->set_modifiable(m->boolean);
    }
    if (const VALUE* bits = v.find("bits")) read_bits(atom, *bits, what);
    if (const VALUE* direction = v.find("direction")) read_direction(atom, *direction, what);
    if (const VALUE* reserved = v.find("reserved")) read_reserved(atom, *reserved, what);
    if (const VALUE* location = v.find("location")) read_location(atom, *location, what);
    if (const VALUE* mask = v.find("lutmask")) read_lutmask(atom, *mask, false, what);
    if (const VALUE* mask = v.find("carry_lutmask")) read_lutmask(atom, *mask, true, what);
    if (const VALUE* parameters = v.find("parameters")) read_parameters(atom, *parameters, what);
    if (const VALUE* attributes = v.find("attributes")) read_attributes(atom, *attributes, what);
    if (const VALUE* ram = v.find("ram")) read_ram(atom, *ram, what);
    if (const VALUE* metadata = v.find("metadata")) {
        const WHAT in_metadata = what + ": \"metadata\"";
        expect_kind(*metadata, VALUE::OBJECT, in_metadata);
        for (const auto& [key, value] : metadata->members) {
            if (key.empty()) fail(value.line, in_metadata + ": a key is empty");
            const std::string key_name = in_quotes(key);
            expect_kind(value, VALUE::STRING, in_metadata + ": " + key_name);
            m_design->add_atom_metadata({atom, key, value.text});
        }
    }
    if (const VALUE* wirelut = v.find("wirelut")) read_wirelut(atom, name, *wirelut, what);
    if (const VALUE* kind = v.find("ip_kind")) {
        if (atom->cast_to_blackbox() == nullptr) fail(kind->line, what + ": only a blackbox has \"ip_kind\"");
        expect_kind(*kind, VALUE::STRING, what + ": \"ip_kind\"");
        if (kind->text.empty()) fail(kind->line, what + ": \"ip_kind\" is empty");
        m_design->set_ip_kind(atom, kind->text);
    }

    if (KRB_ATOM_BLACKBOX* box = atom->cast_to_blackbox()) {
        if (v.find("outputs") || v.find("inputs"))
            fail(v.line, what + ": a blackbox has \"ports\", not \"inputs\" or \"outputs\"");
        read_box(box, v, what);
        // The terminals of a blackbox come from its ports alone. Going on would let read_outputs
        // add the default output of the type.
        return;
    }
    if (v.find("child") || v.find("ports")) fail(v.line, what + ": only a blackbox has \"child\" and \"ports\"");
    // Outputs come before inputs, so an atom that feeds itself finds its own output already there
    // and can be connected at once.
    read_outputs(atom, v.find("outputs"), what, v.line);
    if (const VALUE* inputs = v.find("inputs")) read_inputs(atom, *inputs, what);
    const bool driven = v.find("from") || v.find("from_port") || v.find("from_index") || v.find("from_box_port");
    if (KRB_ATOM_BOUNDARY_PORT* port = atom->cast_to_boundary_port()) {
        // read_direction has made the terminals by now. A port with an input terminal takes its
        // driver from the atom's own members; one without refuses any.
        if (port->get_port_input() != nullptr) read_input_connection(port->get_port_input(), v, what);
        else if (driven) fail(v.line, what + ": an input port has no driver in its own netlist");
    } else if (driven) {
        fail(v.line, what + ": \"from\" belongs to an input; only boundary ports take it directly");
    }
}

// A wire-LUT that a previous compile put at a boundary port: a logic cell
// named after the port as the fitter names the ones it makes, "<port>|IPORT"
// behind an input and "<port>|OPORT" before an output inside the netlist, or
// "<box>|<port>~IPORT" and "<box>|<port>~OPORT" in the netlist above.
void LOADER::read_wirelut(KRB_ATOM_NODE* atom, const std::string& name, const VALUE& v, const WHAT& what)
{
    expect_kind(v, VALUE::BOOLEAN, what + ": \"wirelut\"");
    // A false value is the same as leaving the member out, on any type of atom.
    if (!v.boolean) return;
    if (!atom->is_lcell_comb()) fail(v.line, what + ": only a logic cell is a wire-LUT");
    // The name must be longer than the suffix, so "|IPORT" with no port before it is refused.
    const auto ends_with = [&name](std::string_view suffix) {
        return name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
    };
    if (!ends_with("|IPORT") && !ends_with("|OPORT") && !ends_with("~IPORT") && !ends_with("~OPORT"))
        fail(v.line, what + ": a wire-LUT is named after its boundary port: \"<port>|IPORT\", \"<port>|OPORT\", "
                           "\"<port>~IPORT\" or \"<port>~OPORT\"");
    m_design->wirelut_atoms.push_back(atom);
}

void LOADER::read_location(KRB_ATOM_NODE* atom, const VALUE& v, const WHAT& what)
{
    expect_kind(v, VALUE::OBJECT, what + ": \"location\"");
    check_members(v, {"element", "index"}, what + ": \"location\"");
    const VALUE* index = v.find("index");
    if (index == nullptr) fail(v.line, what + ": \"location\": member \"index\" is missing");
    const VALUE* element = v.find("element");
    // Without "element" the atom supplies its own default, so "index" alone is a complete
    // location.
    int e = element ? static_cast<int>(get_integer(*element, what + ": location \"element\"", 0, INT32_MAX))
                    : atom->get_default_dev_element();
    // The upper limit keeps KRB_ATOM_NO_LOCATION itself from being given as an index.
    auto i = get_integer(*index, what + ": location \"index\"", 0, KRB_ATOM_NO_LOCATION - 1);
    atom->set_location(e, static_cast<std::uint32_t>(i));
    // The line kept is that of the location object, not of the atom.
    m_design->located_atoms.emplace_back(atom, v.line);
}

// Built on first use and shared from then on. A bit that has no name here can still be given by
// its number in read_bits.
const std::map<std::string, int>& bit_names()
{
    static const std::map<std::string, int> names = {
        {"QFBK_MODE", KRB_ATOM_BITS_QFBK_MODE},       {"INPUT_PIN", KRB_ATOM_BITS_INPUT_PIN},
        {"OUTPUT_PIN", KRB_ATOM_BITS_OUTPUT_PIN},     {"BIDIR_PIN", KRB_ATOM_BITS_BIDIR_PIN},
        {"OPEN_DRAIN", KRB_ATOM_BITS_OPEN_DRAIN},     {"DDIO_INPUT", KRB_ATOM_BITS_DDIO_INPUT},
        {"DDIO_OUTPUT", KRB_ATOM_BITS_DDIO_OUTPUT},   {"DDIO_BIDIR", KRB_ATOM_BITS_DDIO_BIDIR},
        {"VIRTUAL_IO", KRB_ATOM_BITS_VIRTUAL_IO},     {"DONT_TOUCH", KRB_ATOM_BITS_DONT_TOUCH},
        {"POST_FIT_ATOM", KRB_ATOM_BITS_POST_FIT_ATOM}, {"ROUTER_CREATED_ATOM", KRB_ATOM_BITS_ROUTER_CREATED_ATOM},
    };
    return names;
}

void LOADER::read_bits(KRB_ATOM_NODE* atom, const VALUE& v, const WHAT& what)
{
    expect_kind(v, VALUE::ARRAY, what + ": \"bits\"");
    for (const VALUE& e : v.elements) {
        int bit = -1;
        if (e.is_string()) {
            auto it = bit_names().find(e.text);
            if (it == bit_names().end()) fail(e.line, what + ": unknown atom bit " + in_quotes(e.text));
            bit = it->second;
        } else {
            bit = static_cast<int>(get_integer(e, what + ": an atom bit", 0, KRB_ATOM_BITS_NUM - 1));
        }
        // Named bits are tested as well as numbers: a name from the table may still not apply to
        // this type of atom.
        if (!atom->bit_is_legal(bit))
            fail(e.line, what + ": atom bit " + std::to_string(bit) + " is not legal for type " + atom->get_type_info().name);
        // Only a pin or a port stands for a virtual I/O in the timing netlist.
        if (bit == KRB_ATOM_BITS_VIRTUAL_IO && !atom->is_pin() && (atom->is_io_ibuf() || atom->is_io_obuf()))
            fail(e.line, what + ": atom bit VIRTUAL_IO is set on an I/O buffer (type " + atom->get_type_info().name +
                             "): only a pin or a port can be a virtual I/O");
        atom->set_bit(bit);
    }
}

void LOADER::read_direction(KRB_ATOM_NODE* atom, const VALUE& v, const WHAT& what)
{
    expect_kind(v, VALUE::STRING, what + ": \"direction\"");
    // The legality of the input bit stands for all three directions: a type that can't have it is
    // refused even for "output" or "bidir".
    if (!atom->bit_is_legal(KRB_ATOM_BITS_INPUT_PIN))
        fail(v.line, what + ": only pins and ports have a direction");
    int bit = v.text == "input" ? KRB_ATOM_BITS_INPUT_PIN
              : v.text == "output" ? KRB_ATOM_BITS_OUTPUT_PIN
              : v.text == "bidir" ? KRB_ATOM_BITS_BIDIR_PIN
                                   : -1;
    if (bit < 0) fail(v.line, what + ": direction must be \"input\", \"output\" or \"bidir\", not " + in_quotes(v.text));
    // The bit is set before the terminals are made, because is_output() below asks about the
    // direction just given.
    atom->set_bit(bit);
    if (KRB_ATOM_BOUNDARY_PORT* port = atom->cast_to_boundary_port()) {
        // The port's terminals: the port output drives the netlist's logic,
        // the port input carries it out. Every port has its output, as the
        // fitter's own boundary ports do; an output port's drives nothing
        // inside its netlist (the blackbox's output port carries the signal
        // on in the parent).
        port->create_oterm_by_type(DB_PORT_OUT)->set_instance_name(atom->get_string_hpath());
        if (atom->is_output()) port->create_iterm_by_type(DB_DATA_IN);
    }
}

void LOADER::read_lutmask(KRB_ATOM_NODE* atom, const VALUE& v, bool carry, const WHAT& what)
{
    // One reader serves both masks. The key carries its quotes because it goes into the messages
    // as it stands.
    const char* key = carry ? "\"carry_lutmask\"" : "\"lutmask\"";
    expect_kind(v, VALUE::STRING, what + ": " + key);
    if (!atom->is_lcell_comb() && !atom->is_lcell()) fail(v.line, what + ": only logic cells have LUT masks");
    KRB_LUTMASK mask;
    if (!mask.from_string(v.text))
        fail(v.line, what + ": " + key + " " + in_quotes(v.text) + " is not a LUT mask such as \"4'h6996\"");
    carry ? atom->set_carry_lutmask(mask, true) : atom->set_sum_lutmask(mask, true);
}

void LOADER::read_reserved(KRB_ATOM_NODE* atom, const VALUE& v, const WHAT& what)
{
    static constexpr std::pair<std::string_view, int> k_reserved_types[] = {
        {"NOT_RESERVED", KRB_ATOM_IO_NOT_RESERVED},
        {"RESERVED_USER_PIN", KRB_ATOM_IO_RESERVED_USER_PIN},
        {"RESERVED_PROGRAMMING_PIN", KRB_ATOM_IO_RESERVED_PROGRAMMING_PIN},
        {"RESERVED_JTAG_PIN", KRB_ATOM_IO_RESERVED_JTAG_PIN}};
    expect_kind(v, VALUE::STRING, what + ": \"reserved\"");
    if (!atom->is_io_pad()) fail(v.line, what + ": only I/O pads have a reserved type");
    // Returns at the first match, so leaving the loop at its end means that no name fitted. The
    // value goes into a list of the design beside its atom and is not set on the atom here.
    for (const auto& [name, value] : k_reserved_types) {
        if (v.text != name) continue;
        m_design->pad_reserved_types.emplace_back(atom, value);
        return;
    }
    fail(v.line, what + ": reserved type must be \"NOT_RESERVED\", \"RESERVED_USER_PIN\", "
                        "\"RESERVED_PROGRAMMING_PIN\" or \"RESERVED_JTAG_PIN\", not " + in_quotes(v.text));
}

void LOADER::read_parameters(KRB_ATOM_NODE* atom, const VALUE& v, const WHAT& what)
{
    expect_kind(v, VALUE::OBJECT, what + ": \"parameters\"");
    std::vector<KRB_DESIGN_PARAMETER> parameters;
    for (const auto& [key, value] : v.members) {
        KRB_DESIGN_PARAMETER p;
        p.name = key;
        // The kind is kept beside the text because the text alone loses it: the string "1" and the
        // number 1 both give 1.
        p.value = scalar_text(value, what + ": parameter " + in_quotes(key), &p.kind);
        p.line = value.line;
        parameters.push_back(std::move(p));
    }
    m_design->add_atom_parameters(atom, std::move(parameters));
}

void LOADER::read_ram(KRB_ATOM_NODE* atom, const VALUE& v, const WHAT& what)
{
    const WHAT ram = what + ": \"ram\"";
    if (!atom->is_ram() && !atom->is_lutram()) fail(v.line, ram + " belongs to RAM atoms only");
    expect_kind(v, VALUE::OBJECT, ram);
    struct WIDTH {
        const char* name;
        KRB_RAM_WIDTH_ENUM which;
    };
    // check_members below lists these names once more; a width added here is refused as unknown
    // until it is added there too.
    static const WIDTH widths[] = {{"port_a_data_width", KRB_RAM_WIDTH_PORT_A_DATA},
                                   {"port_a_address_width", KRB_RAM_WIDTH_PORT_A_ADDRESS},
                                   {"port_b_address_width", KRB_RAM_WIDTH_PORT_B_ADDRESS},
                                   {"byte_enable_width", KRB_RAM_WIDTH_BYTE_ENABLE}};
    check_members(v, {"port_a_data_width", "port_a_address_width", "port_b_address_width", "byte_enable_width", "modes"},
                  ram);
    // A width that is absent is not set at all, so the atom keeps what it had.
    for (const WIDTH& w : widths)
        if (const VALUE* width = v.find(w.name))
            krb_set_ram_width(atom, w.which,
                              static_cast<int>(get_integer(*width, ram + ": \"" + w.name + "\"", 0, 65535)));
    const VALUE* modes = v.find("modes");
    if (modes == nullptr) return;
    const WHAT in_modes = ram + ": \"modes\"";
    expect_kind(*modes, VALUE::OBJECT, in_modes);
    check_members(*modes, {"A", "B"}, in_modes);
    // Port A is passed on as 0 and port B as 1. Each array holds the numbers of the modes to
    // switch on; modes that are not listed are left alone.
    for (const char* port : {"A", "B"}) {
        const VALUE* flags = modes->find(port);
        if (flags == nullptr) continue;
        const WHAT in_port = in_modes + ": \"" + port + "\"";
        expect_kind(*flags, VALUE::ARRAY, in_port);
        for (const VALUE& flag : flags->elements)
            krb_set_ram_mode(atom, static_cast<int>(get_integer(flag, in_port, 0, 4095)), port[0] == 'A' ? 0 : 1, true);
    }
}

void LOADER::read_attributes(KRB_ATOM_NODE* atom, const VALUE& v, const WHAT& what)
{
    using A = KRB_DESIGN_ATTRIBUTE;
    struct KIND {
        const char* name;
        A::KIND kind;
        long long low;
        long long high;
    };
    // The limits serve the three numeric kinds; for "bool" and "string" the JSON type is checked
    // instead. They are long long so that INT32_MIN and UINT32_MAX fit the same field.
    static const KIND kinds[] = {{"bool", A::BOOL, 0, 1},
                                 {"int", A::INT, INT32_MIN, INT32_MAX},
                                 {"uint", A::UINT, 0, UINT32_MAX},
                                 {"enum", A::ENUM, 0, INT32_MAX},
                                 {"string", A::STRING, 0, 0}};
    const WHAT attributes = what + ": \"attributes\"";
    expect_kind(v, VALUE::OBJECT, attributes);
    check_members(v, {"bool", "int", "uint", "enum", "string"}, attributes);
    for (const KIND& k : kinds) {
        const VALUE* group = v.find(k.name);
        if (group == nullptr) continue;
        // WHAT keeps views of its pieces: the quoted texts live here.
        const std::string group_name = in_quotes(k.name);
        const WHAT in_group = attributes + ": " + group_name;
        expect_kind(*group, VALUE::OBJECT, in_group);
        for (const auto& [key, value] : group->members) {
            const std::string key_name = in_quotes(key);
            const WHAT item = in_group + ": attribute " + key_name;
            // The whole key must be a decimal number. "12" gives 12; "12x" stops before its end,
            // and "-1" is refused because from_chars takes no minus sign for an unsigned number.
            unsigned id = 0;
            const auto [end, ec] = std::from_chars(key.data(), key.data() + key.size(), id);
            if (key.empty() || ec != std::errc() || end != key.data() + key.size() || id > A::MAX_ID)
                fail(value.line, item + " must be named by a number from 0 to " + std::to_string(A::MAX_ID));
            A a;
            a.kind = k.kind;
            a.id = id;
            a.line = value.line;
            if (k.kind == A::BOOL) {
                expect_kind(value, VALUE::BOOLEAN, item);
                a.number = value.boolean ? 1 : 0;
            } else if (k.kind == A::STRING) {
                expect_kind(value, VALUE::STRING, item);
                a.text = value.text;
            } else {
                a.number = get_integer(value, item, k.low, k.high);
            }
            m_design->add_atom_attribute(atom, std::move(a));
        }
    }
}

void LOADER::read_outputs(KRB_ATOM_NODE* atom, const VALUE* v, const WHAT& what, int line)
{
    // read_direction makes the terminals of a boundary port, so none are made here. The line comes
    // as a parameter because v, which would carry one, may be null.
    if (atom->is_port()) {
        if (v != nullptr) fail(v->line, what + ": a boundary port's terminals follow from its \"direction\"");
        if (!atom->is_input() && !atom->is_output()) fail(line, what + ": a boundary port needs a \"direction\"");
        return;
    }
    if (v == nullptr) {
        // The type's preferred output, named after the atom.
        const auto& outputs = atom->get_type_info().outputs;
        // A type without outputs simply gets none; that is no fault.
        if (!outputs.empty()) atom->create_oterm_by_type(outputs.front())->set_instance_name(atom->get_string_hpath());
        return;
    }
    expect_kind(*v, VALUE::ARRAY, what + ": \"outputs\"");
    // The first output in the list takes the atom's name unless it has its own; a later one
    // without "name" gets an empty name. The flag falls after the first entry even if that entry
    // was named explicitly.
    bool first = true;
    for (const VALUE& e : v->elements) {
        expect_kind(e, VALUE::OBJECT, what + ": an output");
        check_members(e, {"port", "index", "name", "registered", "mapped_to"}, what + ": an output");
        const std::string& port_name = get_string(e, "port", what + ": an output", true);
        auto port = krb_output_port_type_by_name(port_name);
        if (!port) fail(e.find("port")->line, what + ": unknown output port type " + in_quotes(port_name));
        unsigned index = 0;
        if (const VALUE* i = e.find("index")) index = static_cast<unsigned>(get_integer(*i, what + ": output \"index\"", 0, 65535));
        // Type and index together identify an output, so the same port type may come again with
        // another index. Without "index" it is index 0.
        if (atom->get_output_term_by_type(*port, index))
            fail(e.line, what + ": output " + port_name + "[" + std::to_string(index) + "] is given twice");
        KRB_ATOM_OTERM* oterm = atom->create_oterm_by_type(*port, index);
        // Copied into a string of its own, because the fallback is a temporary and get_string
        // returns a reference to it.
        std::string name = get_string(e, "name", what + ": an output", false, first ? atom->get_string_hpath() : "");
        oterm->set_instance_name(name);
        if (get_bool(e, "registered", what + ": an output", false)) oterm->set_registered(true);
        if (const VALUE* mapped = e.find("mapped_to")) {
            const WHAT in_mapped = what + ": output " + port_name + " \"mapped_to\"";
            expect_kind(*mapped, VALUE::STRING, in_mapped);
            if (mapped->text.empty()) fail(mapped->line, in_mapped + " is empty");
            // Put off because the netlist's own "modifiable" member may stand after its atoms, so
            // it isn't known yet whether a mapping is allowed here.
            m_mappings.push_back({oterm, mapped->text, mapped->line, in_mapped.str()});
        }
        first = false;
    }
}

// Shared by the inputs of plain atoms, the input ports of blackboxes and boundary ports, whose
// objects use the same members for a driver. Constants and inversion are set at once; a driver is
// connected at once or put in the pending lists. An input with none of "from", "vcc" and "gnd" is
// accepted and stays undriven.
void LOADER::read_input_connection(KRB_ATOM_ITERM* iterm, const VALUE& e, const WHAT& what)
{
    bool vcc = get_bool(e, "vcc", what, false);
    bool gnd = get_bool(e, "gnd", what, false);
    const VALUE* from = e.find("from");
    // A false "vcc" or "gnd" counts as absent, so {"vcc": false, "from": "a"} is accepted.
    if ((vcc ? 1 : 0) + (gnd ? 1 : 0) + (from ? 1 : 0) > 1)
        fail(e.line, what + ": give only one of \"from\", \"vcc\" and \"gnd\"");
    if (vcc) iterm->set_vcc();
    if (gnd) iterm->set_gnd();
    if (get_bool(e, "invert", what, false)) iterm->set_invert();
    if (from == nullptr) {
        // These members qualify a driver. Without one they would have no effect, so they are
        // refused instead of ignored.
        for (const char* key : {"from_port", "from_index", "from_box_port"})
            if (e.find(key)) fail(e.find(key)->line, what + ": " + in_quotes(key) + " needs \"from\"");
        return;
    }
    const std::string& source = get_string(e, "from", what, true);
    if (source.empty()) fail(from->line, what + ": \"from\" is empty");
    // Interning gives an id to a name whose atom has not been read yet, which is what lets a
    // driver stand later in the file.
    PENDING_CONNECTION c{iterm, krb_intern_instance_name(source), e.line};
    PENDING_OUTPUT o;
    if (const VALUE* p = e.find("from_port")) {
        expect_kind(*p, VALUE::STRING, what + ": \"from_port\"");
        auto port = krb_output_port_type_by_name(p->text);
        if (!port) fail(p->line, what + ": unknown output port type " + in_quotes(p->text));
        o.has_port = true;
        o.port = *port;
    }
    if (const VALUE* i = e.find("from_index")) o.index = static_cast<std::uint16_t>(get_integer(*i, what + ": \"from_index\"", 0, 65535));
    if (const VALUE* b = e.find("from_box_port")) {
        expect_kind(*b, VALUE::STRING, what + ": \"from_box_port\"");
        if (o.has_port) fail(b->line, what + ": give \"from_port\" or \"from_box_port\", not both");
        if (!b->text.empty()) {
            // The name goes into the list before connect_now runs, since driver_output may look it
            // up there right away. The size after the push is the index plus one, the form that
            // box_port uses.
            m_box_ports.push_back(b->text);
            o.box_port = static_cast<std::uint32_t>(m_box_ports.size());
        }
    }
    if (connect_now(c, o)) return;
    // connect() takes one entry of m_outputs for each negative line, so the push and the change of
    // sign belong together. A connection to the preferred output has no entry of its own.
    if (o.has_port || o.box_port != 0) {
        m_outputs.push_back(o);
        c.line = -c.line;
    }
    m_connections.push_back(c);
}

const std::map<std::string, KRB_ATOM_ITERM_GLOBAL_TYPE_ENUM>& global_names()
{
    static const std::map<std::string, KRB_ATOM_ITERM_GLOBAL_TYPE_ENUM> names = {
        {"GLOBAL", KRB_ATOM_ITERM_GLOBAL_TYPE_GLOBAL}, {"NON_CLOCK", KRB_ATOM_ITERM_GLOBAL_TYPE_NON_CLOCK},
        {"GCLK", KRB_ATOM_ITERM_GLOBAL_TYPE_GCLK},     {"RCLK", KRB_ATOM_ITERM_GLOBAL_TYPE_RCLK},
        {"FCLK", KRB_ATOM_ITERM_GLOBAL_TYPE_FCLK},     {"STITCHED_FCLK", KRB_ATOM_ITERM_GLOBAL_TYPE_STITCHED_FCLK},
        {"PCLK", KRB_ATOM_ITERM_GLOBAL_TYPE_PCLK},
    };
    return names;
}

void LOADER::read_global(KRB_ATOM_ITERM* iterm, const VALUE& g, const WHAT& what)
{
    // true asks for a global without naming a type, a string names the type, and false is the same
    // as leaving the member out.
    if (g.is_bool()) {
        if (g.boolean) iterm->set_global();
        return;
    }
    expect_kind(g, VALUE::STRING, what + ": \"global\"");
    auto it = global_names().find(g.text);
    if (it == global_names().end()) fail(g.line, what + ": unknown global type " + in_quotes(g.text));
    iterm->set_global(it->second);
}

void LOADER::read_inputs(KRB_ATOM_NODE* atom, const VALUE& v, const WHAT& what)
{
    if (atom->is_port()) fail(v.line, what + ": a boundary port's terminals follow from its \"direction\"");
    expect_kind(v, VALUE::ARRAY, what + ": \"inputs\"");
    for (const VALUE& e : v.elements) {
        expect_kind(e, VALUE::OBJECT, what + ": an input");
        check_members(e, {"port", "index", "usage", "from", "from_port", "from_index", "from_box_port", "vcc", "gnd",
                          "invert", "global"},
                      what + ": an input");
        const std::string& port_name = get_string(e, "port", what + ": an input", true);
        auto port = krb_input_port_type_by_name(port_name);
        if (!port) fail(e.find("port")->line, what + ": unknown input port type " + in_quotes(port_name));
        unsigned index = 0;
        if (const VALUE* i = e.find("index")) index = static_cast<unsigned>(get_integer(*i, what + ": input \"index\"", 0, 65535));
        // Kept in a variable because the WHAT made from it holds a view; a temporary would be gone
        // before a message is put together.
        const std::string index_text = std::to_string(index);
        const WHAT input = what + ": input " + port_name + "[" + index_text + "]";
        if (atom->get_input_term_by_type(*port, index)) fail(e.line, input + " is given twice");
        // The term is created with its port type and filed under its usage, which is the port type
        // unless "usage" names another one.
        DB_INPUT_PORT_TYPE usage = *port;
        if (const VALUE* u = e.find("usage")) {
            expect_kind(*u, VALUE::STRING, input + ": \"usage\"");
            auto used = krb_input_port_type_by_name(u->text);
            if (!used) fail(u->line, input + ": unknown input port type " + in_quotes(u->text));
            usage = *used;
        }
        KRB_ATOM_ITERM* iterm = atom->create_input_term(*port);
        atom->set_input_term_by_type(iterm, usage, index);
        if (const VALUE* g = e.find("global")) read_global(iterm, *g, input);
        read_input_connection(iterm, e, input);
    }
}

void LOADER::read_box(KRB_ATOM_BLACKBOX* box, const VALUE& atom_value, const WHAT& what)
{
    if (const VALUE* child = atom_value.find("child")) {
        expect_kind(*child, VALUE::STRING, what + ": \"child\"");
        m_children.push_back({box, child->text, child->line});
    }
    const VALUE* ports = atom_value.find("ports");
    if (ports == nullptr) return;
    expect_kind(*ports, VALUE::ARRAY, what + ": \"ports\"");
    // Inputs and outputs are numbered separately, in the order of the list, and a bidirectional
    // port takes a number from both. Ports a (input), b (bidir) and c (output) give inputs a 0 and
    // b 1, and outputs b 0 and c 1.
    unsigned inputs = 0, outputs = 0;
    for (const VALUE& e : ports->elements) {
        expect_kind(e, VALUE::OBJECT, what + ": a port");
        check_members(e, {"name", "direction", "from", "from_port", "from_index", "from_box_port", "vcc", "gnd", "invert",
                          "global"},
                      what + ": a port");
        const std::string& name = get_string(e, "name", what + ": a port", true);
        const std::string quoted_name = in_quotes(name);
        const WHAT port_what = what + ": port " + quoted_name;
        if (name.empty()) fail(e.line, what + ": a port name is empty");
        if (box->get_port_by_name(name) || box->get_oterm_port_by_name(name)) fail(e.line, port_what + " is given twice");
        const std::string& direction = get_string(e, "direction", port_what, true);
        bool in = direction == "input" || direction == "bidir";
        bool out = direction == "output" || direction == "bidir";
        if (!in && !out) fail(e.find("direction")->line, port_what + ": direction must be \"input\", \"output\" or \"bidir\"");
        KRB_ATOM_ITERM* iterm = nullptr;
        KRB_ATOM_OTERM* oterm = nullptr;
        if (in) {
            iterm = box->create_input_term(DB_DATA_IN);
            iterm->set_literal_index(inputs++);
        }
        if (out) {
            oterm = box->create_output_term(DB_PORT_OUT);
            oterm->set_literal_index(outputs++);
            // The output is named by the box's path, a bar and the port name: port q of box u1
            // becomes "u1|q".
            oterm->set_instance_name(box->get_string_hpath() + "|" + name);
        }
        // Files the terminals under the port's name. The test for repeated ports above,
        // driver_output and link_children all find them this way. A terminal the direction doesn't
        // call for is passed as null.
        box->set_port_by_name(name, iterm, oterm);
        if (const VALUE* g = e.find("global")) {
            if (iterm == nullptr) fail(g->line, port_what + ": only an input port can be global");
            read_global(iterm, *g, port_what);
        }
        if (iterm) {
            read_input_connection(iterm, e, port_what);
            if (iterm->is_vcc()) m_high_box_ports.push_back({box, name, e.line});
        }
        else if (e.find("from") || e.find("vcc") || e.find("gnd"))
            fail(e.line, port_what + ": an output port has no driver of its own");
    }
}

// The order of the steps matters. Netlists need their names before the top netlist and the
// children can be looked up, and the links must stand before parents are asked for. The checks
// that were put off during the parse and the pending connections come next. Partitions and the
// chip section come after that, since they look at parents and at the whole hierarchy.
void LOADER::read_root(const VALUE& root)
{
    if (!root.is_object()) fail(root.line, "the file must hold one JSON object, not " + std::string(VALUE::kind_name(root.kind)));
    check_members(root, {"design", "part", "top", "netlists", "partitions", "assignments", "chip", "quickmend"},
                  "design");
    m_design->name = get_string(root, "design", "design", true);
    // The design's name is its revision's, which names the files of the
    // compile in db/.
    const std::string name_fault = veltrim_file_name_fault(m_design->name);
    if (!name_fault.empty())
        fail(root.find("design")->line, "design: \"design\" " + in_quotes(m_design->name) +
                                            " cannot name the revision's files: " + name_fault);
    m_design->part = get_string(root, "part", "design", false);
    const VALUE* netlists = root.find("netlists");
    if (netlists == nullptr) fail(root.line, "design: member \"netlists\" is missing");
    read_netlists(*netlists);
    const std::string& top = get_string(root, "top", "design", true);
    KRB_ATOM_NETLIST* top_netlist = m_design->get_netlist(top);
    if (top_netlist == nullptr) fail(root.find("top")->line, "design: the top netlist " + in_quotes(top) + " is not among the netlists");
    m_design->set_top_netlist(top_netlist);
    top_netlist->set_instance_name(m_design->name);
    link_children();
    // Asked after link_children, which is where parents are set.
    if (top_netlist->get_parent_blackbox() != nullptr)
        fail(root.find("top")->line, "design: the top netlist " + in_quotes(top) + " is the child of a blackbox");
    // The fitter ties every undriven input of a modifiable blackbox to
    // ground; one tied high can't be kept.
    for (const PENDING_HIGH_PORT& p : m_high_box_ports)
        if (p.box->is_modifiable())
            fail(p.line, "blackbox " + in_quotes(p.box->get_string_hpath()) + ": port " + in_quotes(p.port) +
                             ": an input of a modifiable blackbox can't be tied high (\"vcc\"): give it a driver or "
                             "tie it to ground");
    // Only a netlist that comes from an earlier compile has that compile's
    // mappings.
    for (const PENDING_MAPPING& m : m_mappings) {
        // The netlist is reached through the output's atom. It got its "modifiable" value in
        // read_netlists, so the question has an answer now.
        const KRB_ATOM_NETLIST* netlist = m.oterm->get_node()->get_parent_netlist();
        if (netlist == nullptr || netlist->is_modifiable())
            fail(m.line, m.what + ": only an output in a netlist that may not be modified (\"modifiable\": false) "
                                  "has the mapping of an earlier compile");
        m_design->add_output_mapping({m.oterm, m.cell_port});
    }
    connect();
    read_partitions(root.find("partitions"));
    read_assignments(root.find("assignments"));
    read_chip(root.find("chip"));
    read_quickmend(root.find("quickmend"));
}

void LOADER::read_netlists(const VALUE& list)
{
    expect_kind(list, VALUE::ARRAY, "design: \"netlists\"");
    // Atoms arrived while the file was read; every netlist entry is here now.
    if (m_built.size() > list.elements.size())
        fail(list.line, "design: \"netlists\" holds atoms outside its netlists");
    // Position ties an entry to its atoms: m_built[i] holds those of entry i. If just the entry at
    // index 2 has atoms, m_built holds three netlists, the first two empty, and an entry at index
    // 3 gets a new empty one here.
    for (std::size_t i = 0; i < list.elements.size(); ++i) {
        const VALUE& e = list.elements[i];
        expect_kind(e, VALUE::OBJECT, "a netlist");
        check_members(e, {"name", "atoms", "modifiable"}, "netlist");
        const std::string& name = get_string(e, "name", "netlist", true);
        if (name.empty()) fail(e.line, "netlist: the name is empty");
        if (m_design->get_netlist(name)) fail(e.line, "netlist " + in_quotes(name) + " is given twice");
        // The kind alone is checked, as the atoms themselves went to take() during the parse.
        if (const VALUE* atoms = e.find("atoms")) expect_kind(*atoms, VALUE::ARRAY, "netlist " + in_quotes(name) + ": \"atoms\"");
        std::unique_ptr<KRB_ATOM_NETLIST> netlist =
            i < m_built.size() && m_built[i] ? std::move(m_built[i]) : std::make_unique<KRB_ATOM_NETLIST>();
        // A netlist may be modified unless the file says otherwise.
        netlist->set_modifiable(get_bool(e, "modifiable", "netlist " + in_quotes(name), true));
        // Ownership passes to the design here. If a later step fails, untie_netlists reaches the
        // netlists through it.
        m_design->add_netlist(name, std::move(netlist));
    }
    m_built.clear();
}

// Works in three passes: link the boxes to their children, look for loops, and compare the ports
// on both sides. The map from child to box drives the second and third pass, so a blackbox without
// "child" is not checked there.
void LOADER::link_children()
{
    std::map<KRB_ATOM_NETLIST*, KRB_ATOM_BLACKBOX*> parents;
    for (const PENDING_CHILD& c : m_children) {
        KRB_ATOM_NETLIST* child = m_design->get_netlist(c.child);
        const std::string what = "blackbox " + in_quotes(c.box->get_string_hpath());
        if (child == nullptr) fail(c.line, what + ": child netlist " + in_quotes(c.child) + " is not among the netlists");
        if (child == c.box->get_parent_netlist()) fail(c.line, what + ": a blackbox cannot hold its own netlist");
        // A netlist has one parent at most, so two blackboxes can't share a child. The message
        // names the box that came first.
        if (parents.count(child))
            fail(c.line, what + ": netlist " + in_quotes(c.child) + " is already the child of blackbox " +
                             in_quotes(parents[child]->get_string_hpath()));
        parents[child] = c.box;
        c.box->set_child_netlist(child);
        child->set_parent_blackbox(c.box);
    }
    // A netlist may not contain itself through its blackboxes.
    for (const auto& [child, box] : parents) {
        const KRB_ATOM_NETLIST* up = box->get_parent_netlist();
        // Walks up from the box and fails on meeting the child again. The depth limit is for a
        // walk caught in a loop that leaves the child out: if A and B hold each other and C stands
        // below B, the walk from C goes B, A, B, A and never meets C. In a tree there are at most
        // as many netlists above a child as there are entries in the map, so the limit is not
        // reached.
        for (int depth = 0; up != nullptr; ++depth) {
            if (up == child || depth > static_cast<int>(parents.size()))
                fail(m_atoms.at(box->get_instance_name_id()).line(), "netlist " + in_quotes(m_design->get_netlist_name(child)) + " contains itself through its blackboxes");
            up = up->get_parent_netlist();
        }
    }
    // The ports of a blackbox and of its child netlist must match by name.
    for (const auto& [child, box] : parents) {
        const std::string what = "blackbox " + in_quotes(box->get_string_hpath());
        // m_atoms still knows the line of each atom by its name, so port faults can be reported
        // where the blackbox stands.
        const int line = m_atoms.at(box->get_instance_name_id()).line();
        // Goes from the box to the child; the loop over the child's atoms goes the other way.
        // Together they find a port that lacks its partner on either side.
        for (int i = 0; i < box->get_num_ports(); ++i) {
            const std::string& port_name = box->get_port_by_index(i);
            KRB_ATOM_BOUNDARY_PORT* port = child->get_boundary_port(port_name);
            if (port == nullptr)
                fail(line, what + ": port " + in_quotes(port_name) + " has no boundary port in netlist " +
                               in_quotes(m_design->get_netlist_name(child)));
            // Compares the two directions separately. An input terminal on the box must go with a
            // boundary port that is an input, and an output terminal with a boundary port that has
            // an input terminal of its own, through which the signal leaves the child.
            if ((box->get_port_by_name(port_name) != nullptr) != port->is_input() ||
                (box->get_oterm_port_by_name(port_name) != nullptr) != (port->get_port_input() != nullptr))
                fail(line, what + ": port " + in_quotes(port_name) + " and its boundary port differ in direction");
        }
        for (KRB_ATOM_NODE* atom : child->nodes()) {
            const KRB_ATOM_BOUNDARY_PORT* port = atom->cast_to_boundary_port();
            if (port && !box->get_port_by_name(port->get_port_name()) && !box->get_oterm_port_by_name(port->get_port_name()))
                fail(m_atoms.at(atom->get_instance_name_id()).line(),
                     "boundary port " + in_quotes(atom->get_string_hpath()) + " has no port on " + what);
        }
    }
}

// An input whose driver has been read is connected at once when nothing can
// go wrong with it; anything else waits for connect(), which then finds the
// faults in the order of the file as before. Most designs name drivers
// before what they drive, so few connections wait.
bool LOADER::connect_now(const PENDING_CONNECTION& c, const PENDING_OUTPUT& named)
{
    ATOM_RECORD* record = m_atoms.find(c.source);
    KRB_ATOM_OTERM* oterm = nullptr;
    // Three things must hold: the driver has been read, no earlier input waits for it, and it sits
    // in the same netlist as the sink. The second keeps the fan-out in file order, because an
    // input connected now would overtake the one that waits.
    if (record != nullptr && !record->waited_for())
        if (KRB_ATOM_NODE* source = c.iterm->get_node()->get_parent_netlist()->get_atom_by_name_id(c.source))
            oterm = driver_output(source, named);
    if (oterm == nullptr) {
        // at() makes the record if the name is new, so the mark stays even before the atom is
        // read. From here on all further inputs from this driver wait too, also those that could
        // be connected.
        m_atoms.at(c.source).set_waited_for();
        return false;
    }
    oterm->insert_fanout(c.iterm);
    // An input the design drives is one the atom uses.
    c.iterm->set_used(true);
    return true;
}

// The output that a connection names on its driver; null when there is none.
KRB_ATOM_OTERM* LOADER::driver_output(KRB_ATOM_NODE* source, const PENDING_OUTPUT& named) const
{
    if (named.box_port != 0) {
        KRB_ATOM_BLACKBOX* box = source->cast_to_blackbox();
        return box != nullptr ? box->get_oterm_port_by_name(m_box_ports[named.box_port - 1]) : nullptr;
    }
    if (named.has_port) return source->get_output_term_by_type(named.port, named.index);
    return source->is_box() ? nullptr : source->get_preferred_oterm();
}

void LOADER::connect()
{
    auto output = m_outputs.begin();
    for (const PENDING_CONNECTION& c : m_connections) {
        KRB_ATOM_NODE* sink = c.iterm->get_node();
        const int line = c.line < 0 ? -c.line : c.line;
        const PENDING_OUTPUT named = c.line < 0 ? *output++ : PENDING_OUTPUT();
        // A function and not a string, so that the sink's name is put together for a faulty
        // connection alone.
        auto what = [sink] { return "atom " + in_quotes(sink->get_string_hpath()); };
        const std::string& source_name = krb_get_instance_name_text(c.source);
        // Names are unique in the whole design. No record therefore means no such atom at all,
        // while a record without an atom in the sink's netlist, tested next, means that the driver
        // sits in another netlist.
        if (m_atoms.find(c.source) == nullptr) fail(line, what() + ": \"from\" names no atom: " + in_quotes(source_name));
        KRB_ATOM_NODE* source = sink->get_parent_netlist()->get_atom_by_name_id(c.source);
        if (source == nullptr)
            fail(line, what() + ": driver " + in_quotes(source_name) +
                           " is in another netlist; netlists connect only through blackbox ports");
        KRB_ATOM_OTERM* oterm = driver_output(source, named);
        if (oterm == nullptr) {
            // driver_output says just that there is no output; the tests here follow the same
            // order as its own to find out which message fits.
            if (named.box_port != 0) {
                if (source->cast_to_blackbox() == nullptr)
                    fail(line, what() + ": \"from_box_port\" needs a blackbox, and " + in_quotes(source_name) + " is none");
                fail(line, what() + ": blackbox " + in_quotes(source_name) + " has no output port " +
                               in_quotes(m_box_ports[named.box_port - 1]));
            }
            if (named.has_port)
                fail(line, what() + ": driver " + in_quotes(source_name) + " has no output " + krb_output_port_type_name(named.port) +
                               "[" + std::to_string(named.index) + "]");
            fail(line, what() + ": driver " + in_quotes(source_name) + " has no output to use; name one with " +
                           (source->is_box() ? "\"from_box_port\"" : "\"from_port\""));
        }
        // The pending connections are made in the order in which they were read. connect_now held
        // back all inputs that came after the first waiting one of a driver, so the fan-out ends
        // up in that order too.
        oterm->insert_fanout(c.iterm);
        c.iterm->set_used(true);
    }
}

void LOADER::read_partitions(const VALUE* list)
{
    if (list == nullptr) return;
    expect_kind(*list, VALUE::ARRAY, "design: \"partitions\"");
    std::set<std::string> names;
    // A netlist belongs to one partition at most. A netlist without a partition is no fault here.
    std::set<const KRB_ATOM_NETLIST*> used;
    for (const VALUE& e : list->elements) {
        expect_kind(e, VALUE::OBJECT, "a partition");
        KRB_DESIGN_PARTITION p;
        p.line = e.line;
        p.name = get_string(e, "name", "partition", true);
        const std::string what = "partition " + in_quotes(p.name);
        if (p.name.empty()) fail(e.line, "partition: the name is empty");
        if (!names.insert(p.name).second) fail(e.line, what + " is given twice");
        p.netlist_name = get_string(e, "netlist", what, true);
        p.netlist = m_design->get_netlist(p.netlist_name);
        if (p.netlist == nullptr) fail(e.find("netlist")->line, what + ": netlist " + in_quotes(p.netlist_name) + " is not among the netlists");
        if (!used.insert(p.netlist).second) fail(e.line, what + ": netlist " + in_quotes(p.netlist_name) + " already belongs to a partition");
        KRB_ATOM_BLACKBOX* box = p.netlist->get_parent_blackbox();
        // Worked out from the blackbox above the netlist and empty for the top netlist.
        // "hierarchy" in the file is compared with this and is not where the value comes from.
        std::string instance = box ? box->get_string_hpath() : std::string();
        if (const VALUE* h = e.find("hierarchy")) {
            expect_kind(*h, VALUE::STRING, what + ": \"hierarchy\"");
            if (h->text != instance)
                fail(h->line, what + ": \"hierarchy\" is " + in_quotes(h->text) + " but netlist " + in_quotes(p.netlist_name) +
                                  (box ? " stands below blackbox " + in_quotes(instance) : std::string(" is the top netlist")));
        }
        // A netlist without a parent is either the top one or one that no blackbox uses; the
        // latter can't be a partition.
        if (box == nullptr && p.netlist != m_design->get_top_netlist())
            fail(e.line, what + ": netlist " + in_quotes(p.netlist_name) + " is neither the top netlist nor below a blackbox");
        p.hierarchy = instance;
        // Other members are no fault here, unlike in most objects of the file: each becomes a
        // property with its value as text. An array, an object or null as a value is still refused
        // by scalar_text.
        for (const auto& [key, value] : e.members)
            if (key != "name" && key != "netlist" && key != "hierarchy")
                p.properties.emplace_back(key, scalar_text(value, what + ": " + in_quotes(key)));
        m_design->partitions.push_back(std::move(p));
    }
}

void LOADER::read_assignments(const VALUE* list)
{
    if (list == nullptr) return;
    expect_kind(*list, VALUE::ARRAY, "design: \"assignments\"");
    for (const VALUE& e : list->elements) {
        expect_kind(e, VALUE::OBJECT, "an assignment");
        check_members(e, {"target", "variable", "value", "section", "from"}, "assignment");
        KRB_DESIGN_ASSIGNMENT a;
        a.line = e.line;
        a.variable = get_string(e, "variable", "assignment", true);
        if (a.variable.empty()) fail(e.line, "assignment: the variable is empty");
        const std::string what = "assignment " + in_quotes(a.variable);
        a.target = get_string(e, "target", what, false);
        const VALUE* value = e.find("value");
        if (value == nullptr) fail(e.line, what + ": member \"value\" is missing");
        // The value may be a string, a number or a boolean. Its kind is not kept, so true and
        // "true" come out the same.
        a.value = scalar_text(*value, what + ": \"value\"");
        a.section = get_string(e, "section", what, false);
        a.from = get_string(e, "from", what, false);
        m_design->assignments.push_back(std::move(a));
    }
}

void LOADER::read_chip(const VALUE* chip)
{
    if (chip == nullptr) return;
    expect_kind(*chip, VALUE::OBJECT, "design: \"chip\"");
    for (const auto& [key, value] : chip->members) {
        // This member and the two after it hold no integer, so they are taken out before the test
        // for known settings and the conversion below.
        if (key == "sdm_io_usage") {
            read_sdm_io_usage(value);
            continue;
        }
        if (key == "previous_regions") {
            read_previous_regions(value);
            continue;
        }
        if (key == "pwr_tile_settings") {
            // Checked against the die when the compile is made.
            expect_kind(value, VALUE::STRING, "chip: \"pwr_tile_settings\"");
            m_design->pwr_tile_settings = value.text;
            m_design->pwr_tile_settings_line = value.line;
            continue;
        }
        if (!KRB_CHIP_DB_ENTRY::is_known_setting(key)) fail(value.line, "chip: unknown setting " + in_quotes(key));
        // A boolean is stored as 1 or 0, so true and 1 mean the same for a setting.
        int v = value.is_bool() ? (value.boolean ? 1 : 0)
                                : static_cast<int>(get_integer(value, "chip: " + in_quotes(key), INT32_MIN, INT32_MAX));
        m_design->chip_settings[key] = v;
    }
}

// "previous_regions": [{"name": "rgn", "parent": "", "origin": "X3_Y4",
// "width": 2, "height": 2, "placed": true, "members": ["atom", ...]}, ...]:
// where the previous compile put user regions and which atoms it put in
// them (every member must name an atom of the design).
void LOADER::read_previous_regions(const VALUE& regions)
{
    expect_kind(regions, VALUE::ARRAY, "chip: \"previous_regions\"");
    // Gathers the paths of all atoms met on the way down from the top netlist, once for all
    // regions, so that a member is found without a search through the netlists. The walk follows
    // the blackboxes, which link_children must have tied to their children before.
    std::map<std::string, int> atom_ids;
    for (KRB_ATOM_NODE* atom : m_design->get_top_netlist()->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL))
        atom_ids.emplace(atom->get_string_hpath(), atom->get_id());
    for (const VALUE& e : regions.elements) {
        const std::string what = "chip: a previous region";
        expect_kind(e, VALUE::OBJECT, what);
        check_members(e, {"name", "parent", "origin", "width", "height", "placed", "members"}, what);
        KRB_DESIGN_PREVIOUS_REGION region;
        region.name = get_string(e, "name", what, true);
        region.parent = get_string(e, "parent", what, false);
        region.origin = get_string(e, "origin", what, false);
        if (const VALUE* w = e.find("width")) region.width = static_cast<int>(get_integer(*w, what + ": \"width\"", 0, 100000));
        if (const VALUE* h = e.find("height")) region.height = static_cast<int>(get_integer(*h, what + ": \"height\"", 0, 100000));
        // A region counts as placed unless the file says otherwise.
        region.placed = get_bool(e, "placed", what, true);
        if (const VALUE* members = e.find("members")) {
            expect_kind(*members, VALUE::ARRAY, what + ": \"members\"");
            for (const VALUE& m : members->elements) {
                expect_kind(m, VALUE::STRING, what + ": a member");
                auto found = atom_ids.find(m.text);
                if (found == atom_ids.end()) fail(m.line, what + ": no atom " + in_quotes(m.text));
                // Members are kept as atom ids, not as names.
                region.member_ids.push_back(found->second);
            }
        }
        m_design->previous_regions.push_back(std::move(region));
    }
}

// "quickmend": {"hints": [{"atom", "partition", "gid", "strength", "post_fit"}],
// "changed_routing": [route-graph ids], "assignments": {"added" | "deleted" |
// "changed": [{"variable", "name", "value"}]}, "recompile": "-place_fixup -bsyn",
// "recompile_partitions": [partition paths]}.
void LOADER::read_quickmend(const VALUE* section)
{
    if (section == nullptr) return;
    const WHAT what = "quickmend";
    expect_kind(*section, VALUE::OBJECT, "design: \"quickmend\"");
    check_members(*section, {"hints", "changed_routing", "assignments", "recompile", "recompile_partitions"}, what);
    KRB_DESIGN_QUICKMEND& qm = m_design->quickmend;
    // Set even for an empty object, so {} is not the same as having no such section.
    qm.present = true;
    if (const VALUE* recompile = section->find("recompile")) {
        qm.recompile = get_string(*section, "recompile", what, true);
        // Splits the text at single spaces and checks the words; the text itself is kept as it was
        // written. Two spaces in a row give an empty word, which is skipped, so "-bsyn
        // -hold_fixup" is accepted. At the last word find() meets no space and min() gives the end
        // of the text.
        std::size_t pos = 0;
        while (pos < qm.recompile.size()) {
            const std::size_t end = std::min(qm.recompile.find(' ', pos), qm.recompile.size());
            const std::string_view word = std::string_view(qm.recompile).substr(pos, end - pos);
            if (!word.empty() && word != "-place_fixup" && word != "-bsyn" && word != "-hold_fixup")
                fail(recompile->line, what + ": \"recompile\" takes -place_fixup, -bsyn and -hold_fixup, not " +
                                          in_quotes(std::string(word)));
            pos = end + 1;
        }
    }
    if (const VALUE* hints = section->find("hints")) {
        expect_kind(*hints, VALUE::ARRAY, what + ": \"hints\"");
        for (const VALUE& e : hints->elements) {
            expect_kind(e, VALUE::OBJECT, what + ": a hint");
            check_members(e, {"atom", "partition", "gid", "strength", "post_fit"}, what + ": hint");
            KRB_DESIGN_QUICKMEND::HINT hint;
            hint.atom = get_string(e, "atom", what + ": hint", true);
            hint.partition = get_string(e, "partition", what + ": hint", false);
            // -1 is let through and becomes 0xFFFFFFFF in the unsigned field, the same value as
            // 4294967295. An absent "gid" leaves the field at its default.
            if (const VALUE* gid = e.find("gid"))
                hint.gid = static_cast<std::uint32_t>(get_integer(*gid, what + ": hint \"gid\"", -1, 0xFFFFFFFFLL));
            if (const VALUE* strength = e.find("strength")) {
                expect_kind(*strength, VALUE::FLOAT, what + ": hint \"strength\"");
                hint.strength = strength->kind == VALUE::INTEGER ? static_cast<double>(strength->integer) : strength->number;
                // The test is written as a negation so that a value which is not a number, and so
                // fails both comparisons, would be refused as well.
                if (!(hint.strength >= 0.0 && hint.strength <= 1.0))
                    fail(strength->line, what + ": hint \"strength\" must lie between 0 and 1");
            }
            hint.post_fit = get_bool(e, "post_fit", what + ": hint", true);
            qm.hints.push_back(std::move(hint));
        }
    }
    if (const VALUE* partitions = section->find("recompile_partitions")) {
        expect_kind(*partitions, VALUE::ARRAY, what + ": \"recompile_partitions\"");
        // Set by the mere presence of the list, so an empty list can be told from none at all. The
        // flag for "changed_routing" below works the same way.
        qm.limits_recompile_partitions = true;
        for (const VALUE& e : partitions->elements) {
            expect_kind(e, VALUE::STRING, what + ": a recompile partition");
            qm.recompile_partitions.push_back(e.text);
        }
    }
    if (const VALUE* changed = section->find("changed_routing")) {
        expect_kind(*changed, VALUE::ARRAY, what + ": \"changed_routing\"");
        qm.has_changed_routing = true;
        for (const VALUE& e : changed->elements)
            qm.changed_routing.push_back(static_cast<int>(get_integer(e, what + ": a changed routing element", 0, INT32_MAX)));
    }
    if (const VALUE* assignments = section->find("assignments")) {
        expect_kind(*assignments, VALUE::OBJECT, what + ": \"assignments\"");
        check_members(*assignments, {"added", "deleted", "changed"}, what + ": assignments");
        // The position in this array goes into the assignment: 0 for added, 1 for deleted, 2 for
        // changed. Changing the order would change what the stored number means.
        const char* lists[] = {"added", "deleted", "changed"};
        for (int which = 0; which < 3; ++which) {
            const VALUE* list = assignments->find(lists[which]);
            if (list == nullptr) continue;
            expect_kind(*list, VALUE::ARRAY, what + ": assignments " + in_quotes(lists[which]));
            for (const VALUE& e : list->elements) {
                expect_kind(e, VALUE::OBJECT, what + ": an assignment");
                check_members(e, {"variable", "name", "value"}, what + ": assignment");
                const VALUE* variable = e.find("variable");
                if (variable == nullptr) fail(e.line, what + ": assignment: member \"variable\" is missing");
                KRB_DESIGN_QUICKMEND::ASSIGNMENT a;
                a.which = which;
                a.variable = static_cast<int>(get_integer(*variable, what + ": assignment \"variable\"", 0, INT32_MAX));
                a.name = get_string(e, "name", what + ": assignment", false);
                a.value = get_string(e, "value", what + ": assignment", false);
                qm.assignments.push_back(std::move(a));
            }
        }
    }
}

// "sdm_io_usage": {"3": "usage text", ...}: SDM_IO numbers 0 to 1023.
void LOADER::read_sdm_io_usage(const VALUE& usages)
{
    expect_kind(usages, VALUE::OBJECT, "chip: \"sdm_io_usage\"");
    for (const auto& [key, value] : usages.members) {
        int sdm_io = -1;
        const char* end = key.data() + key.size();
        // The whole key must be a number: "3a" stops before its end. "-1" is read as a number and
        // then refused by the range test, and so is "1024".
        auto [at, error] = std::from_chars(key.data(), end, sdm_io);
        if (key.empty() || error != std::errc() || at != end || sdm_io < 0 || sdm_io > 1023)
            fail(value.line, "chip: \"sdm_io_usage\": " + in_quotes(key) + " is not an SDM_IO number (0 to 1023)");
        expect_kind(value, VALUE::STRING, "chip: \"sdm_io_usage\": " + in_quotes(key));
        m_design->sdm_io_usage[sdm_io] = value.text;
    }
}

// A refused design may hold blackboxes linked in a cycle: untied, its
// netlists go without walking their parents round it.
void LOADER::untie_netlists()
{
    // Links are made in link_children, after the netlists have moved into the design, so this list
    // holds all that can be linked. Both directions are cut, the parent of each netlist and the
    // child of each blackbox.
    for (KRB_ATOM_NETLIST* netlist : m_design->get_netlists()) {
        netlist->set_parent_blackbox(nullptr);
        for (KRB_ATOM_BLACKBOX* box : netlist->blackboxes()) box->set_child_netlist(nullptr);
    }
}

// The one place where a fault ends: it becomes a posted message and a null result. Exceptions of
// other types pass through to the caller. On success the design is moved out, so a LOADER can't be
// run again.
std::unique_ptr<KRB_DESIGN_DESCRIPTION> LOADER::run(std::string_view text, const std::function<void(std::size_t)>& release)
{
    m_design->file = m_file;
    try {
        // take() is called from inside this call, so by the time it returns all atoms are built,
        // and root holds what was not streamed. The release callback goes to the reader unchanged.
        VALUE root = json::LinedReader::read_text(
            text, [this](const json::LinedReader::PATH& p) { return select(p); },
            [this](const json::LinedReader::PATH& p, VALUE&& v) { take(p, std::move(v)); }, release);
        read_root(root);
    } catch (const json::LineError& e) {
        post_bad_file(m_file, e.line(), e.what());
        // Must happen before the return, because the design is destroyed together with this
        // LOADER.
        untie_netlists();
        return nullptr;
    }
    return std::move(m_design);
}

// A design file mapped into memory, read-only. The parser reads it once from
// front to back, so the pages behind it are given back as it goes: the
// file's bytes never sit in memory as a whole.
class MAPPED_FILE {
public:
    // Leaves the object unmapped when the size can't be found, the file is empty or the mapping
    // fails; the caller asks mapped() and falls back on a stream. The descriptor stays the
    // caller's to close.
    explicit MAPPED_FILE(int fd)
    {
        struct stat status;
        if (::fstat(fd, &status) != 0 || status.st_size <= 0) return;
        const std::size_t size = static_cast<std::size_t>(status.st_size);
        void* p = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (p == MAP_FAILED) return;
        ::madvise(p, size, MADV_SEQUENTIAL);
        m_data = static_cast<const char*>(p);
        m_size = size;
    }
    ~MAPPED_FILE()
    {
        if (m_data != nullptr) ::munmap(const_cast<char*>(m_data), m_size);
    }
    // A copy would unmap the same memory a second time.
    MAPPED_FILE(const MAPPED_FILE&) = delete;
    MAPPED_FILE& operator=(const MAPPED_FILE&) = delete;

    bool mapped() const { return m_data != nullptr; }
    std::string_view text() const { return {m_data, m_size}; }

    // Gives back the whole pages before READ, but for a margin.
    void release(std::size_t read)
    {
        // With pages of 4096 bytes and 200000 bytes read, 134464 lie before the margin, which
        // makes 32 whole pages, so the bytes up to 131072 are given back. Rounding down keeps the
        // address passed to madvise on a page boundary, as it requires.
        constexpr std::size_t margin = std::size_t(1) << 16;
        const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
        if (read <= margin) return;
        const std::size_t end = (read - margin) / page * page;
        // Moves forward only, so a page is given back once. The mapping is private and never
        // written, so a released page that is touched again is read from the file once more.
        if (end > m_released) {
            ::madvise(const_cast<char*>(m_data) + m_released, end - m_released, MADV_DONTNEED);
            m_released = end;
        }
    }

private:
    const char* m_data = nullptr;
    std::size_t m_size = 0;
    std::size_t m_released = 0;
};

} // namespace

std::unique_ptr<KRB_DESIGN_DESCRIPTION> KRB_DESIGN_LOADER::load(const std::string& path)
{
    // A folder, a pipe or a device would open but never read as a design
    // (or never end).
    struct stat status;
    // A path that stat can't reach goes on to open(), which then reports it as a file that can't
    // be opened.
    if (::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
        post_not_a_file(path);
        return nullptr;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        post_missing_file(path);
        return nullptr;
    }
    // A mapping stays valid after its descriptor is closed, so the descriptor is not kept for the
    // length of the parse.
    MAPPED_FILE file(fd);
    ::close(fd);
    if (!file.mapped()) {
        // An empty file, or one that cannot be mapped: read as a stream.
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            post_missing_file(path);
            return nullptr;
        }
        return load(in, path);
    }
    LOADER loader(path);
    // The callback refers to the mapping, and the loader reads views of it. Both are used inside
    // run() alone, and file is destroyed after loader.
    return loader.run(file.text(), [&file](std::size_t read) { file.release(read); });
}

std::unique_ptr<KRB_DESIGN_DESCRIPTION> KRB_DESIGN_LOADER::load(std::istream& in, const std::string& file)
{
    LOADER loader(file);
    std::streambuf* buffer = in.rdbuf();
    if (buffer == nullptr) {
        post_bad_file(file, 1, "the file cannot be read");
        return nullptr;
    }
    std::string text;
    // Grows the text by 65536 bytes at a time and takes a short read as the end of the stream. A
    // stream of 100000 bytes fills the first block, gets 34464 bytes into the second and is cut
    // back to 100000. One of exactly 65536 bytes needs a second round, which reads nothing.
    for (std::size_t got = 0;; ) {
        text.resize(got + (std::size_t(1) << 16));
        const std::streamsize n = buffer->sgetn(text.data() + got, static_cast<std::streamsize>(text.size() - got));
        got += n > 0 ? static_cast<std::size_t>(n) : 0;
        if (got < text.size()) {
            text.resize(got);
            break;
        }
    }
    // The text is an ordinary string in memory here, so there are no pages to give back and no
    // release callback.
    return loader.run(text, nullptr);
}

// The name "adder" gives the path platform/data/designs/adder.json below the source directory.
// Whether such a file exists is not checked here; load() reports it.
std::string KRB_DESIGN_LOADER::get_example_design_path(const std::string& name)
{
    return veltrim_source_dir() + "/platform/data/designs/" + name + ".json";
}
