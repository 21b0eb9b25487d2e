// The per-atom I/O legality plug-ins run by the atom utility's checker:
// connections of pads, buffers and PSEUDO_DIFF_OUT primitives, a pad's
// settings against its standard, register pairs, partition ports.
#include "comp_tov/tov_design.h"
#include "comp_tov/tov_root.h"
#include "db_hep/hep_atom_legality.h"
#include "db_krb_atom/krb_atom_periphery_types.h"
#include "kfm_msg/msg_sink.h"
#include "periph/pex/pex_atom_legality_plugin.h"
#include "pex_io_test_world.h"
#include "vlg_kolv/kolv.h"

#include <functional>

namespace {

// These numbers serve twice: the constructor describes a standard under each of them, and pin()
// writes the same number on the pad. A case draws its message from the gap between that
// description and the settings it makes.
constexpr int PEX_LP_SE = 5;       // slew 0/1, pre-emphasis 0, VOD 0, strengths 5 and 6 (default 12)
constexpr int PEX_LP_IN_ONLY = 6;  // input operation only
constexpr int PEX_LP_OUT_ONLY = 7; // output operation only
constexpr int PEX_LP_PSEUDO = 8;   // differential, not true differential
constexpr int PEX_LP_PE_SLEW = 40; // pre-emphasis limited by slew rate (Korvel)
constexpr int PEX_LP_LVDS = 54;    // true differential

// A Korvel (or Miradonte) design whose atoms the checker looks at, with the
// two plug-ins registered.
struct PEX_LP_WORLD : PEX_IO_TEST_WORLD {
    // Inside the body `family` is the parameter, which hides the member of the same name; both
    // hold the same value. The standards are described first, then the device is installed, and
    // only then are the I/O utility and the plug-ins set up.
    explicit PEX_LP_WORLD(DEV_FAMILY_ENUM family = DEV_FAMILY_KORVEL) : PEX_IO_TEST_WORLD(family), family(family)
    {
        DEV_IO_STANDARD_DESC* se = device.add_standard(PEX_LP_SE, 12);
        // Tables 11, 17 and 18 list the slew rates, pre-emphasis values and VOD values the
        // standard offers. They answer to the buffer attributes 285, 99 and 100, so a value set
        // there but absent here is reported as unsupported.
        se->set_2d_int_data(11, {{0, 1}});
        se->set_2d_int_data(17, {{0}});
        se->set_2d_int_data(18, {{0}});
        // Only 5 and 6 can be set explicitly. A case that picks 7 is rejected, while one that
        // picks 6 passes this test and reaches the rules on combinations.
        se->set_current_set({static_cast<DEV_CURRENT_STRENGTH_ENUM>(5), static_cast<DEV_CURRENT_STRENGTH_ENUM>(6)});
        se->set_int_data(DEV_IO_STANDARD_DESC_INT_CURRENT_SET_DEFAULT, 12);
        DEV_IO_STANDARD_DESC* in_only = device.add_standard(PEX_LP_IN_ONLY, 12);
        // Flag 42 limits the standard to inputs, and flag 43 below limits one to outputs. The
        // registration test describes this same standard on a second device without the flag and
        // expects the opposite verdict.
        in_only->set_bool_data(42, true);
        in_only->set_int_data(DEV_IO_STANDARD_DESC_INT_CURRENT_SET_DEFAULT, 12);
        device.add_standard(PEX_LP_OUT_ONLY, 12)->set_bool_data(43, true);
        DEV_IO_STANDARD_DESC* pseudo = device.add_standard(PEX_LP_PSEUDO, 12);
        pseudo->set_bool_data(DEV_IO_STANDARD_DESC_BOOL_IS_DIFFERENTIAL, true);
        DEV_IO_STANDARD_DESC* lvds = device.add_standard(PEX_LP_LVDS, 12);
        lvds->set_bool_data(DEV_IO_STANDARD_DESC_BOOL_IS_DIFFERENTIAL, true);
        lvds->set_bool_data(DEV_IO_STANDARD_DESC_BOOL_IS_TRUE_DIFFERENTIAL, true);
        DEV_IO_STANDARD_DESC* pe = device.add_standard(PEX_LP_PE_SLEW, 12);
        pe->set_2d_int_data(11, {{0, 1}});
        // Pre-emphasis 1 is offered here, unlike for PEX_LP_SE, so that value passes on its own
        // and only its combination with slew 0 is refused. Table 18 is left out, which is why
        // pin() sets no VOD for this standard.
        pe->set_2d_int_data(17, {{0, 1}});
        pe->set_bool_data(DEV_IO_STANDARD_DESC_BOOL_IS_DIFFERENTIAL, true);
        pe->set_bool_data(DEV_IO_STANDARD_DESC_BOOL_IS_TRUE_DIFFERENTIAL, true);
        device.add_pad({se});
        device.install();
        io.reset(HEP_ATOM_IO::create_util(nullptr, family, false));
        // Both registries are static and may hold entries from an earlier world. They are emptied
        // before the load so that the plug-ins are registered afresh; the registration test counts
        // on exactly two.
        HEP_ATOM_LEGALITY::reset_for_test();
        PEX_ATOM_LEGALITY_PLUGIN_BASE::reset_for_test();
        PEX::load_hep_atom_legality_plugin();
    }
    // The registries and the design root outlive the object, so they are reset here, or the next
    // world would start with this one's state. The root may not exist, hence the null test.
    ~PEX_LP_WORLD()
    {
        HEP_ATOM_LEGALITY::reset_for_test();
        PEX_ATOM_LEGALITY_PLUGIN_BASE::reset_for_test();
        if (TOV_ROOT* root = TOV_ROOT::get()) root->reset();
    }

