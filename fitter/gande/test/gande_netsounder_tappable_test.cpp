/*
 * Checks which signals update_oterm_zal_instance_tappable_flags marks as reachable by a debug
 * tool, and what it writes to gande_vux_tappable.echo. A case builds atoms, fan-outs and routing
 * in a DESIGN, gives route elements a kind and class through TEST_NETSOUNDER, runs the update,
 * then reads the flag on the output's instance name or the echo file. With a routing alone, the
 * stitched network decides; after bind(), the routing-element netlist does. Switches, the design
 * root, the clock utility and the working directory are process-wide, so guards or explicit calls
 * restore them between cases.
 */
#include "fitter/gande/gande_netsounder_impl.h"

#include "comp_tov/tov_root.h"
#include "db_krb_atom/krb_atom_factory.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_atom/krb_atom_type.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_krb_re/krb_re_netlist.h"
#include "db_krb_re/krb_re_routing.h"
#include "db_krb_re/krb_re_routing_modifier.h"
#include "db_krb_re/krb_re_stitched_network.h"
#include "db_zal/zal_instance_name.h"
#include "db_zal/zal_namespace.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_msg/msg_internal_error.h"
#include "vrl_muv/muv_clock_util.h"
#include "vrl_roz/roz_netlist.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

constexpr int WIRE_H = 43;    // a horizontal wire kind
constexpr int LOCAL_WIRE = 7; // any other kind

// Element kinds are the route-graph ids' own table; classes by kind.
class TEST_NETSOUNDER : public GANDE_NETSOUNDER_IMPL {
public:
  using GANDE_NETSOUNDER_IMPL::GANDE_NETSOUNDER_IMPL;
  // An element goes through two lookups, id to kind and kind to class: with kinds {100: 2} and
  // classes {2: 1}, element 100 has class 1. An id without an entry has kind -1, and a kind
  // without an entry has class 0.
  std::map<std::uint32_t, int> kinds;
  std::map<int, int> classes;
  // Holds atom addresses; a case fills it before the update runs.
  std::set<const KRB_ATOM_NODE *> in_pipeline_block;

protected:
  bool is_in_pipeline_block(const KRB_ATOM_NODE *atom) const override {
    return in_pipeline_block.count(atom) != 0;
  }
  int get_element_kind(std::uint32_t id) const override {
    auto it = kinds.find(id);
    return it == kinds.end() ? -1 : it->second;
  }
  int get_element_class(int kind) const override {
    auto it = classes.find(kind);
    return it == classes.end() ? 0 : it->second;
  }
};

// A small design: atoms with named output terminals, one partition over
// their namespace, and a chip whose routing the case builds.
struct DESIGN {
  // Members are destroyed in reverse order, so the modifier goes before the chip, which owns the
  // routing that the modifier edits.
  ZAL_NAMESPACE ns{"top"};
  KRB_ATOM_NETLIST netlist;
  KRB_CHIP_DB_ENTRY chip;
  KRB_RE_ROUTING *routing = nullptr;
  std::unique_ptr<KRB_RE_ROUTING_MODIFIER> modifier;

  DESIGN() {
    // The design root is shared by the whole process, so anything left there by an earlier test is
    // dropped before this design is added.
    TOV_ROOT::get()->reset();
    TOV_DESIGN *design = TOV_ROOT::get()->create_design("", &ns);
    design->create_partition("top", nullptr, nullptr);
    auto owned = std::make_unique<KRB_RE_ROUTING>();
    // Taken before the move, after which `owned` is null. The chip owns the routing from then on
    // and this pointer only borrows it.
    routing = owned.get();
    chip.adopt_routing(std::move(owned), nullptr);
    modifier = std::make_unique<KRB_RE_ROUTING_MODIFIER>(routing, "test");
  }
  // The body runs before the members are destroyed, so the root lets go of its design while the
  // namespace it was given by address still exists.
  ~DESIGN() { TOV_ROOT::get()->reset(); }

