// The I/O insertion's assignment work: the CLKUSR partition pin, the
// pin kinds of virtual-I/O names, and the transfer of a pin's assignments
// onto its pad.
#include "pex_insert_test_world.h"

#include "db_narv/narv_translator.h"
#include "db_wob/wob_variable.h"
#include "db_zal/zal_option.h"
#include "db_zal/zal_section.h"
#include "db_zal/zal_source_component.h"
#include "kfm_gen/gen_process.h"
#include "vlg_dev/dev_device.h"
#include "vlg_yust/yust_utility.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

constexpr int PEX_IOPT_LOCATION = 189;
constexpr int PEX_IOPT_PARTITION_PIN = 1099;

// The example part of the family, made current; the namespace root gets a
// source component, where the compiler keeps its partition assignments.
struct PEX_IOPT_CLKUSR_WORLD : PEX_INSERT_WORLD {
    explicit PEX_IOPT_CLKUSR_WORLD(DEV_FAMILY_ENUM family)
    {
        EXPECT_TRUE(YUST_UTILITY::create_typical_device(family));
        ns->get_root()->set_source_component(ns->get_source_components()->create("top", 0));
    }
    ~PEX_IOPT_CLKUSR_WORLD()
    {
        YUST_UTILITY::reset_for_test();
        narv_reset_for_test();
    }
    // An input port located at the package pin.
    KRB_ATOM_NODE* located_input(const std::string& name, const std::string& pin)
    {
        KRB_ATOM_NODE* p = port(name, true, false);
        wire(p, reg(name + "_r"), DB_DATA_IN);
        assign(name, PEX_IOPT_LOCATION, pin);
        return p;
    }
    // The partition-pin assignments of the root's component.
    std::vector<ZAL_ASSIGNMENT*> partition_pins() const
    {
        std::vector<ZAL_ASSIGNMENT*> out;
        ZAL_SECTION* section = ZAL_SECTION::find_section(ns->get_root()->get_source_component(), 37, "");
        if (section != nullptr)
            for (const auto& a : section->assignments()) out.push_back(a.get());
        return out;
    }
};

} // namespace

// On family 47, the one port placed at the CLKUSR pin (G3 of the example
// part) gets a generated partition-pin assignment, which keeps its input
// buffer at the top; the pad made there takes the port's assignments.
TEST(PexInsertClkusr, OnePortAtClkusrPinGetsPartitionPin)
{
    PEX_IOPT_CLKUSR_WORLD w(DEV_FAMILY_MIRADONTE);
    KRB_ATOM_NODE* ck = w.located_input("ck", "PIN_G3");
    w.located_input("other", "PIN_A1");
    ASSERT_NE(PEX_INSERT_OP::get_location_pad(ck), nullptr);
    EXPECT_TRUE(PEX_INSERT_OP::get_location_pad(ck)->get_bool_data(DEV_PAD_BOOL_CLKUSR));
    MSG_CAPTURE capture;
    EXPECT_TRUE(w.run());
    EXPECT_TRUE(capture.has_debug("PEX: (CLKUSR) Successfuly created top partition pin assignment on boundary port ck!"));
    const std::vector<ZAL_ASSIGNMENT*> made = w.partition_pins();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0]->get_wob_type(), PEX_IOPT_PARTITION_PIN);
    EXPECT_EQ(made[0]->get_value_str(), "ON");
    EXPECT_EQ(made[0]->get_target_str(), "ck");
    const ZAL_OPTION* option =
        ZAL_OPTION::get_option(w.ns->get_instance_name("ck~pad"), PEX_IOPT_PARTITION_PIN, false);
    ASSERT_NE(option, nullptr);
    EXPECT_TRUE(option->get_bool_value());
    EXPECT_EQ(ZAL_OPTION::get_option(w.ns->get_instance_name("other~pad"), PEX_IOPT_PARTITION_PIN, false), nullptr);

    // A second run makes none.
    EXPECT_TRUE(w.run());
    EXPECT_EQ(w.partition_pins().size(), 1u);
}