    // The three type selectors treat each family other than Korvel as Miradonte, so a world built
    // for a third family would get Miradonte atoms.
    KRB_ATOM_TYPE pad_type() const { return family == DEV_FAMILY_KORVEL ? KRB_ATOM_KORVEL_IO_PAD_ENUM : KRB_ATOM_MIRADONTE_IO_PAD_ENUM; }
    KRB_ATOM_TYPE ibuf_type() const { return family == DEV_FAMILY_KORVEL ? KRB_ATOM_KORVEL_IO_IBUF_ENUM : KRB_ATOM_MIRADONTE_IO_IBUF_ENUM; }
    KRB_ATOM_TYPE obuf_type() const { return family == DEV_FAMILY_KORVEL ? KRB_ATOM_KORVEL_IO_OBUF_ENUM : KRB_ATOM_MIRADONTE_IO_OBUF_ENUM; }

    // A pad of the direction with its buffers and the standard; default
    // current strength, no terminations.
    KRB_ATOM_NODE* pin(const std::string& name, const std::string& direction, int io_standard = PEX_LP_SE)
    {
        KRB_ATOM_NODE* pad = add(pad_type(), name);
        // Both flags come from exclusion: "in" clears output, "out" clears input, and other text,
        // such as "bidir", leaves both set. A misspelt direction therefore yields a bidirectional
        // pin without complaint.
        const bool input = direction != "out";
        const bool output = direction != "in";
        pad->set_bit(input && output ? KRB_IO_TYPE_BIDIR : (input ? KRB_IO_TYPE_INPUT : KRB_IO_TYPE_OUTPUT));
        // wire() takes the driver first, so the pad feeds its input buffer and the output buffer
        // feeds the pad. The cases find the buffers again by the suffixes "~ibuf" and "~obuf", so
        // these must stay as they are.
        if (input) krb_test::wire(pad, add(ibuf_type(), name + "~ibuf"), DB_DATA);
        if (output) krb_test::wire(add(obuf_type(), name + "~obuf"), pad, DB_PAD_IN);
        set_standard(pad, io_standard);
        // Neutral strength and terminations keep the baseline pin free of messages, so that what a
        // case posts comes from what it changes afterwards.
        io->set_current_strength(pad, DEV_CURRENT_STRENGTH_DEFAULT);
        io->set_input_oct_impedance(pad, DEV_OCT_IMPEDANCE_MATCHING_OFF);
        io->set_output_oct_impedance(pad, DEV_OCT_IMPEDANCE_MATCHING_OFF);
        // Settings the standard offers (the others offer none to set).
        if (output && (io_standard == PEX_LP_SE || io_standard == PEX_LP_PE_SLEW)) {
            // Slew 1 is the baseline because slew 0 conflicts with a low current strength (12421)
            // and with pre-emphasis (20093). Cases that want those messages set 285 back to 0.
            set_int(atom(name + "~obuf"), 285, 1);
            set_int(atom(name + "~obuf"), 99, 0);
            // VOD is set for PEX_LP_SE alone, the one standard whose description has a VOD table.
            if (io_standard == PEX_LP_SE) set_int(atom(name + "~obuf"), 100, 0);
        }
        return pad;
    }
    static void set_int(KRB_ATOM_NODE* atom, int attribute, int value)
    {
        // The value goes through the current interface, not through a particular world, so the
        // atom's world must be the one in effect when this is called.
        lof_current_interface()->set_int_data(atom, static_cast<LOF_INT_DATA_ENUM>(attribute), value);
    }
    static void set_bool(KRB_ATOM_NODE* atom, int attribute, bool value)
    {
        lof_current_interface()->set_bool_data(atom, static_cast<LOF_BOOL_DATA_ENUM>(attribute), value);
    }

    // The checker's answer for the atom, with the ids of the posted messages.
    bool check(KRB_ATOM_NODE* atom, std::vector<int>& ids)
    {
        // The capture has to exist before the check runs, as it collects what is posted during its
        // lifetime.
        MSG_CAPTURE capture;
        HEP_ATOM_LEGALITY legality(ns.get(), family);
        const bool legal = legality.check_atom(atom, 2);
        // Ids are appended to what the caller passes in, whereas `texts` is replaced on each call.
        // A caller that checks twice with one vector must clear it in between, or the first
        // check's ids appear again.
        for (const MSG_RECORD& r : capture.messages) ids.push_back(r.id);
        texts.clear();
        for (const MSG_RECORD& r : capture.messages) texts.push_back(r.text);
        return legal;
    }

