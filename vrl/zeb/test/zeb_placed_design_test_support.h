#pragma once
// A small placed design of the Miradonte part MDS20: an input d, two
// single-ended outputs o1 and o2 (1.8 V), and a true differential output
// tt / tt(n) (one buffer for both pads), with assignments of the test's
// choosing.
#include "vlg_dev/dev_pad_info.h"
#include "vlg_wapl/wapl_bundle.h"
#include "vlg_wapl/wapl_chip.h"
#include "zeb_design_test_support.h"

#include <memory>
#include <string>

// One assignment, as a line to append to the design's list.
inline std::string zeb_assign(const std::string& target, const std::string& variable, const std::string& value)
{
    return R"json(, {"target": ")json" + target + R"json(", "variable": ")json" + variable +
           R"json(", "value": ")json" + value + "\"}";
}

class ZebPlacedDesignTest : public ZebDesignTest {
protected:
    // Placed pins ask the configuration-bit chip whether they are of its
    // I/O blocks; an empty one answers for a family without them.
    void SetUp() override
    {
        WAPL_BUNDLE_SINGLETON::create_instance(std::make_unique<WAPL_BUNDLE>(&m_wapl_chip));
    }
    void TearDown() override
    {
        WAPL_BUNDLE_SINGLETON::destroy_instance();
        ZebDesignTest::TearDown();
    }

    static std::string design(const std::string& assignments)
    {
        std::string text = R"json({
  "design": "placed", "part": "MDS20", "top": "placed",
  "netlists": [{"name": "placed", "atoms": [
    {"name": "d", "type": "MIRADONTE_IO_PAD", "direction": "input"},
    {"name": "d~ibuf", "type": "MIRADONTE_IO_IBUF", "inputs": [{"port": "DB_DATA", "from": "d"}]},
    {"name": "r", "type": "FF", "mode": 392, "inputs": [{"port": "DB_DATA_IN", "from": "d~ibuf"}]},
    {"name": "o1~obuf", "type": "MIRADONTE_IO_OBUF", "inputs": [{"port": "DB_BUFFER_IN", "from": "r"}]},
    {"name": "o1", "type": "MIRADONTE_IO_PAD", "direction": "output",
     "inputs": [{"port": "DB_PAD_IN", "from": "o1~obuf"}, {"port": "DB_BUFFER_IN", "from": "r"}]},
    {"name": "o2~obuf", "type": "MIRADONTE_IO_OBUF", "inputs": [{"port": "DB_BUFFER_IN", "from": "r"}]},
    {"name": "o2", "type": "MIRADONTE_IO_PAD", "direction": "output",
     "inputs": [{"port": "DB_PAD_IN", "from": "o2~obuf"}, {"port": "DB_BUFFER_IN", "from": "r"}]},
    {"name": "tt~obuf", "type": "MIRADONTE_IO_OBUF", "inputs": [{"port": "DB_BUFFER_IN", "from": "r"}],
     "outputs": [{"port": "DB_BUFFER_OUT"}, {"port": "DB_BUFFER_OUT_BAR", "name": "tt~obuf(n)"}]},
    {"name": "tt", "type": "MIRADONTE_IO_PAD", "direction": "output",
     "inputs": [{"port": "DB_PAD_IN", "from": "tt~obuf", "from_port": "DB_BUFFER_OUT"}, {"port": "DB_BUFFER_IN", "from": "r"}]},
    {"name": "tt(n)", "type": "MIRADONTE_IO_PAD", "direction": "output",
     "inputs": [{"port": "DB_PAD_IN", "from": "tt~obuf", "from_port": "DB_BUFFER_OUT_BAR"}]}
  ]}],
  "assignments": [{"variable": "DEVICE", "value": "MDS20"})json";
        return text + assignments + "]}";
    }

    // Loads the design with ASSIGNMENTS and places the outputs (tt on
    // IO_1A_0 and tt(n) on IO_1A_1 as LVDS, o1 and o2 on IO_1A_2 and IO_1A_4
    // as LVCMOS 1.8 V). False (with a failure) when that cannot be done.
    bool load_placed(const std::string& assignments)
    {
        load(design(assignments));
        if (m_chip == nullptr) return false;
        const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
        device->get_die_info(); // pads learn their global ids from the die
        const struct {
            const char* atom;
            const char* pad;
            DEV_IO_STANDARD_ENUM io_standard;
        } placed[] = {{"tt", "IO_1A_0", DEV_IO_STANDARD_LVDS},
                      {"tt(n)", "IO_1A_1", DEV_IO_STANDARD_LVDS},
                      {"o1", "IO_1A_2", DEV_IO_STANDARD_LVCMOS_1_8V},
                      {"o2", "IO_1A_4", DEV_IO_STANDARD_LVCMOS_1_8V}};
        for (const auto& p : placed) {
            const DEV_PAD* pad = device->get_pad_info()->get_pad_by_name(p.pad);
            if (pad == nullptr) ADD_FAILURE() << p.pad;
            if (pad == nullptr) return false;
            atom(p.atom)->set_location(IO_ELEMENT, static_cast<unsigned>(pad->get_int_data(DEV_PAD_INT_ELEMENT_GLOBAL_ID)));
            EXPECT_TRUE(lof_current_interface()->set_enum_data(atom(p.atom), LOF_ENUM_IO_STANDARD, p.io_standard));
        }
        return true;
    }

    static constexpr int IO_ELEMENT = 162;
    WAPL_CHIP m_wapl_chip{nullptr, 0, true};
};