// No assignment for two ports at CLKUSR pins, for a family without the
// rule, or when the port already has one (which is kept as it was).
TEST(PexInsertClkusr, NoAssignmentMade)
{
    {
        PEX_IOPT_CLKUSR_WORLD w(DEV_FAMILY_MIRADONTE);
        w.located_input("a", "PIN_G3");
        w.located_input("b", "PIN_G3");
        EXPECT_TRUE(w.run());
        EXPECT_TRUE(w.partition_pins().empty());
    }
    {
        PEX_IOPT_CLKUSR_WORLD w(DEV_FAMILY_MIRADONTE);
        w.located_input("ck", "PIN_G3");
        w.assign("ck", PEX_IOPT_PARTITION_PIN, "OFF");
        MSG_CAPTURE capture;
        EXPECT_TRUE(w.run());
        EXPECT_FALSE(capture.has_debug("PEX: (CLKUSR) Successfuly created top partition pin assignment on boundary port ck!"));
        EXPECT_TRUE(w.partition_pins().empty());
        const ZAL_OPTION* option =
            ZAL_OPTION::get_option(w.ns->get_instance_name("ck~pad"), PEX_IOPT_PARTITION_PIN, false);
        ASSERT_NE(option, nullptr);
        EXPECT_EQ(option->get_value_str(), "OFF");
    }
    {
        PEX_IOPT_CLKUSR_WORLD w(DEV_FAMILY_KORVEL);
        w.located_input("ck", "PIN_G3");
        EXPECT_TRUE(w.run());
        EXPECT_TRUE(w.partition_pins().empty());
    }
}

// Virtual-I/O cells record the pin's direction in their name.
TEST(PexInsertUtil, VirtualIoNamesCarryPinKind)
{
    PEX_INSERT_WORLD w;
    PEX_INSERT_UTIL util(17, &w.amu, false, true);
    struct CASE {
        const char* name;
        bool input, output;
        unsigned flag;
    };
    const CASE cases[] = {
        {"vi", true, false, ZAL_INSTANCE_NAME_FLAG::INPUT_PIN},
        {"vo", false, true, ZAL_INSTANCE_NAME_FLAG::OUTPUT_PIN},
        {"vb", true, true, ZAL_INSTANCE_NAME_FLAG::BIDIR_PIN},
    };
    for (const CASE& c : cases) {
        KRB_ATOM_NODE* p = w.port(c.name, c.input, c.output);
        KRB_ATOM_NODE* cell = c.input && c.output ? util.create_virtual_bidir(p)
                              : c.input           ? util.create_virtual_input(p)
                                                  : util.create_virtual_output(p);
        const unsigned kinds = w.ns->get_instance_name(c.name)->get_flags().get_value() &
                               (ZAL_INSTANCE_NAME_FLAG::INPUT_PIN | ZAL_INSTANCE_NAME_FLAG::OUTPUT_PIN |
                                ZAL_INSTANCE_NAME_FLAG::BIDIR_PIN);
        EXPECT_EQ(kinds, c.flag) << c.name;
        EXPECT_EQ(cell->get_instance_name(), w.ns->get_instance_name(c.name)) << c.name;
    }
}

// ---- assignments of a pin's path onto its pad ----------------------------------------------------

namespace {

constexpr int PEX_IOPT_IO_STANDARD = 839;
constexpr int PEX_IOPT_CURRENT_STRENGTH = 814;
constexpr int PEX_IOPT_PIN_ATTRIBUTE = 1510;

// Top port "bus[3]" feeding port "d" of blackbox "u", whose child netlist
// (a partition with its own namespace "u") has the port "u|d" feeding a
// register; an input buffer made at "u|d" is the pad's reference.
struct PEX_IOPT_PATH {
    PEX_INSERT_WORLD w;
    std::unique_ptr<ZAL_NAMESPACE> part_ns = std::make_unique<ZAL_NAMESPACE>("u");
    KRB_ATOM_NETLIST child;
    KRB_ATOM_NODE* top = nullptr;
    KRB_ATOM_BLACKBOX* box = nullptr;
    KRB_ATOM_NODE* inner = nullptr;
    PEX_INSERT_UTIL util{17, &w.amu, false, true};