  KRB_ATOM_NODE *atom(KRB_ATOM_TYPE type, const std::string &name) {
    KRB_ATOM_NODE *node = KRB_ATOM_FACTORY::create_node(type, false);
    node->set_instance_name(name);
    netlist.add_node(node);
    return node;
  }
  KRB_ATOM_OTERM *oterm(KRB_ATOM_NODE *node, int usage, bool named = true) {
    // Created with the first output type of the atom and then given the usage the case wants, so
    // usages 10 and 44 can both be tried on one atom type. The port type stays what route() reads
    // to identify the driver. A terminal whose mark is to be read must be named, because the flag
    // sits on the instance name; atom r1 gets a name containing r1~out.
    KRB_ATOM_OTERM *o =
        node->create_oterm_by_type(node->get_type_info().outputs.front());
    o->set_usage_as(static_cast<DB_OUTPUT_PORT_TYPE>(usage));
    if (named)
      o->set_instance_name(
          ns.get_root()->create_child(node->get_string_hpath() + "~out"));
    return o;
  }
  // Returns the input so that a case can make it global or hand it to a clock.
  KRB_ATOM_ITERM *sink(KRB_ATOM_OTERM *from, KRB_ATOM_NODE *to, int usage = 0) {
    KRB_ATOM_ITERM *i =
        to->create_iterm_by_type(to->get_type_info().ordered_inputs.front());
    i->set_usage_as(static_cast<DB_INPUT_PORT_TYPE>(usage));
    from->insert_fanout(i);
    return i;
  }
  // A routed tree: the driver leaves by the first element, each further
  // element follows the one before.
  void route(KRB_ATOM_OTERM *from, const std::vector<int> &chain) {
    // The chain needs at least one element. {100, 101} makes 100 a root with the driver's terminal
    // attached, and 101 its child; {100} is a tree of the root alone.
    KRB_RE_ROUTING_NODE node = modifier->append_root(chain.front());
    modifier->attach_term(
        node,
        KRB_RE_TERM_REF{from->get_node()->get_id(),
                        static_cast<int>(from->get_port_type()), 0, true});
    for (std::size_t i = 1; i < chain.size(); ++i)
      node = modifier->append_child(node, chain[i]);
  }
  // Binds the routing to the netlist, for the pass over the netlist.
  void bind() {
    // Called after the case has added its sinks and routes. The atoms are attached to the routing
    // before the fan-outs are linked, and the chip is given the netlist last.
    auto re = std::make_unique<KRB_RE_NETLIST>();
    KRB_RE_NETLIST *raw = re.get();
    routing->attach_atom_netlist(&netlist, raw);
    krb_re_link_fanouts(*routing, raw);
    chip.set_re_netlist(raw);
    m_re = std::move(re);
  }
  // Owns the netlist that the chip knows only by raw pointer, so it has to live as long as the
  // chip is being queried.
  std::unique_ptr<KRB_RE_NETLIST> m_re;
};

// Reads the stored flag and computes nothing, so the answer is meaningful only after an update.
bool tapped(const KRB_ATOM_OTERM *o) {
  return GANDE_NETSOUNDER_IMPL::is_tappable(o->get_instance_name());
}

// A logic-cell output routed over two elements of the given classes (the
// pass over the stitched network).
bool network_mark(DESIGN &d, TEST_NETSOUNDER &n, int first_class,
                  int second_class) {
  // The two elements get different kinds so that each can have its own class: network_mark(d, n,
  // 8, 1) puts class 8 at the root, element 100, and class 1 behind it at element 101.
  KRB_ATOM_OTERM *o = d.oterm(d.atom(KRB_ATOM_LCELL_COMB_ENUM, "a"), 10);
  d.route(o, {100, 101});
  n.kinds = {{100, 2}, {101, 3}};
  n.classes = {{2, first_class}, {3, second_class}};
  n.update_oterm_zal_instance_tappable_flags();
  return tapped(o);
}

// A carry output routed over a local element and then one of kind SECOND
// (the pass over the routing-element netlist).
bool carry_mark(DESIGN &d, TEST_NETSOUNDER &n, int second_kind) {
  // Usage 44 is the one whose route is examined here. Element 100 is local in both cases, so the
  // answer turns on element 101: kind 43 gives a mark, kind 7 does not. bind() comes after the
  // sink and the route so that it sees both.
  KRB_ATOM_OTERM *o = d.oterm(d.atom(KRB_ATOM_LCELL_COMB_ENUM, "a"), 44);
  d.sink(o, d.atom(KRB_ATOM_LCELL_COMB_ENUM, "b"));
  d.route(o, {100, 101});
  d.bind();
  n.kinds = {{100, LOCAL_WIRE}, {101, second_kind}};
  n.update_oterm_zal_instance_tappable_flags();
  return tapped(o);
}

// Resets the configuration at both ends of a scope, so a case starts from the defaults and leaves
// no switch set, even when it ends by an exception or a failed assertion.
struct SWITCHES {
  SWITCHES() { cfg_reset_for_test(); }
  ~SWITCHES() { cfg_reset_for_test(); }
};

} // namespace

