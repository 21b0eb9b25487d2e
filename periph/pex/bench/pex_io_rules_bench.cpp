// Speed of the I/O rules report on generated designs of 2000 and 4000 pins
// (40% inputs, 40% outputs, 20% bidirectional, each with its buffers) on a
// part with as many pads in banks of 48, every pin exactly placed on a pad
// (pads handed out in an order unlike the pins'), a tenth of them with a
// current-strength setting, and the part's six rules. The whole report runs
// as the fitter runs it: rules built, pins collected and evaluated, the
// three tables written into the compile's report. The aim is at most 2.5x
// the time for twice the pins; the line after Google Benchmark's table
// prints both medians and the ratio.
#include "comp_zof_facade/cmp_facade.h"
#include "db_hep/hep_atom_io.h"
#include "db_krb_atom/krb_atom_netlist_all.h"
#include "db_zal/zal.h"
#include "koj_lof/lof_interface.h"
#include "periph/pex/pex_io_entry_points.h"
#include "periph_marku/marku_defaults.h"
#include "periph_marku/marku_env.h"
#include "periph_zud/zud_device.h"
#include "periph_zud/zud_location.h"
#include "periph_zud/zud_region.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_pad.h"
#include "vlg_dev/dev_pad_info.h"
#include "vlg_yust/yust_utility.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// Used both for the part's only I/O standard descriptor and for every pin's standard setting, so
// each pin asks for a standard that its pad offers.
constexpr int PEX_RULES_BENCH_SE = 5;

// Answers the placement queries straight from a map keyed by atom id, so a pin counts as exactly
// placed without any location assignment in the design. Only pads are entered; for a buffer atom
// both yes/no queries return false and the region comes back default-constructed.
class PEX_RULES_BENCH_CONSTRAINTS : public MARKU_DEFAULT_LOCATION_CONSTRAINTS {
public:
    PEX_RULES_BENCH_CONSTRAINTS() : MARKU_DEFAULT_LOCATION_CONSTRAINTS(nullptr) {}
    bool is_user_hard_constraint_exact(const KRB_ATOM_NODE* atom) override { return at.count(atom->get_id()) != 0; }
    bool has_user_hard_constraint(const KRB_ATOM_NODE* atom) override { return at.count(atom->get_id()) != 0; }
    void get_atom_region_constraint(const KRB_ATOM_NODE* atom, ZUD_REGION_CONSTRAINT& region) override
    {
        // Looks up with find because operator[] would insert a null entry for an unknown atom, and
        // the two count-based queries would then report that atom as constrained.
        const auto it = at.find(atom->get_id());
        region = it == at.end() ? ZUD_REGION_CONSTRAINT() : ZUD_REGION_CONSTRAINT(it->second, ZUD_SYMBOL::NULL_VALUE);
    }
    std::map<int, ZUD_LOCATION*> at;
};

// Holds everything one report run needs. The environment and the current device are global, so
// only one design may be alive at a time; the next must be made after this one is destroyed.
struct PEX_RULES_BENCH_DESIGN {
    std::unique_ptr<ZAL_NAMESPACE> ns = std::make_unique<ZAL_NAMESPACE>("top");
    std::unique_ptr<KRB_ATOM_NETLIST> netlist = std::make_unique<KRB_ATOM_NETLIST>();
    std::unique_ptr<CMP_FACADE> cmp = std::make_unique<CMP_FACADE>("bench", ".", "bench");
    PEX_RULES_BENCH_CONSTRAINTS constraints;
    ZUD_DEVICE zud_device;
    std::unique_ptr<HEP_ATOM_IO> io;
    // The destructor body runs before any member is destroyed, so the environment goes while the
    // netlist, constraints and compile it was given still exist.
    ~PEX_RULES_BENCH_DESIGN()
    {
        MARKU_ENV::destroy();
        YUST_UTILITY::reset_for_test();
    }
};