    PEX_IOPT_PATH()
    {
        PEX_INSERT_UTIL::reset_for_test();
        gen_reset_hack_warnings_for_test();
        child.set_own_all_nodes(true);
        child.set_namespace(part_ns.get());
        top = w.port("bus[3]", true, false);
        inner = w.add_partition_with_register(child, top, box);
    }
    ~PEX_IOPT_PATH()
    {
        box->set_child_netlist(nullptr);
        PEX_INSERT_UTIL::reset_for_test();
    }
    ZAL_INSTANCE_NAME* part_name(const std::string& path) { return part_ns->create_instance_name_from_path(path); }
    // An applied assignment in a section of the namespace.
    static ZAL_ASSIGNMENT* assign(ZAL_NAMESPACE* ns, ZAL_INSTANCE_NAME* name, int variable, const std::string& value,
                                  int section_type = WOB_SECTION_TYPE_CHIP)
    {
        ZAL_CREATE_ASGN_INFO info(section_type, variable, value);
        info.target_text = name->get_short_hpath();
        ZAL_ASSIGNMENT* a = ns->create_assignment(info);
        a->create_option(name, name);
        return a;
    }
    // The pad's name, after the input buffer is made at the partition port.
    ZAL_INSTANCE_NAME* pad_name()
    {
        KRB_ATOM_NODE* ibuf = util.create_ibuf(top, util.find_last_input_port(top));
        KRB_ATOM_NETLIST* netlist = nullptr;
        ZAL_INSTANCE_NAME* name = util.create_pad_instance_name(top, ibuf, nullptr, &netlist);
        EXPECT_EQ(netlist, &child);
        return name;
    }
    static std::vector<std::string> values(const ZAL_INSTANCE_NAME* name, int variable)
    {
        std::vector<std::string> out;
        for (const ZAL_OPTION* o : name->options())
            if (o->get_variable() == variable) out.push_back(o->get_value_str());
        return out;
    }
};

} // namespace

// The pad's name lies beside the partition's port in the partition's
// namespace; the options of both ports move there, each into a section like
// its original's, and the emptied assignments go. The bus group's option
// is copied.
TEST(PexInsertOptions, PathOptionsMoveOntoPadName)
{
    PEX_IOPT_PATH p;
    ZAL_INSTANCE_NAME* top_name = p.w.ns->get_instance_name("bus[3]");
    ZAL_ASSIGNMENT* standard = PEX_IOPT_PATH::assign(p.w.ns.get(), top_name, PEX_IOPT_IO_STANDARD, "1.8 V");
    ZAL_SOURCE_COMPONENT* comp = p.part_ns->get_source_components()->create("ip_core", 3);
    ZAL_CREATE_ASGN_INFO strength_info(40, PEX_IOPT_CURRENT_STRENGTH, "8MA");
    strength_info.target_text = "d";
    strength_info.source_text = "ip.qip";
    strength_info.arguments.add_argument(7, "x");
    ZAL_ASSIGNMENT* strength = comp->create_subsection(40, "s")->create_assignment(strength_info);
    strength->create_option(p.part_name("d"), p.part_name("d"));
    PEX_IOPT_PATH::assign(p.w.ns.get(), top_name->get_group(), PEX_IOPT_PIN_ATTRIBUTE, "G");
    ZAL_SECTION* chip = p.w.ns->get_chip();

    MSG_CAPTURE capture;
    ZAL_INSTANCE_NAME* pad = p.pad_name();
    ASSERT_NE(pad, nullptr);
    EXPECT_EQ(pad->get_namespace(), p.part_ns.get());
    EXPECT_EQ(pad->get_hierarchy_path(), "u|d~pad");
    EXPECT_EQ(PEX_IOPT_PATH::values(pad, PEX_IOPT_IO_STANDARD), std::vector<std::string>{"1.8 V"});
    EXPECT_EQ(PEX_IOPT_PATH::values(pad, PEX_IOPT_CURRENT_STRENGTH), std::vector<std::string>{"8MA"});
    EXPECT_EQ(PEX_IOPT_PATH::values(pad, PEX_IOPT_PIN_ATTRIBUTE), std::vector<std::string>{"G"});
    EXPECT_FALSE(top_name->has_options());
    EXPECT_FALSE(p.part_name("d")->has_options());
    EXPECT_EQ(PEX_IOPT_PATH::values(top_name->get_group(), PEX_IOPT_PIN_ATTRIBUTE), std::vector<std::string>{"G"});
    EXPECT_EQ(chip->find_assignment(PEX_IOPT_IO_STANDARD), nullptr);  // emptied: gone
    (void)standard;

    // The copies sit in the partition's chip section, and in a subsection
    // "s" of the partition's component of the same name.
    ZAL_ASSIGNMENT* moved_standard = p.part_ns->get_chip()->find_assignment(PEX_IOPT_IO_STANDARD);
    ASSERT_NE(moved_standard, nullptr);
    EXPECT_EQ(moved_standard->get_target_str(), "bus[3]");
    ZAL_SECTION* s = comp->find_section(40, "s");
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->assignments().size(), 1u);
    const ZAL_ASSIGNMENT* moved_strength = s->assignments()[0].get();
    EXPECT_NE(moved_strength, strength);
    EXPECT_EQ(moved_strength->get_source_str(), "ip.qip");
    EXPECT_EQ(moved_strength->get_arguments().get_argument(7), "x");
    EXPECT_TRUE(capture.messages.empty());
    EXPECT_TRUE(capture.has_debug("GEN: \tDescription: Use adopt/duplicate_option rather than this function."));
}