TEST(GandeNetsounderTappable, MarksWhatTheRoutingLetsADebugToolReach) {
  struct CASE {
    const char *what;
    std::function<bool(DESIGN &, TEST_NETSOUNDER &)>
        run; // the mark of the oterm under test
    bool expected;
  };
  // In the network cases class 1 reaches a driver, class 8 ahead of it blocks the way, and 2 and 7
  // do neither. With (7, 1) the root is passed over and element 101 gives the mark; with (8, 1)
  // the same element 101 no longer counts; with (2, 7) nothing reaches.
  const std::vector<CASE> cases = {
      {"probe everything marks named oterms without routing",
       [](DESIGN &d, TEST_NETSOUNDER &n) {
         // The case adds no route, so the mark can come only from this switch.
         cfg_set_on("netsounder_allow_probing_all_signal");
         KRB_ATOM_NODE *a = d.atom(KRB_ATOM_LCELL_COMB_ENUM, "a");
         KRB_ATOM_OTERM *o = d.oterm(a, 10);
         n.update_oterm_zal_instance_tappable_flags();
         return tapped(o);
       },
       true},
      {"no routing information clears an old mark",
       [](DESIGN &d, TEST_NETSOUNDER &n) {
         KRB_ATOM_OTERM *o = d.oterm(d.atom(KRB_ATOM_LCELL_COMB_ENUM, "a"), 10);
         // Set by hand first, so that a false result shows the update clearing a flag and not
         // merely failing to set one.
         o->get_instance_name()->get_flags().set_flag(
             GANDE_NETSOUNDER_IMPL::VUX_TAPPABLE);
         n.update_oterm_zal_instance_tappable_flags();
         return tapped(o);
       },
       false},
      {"network: a reaching class marks the driver",
       [](DESIGN &d, TEST_NETSOUNDER &n) { return network_mark(d, n, 7, 1); },
       true},
      {"network: class 8 before class 1 blocks the tree",
       [](DESIGN &d, TEST_NETSOUNDER &n) { return network_mark(d, n, 8, 1); },
       false},
      {"network: only neutral elements",
       [](DESIGN &d, TEST_NETSOUNDER &n) { return network_mark(d, n, 2, 7); },
       false},
      {"network: a driver of a global input is never marked",
       [](DESIGN &d, TEST_NETSOUNDER &n) {
         KRB_ATOM_OTERM *o = d.oterm(d.atom(KRB_ATOM_LCELL_COMB_ENUM, "a"), 10);
         // The route below ends in a class 1 element, which would otherwise mark the driver; the
         // global input on its fan-out overrides that.
         d.sink(o, d.atom(KRB_ATOM_FF_ENUM, "r"))->set_global();
         d.route(o, {100});
         n.kinds = {{100, 2}};
         n.classes = {{2, 1}};
         n.update_oterm_zal_instance_tappable_flags();
         return tapped(o);
       },
       false},
      {"netlist: a carry output whose route reaches a wire",
       [](DESIGN &d, TEST_NETSOUNDER &n) { return carry_mark(d, n, WIRE_H); },
       true},
      {"netlist: a carry output whose route stays local",
       [](DESIGN &d, TEST_NETSOUNDER &n) {
         return carry_mark(d, n, LOCAL_WIRE);
       },
       false},
      {"netlist: usage 10 with one fan-out into a non-LUTRAM atom, no route "
       "check",
       [](DESIGN &d, TEST_NETSOUNDER &n) {
         KRB_ATOM_NODE *a = d.atom(KRB_ATOM_LCELL_COMB_ENUM, "a");
         KRB_ATOM_OTERM *o = d.oterm(a, 10);
         d.sink(o, d.atom(KRB_ATOM_LCELL_COMB_ENUM, "b"));
         KRB_ATOM_OTERM *other =
             d.oterm(d.atom(KRB_ATOM_LCELL_COMB_ENUM, "c"), 44);
         d.route(other, {200}); // the netlist is not empty, yet o is unrouted
         d.bind();
         n.update_oterm_zal_instance_tappable_flags();
         return tapped(o);
       },
       true},
      {"netlist: a register in mode 393 is never marked",
       [](DESIGN &d, TEST_NETSOUNDER &n) {
         KRB_ATOM_NODE *r = d.atom(KRB_ATOM_FF_ENUM, "r");
         // Element 100 gets the wire kind below, so the route cannot be what denies the mark; the
         // mode is.
         r->set_mode(393);
         KRB_ATOM_OTERM *o = d.oterm(r, 10);
         d.sink(o, d.atom(KRB_ATOM_LCELL_COMB_ENUM, "b"));
         d.route(o, {100});
         d.bind();
         n.kinds = {{100, WIRE_H}};
         n.update_oterm_zal_instance_tappable_flags();
         return tapped(o);
       },
       false},
  };
  for (const CASE &c : cases) {
    SCOPED_TRACE(c.what);
    // Declared first and so destroyed last: the design and the netsounder live entirely under this
    // case's switches.
    SWITCHES switches;
    DESIGN design;
    TEST_NETSOUNDER netsounder(&design.netlist, &design.chip);
    EXPECT_EQ(c.run(design, netsounder), c.expected);
  }
}