KRB_ATOM_NODE* pex_rules_bench_atom(KRB_ATOM_NETLIST& netlist, KRB_ATOM_TYPE type, const std::string& name)
{
    KRB_ATOM_NODE* atom = KRB_ATOM_FACTORY::create_node(type, false);
    atom->set_instance_name(name);
    // Skips types without outputs, since front() on an empty list is undefined.
    if (!atom->get_type_info().outputs.empty())
        atom->create_oterm_by_type(atom->get_type_info().outputs.front())->set_instance_name(name);
    netlist.add_node(atom, true);
    return atom;
}

// Builds the part first, then the netlist and placement, and the environment last. The report
// takes no arguments and the environment is given pointers into the returned design, so the caller
// must keep that design until the report is done.
std::unique_ptr<PEX_RULES_BENCH_DESIGN> pex_rules_bench_make(int pins)
{
    auto design = std::make_unique<PEX_RULES_BENCH_DESIGN>();
    lof_init_for(DEV_FAMILY_KORVEL);
    auto basic = std::make_unique<DEV_BASIC_INFO>(DEV_FAMILY_KORVEL, DEV_DEVICE_INVALID, DEV_PART_INVALID);
    basic->add_element(DEV_ELEMENT_IO);
    auto pad_info = std::make_unique<DEV_PAD_INFO>();
    DEV_IO_STANDARD_DESC* se = pad_info->add_io_standard_desc("se", static_cast<DEV_IO_STANDARD_ENUM>(PEX_RULES_BENCH_SE));
    se->set_int_data(DEV_IO_STANDARD_DESC_INT_VOLTAGE_TYPE, 12);
    se->set_bool_data(DEV_IO_STANDARD_DESC_BOOL_IS_DEFAULT, true);
    se->set_current_set({static_cast<DEV_CURRENT_STRENGTH_ENUM>(5), static_cast<DEV_CURRENT_STRENGTH_ENUM>(6)});
    // Rounds up so that a partly filled last bank is counted: 2000 pins give 2047 / 48 = 42 banks,
    // the last with 32 pads; 4000 give 84, the last with 16.
    const int banks = (pins + 47) / 48;
    std::vector<std::string> bank_names;
    for (int b = 0; b < banks; ++b) bank_names.push_back("IOBANK_" + std::to_string(b));
    pad_info->set_int_data(4, banks);
    pad_info->set_vec_string_data(0, bank_names);
    for (int p = 0; p < pins; ++p) {
        DEV_PAD* pad = pad_info->add_pad();
        pad->add_io_standard_desc(se);
        // This id ties a pad to its location: pad 7 gets 100007, and the location made for it
        // below carries the same number as payload.
        pad->set_int_data(DEV_PAD_INT_ELEMENT_GLOBAL_ID, 100000 + p);
        pad->set_int_data(2, p / 48);
        pad->set_bool_data(0, true);
    }
    const int kinds[] = {0, 3, 6, 8, 9, 10};
    for (int kind : kinds) {
        DEV_IO_RULE* rule = pad_info->add_io_rule(static_cast<DEV_IO_RULE_ENUM>(kind));
        rule->set_string_data(0, "IO_00000" + std::to_string(kind));
        rule->set_string_data(1, "rule " + std::to_string(kind));
        // Spreads the rules unevenly over three values: kinds 0, 3, 6 and 9 get 0, kind 10 gets 1
        // and kind 8 gets 2.
        rule->set_int_data(1, kind % 3);
        rule->set_int_data(2, 1);
        rule->set_int_data(3, 1);
    }
    // Pads and rules must all be added by here, as the pad info is moved into the device next.
    pad_info->finish();
    YUST_UTILITY::set_current_device(std::make_unique<DEV_DEVICE>("BENCH", std::move(basic), std::move(pad_info),
                                                                  std::make_unique<DEV_PKG_INFO>("BENCH_PKG")));
    design->io.reset(HEP_ATOM_IO::create_util(nullptr, DEV_FAMILY_KORVEL, false));

    KRB_ATOM_NETLIST& netlist = *design->netlist;
    netlist.set_own_all_nodes(true);
    netlist.set_namespace(design->ns.get());
    std::vector<int> pad_order(static_cast<size_t>(pins));
    for (int p = 0; p < pins; ++p) pad_order[static_cast<size_t>(p)] = p;
    // The fixed seed gives the same order for a given pin count on each build, so repeats time the
    // same work. Shuffling a permutation also keeps every pad to exactly one pin.
    std::mt19937 random(7);
    std::shuffle(pad_order.begin(), pad_order.end(), random);
    for (int p = 0; p < pins; ++p) {
        const std::string name = "pin[" + std::to_string(p) + "]";
        KRB_ATOM_NODE* pad = pex_rules_bench_atom(netlist, KRB_ATOM_KORVEL_IO_PAD_ENUM, name);
        // Of each five pins, 0 and 1 are inputs, 2 and 3 outputs, and 4 is both. For 2000 pins
        // that makes 1200 input and 1200 output buffers, or 4400 atoms with the pads.
        const int kind = p % 5;
        const bool input = kind < 2 || kind == 4;
        const bool output = kind >= 2;
        pad->set_bit(input && output ? KRB_IO_TYPE_BIDIR : (input ? KRB_IO_TYPE_INPUT : KRB_IO_TYPE_OUTPUT));
        if (input) {
            KRB_ATOM_NODE* ibuf = pex_rules_bench_atom(netlist, KRB_ATOM_KORVEL_IO_IBUF_ENUM, name + "~ibuf");
            pad->get_preferred_oterm()->insert_fanout(ibuf->create_iterm_by_type(DB_DATA));
        }
        if (output) {
            KRB_ATOM_NODE* obuf = pex_rules_bench_atom(netlist, KRB_ATOM_KORVEL_IO_OBUF_ENUM, name + "~obuf");
            // Here the buffer drives the pad, the reverse of the input case; a bidirectional pad
            // gets both connections.
            obuf->get_preferred_oterm()->insert_fanout(pad->create_iterm_by_type(DB_PAD_IN));
        }
        lof_current_interface()->set_enum_data(pad, LOF_ENUM_IO_STANDARD, PEX_RULES_BENCH_SE);
        // Pins 0, 10, 20 and so on get 7, which is outside the descriptor's set of 5 and 6; the
        // others keep the default.
        design->io->set_current_strength(
            pad, static_cast<DEV_CURRENT_STRENGTH_ENUM>(p % 10 == 0 ? 7 : DEV_CURRENT_STRENGTH_DEFAULT));
        const int pad_index = pad_order[static_cast<size_t>(p)];
        ZUD_LOCATION* location = design->zud_device.create_location(ZUD_SYMBOL::use("PAD"), "P" + std::to_string(pad_index));
        location->set_payload(100000 + pad_index);
        design->constraints.at[pad->get_id()] = location;
    }
    design->cmp->set_cap_inst(design->ns.get());
    MARKU_ENV::destroy();
    MARKU_ENV* env = MARKU_ENV::create(design->cmp.get());
    env->set_family(DEV_FAMILY_KORVEL);
    env->set_netlist(design->netlist.get());
    env->set_location_constraints(&design->constraints);
    return design;
}