// Conflicting values on the path: one kept (the first user-written one in
// text order, else the smallest), every option with another value
// destroyed, also where one losing value sits on two names; values of a
// multi-valued variable pass silently.
TEST(PexInsertOptions, ConflictingValuesResolved)
{
    struct CASE {
        const char* what;
        const char* top, *group, *inner;
        bool generated_a;
        const char* kept;
    };
    const CASE cases[] = {
        {"smallest user value", "B", "B", "A", false, "A"},
        {"generated values lose", "A", "A", "C", true, "C"},
    };
    for (const CASE& c : cases) {
        PEX_IOPT_PATH p;
        ZAL_INSTANCE_NAME* top_name = p.w.ns->get_instance_name("bus[3]");
        for (auto [name, value] : {std::pair{top_name, c.top}, std::pair{top_name->get_group(), c.group}}) {
            ZAL_ASSIGNMENT* a = PEX_IOPT_PATH::assign(p.w.ns.get(), name, PEX_IOPT_IO_STANDARD, value);
            if (c.generated_a && std::string(value) == "A") a->set_flag(5);
        }
        PEX_IOPT_PATH::assign(p.part_ns.get(), p.part_name("d"), PEX_IOPT_IO_STANDARD, c.inner);
        MSG_CAPTURE capture;
        ZAL_INSTANCE_NAME* pad = p.pad_name();
        ASSERT_EQ(capture.messages.size(), 1u) << c.what;
        const MSG_RECORD& warning = capture.messages[0];
        EXPECT_EQ(warning.id, 16643) << c.what;
        EXPECT_EQ(warning.text, std::string("Found IO_STANDARD assignments found for \"bus[3]\" pin with multiple "
                                            "values. Using value: \"") + c.kept + "\"")
            << c.what;
        ASSERT_EQ(warning.sub_messages.size(), 2u) << c.what;
        EXPECT_EQ(warning.sub_messages[0].id, 16644) << c.what;
        // Only the kept value reaches the pad; the group keeps no losing
        // value either.
        EXPECT_EQ(PEX_IOPT_PATH::values(pad, PEX_IOPT_IO_STANDARD), std::vector<std::string>{c.kept}) << c.what;
        for (const std::string& v : PEX_IOPT_PATH::values(top_name->get_group(), PEX_IOPT_IO_STANDARD))
            EXPECT_EQ(v, c.kept) << c.what;
    }

    PEX_IOPT_PATH p;
    ZAL_INSTANCE_NAME* top_name = p.w.ns->get_instance_name("bus[3]");
    PEX_IOPT_PATH::assign(p.w.ns.get(), top_name, PEX_IOPT_PIN_ATTRIBUTE, "X");
    PEX_IOPT_PATH::assign(p.part_ns.get(), p.part_name("d"), PEX_IOPT_PIN_ATTRIBUTE, "Y");
    MSG_CAPTURE capture;
    ZAL_INSTANCE_NAME* pad = p.pad_name();
    EXPECT_TRUE(capture.messages.empty());
    EXPECT_EQ(PEX_IOPT_PATH::values(pad, PEX_IOPT_PIN_ATTRIBUTE), (std::vector<std::string>{"X", "Y"}));
    // Options of that variable are copied, not moved.
    EXPECT_EQ(PEX_IOPT_PATH::values(top_name, PEX_IOPT_PIN_ATTRIBUTE), std::vector<std::string>{"X"});
}

