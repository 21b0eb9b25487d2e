/*
 * Answers questions about a device by walking from the held device pointer to its basic, package
 * and pad tables, and for part facts from the part number into the part catalog. These answers are
 * looked up again on each call, so a change of device shows at once. Only the flow flag is worked
 * out at construction and kept; it decides whether init_wapl_test_util makes a test manager. That
 * call has to come before a pin is forwarded to the manager. Table look-ups assert that a device
 * is set.
 */
#include "vrl/pak/pak_oracle.h"

#include "kfm_cfg_ini/cfg_ini.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_family_manager.h"
#include "vlg_dev/dev_part_manager.h"
#include "vlg_yust/yust_utility.h"
#include "vrl/h/pak_pin_sys.h"
#include "vrl/pak/pak_debug.h"
#include "vrl/pak/pak_test_factory.h"
#include "vrl/pak/pak_utils.h"
#include "vrl/pak/pak_wapl_test_manager.h"

#include <exception>

namespace {

const char* const SOURCE = "pak_oracle";

// Family trait of the families whose I/O settings come from the
// configuration-bit model.
const DEV_FAMILY_TRAIT_ENUM TRAIT_CONFIGURATION_BIT_FLOW = static_cast<DEV_FAMILY_TRAIT_ENUM>(222);

} // namespace

PAK_ORACLE::PAK_ORACLE(DEV_DEVICE* device) : m_device(device)
{
    init_flow_flag();
}

PAK_ORACLE::PAK_ORACLE() : m_device(YUST_UTILITY::get_current_device())
{
    init_flow_flag();
}

// Runs after the constructors have set m_device, because the family is read through it. The family
// trait only supplies the default; the configuration switch has the last word.
void PAK_ORACLE::init_flow_flag()
{
    PAK_ASSERT(m_device != nullptr, SOURCE);
    bool default_flow = DEV_FAMILY_MANAGER().test_trait_of(get_family_enum(), TRAIT_CONFIGURATION_BIT_FLOW);
    m_bcm_based_flow = cfg_is_on("enable_bcm_aiot", default_flow);
}

PAK_ORACLE::~PAK_ORACLE()
{
    free_wapl_test_util();
    // Read once, so that the test and the printed number agree.
    std::uint32_t orphans = m_pin_count.load();
    if (orphans != 0) {
        // A destructor must not throw (an oracle held by a smart pointer
        // would end the process): the internal error is posted instead.
        try {
            pak_debug_printf("Error: There are %i pins belonging to this oracle that have not been destroyed",
                             static_cast<int>(orphans));
            MSG_INTERNAL_ERROR::post(MSG_INTERNAL_ERROR_EXCEPTION(
                "There are orphaned I/O Oracle pins which have not been destroyed", "PAK", SOURCE, __LINE__));
        } catch (...) {
            // Nothing more can be said while the oracle goes.
        }
    }
}

void PAK_ORACLE::set_device(DEV_DEVICE* device)
{
    // Leaving early keeps the existing test manager and its state when the same device is set
    // again.
    if (device == m_device) return;
    // Noted before the free, which clears the pointer this test reads.
    const bool test_chip = m_wapl_test_manager != nullptr;
    free_wapl_test_util();
    m_device = device;
    // Setting a null device drops the manager for good: a later real device finds none to replace,
    // so init_wapl_test_util must be called again.
    if (test_chip && m_device != nullptr) init_wapl_test_util();
}

void PAK_ORACLE::set_device_from_cust() { set_device(YUST_UTILITY::get_current_device()); }

const DEV_BASIC_INFO* PAK_ORACLE::get_basic_info() const
{
    PAK_ASSERT(m_device != nullptr, SOURCE);
    return m_device->get_basic_info();
}

const DEV_PKG_INFO* PAK_ORACLE::get_package_info() const
{
    PAK_ASSERT(m_device != nullptr, SOURCE);
    return m_device->get_pkg_info();
}

const DEV_PAD_INFO* PAK_ORACLE::get_pad_info() const
{
    PAK_ASSERT(m_device != nullptr, SOURCE);
    return m_device->get_pad_info();
}

DEV_FAMILY_ENUM PAK_ORACLE::get_family_enum() const
{
    const DEV_BASIC_INFO* basic_info = get_basic_info();
    PAK_ASSERT(basic_info != nullptr, SOURCE);
    return basic_info->get_family_enum();
}

DEV_PART_ENUM PAK_ORACLE::get_part_enum() const
{
    const DEV_BASIC_INFO* basic_info = get_basic_info();
    PAK_ASSERT(basic_info != nullptr, SOURCE);
    return basic_info->get_part_enum();
}

DEV_DEVICE_ENUM PAK_ORACLE::get_part_device() const { return DEV_PART_MANAGER().get_device_of(get_part_enum()); }