    DEV_FAMILY_ENUM family;
    std::unique_ptr<HEP_ATOM_IO> io;
    // Texts of the latest check() only, in posting order and parallel to the ids that call added.
    std::vector<std::string> texts;
};

// One row of the table test. `build` receives a fresh world and returns the atom to check, which
// need not be the pad: many rows return a buffer or the PSEUDO_DIFF_OUT primitive.
struct PEX_LP_CASE {
    const char* name;
    bool miradonte;
    std::function<KRB_ATOM_NODE*(PEX_LP_WORLD&)> build; // the atom to check
    // Compared as a whole vector, so a missing, extra, repeated or reordered message fails the
    // row.
    std::vector<int> ids;                                  // posted, in order
    // Kept apart from `ids` because a message does not imply failure: the row expecting 12620
    // posts it and still passes as legal.
    bool legal;
};

// The mode tells the checker what kind of register it sees. The cases use 396 for input registers,
// 397 and 398 for output ones, and 0 where the flip-flop is merely some logic that drives or
// receives a signal.
KRB_ATOM_NODE* pex_lp_ff(PEX_LP_WORLD& w, const std::string& name, int mode)
{
    KRB_ATOM_NODE* ff = w.add(KRB_ATOM_FF_ENUM, name);
    ff->set_mode(mode);
    return ff;
}

// Returns the existing terminal when there is one, so a second call adds fanout to the same
// output. The row with two buffers on port 114 depends on this.
KRB_ATOM_OTERM* pex_lp_oterm(KRB_ATOM_NODE* atom, int port)
{
    const auto type = static_cast<DB_OUTPUT_PORT_TYPE>(port);
    KRB_ATOM_OTERM* oterm = atom->get_output_term_by_type(type);
    return oterm != nullptr ? oterm : atom->create_oterm_by_type(type);
}

// A PSEUDO_DIFF_OUT primitive driving pads "p" (of the direction) and "n"
// (output) through their output buffers; the pads have no standard.
KRB_ATOM_NODE* pex_lp_pdo_on(PEX_LP_WORLD& w, const std::string& direction)
{
    KRB_ATOM_NODE* d = w.add(KRB_ATOM_KORVEL_PSEUDO_DIFF_OUT_ENUM, "pdo");
    // pin() has just assigned PEX_LP_SE, and this takes it off again. The pins must be made before
    // their buffers can be looked up below.
    PEX_IO_TEST_WORLD::set_standard(w.pin("p", direction), DEV_IO_STANDARD_NONE);
    PEX_IO_TEST_WORLD::set_standard(w.pin("n", "out"), DEV_IO_STANDARD_NONE);
    // Port 114 drives the buffer of "p" and port 115 that of "n". The rows for the primitive start
    // from this correct wiring and then break one thing in it.
    pex_lp_oterm(d, 114)->insert_fanout(w.atom("p~obuf")->create_iterm_by_type(DB_BUFFER_IN));
    pex_lp_oterm(d, 115)->insert_fanout(w.atom("n~obuf")->create_iterm_by_type(DB_BUFFER_IN));
    return d;
}

// A PSEUDO_DIFF_OUT primitive driving two output pads "p" and "n".
KRB_ATOM_NODE* pex_lp_pdo(PEX_LP_WORLD& w)
{
    return pex_lp_pdo_on(w, "out");
}

const std::vector<PEX_LP_CASE>& pex_lp_cases()
{
    // Built on the first call and shared afterwards. The builders capture nothing and work only on
    // the world passed in, so no atom is carried from one row to the next.
    static const std::vector<PEX_LP_CASE> cases = {
        {"input pad without input buffer", false,
         [](PEX_LP_WORLD& w) {
             // The pad is made by hand because pin() would attach the very buffer whose absence is
             // tested.
             KRB_ATOM_NODE* pad = w.add(KRB_ATOM_KORVEL_IO_PAD_ENUM, "a");
             pad->set_bit(KRB_IO_TYPE_INPUT);
             PEX_IO_TEST_WORLD::set_standard(pad, DEV_IO_STANDARD_NONE);
             return pad;
         },
         {12409}, false},
        {"output pad without output buffer", false,
         [](PEX_LP_WORLD& w) {
             KRB_ATOM_NODE* pad = w.add(KRB_ATOM_KORVEL_IO_PAD_ENUM, "a");
             pad->set_bit(KRB_IO_TYPE_OUTPUT);
             PEX_IO_TEST_WORLD::set_standard(pad, DEV_IO_STANDARD_NONE);
             return pad;
         },
         {12410}, false},
        {"pad driven by a register", false,
         [](PEX_LP_WORLD& w) {
             KRB_ATOM_NODE* pad = w.add(KRB_ATOM_KORVEL_IO_PAD_ENUM, "a");
             pad->set_bit(KRB_IO_TYPE_OUTPUT);
             PEX_IO_TEST_WORLD::set_standard(pad, DEV_IO_STANDARD_NONE);
             // The flip-flop is wrong as a driver (12411), and it does not count as an output
             // buffer, so the missing buffer is reported after it (12410).
             krb_test::wire(pex_lp_ff(w, "r", 0), pad, DB_PAD_IN);
             return pad;
         },
         {12411, 12410}, false},
        {"pad driving two input buffers", false,
         [](PEX_LP_WORLD& w) {
             KRB_ATOM_NODE* pad = w.pin("a", "in");
             // pin() has already connected "a~ibuf"; this adds the second one.
             krb_test::wire(pad, w.add(KRB_ATOM_KORVEL_IO_IBUF_ENUM, "b~ibuf"), DB_DATA);
             return pad;
         },
         {12412}, false},
        {"input-only standard on an output", false, [](PEX_LP_WORLD& w) { return w.pin("a", "out", PEX_LP_IN_ONLY); },
         {12667}, false},
        {"output-only standard on an input", false, [](PEX_LP_WORLD& w) { return w.pin("a", "in", PEX_LP_OUT_ONLY); },
         {12668}, false},
        {"current strength the standard lacks", false,
         [](PEX_LP_WORLD& w) {
             KRB_ATOM_NODE* pad = w.pin("a", "out");
             w.io->set_current_strength(pad, static_cast<DEV_CURRENT_STRENGTH_ENUM>(7));
             return pad;
         },
         {12417}, false},
        {"non-default strength with both terminations, then the termination", false,
         [](PEX_LP_WORLD& w) {
             KRB_ATOM_NODE* pad = w.pin("a", "out");
             // Strength 6 is in the standard's set, so 12417 stays away and only the clash with
             // the terminations is reported. With both terminations on, 12673 comes before 12418;
             // the next row drops the input one and keeps 12418 alone.
             w.io->set_current_strength(pad, static_cast<DEV_CURRENT_STRENGTH_ENUM>(6));
             w.io->set_input_oct_impedance(pad, static_cast<DEV_OCT_IMPEDANCE_MATCHING_ENUM>(3));
             w.io->set_output_oct_impedance(pad, static_cast<DEV_OCT_IMPEDANCE_MATCHING_ENUM>(3));
             return pad;
         },
         {12673, 12418}, false},
        {"non-default strength with an output termination only", false,
         [](PEX_LP_WORLD& w) {
             KRB_ATOM_NODE* pad = w.pin("a", "out");
             w.io->set_current_strength(pad, static_cast<DEV_CURRENT_STRENGTH_ENUM>(6));
             w.io->set_output_oct_impedance(pad, static_cast<DEV_OCT_IMPEDANCE_MATCHING_ENUM>(3));
             return pad;
         },
         {12418}, false},
        {"slew rate 4, pre-emphasis 2 and VOD 3 unsupported", false,
         [](PEX_LP_WORLD& w) {
             KRB_ATOM_NODE* pad = w.pin("a", "out");
             // Each value lies outside its table: 4 is not in {0, 1}, and neither 2 nor 3 is in
             // {0}. One bad setting does not stop the later ones from being examined, so three
             // messages follow.
             PEX_LP_WORLD::set_int(w.atom("a~obuf"), 285, 4);
             PEX_LP_WORLD::set_int(w.atom("a~obuf"), 99, 2);
             PEX_LP_WORLD::set_int(w.atom("a~obuf"), 100, 3);
             return pad;
         },
         {12419, 12532, 12533}, false},
        {"slew 0 with a current strength below the limit", false,
         [](PEX_LP_WORLD& w) {
             KRB_ATOM_NODE* pad = w.pin("a", "out");
             w.io->set_current_strength(pad, static_cast<DEV_CURRENT_STRENGTH_ENUM>(5));
             // Strength 5 and slew 0 are both offered by the standard, so neither is refused
             // alone; only the pair is.
             PEX_LP_WORLD::set_int(w.atom("a~obuf"), 285, 0);
             return pad;
         },
         {12421}, false},
        {"the same on the Miradonte plug-in", true,
         [](PEX_LP_WORLD& w) {
             KRB_ATOM_NODE* pad = w.pin("a", "out");
             // Same settings as the row above, but the Miradonte plug-in does not apply this
             // limit, so nothing is posted and the pin is legal.
             w.io->set_current_strength(pad, static_cast<DEV_CURRENT_STRENGTH_ENUM>(5));
             PEX_LP_WORLD::set_int(w.atom("a~obuf"), 285, 0);
             return pad;
         },
         {}, true},
        {"bus hold with weak pull-up", false,
         [](PEX_LP_WORLD& w) {
             KRB_ATOM_NODE* pad = w.pin("a", "in");
             w.io->set_bus_hold(pad, true);
             w.io->set_weak_pull_up(pad, true);
             return pad;
         },
         {12669}, false},
        {"bus hold, pull-up and open drain on a differential pin", false,
         [](PEX_LP_WORLD& w) {
             KRB_ATOM_NODE* pad = w.pin("a", "in", PEX_LP_LVDS);
             // Bus hold and pull-up are both on, yet 12669 from the row above is not expected. On
             // a differential pin each setting is refused by itself, with one message apiece.
             w.io->set_bus_hold(pad, true);
             w.io->set_weak_pull_up(pad, true);
             HEP_ATOM_IO::set_open_drain(pad, true);
             return pad;
         },
         {12670, 12671, 12422}, false},
        {"pre-emphasis 1 with slew 0", false,
         [](PEX_LP_WORLD& w) {
             KRB_ATOM_NODE* pad = w.pin("a", "out", PEX_LP_PE_SLEW);
             // Slew 0 and pre-emphasis 1 are both in this standard's tables, so 20093 comes from
             // the combination and not from an unsupported value.
             PEX_LP_WORLD::set_int(w.atom("a~obuf"), 285, 0);
             PEX_LP_WORLD::set_int(w.atom("a~obuf"), 99, 1);
             return pad;
         },
         {20093}, false},
        {"LVDS pin fed from an I/O lane", false,
         [](PEX_LP_WORLD& w) {
             KRB_ATOM_NODE* pad = w.pin("a", "out", PEX_LP_LVDS);
             krb_test::wire(w.add(KRB_ATOM_KORVEL_IO_12_LANE_ENUM, "lane"), w.atom("a~obuf"), DB_BUFFER_IN);
             return pad;
         },
         {16680}, false},
        {"pseudo-differential pin driving a PLL reference clock", false,
         [](PEX_LP_WORLD& w) {
             KRB_ATOM_NODE* pad = w.pin("a", "in", PEX_LP_PSEUDO);
             // Two PLLs are connected but one message is expected: the rule reports the pin once,
             // not once per PLL it reaches.
             for (const char* name : {"pll0", "pll1"}) {
                 KRB_ATOM_NODE* pll = w.add(KRB_ATOM_KORVEL_IOPLL_ENUM, name);
                 w.atom("a~ibuf")->get_output_term_by_type(DB_BUFFER_OUT)->insert_fanout(
                     pll->create_iterm_by_type(static_cast<DB_INPUT_PORT_TYPE>(3156)));
             }
             return pad;
         },
         {18314}, false},
        {"termination-control buses from different sources", false,
         [](PEX_LP_WORLD& w) {
             KRB_ATOM_NODE* pad = w.pin("a", "bidir");
             KRB_ATOM_NODE* x = pex_lp_ff(w, "x", 0);
             KRB_ATOM_NODE* y = pex_lp_ff(w, "y", 0);
             // All three bits of the bus differ between the two buffers, yet 12615 is expected
             // once, so the buses are reported as a whole and not bit by bit.
             for (unsigned i = 0; i < 3; ++i) {
                 krb_test::wire(x, w.atom("a~ibuf"), static_cast<DB_INPUT_PORT_TYPE>(392), i);
                 krb_test::wire(y, w.atom("a~obuf"), static_cast<DB_INPUT_PORT_TYPE>(392), i);
             }
             return pad;
         },
         {12615}, false},
        {"output buffer without pad", false,
         [](PEX_LP_WORLD& w) { return w.add(KRB_ATOM_KORVEL_IO_OBUF_ENUM, "lonely"); }, {12406}, false},
        {"input buffer with two input registers", false,
         [](PEX_LP_WORLD& w) {
             w.pin("a", "in");
             KRB_ATOM_NODE* ibuf = w.atom("a~ibuf");
             // Both registers have input-register mode 396 and hang on the one buffer, which may
             // feed just one of them. The buffer is returned, as the rule belongs to it and not to
             // the pad.
             for (const char* name : {"r0", "r1"})
                 krb_test::wire(ibuf, pex_lp_ff(w, name, 396), static_cast<DB_INPUT_PORT_TYPE>(20));
             return ibuf;
         },
         {12408}, false},
        {"output buffer driving two pads", false,
         [](PEX_LP_WORLD& w) {
             w.pin("a", "out");
             KRB_ATOM_NODE* obuf = w.atom("a~obuf");
             KRB_ATOM_NODE* other = w.add(KRB_ATOM_KORVEL_IO_PAD_ENUM, "b");
             other->set_bit(KRB_IO_TYPE_OUTPUT);
             // The second pad hangs on the same output terminal as "a", which makes it one pad too
             // many.
             krb_test::wire(obuf, other, DB_PAD_IN);
             return obuf;
         },
         {12407}, false},
        {"bidirectional pad on a true-differential buffer", false,
         [](PEX_LP_WORLD& w) {
             w.pin("a", "bidir");
             KRB_ATOM_NODE* obuf = w.atom("a~obuf");
             KRB_ATOM_NODE* n = w.add(KRB_ATOM_KORVEL_IO_PAD_ENUM, "a(n)");
             n->set_bit(KRB_IO_TYPE_OUTPUT);
             PEX_IO_TEST_WORLD::set_standard(n, DEV_IO_STANDARD_NONE);
             // Here the second pad hangs on the buffer's port 115, which makes the buffer a
             // true-differential one instead of one with two pads, so 12407 is not expected. What
             // is refused is "a" being bidirectional on such a buffer.
             obuf->create_oterm_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(115))->insert_fanout(
                 n->create_iterm_by_type(DB_PAD_IN));
             return obuf;
         },
         {12608}, false},
        {"bidirectional pad whose buffer has no output enable", false,
         [](PEX_LP_WORLD& w) {
             w.pin("a", "bidir");
             // The buffer's output enable is left unconnected. This is the one row that expects a
             // message together with a legal verdict.
             return w.atom("a~obuf");
         },
         {12620}, true},
        {"output registers with different clocks", false,
         [](PEX_LP_WORLD& w) {
             w.pin("a", "out");
             KRB_ATOM_NODE* obuf = w.atom("a~obuf");
             // One register feeds the buffer's data and the other its output enable, each clocked
             // through port 6 by its own source. The id 12615 also reports differing
             // termination-control buses, so the id alone does not tell the two rules apart.
             KRB_ATOM_NODE* d = pex_lp_ff(w, "d", 397);
             KRB_ATOM_NODE* e = pex_lp_ff(w, "e", 398);
             krb_test::wire(d, obuf, DB_BUFFER_IN);
             krb_test::wire(e, obuf, DB_OUTPUT_ENABLE);
             krb_test::wire(pex_lp_ff(w, "clk0", 0), d, static_cast<DB_INPUT_PORT_TYPE>(6));
             krb_test::wire(pex_lp_ff(w, "clk1", 0), e, static_cast<DB_INPUT_PORT_TYPE>(6));
             return obuf;
         },
         {12615}, false},
        {"PSEUDO_DIFF_OUT output driving two buffers", false,
         [](PEX_LP_WORLD& w) {
             KRB_ATOM_NODE* d = pex_lp_pdo(w);
             w.pin("q", "out");
             // Port 114 already drives "p~obuf", so this second buffer gives it a fanout of two.
             pex_lp_oterm(d, 114)->insert_fanout(w.atom("q~obuf")->create_iterm_by_type(DB_BUFFER_IN));
             return d;
         },
         {12413}, false},
        {"PSEUDO_DIFF_OUT enable not reaching its buffer", false,
         [](PEX_LP_WORLD& w) {
             KRB_ATOM_NODE* d = pex_lp_pdo(w);
             // The enable enters the primitive, but no enable output leads on to a buffer. That
             // single input brings 12414 twice.
             krb_test::wire(pex_lp_ff(w, "oe", 0), d, static_cast<DB_INPUT_PORT_TYPE>(842));
             return d;
         },
         {12414, 12414}, false},
        {"PSEUDO_DIFF_OUT on a true-differential buffer", false,
         [](PEX_LP_WORLD& w) {
             KRB_ATOM_NODE* d = pex_lp_pdo(w);
             // A connected port 115 is enough to make "p~obuf" a true-differential buffer; the
             // flip-flop is there only to give the port a fanout.
             pex_lp_oterm(w.atom("p~obuf"), 115)->insert_fanout(pex_lp_ff(w, "x", 0)->create_iterm_by_type(DB_DATA));
             return d;
         },
         {12415}, false},
        {"bidirectional pair with another complement", false,
         [](PEX_LP_WORLD& w) {
             KRB_ATOM_NODE* d = pex_lp_pdo_on(w, "bidir");
             // The input buffer of "p" takes its complement from "s", while the primitive drives
             // "n" as the complement of "p". The two halves of the pair disagree, which is the
             // error.
             krb_test::wire(w.pin("s", "out"), w.atom("p~ibuf"), DB_NDATA);
             return d;
         },
         {12416}, false},
        {"feedthrough set without an I/O lane", false,
         [](PEX_LP_WORLD& w) {
             KRB_ATOM_NODE* d = pex_lp_pdo(w);
             // Attribute 556 turns feedthrough on, but nothing connects the primitive to a lane.
             // The switch test reuses this setup to show that the check can be turned off.
             PEX_LP_WORLD::set_bool(d, 556, true);
             return d;
         },
         {12604}, false},
        {"feedthrough with one of a port pair connected", false,
         [](PEX_LP_WORLD& w) {
             KRB_ATOM_NODE* d = pex_lp_pdo(w);
             KRB_ATOM_NODE* lane = w.add(KRB_ATOM_KORVEL_IO_12_LANE_ENUM, "lane");
             // The lane feeds the primitive, so 12604 does not apply. DB_DATA and DB_NDATA are
             // both connected, which leaves 842 as the port without its partner. Being an enable
             // that reaches no buffer, it also brings the two 12414 messages first.
             krb_test::wire(lane, d, DB_DATA);
             krb_test::wire(lane, d, DB_NDATA);
             krb_test::wire(lane, d, static_cast<DB_INPUT_PORT_TYPE>(842));
             PEX_LP_WORLD::set_bool(d, 556, true);
             return d;
         },
         {12414, 12414, 12603}, false},
        {"partition output port driving logic", false,
         [](PEX_LP_WORLD& w) {
             KRB_ATOM_NODE* pad = w.pin("a", "out");
             pad->create_oterm_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(4821))
                 ->insert_fanout(pex_lp_ff(w, "sink", 0)->create_iterm_by_type(DB_DATA));
             return pad;
         },
         {18568}, false},
        {"partition input port driven by logic", false,
         [](PEX_LP_WORLD& w) {
             KRB_ATOM_NODE* pad = w.pin("a", "in");
             krb_test::wire(pex_lp_ff(w, "src", 0), pad, static_cast<DB_INPUT_PORT_TYPE>(3649));
             return pad;
         },
         {18569}, false},
        {"partition port of a pad with a connection error", false,
         [](PEX_LP_WORLD& w) {
             KRB_ATOM_NODE* pad = w.pin("a", "in");
             krb_test::wire(pad, w.add(KRB_ATOM_KORVEL_IO_IBUF_ENUM, "b~ibuf"), DB_DATA);
             // This wiring alone posts 18569 in the row above. Here the pad already fails with
             // 12412, and the partition ports are then not reported, so a connection error ends
             // the check before them.
             krb_test::wire(pex_lp_ff(w, "src", 0), pad, static_cast<DB_INPUT_PORT_TYPE>(3649));
             return pad;
         },
         {12412}, false},
        {"legal output pin", false, [](PEX_LP_WORLD& w) { return w.pin("a", "out"); }, {}, true},
    };
    return cases;
}

} // namespace