// With "tov_transient_options" on the pad's name adopts the options
// themselves; no assignment is made.
TEST(PexInsertOptions, TransientOptionsAdopted)
{
    PEX_IOPT_PATH p;
    cfg_set_on("tov_transient_options");
    ZAL_INSTANCE_NAME* top_name = p.w.ns->get_instance_name("bus[3]");
    ZAL_ASSIGNMENT* a = PEX_IOPT_PATH::assign(p.w.ns.get(), top_name, PEX_IOPT_IO_STANDARD, "1.8 V");
    const ZAL_OPTION* option = a->options().front().get();
    ZAL_INSTANCE_NAME* pad = p.pad_name();
    ASSERT_EQ(pad->options().size(), 1u);
    EXPECT_EQ(pad->options().front(), option);
    EXPECT_EQ(option->get_assignment(), a);
    EXPECT_EQ(p.part_ns->get_chip()->find_assignment(PEX_IOPT_IO_STANDARD), nullptr);
}

// Point-to-point options: a from-end in a third namespace is dropped when
// the option crosses namespaces, kept within one; a source option whose
// target is its own from-end is duplicated and stays.
TEST(PexInsertOptions, PointToPointOptions)
{
    PEX_IOPT_PATH p;
    ZAL_NAMESPACE third("t");
    ZAL_INSTANCE_NAME* far = third.create_instance_name_from_path("f");
    ZAL_INSTANCE_NAME* near = p.w.ns->create_instance_name_from_path("n");
    ZAL_INSTANCE_NAME* top_name = p.w.ns->get_instance_name("bus[3]");
    ZAL_INSTANCE_NAME* elsewhere = p.w.ns->create_instance_name_from_path("e");

    ZAL_CREATE_ASGN_INFO info(WOB_SECTION_TYPE_CHIP, PEX_IOPT_CURRENT_STRENGTH, "4MA");
    ZAL_ASSIGNMENT* crossing = p.w.ns->create_assignment(info);
    crossing->create_option(top_name, top_name, far);
    ZAL_INSTANCE_NAME* same_ns_target = p.w.ns->create_instance_name_from_path("same");
    PEX_INSERT_UTIL util(17, &p.w.amu, false, true);
    ZAL_ASSIGNMENT* local = p.w.ns->create_assignment(ZAL_CREATE_ASGN_INFO(WOB_SECTION_TYPE_CHIP, PEX_IOPT_IO_STANDARD, "X"));
    local->create_option(elsewhere, elsewhere, near);
    ZAL_ASSIGNMENT* self = p.w.ns->create_assignment(ZAL_CREATE_ASGN_INFO(WOB_SECTION_TYPE_CHIP, PEX_IOPT_PIN_ATTRIBUTE, "S"));
    self->create_option(elsewhere, elsewhere, elsewhere);

    MSG_CAPTURE capture;
    ZAL_INSTANCE_NAME* pad = p.pad_name();
    ASSERT_EQ(pad->options().size(), 1u);
    EXPECT_EQ(pad->options().front()->get_from_target(), nullptr);
    EXPECT_TRUE(capture.has_debug("PEX: Ignoring 'from' part of cross-partition P2P assignment "));

    // Within one namespace the from-end stays. The option whose from-end
    // is its own target is copied (the copy names the source as from-end)
    // and, as a source option, duplicated onto the destination; the
    // original stays.
    const ZAL_OPTION* own = self->options().front().get();
    util.move_options(elsewhere, same_ns_target, true);
    std::vector<const ZAL_OPTION_TARGET*> from_ends;
    for (const ZAL_OPTION* o : same_ns_target->options()) from_ends.push_back(o->get_from_target());
    EXPECT_EQ(from_ends, (std::vector<const ZAL_OPTION_TARGET*>{near, elsewhere}));
    EXPECT_EQ(PEX_IOPT_PATH::values(elsewhere, PEX_IOPT_IO_STANDARD), std::vector<std::string>{});
    ASSERT_EQ(same_ns_target->source_options().size(), 1u);
    EXPECT_EQ(same_ns_target->source_options().front()->get_target(), elsewhere);
    EXPECT_NE(std::find(elsewhere->options().begin(), elsewhere->options().end(), own), elsewhere->options().end());
}

