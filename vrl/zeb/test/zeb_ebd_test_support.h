#pragma once
// Fixtures of the board-description reader's tests: the sample files, board
// texts written into a folder of the test's own, and libraries listed
// sub-circuit by sub-circuit.
#include "kfm_msg/msg_sink.h"
#include "vrl/zeb/zeb_ibis_parser.h"
#include "vrl_werbo/werbo_device.h"
#include "vrl_werbo/werbo_library.h"
#include "vrl_werbo/werbo_node.h"
#include "vrl_werbo/werbo_sub_circuit.h"
#include "vrl_werbo/werbo_types.h"
#include "zeb_test_support.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>
#include "h/veltrim_source_dir.h"

inline std::string zeb_ebd_sample(const std::string& name)
{
    return veltrim_source_dir() + "/platform/data/ebd/" + name;
}

// Per sub-circuit "NAME ports P0 P1 ...", then per device "KIND NAME
// TERMINALS... VALUES..." (kind R, C, L or T; "-" for an open terminal).
inline std::vector<std::string> zeb_ebd_describe(const WERBO_WAVSIM_LIBRARY& library)
{
    std::vector<std::string> out;
    for (int s = 0; s < library.get_number_of_sub_circuits(); ++s) {
        const WERBO_WAVSIM_SUB_CIRCUIT* sub = library.get_sub_circuit_by_index(s);
        std::string ports = sub->get_name() + " ports";
        for (int p = 0; p < sub->get_number_of_circuit_port(); ++p) ports += " " + sub->get_port_name_by_index(p);
        out.push_back(ports);
        for (int d = 0; d < sub->get_number_of_devices(); ++d) {
            const WERBO_WAVSIM_DEVICE* device = sub->get_device_by_index(d);
            std::string text;
            switch (device->get_device_type()) {
            case WERBO_DEVICE_RESISTOR: text = "R"; break;
            case WERBO_DEVICE_CAPACITOR: text = "C"; break;
            case WERBO_DEVICE_INDUCTOR: text = "L"; break;
            case WERBO_DEVICE_TRANSMISSION_LINE: text = "T"; break;
            default: text = "?" + std::to_string(device->get_device_type()); break;
            }
            text += " " + device->get_name();
            for (int t = 0; t < device->get_number_of_terminals(); ++t) {
                const WERBO_NODE* node = device->get_terminal(t);
                text += " " + (node == nullptr ? std::string("-") : node->get_name());
            }
            for (int v = 0; v < device->get_number_of_parameters(); ++v) {
                char number[32];
                std::snprintf(number, sizeof number, " %g", device->get_constant_parameter(v));
                text += number;
            }
            out.push_back(text);
        }
    }
    return out;
}

// A folder of the test's own, removed afterwards; write() puts a text into a
// new file there and gives its path.
class ZebEbdTest : public ZebTest {
protected:
    void SetUp() override
    {
        m_folder = std::filesystem::temp_directory_path() /
                   ("zeb_ebd_" + std::to_string(::getpid()) + "_" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_folder);
    }
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
        ZebTest::TearDown();
    }
    std::string folder() const { return m_folder.string(); }
    std::string write(const std::string& text)
    {
        const std::filesystem::path file = m_folder / ("board" + std::to_string(++m_files) + ".ebd");
        std::ofstream(file, std::ios::binary) << text;
        return file.string();
    }

private:
    std::filesystem::path m_folder;
    int m_files = 0;
    MSG_CAPTURE m_quiet; // the reader's information message for every file
};