TEST(PexAtomLegalityPlugin, CasesPostTheirMessagesInOrder)
{
    for (const PEX_LP_CASE& c : pex_lp_cases()) {
        SCOPED_TRACE(c.name);
        // A new world per row lets the rows reuse names such as "a" and keeps registries and
        // design apart. Its destructor runs at the end of each pass.
        PEX_LP_WORLD w(c.miradonte ? DEV_FAMILY_MIRADONTE : DEV_FAMILY_KORVEL);
        KRB_ATOM_NODE* atom = c.build(w);
        std::vector<int> ids;
        EXPECT_EQ(w.check(atom, ids), c.legal);
        EXPECT_EQ(ids, c.ids);
    }
}

TEST(PexAtomLegalityPlugin, MessageTextsNameThePinAndValues)
{
    PEX_LP_WORLD w;
    KRB_ATOM_NODE* pad = w.pin("top|data[3]", "out");
    PEX_LP_WORLD::set_int(w.atom("top|data[3]~obuf"), 285, 4);
    std::vector<int> ids;
    EXPECT_FALSE(w.check(pad, ids));
    // ASSERT and not EXPECT, since the next statement indexes the first text.
    ASSERT_EQ(w.texts.size(), 1u);
    // The message names the pin by its full hierarchical name, without the "~obuf" suffix of the
    // atom that holds the setting. The standard's name comes from the library so that the test
    // does not fix its spelling.
    EXPECT_EQ(w.texts[0], "Slew Rate logic option is set to 4 for pin top|data[3], but setting is not supported by "
                          "I/O standard " + std::string(kolv_get_user_string(static_cast<DEV_IO_STANDARD_ENUM>(PEX_LP_SE))));
}