// Path walks: a path that reaches neither a blackbox nor the buffer ends
// at the step limit; a buffer that is no input buffer is refused.
TEST(PexInsertOptions, PathWalkLimits)
{
    PEX_INSERT_WORLD w;
    PEX_INSERT_UTIL util(17, &w.amu, false, true);
    KRB_ATOM_NODE* top = w.port("a", true, false);
    w.wire(top, w.reg("r"), DB_DATA_IN);
    KRB_ATOM_NODE* ibuf = w.atom(PEX_INSERT_UTIL::IBUF_ATOM_TYPE, "elsewhere");
    PEX_INSERT_UTIL::TARGET_LIST moved, copied;
    EXPECT_EQ(internal_error_of([&] { util.collect_input_path_options(moved, copied, top, ibuf); }),
              "Too many iterations while traversing boundary ports");
    EXPECT_EQ(internal_error_of([&] { util.collect_input_path_options(moved, copied, top, w.find("r")); }),
              "ibuf->is_io_ibuf()");
    KRB_ATOM_NODE* out = w.port("o", false, true);
    w.wire(w.reg("d"), out, DB_DATA_IN);
    KRB_ATOM_NODE* obuf = w.atom(PEX_INSERT_UTIL::OBUF_ATOM_TYPE, "ob");
    EXPECT_EQ(internal_error_of([&] { util.collect_output_path_options(moved, copied, out, obuf); }),
              "Too many iterations while traversing boundary ports");
}

// Through the whole operation: the pad atoms' own names carry the ports'
// assignments, for each direction.
TEST(PexInsertOptions, PadAtomsCarryPortAssignments)
{
    PEX_INSERT_WORLD w;
    KRB_ATOM_NODE* in = w.port("i", true, false);
    w.wire(in, w.reg("r"), DB_DATA_IN);
    KRB_ATOM_NODE* out = w.port("o[0]", false, true);
    w.wire(w.reg("d"), out, DB_DATA_IN);
    KRB_ATOM_NODE* io = w.port("io", true, true);
    w.wire(io, w.reg("r2"), DB_DATA_IN);
    w.wire(w.reg("d2"), io, DB_DATA_IN);
    for (const char* name : {"i", "o[0]", "io"}) w.assign(name, PEX_IOPT_IO_STANDARD, std::string("std_") + name);
    EXPECT_TRUE(w.run());
    for (auto [pad, value] : {std::pair{"i~pad", "std_i"}, std::pair{"o(0)~pad", "std_o[0]"}, std::pair{"io~pad", "std_io"}}) {
        KRB_ATOM_NODE* atom = w.find(pad);
        ASSERT_NE(atom, nullptr) << pad;
        ASSERT_NE(atom->get_instance_name(), nullptr) << pad;
        EXPECT_EQ(PEX_IOPT_PATH::values(atom->get_instance_name(), PEX_IOPT_IO_STANDARD), std::vector<std::string>{value})
            << pad;
    }
    EXPECT_FALSE(w.ns->get_instance_name("io")->has_options());
}