std::string PAK_ORACLE::get_part_pkg() const
{
    const DEV_PART_RECORD* record = DEV_PART_MANAGER().get_part_record(get_part_enum());
    return record != nullptr ? record->package_name : std::string();
}

int PAK_ORACLE::get_pin_count() const { return DEV_PART_MANAGER().get_pin_count_of(get_part_enum()); }

DEV_SPEED_ENUM PAK_ORACLE::get_speed_grade() const { return DEV_PART_MANAGER().get_speed_of(get_part_enum()); }

DEV_TEMPERATURE_ENUM PAK_ORACLE::get_temperature_grade() const
{
    return DEV_PART_MANAGER().get_temperature_grade_of(get_part_enum());
}

const DEV_PAD* PAK_ORACLE::get_pad_by_pad_id(unsigned int pad_id) const
{
    const DEV_PAD_INFO* pad_info = get_pad_info();
    PAK_ASSERT(pad_info != nullptr, SOURCE);
    return pad_info->get_pad(pad_id);
}

const DEV_PAD* PAK_ORACLE::get_pad_by_global_id(unsigned int global_id) const
{
    const DEV_PAD_INFO* pad_info = get_pad_info();
    PAK_ASSERT(pad_info != nullptr, SOURCE);
    return pad_info->get_pad_by_global_id(global_id);
}

DEV_PAD_BOOL_DATA_ENUM PAK_ORACLE::get_pad_location(unsigned int pad_id) const
{
    const DEV_PAD* pad = get_pad_by_pad_id(pad_id);
    if (pad == nullptr) return static_cast<DEV_PAD_BOOL_DATA_ENUM>(-1);
    // The order settles a pad flagged on two sides: top and left both true gives top. A side the
    // pad does not define is skipped before its value is read.
    for (DEV_PAD_BOOL_DATA_ENUM side : {DEV_PAD_BOOL_TOP, DEV_PAD_BOOL_BOTTOM, DEV_PAD_BOOL_LEFT, DEV_PAD_BOOL_RIGHT})
        if (pad->is_valid_bool_enum(side) && pad->get_bool_data(side)) return side;
    return static_cast<DEV_PAD_BOOL_DATA_ENUM>(-1);
}

bool PAK_ORACLE::is_dq_pad(unsigned int pad_id) const
{
    const DEV_PAD* pad = get_pad_by_pad_id(pad_id);
    // An unknown pad is an error here, whereas get_pad_location answers it with -1.
    PAK_ASSERT(pad != nullptr, SOURCE);
    return pad->get_bool_data(DEV_PAD_BOOL_DQ);
}

bool PAK_ORACLE::is_dqs_pad(unsigned int pad_id) const
{
    const DEV_PAD* pad = get_pad_by_pad_id(pad_id);
    PAK_ASSERT(pad != nullptr, SOURCE);
    return pad->get_bool_data(DEV_PAD_BOOL_DQS);
}

int PAK_ORACLE::get_top_bcm_id(unsigned int location_index) const
{
    return PAK_UTILS::get_top_bcm_id(location_index);
}

int PAK_ORACLE::get_top_bcm_id(const KRB_ATOM_NODE* atom) const { return PAK_UTILS::get_top_bcm_id(atom); }

void PAK_ORACLE::init_wapl_test_util()
{
    // Without the flow this returns quietly, so callers test get_wapl_test_manager before
    // forwarding a pin.
    if (!m_bcm_based_flow) {
        m_wapl_test_manager = nullptr;
        return;
    }
    if (m_wapl_test_manager != nullptr) return;
    m_wapl_test_manager = PAK_TEST_FACTORY::allocate_wapl_test_manager(get_family_enum(), m_device);
    PAK_ASSERT(m_wapl_test_manager != nullptr, SOURCE);
}

void PAK_ORACLE::free_wapl_test_util()
{
    delete m_wapl_test_manager;
    // Cleared so that a second free does nothing and a later init makes a new manager.
    m_wapl_test_manager = nullptr;
}

void PAK_ORACLE::update_test_wapl_chip(const PAK_PIN* pin)
{
    // Fails when init_wapl_test_util was not called or the flow is off.
    PAK_ASSERT(m_wapl_test_manager != nullptr, SOURCE);
    PAK_ASSERT(pin != nullptr, SOURCE);
    m_wapl_test_manager->update_test_wapl_chip(*pin);
}

void PAK_ORACLE::reset_test_wapl_chip(const PAK_PIN* pin)
{
    PAK_ASSERT(m_wapl_test_manager != nullptr, SOURCE);
    PAK_ASSERT(pin != nullptr, SOURCE);
    m_wapl_test_manager->reset_test_wapl_chip(*pin);
}
