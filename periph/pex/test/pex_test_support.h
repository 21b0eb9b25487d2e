#pragma once
// Fixtures of the periphery library's tests: a small device built in memory
// and made current, a temporary working folder, and the condition of an
// internal error.
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_msg/msg_test_support.h"
#include "vlg_dev/dev_device.h"
#include "vlg_yust/yust_utility.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

// A device of the family with an I/O element and no standards yet; add
// descriptors and pads, then install() makes it current. The destructor
// leaves no device current and the switches as they were read from no file.
class PEX_TEST_DEVICE {
public:
    explicit PEX_TEST_DEVICE(DEV_FAMILY_ENUM family = static_cast<DEV_FAMILY_ENUM>(17))
        : m_basic(std::make_unique<DEV_BASIC_INFO>(family, DEV_DEVICE_INVALID, DEV_PART_INVALID)),
          m_pads(std::make_unique<DEV_PAD_INFO>()), m_pkg(std::make_unique<DEV_PKG_INFO>("PEX_PKG"))
    {
        m_io = m_basic->add_element(DEV_ELEMENT_IO);
    }
    ~PEX_TEST_DEVICE()
    {
        YUST_UTILITY::reset_for_test();
        cfg_reset_for_test();
    }
    PEX_TEST_DEVICE(const PEX_TEST_DEVICE&) = delete;
    PEX_TEST_DEVICE& operator=(const PEX_TEST_DEVICE&) = delete;

    DEV_BASIC_INFO& basic() { return *m_basic; }
    DEV_PAD_INFO& pads() { return *m_pads; }
    DEV_PKG_INFO& pkg() { return *m_pkg; }
    DEV_ELEMENT_DESC& io_element() { return *m_io; }

    // A descriptor of the standard needing the VCCIO voltage; the
    // standard's default descriptor unless told otherwise.
    DEV_IO_STANDARD_DESC* add_standard(int standard, int vccio, bool is_default = true)
    {
        DEV_IO_STANDARD_DESC* desc = m_pads->add_io_standard_desc(
            "desc" + std::to_string(m_pads->get_io_standard_descs().size()), static_cast<DEV_IO_STANDARD_ENUM>(standard));
        desc->set_int_data(DEV_IO_STANDARD_DESC_INT_VOLTAGE_TYPE, vccio);
        desc->set_bool_data(DEV_IO_STANDARD_DESC_BOOL_IS_DEFAULT, is_default);
        return desc;
    }
    // A pad offering the descriptors.
    DEV_PAD* add_pad(std::initializer_list<const DEV_IO_STANDARD_DESC*> descs)
    {
        DEV_PAD* pad = m_pads->add_pad();
        for (const DEV_IO_STANDARD_DESC* d : descs) pad->add_io_standard_desc(d);
        return pad;
    }

    void install()
    {
        m_pads->finish();
        YUST_UTILITY::set_current_device(std::make_unique<DEV_DEVICE>(
            "PEX_TEST", std::move(m_basic), std::move(m_pads), std::move(m_pkg)));
    }

private:
    std::unique_ptr<DEV_BASIC_INFO> m_basic;
    std::unique_ptr<DEV_PAD_INFO> m_pads;
    std::unique_ptr<DEV_PKG_INFO> m_pkg;
    DEV_ELEMENT_DESC* m_io = nullptr;
};

// A fresh folder that is the working folder while the object lives.
class PEX_TEST_FOLDER {
public:
    PEX_TEST_FOLDER() : m_previous(std::filesystem::current_path())
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "pex_test_XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
        m_path = pattern;
        std::filesystem::current_path(m_path);
    }
    ~PEX_TEST_FOLDER()
    {
        std::error_code ignored;
        std::filesystem::current_path(m_previous, ignored);
        std::filesystem::remove_all(m_path, ignored);
    }
    PEX_TEST_FOLDER(const PEX_TEST_FOLDER&) = delete;
    PEX_TEST_FOLDER& operator=(const PEX_TEST_FOLDER&) = delete;

private:
    std::filesystem::path m_previous;
    std::filesystem::path m_path;
};