// Each repeat gets a fresh design, so no report starts with tables left by an earlier one. The
// time is stored before the design is torn down, which keeps both building and teardown out of it.
double pex_rules_bench_ms(int pins, int repeats)
{
    std::vector<double> times;
    for (int r = 0; r < repeats; ++r) {
        auto design = pex_rules_bench_make(pins);
        const auto start = std::chrono::steady_clock::now();
        PEX::report_io_rules();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    // With 7 repeats this is the fourth smallest time. At least one repeat is needed, since an
    // empty list has no element to read.
    return times[times.size() / 2];
}

void BM_report_io_rules(benchmark::State& state)
{
    const int pins = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto design = pex_rules_bench_make(pins);
        state.ResumeTiming();
        PEX::report_io_rules();
        state.PauseTiming();
        // Destroyed by hand while the clock is stopped; left to the end of the loop body, the
        // teardown would be timed.
        design.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_report_io_rules)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // Measured again apart from the library's runs, so that both medians are at hand for the
    // ratio.
    const double small = pex_rules_bench_ms(2000, 7);
    const double large = pex_rules_bench_ms(4000, 7);
    std::printf("\nI/O rules report, 2000 pins: %.2f ms; 4000 pins: %.2f ms; ratio %.2f (aim at most 2.5)\n", small,
                large, large / small);
    return 0;
}