namespace {

// Runs the body inside a fresh directory, for the echo file.
struct IN_TEMP_DIR {
  // The process id keeps test programs that run at the same time out of each other's directory.
  std::filesystem::path dir = std::filesystem::temp_directory_path() /
                              ("veltrim_tappable_" + std::to_string(::getpid()));
  // Saved by the member initializer, before the constructor body changes the directory. The echo
  // file is opened by a relative name, so it lands wherever the process currently is.
  std::filesystem::path old = std::filesystem::current_path();
  IN_TEMP_DIR() {
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
  }
  ~IN_TEMP_DIR() {
    // The process leaves the directory before it is removed. A failed removal is ignored, since an
    // exception thrown out of a destructor would end the program.
    std::filesystem::current_path(old);
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
};

std::vector<std::string> echo_lines() {
  // A file that was not written gives an empty list, so callers check the size before they index
  // it.
  std::ifstream in("gande_vux_tappable.echo");
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

// Clocks as the timing netlist shows them: the clock's node leads over a
// plain edge to the node of the clock's source oterm, whose edges go into
// the registers' global clock inputs.
struct CLOCKS {
  ROZ_NETLIST roz;
  // A unique_ptr because the test moves it into the global slot; clocks must be added before that
  // move, which leaves it null. The nodes stay in `roz`, so this object has to outlive the time
  // the utility is installed.
  std::unique_ptr<MUV_CLOCK_UTIL> util = std::make_unique<MUV_CLOCK_UTIL>();
  void add(const std::string &name, KRB_ATOM_OTERM *source,
           const std::vector<KRB_ATOM_ITERM *> &clock_inputs) {
    // For clk_a with two inputs this builds clk_a, then clk_a~pin, then two nodes both named
    // clk_a~reg. The first edge carries no input terminal; the edges to the registers carry
    // theirs, through which a global clock input can be recognised.
    ROZ_NODE *clock = roz.create_node(name);
    ROZ_NODE *pin = roz.create_node(name + "~pin");
    roz.create_edge(clock, pin, nullptr);
    util->set_node_oterm(pin, source);
    for (KRB_ATOM_ITERM *iterm : clock_inputs)
      roz.create_edge(pin, roz.create_node(name + "~reg"), iterm);
    util->add_clock(name, {clock});
  }
};

} // namespace

TEST(GandeNetsounderTappable, EchoFileWithTheExistingClockListsWhatItClocks) {
  IN_TEMP_DIR temp;
  auto run = [](const std::string &name_a) {
    SWITCHES switches;
    cfg_set_value("gande_print_vux_tappable", "5");
    cfg_set_on("gande_print_vux_tappable_use_existing_clk");
    DESIGN d;
    TEST_NETSOUNDER n(&d.netlist, &d.chip);
    // All four route elements have class 1, so r1, r2, r3 and x are all reachable. What the file
    // leaves out is then due to the choice of clock and not to routing.
    n.kinds = {{100, 2}, {101, 2}, {102, 2}, {103, 2}};
    n.classes = {{2, 1}};
    KRB_ATOM_OTERM *clk_a = d.oterm(d.atom(KRB_ATOM_LCELL_COMB_ENUM, "ca"), 10);
    KRB_ATOM_OTERM *clk_b = d.oterm(d.atom(KRB_ATOM_LCELL_COMB_ENUM, "cb"), 10);
    std::vector<KRB_ATOM_ITERM *> by_a, by_b;
    int route_id = 100;
    auto reg = [&](const char *name, KRB_ATOM_OTERM *clock,
                   std::vector<KRB_ATOM_ITERM *> &inputs) {
      KRB_ATOM_NODE *r = d.atom(KRB_ATOM_FF_ENUM, name);
      // The post-increment gives each register an element of its own: r1 gets 100, r2 101 and r3
      // 102, leaving 103 for x.
      d.route(d.oterm(r, 10), {route_id++});
      KRB_ATOM_ITERM *in = d.sink(clock, r);
      // Needed for the clock to be found: a source that reaches registers through plain inputs
      // alone ends in the clk_oterm condition tested below.
      in->set_global();
      inputs.push_back(in);
    };
    reg("r1", clk_a, by_a);
    reg("r2", clk_a, by_a);
    reg("r3", clk_b, by_b);
    d.route(d.oterm(d.atom(KRB_ATOM_LCELL_COMB_ENUM, "x"), 10), {route_id++});
    CLOCKS clocks;
    // clk_b is added first but clocks one register, while clk_a clocks two and heads the file, so
    // the order of adding does not decide.
    clocks.add("clk_b", clk_b, by_b);
    clocks.add(name_a, clk_a, by_a);
    muv_set_clock_util(std::move(clocks.util));
    n.update_oterm_zal_instance_tappable_flags();
    // Taken out of the global slot before `clocks` goes out of scope, because the utility refers
    // to nodes held there.
    muv_set_clock_util(nullptr);
    std::vector<std::string> lines = echo_lines();
    // The clock line stays first and the rest is sorted, since the order of the signals is not
    // under test. An empty list is skipped because begin() + 1 would be invalid on it.
    if (!lines.empty())
      std::sort(lines.begin() + 1, lines.end());
    return lines;
  };
  const std::vector<std::string> named = run("clk_a");
  // The clock line plus r1 and r2. The print count of 5 leaves room for more, yet r3, clocked by
  // clk_b, and x, which has no clock, are absent.
  ASSERT_EQ(named.size(), 3u);
  EXPECT_EQ(named[0], "CLOCK,clk_a");
  EXPECT_NE(named[1].find("r1~out"), std::string::npos) << named[1];
  EXPECT_NE(named[2].find("r2~out"), std::string::npos) << named[2];
  // A clock without a name is known by its oterm's path.
  const std::vector<std::string> unnamed = run("");
  ASSERT_FALSE(unnamed.empty());
  EXPECT_NE(unnamed[0].find("CLOCK,"), std::string::npos);
  EXPECT_NE(unnamed[0].find("ca"), std::string::npos) << unnamed[0];
}

// Each case names the condition text expected in the internal error, so rewording a condition in
// the netsounder breaks the comparison here.
TEST(GandeNetsounderTappable, ClockSelectionStopsOnAMissingOrBrokenClock) {
  struct CASE {
    const char *condition;
    std::function<void(DESIGN &, CLOCKS &)> build; // null: no utility
  };
  const std::vector<CASE> cases = {
      {"clock_util", nullptr},
      {"clk_roz_nodes.size() == 1",
       [](DESIGN &, CLOCKS &c) {
         c.util->add_clock("two", {c.roz.create_node("a"), c.roz.create_node("b")});
       }},
      {"clk_oterm != nullptr",
       [](DESIGN &d, CLOCKS &c) {
         // The clock reaches a register only through a plain input.
         KRB_ATOM_OTERM *o = d.oterm(d.atom(KRB_ATOM_LCELL_COMB_ENUM, "c"), 10);
         c.add("plain", o, {d.sink(o, d.atom(KRB_ATOM_FF_ENUM, "r"))});
       }},
  };
  IN_TEMP_DIR temp;
  for (const CASE &c : cases) {
    SCOPED_TRACE(c.condition);
    SWITCHES switches;
    cfg_set_value("gande_print_vux_tappable", "1");
    cfg_set_on("gande_print_vux_tappable_use_existing_clk");
    DESIGN d;
    TEST_NETSOUNDER n(&d.netlist, &d.chip);
    // Gives the update some routing to work on, so that it gets as far as choosing a clock.
    d.route(d.oterm(d.atom(KRB_ATOM_LCELL_COMB_ENUM, "x"), 10), {100});
    CLOCKS clocks;
    if (c.build) {
      c.build(d, clocks);
      // With a null `build` nothing is installed, and the global slot is still empty because
      // earlier runs cleared it; that is the clock_util case.
      muv_set_clock_util(std::move(clocks.util));
    }
    // Stays empty when nothing is thrown, which matches none of the expected conditions and so
    // fails the case.
    std::string seen;
    try {
      n.update_oterm_zal_instance_tappable_flags();
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION &e) {
      seen = e.condition();
    }
    // Outside the try block, so it runs whether or not the update threw, and before `clocks` is
    // destroyed.
    muv_set_clock_util(nullptr);
    EXPECT_EQ(seen, c.condition);
  }
}

TEST(GandeNetsounderTappable,
     EchoFileListsAtMostThePrintCountSkippingNonRegistersWhenAsked) {
  IN_TEMP_DIR temp;
  auto lines_of = [](bool ff_only) {
    SWITCHES switches;
    cfg_set_value("gande_print_vux_tappable", "5");
    if (ff_only)
      cfg_set_on("gande_print_vux_tappable_ff_only");
    DESIGN d;
    TEST_NETSOUNDER n(&d.netlist, &d.chip);
    n.kinds = {{100, 2}, {101, 2}, {102, 2}};
    n.classes = {{2, 1}};
    d.route(d.oterm(d.atom(KRB_ATOM_LCELL_COMB_ENUM, "a"), 10), {100});
    d.route(d.oterm(d.atom(KRB_ATOM_FF_ENUM, "r"), 10), {101});
    d.route(d.oterm(d.atom(KRB_ATOM_LCELL_COMB_ENUM, "c"), 10), {102});
    n.update_oterm_zal_instance_tappable_flags();
    return echo_lines();
  };
  // Three signals are marked and the limit is 5, so all three are listed, with no clock line
  // because the existing-clock switch is off. The second run leaves one line where the first left
  // three, so the file is replaced and not appended to.
  const std::vector<std::string> all = lines_of(false);
  const std::vector<std::string> ff = lines_of(true);
  // A link planted at the file's name is not followed.
  std::filesystem::remove("gande_vux_tappable.echo");
  // The temporary stream closes at the end of the statement, so the text is in the file before the
  // link is made and the update runs.
  std::ofstream("target.txt") << "keep\n";
  std::filesystem::create_symlink("target.txt", "gande_vux_tappable.echo");
  // The returned lines do not matter here; the check is that target.txt still holds its text
  // afterwards.
  lines_of(false);
  std::ifstream target("target.txt");
  std::string kept;
  std::getline(target, kept);

  EXPECT_EQ(all.size(), 3u);
  ASSERT_EQ(ff.size(), 1u);
  EXPECT_NE(ff[0].find("r~out"), std::string::npos) << ff[0];
  EXPECT_EQ(kept, "keep");
}

TEST(GandeNetsounderTappable, MarkedPipelineRegistersAreTappableOutsideTheirBlocks) {
  auto run = [](bool switch_on) {
    SWITCHES switches;
    // The switch is only ever turned off, so run(true) also shows that it is on by default.
    if (!switch_on)
      cfg_set_off("gande_set_tappable_utpl");
    DESIGN d;
    TEST_NETSOUNDER n(&d.netlist, &d.chip);
    // Something routed, so the network pass runs.
    d.route(d.oterm(d.atom(KRB_ATOM_LCELL_COMB_ENUM, "x"), 10), {100});
    // These registers get no route, so the bit set here is what can earn them a mark.
    auto reg = [&](const char *name) {
      KRB_ATOM_NODE *r = d.atom(KRB_ATOM_FF_ENUM, name);
      r->set_bit(KRB_ATOM_BITS_UTPL_MARKED);
      return d.oterm(r, 10);
    };
    KRB_ATOM_OTERM *free_reg = reg("free");
    KRB_ATOM_OTERM *in_block = reg("block");
    n.in_pipeline_block.insert(in_block->get_node());
    KRB_ATOM_OTERM *to_lutram = reg("lutram");
    // This register carries the bit as well; its fan-out into a LUTRAM atom is what denies the
    // mark.
    d.sink(to_lutram, d.atom(KRB_ATOM_MIRADONTE_LUTRAM_ENUM, "ram"));
    // The control: same atom type and usage as the others, but without the bit.
    KRB_ATOM_OTERM *unmarked = d.oterm(d.atom(KRB_ATOM_FF_ENUM, "plain"), 10);
    n.update_oterm_zal_instance_tappable_flags();
    return std::vector<bool>{tapped(free_reg), tapped(in_block),
                             tapped(to_lutram), tapped(unmarked)};
  };
  EXPECT_EQ(run(true), (std::vector<bool>{true, false, false, false}));
  // With the switch off even the free register loses its mark, so its mark in the run above came
  // from this rule and not from the network pass.
  EXPECT_EQ(run(false), (std::vector<bool>{false, false, false, false}));
}