TEST(PexAtomLegalityPlugin, SwitchesAndFamilies)
{
    {
        PEX_LP_WORLD w;
        // Set after the world has registered the plug-ins, so the switch must take effect when a
        // check runs, not at registration. The pad has no input buffer, the fault that posts 12409
        // in the table.
        cfg_set_on("skip_pex_atom_legality_checks");
        KRB_ATOM_NODE* pad = w.add(KRB_ATOM_KORVEL_IO_PAD_ENUM, "a");
        pad->set_bit(KRB_IO_TYPE_INPUT);
        std::vector<int> ids;
        EXPECT_TRUE(w.check(pad, ids));
        EXPECT_TRUE(ids.empty());
        // Nothing is built for a check that is skipped.
        PEX_ATOM_KZ_LEGALITY_PLUGIN plugin;
        // The plug-in is called directly here because the checker does not show its internal
        // state. A null utility proves that it returned before setting anything up.
        HEP_ATOM_LEGALITY legality(w.ns.get(), DEV_FAMILY_KORVEL);
        EXPECT_TRUE(plugin.check(&legality, pad));
        EXPECT_EQ(plugin.get_io_standard_util(), nullptr);
    }
    {
        PEX_LP_WORLD w;
        cfg_set_on("hep_map_skip_pseudo_diff_check");
        KRB_ATOM_NODE* d = pex_lp_pdo(w);
        // Feedthrough without a lane would post 12604; the switch drops the primitive's check as a
        // whole.
        PEX_LP_WORLD::set_bool(d, 556, true);
        std::vector<int> ids;
        EXPECT_TRUE(w.check(d, ids));
        EXPECT_TRUE(ids.empty());
    }
    {
        PEX_LP_WORLD w;
        cfg_set_on("pex_skip_serpar_buffer_check");
        KRB_ATOM_NODE* pad = w.pin("a", "bidir");
        // Only bit 0 of the input buffer's bus is driven and the output buffer's has no source, so
        // the buses differ. The pad is checked and not its output buffer, so the missing output
        // enable does not post 12620 here.
        krb_test::wire(pex_lp_ff(w, "x", 0), w.atom("a~ibuf"), static_cast<DB_INPUT_PORT_TYPE>(392), 0);
        std::vector<int> ids;
        EXPECT_TRUE(w.check(pad, ids));
        EXPECT_TRUE(ids.empty());
    }
    {
        // A Drumwellis input buffer is checked like a Korvel one; a
        // Drumwellis pad is no type of the plug-in.
        PEX_LP_WORLD w;
        KRB_ATOM_NODE* ibuf = w.add(KRB_ATOM_DRUMWELLIS_IO_IBUF_ENUM, "d~ibuf");
        // A flip-flop stands where the pad should be. The buffer has a driver, but not a pad, and
        // that gives the same 12406 as an output buffer with no pad.
        krb_test::wire(w.add(KRB_ATOM_FF_ENUM, "notpad"), ibuf, DB_DATA);
        PEX_ATOM_KZ_LEGALITY_PLUGIN plugin;
        HEP_ATOM_LEGALITY legality(w.ns.get(), DEV_FAMILY_KORVEL);
        MSG_CAPTURE capture;
        EXPECT_FALSE(plugin.check(&legality, ibuf));
        ASSERT_EQ(capture.messages.size(), 1u);
        EXPECT_EQ(capture.messages[0].id, 12406);
        EXPECT_EQ(internal_error_of([&] { plugin.check(&legality, w.add(KRB_ATOM_MIRADONTE_IO_PAD_ENUM, "m")); }),
                  "Unsupported atom type");
    }
    {
        // The Miradonte plug-in knows only families 15 and 47.
        PEX_LP_WORLD w(DEV_FAMILY_KORVEL);
        KRB_ATOM_NODE* pad = w.add(KRB_ATOM_MIRADONTE_IO_PAD_ENUM, "m");
        pad->set_bit(KRB_IO_TYPE_INPUT);
        std::vector<int> ids;
        // The pad's type selects the Miradonte plug-in while the design is Korvel. It has no I/O
        // standard utility for that family and stops with an internal error instead of returning a
        // verdict.
        EXPECT_EQ(internal_error_of([&] { w.check(pad, ids); }), "m_io_standard_util != NULL");
    }
}

TEST(PexAtomLegalityPlugin, RegistersOncePerLibraryAndFollowsTheDevice)
{
    PEX_LP_WORLD w;
    EXPECT_EQ(HEP_ATOM_LEGALITY::get_num_plugins(), 2);
    // The constructor has already loaded the plug-ins, so this is a second load; it must leave the
    // count alone, or atoms would be checked and reported twice.
    PEX::load_hep_atom_legality_plugin();
    EXPECT_EQ(HEP_ATOM_LEGALITY::get_num_plugins(), 2);

    // A pad is checked once (one plug-in for its type) and the tables follow
    // a newly current device: on a device without the standard the check
    // stops instead of judging the pin by the first device's tables.
    KRB_ATOM_NODE* pad = w.pin("a", "out", PEX_LP_IN_ONLY);
    std::vector<int> ids;
    EXPECT_FALSE(w.check(pad, ids));
    EXPECT_EQ(ids, std::vector<int>{12667});

    PEX_TEST_DEVICE other(DEV_FAMILY_KORVEL);
    // Not limited to inputs here.
    other.add_standard(PEX_LP_IN_ONLY, 12)->set_int_data(DEV_IO_STANDARD_DESC_INT_CURRENT_SET_DEFAULT, 12);
    other.add_pad({});
    // From here the second device is the current one, though the world and its pad are unchanged.
    // The pad still carries the number PEX_LP_IN_ONLY, which now leads to a description without
    // the input-only flag.
    other.install();
    ids.clear();
    // The same pad that failed with 12667 now passes. A plug-in that kept the first device's
    // tables would still refuse it.
    EXPECT_TRUE(w.check(pad, ids));
    EXPECT_TRUE(ids.empty());
}
