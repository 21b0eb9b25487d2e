// The members of ZEB_VALUE_UTILS about a pin's board: the advanced-I/O-
// analysis switch, output loads with their ceiling, board-model parameters
// and their device defaults, user assignments, the output timing endpoint,
// result differences and the helper manager.
//
// What several simulation threads may reach at once is guarded: the
// switches and ceilings read once are atomics, the warned-pin sets and the
// helper manager sit behind mutexes.
#include "vrl/zeb/zeb_value_utils.h"

#include "db_hep/hep_atom_io.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_wob/wob_manager.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_zal/zal_instance_name.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_gen/gen_string.h"
#include "kfm_msg/msg_post.h"
#include "kfm_thr/thr_mutex.h"
#include "vlg_dev/dev_family_manager.h"
#include "vlg_dev/dev_io_standard_desc.h"
#include "vlg_dev/dev_pad_info.h"
#include "vlg_yust/yust_utility.h"
#include "vrl/h/pak_pin_sys.h"
#include "vrl/pak/pak_drive_strength.h"
#include "vrl/pak/pak_oracle.h"
#include "vrl/pak/pak_utils.h"
#include "vrl/h/zeb_board_model_export.h"
#include "vrl/zeb/zeb_debug.h"
#include "vrl/zeb/zeb_factory.h"
#include "vrl/zeb/zeb_manager.h"
#include "vrl/zeb/zeb_msg.h"
#include "vrl/zeb/zeb_process_model.h"
#include "vrl/zeb/zeb_simulation_results.h"

#include <strings.h>

#include <atomic>
#include <cctype>
#include <climits>
#include <memory>
#include <mutex>
#include <unordered_set>

namespace {

// Answers board-related questions about an I/O pin: what load it drives, which board-model values
// apply to it, what the user assigned and which timing endpoint its output uses. Queries that
// start from an atom build a short-lived pin and then follow the same path as queries that already
// hold one. A load travels from the board model, or from a substitute source, through a ceiling
// that clamps and warns. Configuration values are read at first use and kept for the process until
// reset_for_test forgets them. One lazily built helper manager is shared as well and lives until
// destroy_helper_manager.
const char* const ZEB_VALUE_UTILS_BOARD_SOURCE = "vrl/zeb/zeb_value_utils";
const auto TRAIT_ADVANCED_IO_ANALYSIS = static_cast<DEV_FAMILY_TRAIT_ENUM>(98);
constexpr auto VARIABLE_OUTPUT_IO_TIMING_ENDPOINT = static_cast<WOB_VARIABLE_TYPE_ENUM>(1723);
// Returned by get_output_io_timing_endpoint when neither the pad nor a global setting names an
// endpoint.
constexpr int NO_OUTPUT_IO_TIMING_ENDPOINT = 512;
constexpr int SECTION_KIND_BOARD = 24;
constexpr int SECTION_KIND_PROJECT = 13;
// Counts table entries at compile time: each entry expands to +1, so a table of three gives 0 +1
// +1 +1 = 3. The macro has to stay defined until the integer table below has been included too.
constexpr int ZEB_VALUE_UTILS_BOARD_DOUBLE_DATA_COUNT = 0
#define ZEB_ENUM_VALUE(name, debug, user) +1
#include "vrl/h/zeb_tables/zeb_double_data.def"
    ;
constexpr int ZEB_VALUE_UTILS_BOARD_INTEGER_DATA_COUNT = 0
#include "vrl/h/zeb_tables/zeb_integer_data.def"
#undef ZEB_ENUM_VALUE
    ;

// -1: not read yet.
std::atomic<int> s_force_enable{-1};
// Both switches use a negative value for "unread", as read_once tests for it. When both are on,
// disabling wins.
std::atomic<int> s_force_disable{-1};

// Null lets the board model answer. reset_for_test leaves this pointer alone, so a test that
// installed a source has to remove it by setting null.
std::atomic<ZEB_VALUE_UTILS::EFFECTIVE_CAP_LOAD_SOURCE> s_load_source{nullptr};

// Covers building and destroying the helper manager, not the use of the pointer once it has been
// handed out.
std::mutex s_helper_mutex;
ZEB_MANAGER_BODY* s_helper_manager = nullptr;

// One output-load kind: its ceiling, read once, and the pins warned about.
struct LOAD_CEILING {
    // LLONG_MIN lies below anything an int can hold, which leaves zero and negative settings free
    // to mean "no ceiling".
    std::atomic<long long> ceiling{LLONG_MIN}; // not read yet
    // Guards the set below; the ceiling is atomic and is read without it.
    std::mutex mutex;
    // Keyed by name rather than address, because atom queries build and destroy a pin object per
    // call and an address may be reused.
    std::unordered_set<std::string> warned;

    // Afterwards the next apply reads the setting again, and pins already reported can warn once
    // more.
    void reset()
    {
        ceiling.store(LLONG_MIN);
        std::lock_guard<std::mutex> lock(mutex);
        warned.clear();
    }
    // LOAD when it lies in 0 .. ceiling (or there is no ceiling), else the
    // ceiling with warning 329004 the first time for the pin.
    int apply(const PAK_PIN* pin, int load)
    {
        // Several threads may find the value unread and each fetch it; each stores what it read,
        // so no lock is taken here.
        long long limit = ceiling.load();
        if (limit == LLONG_MIN) {
            limit = cfg_get_int_value("ZEB_MAX_EFFECTIVE_CAP_LOAD", 10000);
            ceiling.store(limit);
        }
        // With a ceiling of 10000, loads 0 and 10000 come back unchanged, while 10001 and -5 both
        // become 10000. With a ceiling of 0 or less even -5 passes through.
        if (limit <= 0 || (load >= 0 && load <= limit)) return load;
        const std::string name = pin->get_pin_name();
        bool first = false;
        {
            // insert reports true just for a name not yet in the set, so of several threads with
            // the same pin one posts the warning. The lock ends with this block, before the
            // message is built and posted.
            std::lock_guard<std::mutex> lock(mutex);
            first = warned.insert(name).second;
        }
        if (first) {
            // The message object belongs to this block and is deleted after posting.
            std::unique_ptr<MSG_POST> msg(zeb_msg_effective_cap_load_out_of_range(name, static_cast<int>(limit)));
            msg->post();
        }
        return static_cast<int>(limit);
    }
};

// Each kind has its own instance, so a pin can be warned about once for its plain load and once
// for its fmax-derating load. Both read the same setting but cache it separately.
LOAD_CEILING& output_load() { static LOAD_CEILING s_ceiling; return s_ceiling; }
LOAD_CEILING& fmax_load() { static LOAD_CEILING s_ceiling; return s_ceiling; }

// Stores 0 or 1 after the first read, so a later change of the configuration goes unnoticed until
// the flag is put back to -1. A key that is not configured counts as off.
bool read_once(std::atomic<int>& flag, const char* key)
{
    int value = flag.load();
    if (value < 0) {
        value = cfg_is_on(key, false) ? 1 : 0;
        flag.store(value);
    }
    return value != 0;
}

// A pin made for ATOM by an oracle of its own, both gone with the object.
class TEMPORARY_PIN {
public:
    explicit TEMPORARY_PIN(const KRB_ATOM_NODE* atom)
    {
        ZEB_ASSERT(atom != nullptr, ZEB_VALUE_UTILS_BOARD_SOURCE);
        m_oracle = std::make_unique<PAK_ORACLE>();
        m_pin = m_oracle->create_valid_pak_pin(const_cast<KRB_ATOM_NODE*>(atom));
        if (m_pin == nullptr) ZEB_INTERNAL_ERROR("pin != NULL", ZEB_VALUE_UTILS_BOARD_SOURCE);
    }
    // The destructor body runs before the members are destroyed, so the oracle still exists when
    // its pin is handed back.
    ~TEMPORARY_PIN()
    {
        if (m_pin != nullptr) m_oracle->destroy_pak_pin(m_pin);
    }
    // A copy would hold the same pin and give it back a second time.
    TEMPORARY_PIN(const TEMPORARY_PIN&) = delete;
    TEMPORARY_PIN& operator=(const TEMPORARY_PIN&) = delete;
    // Borrowed: the pointer is valid as long as this object, so callers keep the object in a named
    // local until their result is computed.
    const PAK_PIN* get() const { return m_pin; }

private:
    std::unique_ptr<PAK_ORACLE> m_oracle;
    PAK_PIN* m_pin = nullptr;
};

// Recognises texts that stand for a value by themselves and so take no unit. The comparison is
// exact and case-sensitive, so "VCCIO" does not match "vccio".
bool is_symbolic(const std::string& text, bool drive_strength_too)
{
    for (const char* word : {"open", "short", "half vccio", "vccio"})
        if (text == word) return true;
    return drive_strength_too && text == "DRIVE STRENGTH";
}

// Returns the load before any ceiling. A substitute source bypasses the board model, but the
// ceiling in the get_io_output_load methods still applies to what it returns.
int effective_load(const PAK_PIN* pin, bool for_fmax_derating)
{
    ZEB_ASSERT(pin != nullptr, ZEB_VALUE_UTILS_BOARD_SOURCE);
    // Tests may stand in for the board model; otherwise the pin's own board answers.
    if (const ZEB_VALUE_UTILS::EFFECTIVE_CAP_LOAD_SOURCE source = s_load_source.load()) return source(pin, for_fmax_derating);
    const ZEB_SIMULATION_SETUP setup = ZEB_FACTORY::get_aiot_setup(false);
    // The factory allocates the board model, so it must go back through ZEB_FACTORY::destroy; the
    // deleter does that on return, after the load has been read.
    const std::unique_ptr<ZEB_BOARD_MODEL, void (*)(ZEB_BOARD_MODEL*)> board(
        ZEB_FACTORY::allocate_board_model(pin, &setup), [](ZEB_BOARD_MODEL* model) { ZEB_FACTORY::destroy(model); });
    return for_fmax_derating ? board->get_effective_cap_load_for_fmax_derating() : board->get_effective_cap_load();
}

} // namespace

// Every call returns the same handle, created on first use and destroyed at program exit. Callers
// lock it but must not destroy it.
THR_MUTEX_HANDLE zeb_get_library_mutex()
{
    static const struct MUTEX {
        MUTEX() : handle(thr_mutex_create()) {}
        ~MUTEX() { thr_mutex_destroy(handle); }
        THR_MUTEX_HANDLE handle;
    } s_mutex;
    return s_mutex.handle;
}

// ---- advanced I/O analysis ------------------------------------------------------

bool ZEB_VALUE_UTILS::is_advanced_io_analysis_supported(DEV_FAMILY_ENUM family)
{
    return DEV_FAMILY_MANAGER().test_trait_of(family, TRAIT_ADVANCED_IO_ANALYSIS);
}

bool ZEB_VALUE_UTILS::is_advanced_io_analysis_supported() { return is_advanced_io_analysis_supported(get_family()); }

// Methods from ACCESS_METHOD_GIVEN_FAMILY upwards judge the family passed in; lower ones ignore it
// and ask the current device. Without a device, or without its basic info, support counts as
// missing, and then just a force can enable the analysis. The unnamed flag has no effect.
bool ZEB_VALUE_UTILS::is_advanced_io_analysis_enabled(int method, bool, bool force, DEV_FAMILY_ENUM family)
{
    bool supported = false;
    if (method >= ACCESS_METHOD_GIVEN_FAMILY) {
        supported = is_advanced_io_analysis_supported(family);
    } else if (const DEV_DEVICE* device = YUST_UTILITY::get_current_device()) {
        const DEV_BASIC_INFO* info = device->get_basic_info();
        supported = info != nullptr && is_advanced_io_analysis_supported(info->get_family_enum());
    }
    const bool force_enable = read_once(s_force_enable, "ZEB_FORCE_ENABLE_AIOT");
    const bool force_disable = read_once(s_force_disable, "ZEB_FORCE_DISABLE_AIOT");
    // The disable switch overrides everything: a supported family with force set still yields
    // false once ZEB_FORCE_DISABLE_AIOT is on.
    return (supported || force || force_enable) && !force_disable;
}

// ---- loads ----------------------------------------------------------------------------

void ZEB_VALUE_UTILS::set_effective_cap_load_source(EFFECTIVE_CAP_LOAD_SOURCE source) { s_load_source.store(source); }

// The load before clamping; get_io_output_load is the variant that applies the ceiling and warns.
int ZEB_VALUE_UTILS::get_effective_cap_loading(const PAK_PIN* pin) { return effective_load(pin, false); }

int ZEB_VALUE_UTILS::get_effective_cap_loading_for_fmax_derating(const PAK_PIN* pin)
{
    return effective_load(pin, true);
}

// With advanced analysis off, the load comes from the pad atom's own setting and is returned
// without ceiling or warning. With it on, the board's effective load is clamped.
int ZEB_VALUE_UTILS::get_io_output_load(const PAK_PIN* pin)
{
    ZEB_ASSERT(pin != nullptr, ZEB_VALUE_UTILS_BOARD_SOURCE);
    if (!is_advanced_io_analysis_enabled(0, false, false, DEV_FAMILY_INVALID))
        return HEP_ATOM_IO::get_io_output_load(pin->get_pad_atom());
    return output_load().apply(pin, get_effective_cap_loading(pin));
}

// Does not consult the advanced-analysis switch, so the board model or the substitute source
// answers even where get_io_output_load would use the atom's setting.
int ZEB_VALUE_UTILS::get_io_output_load_for_fmax_derating(const PAK_PIN* pin)
{
    ZEB_ASSERT(pin != nullptr, ZEB_VALUE_UTILS_BOARD_SOURCE);
    return fmax_load().apply(pin, get_effective_cap_loading_for_fmax_derating(pin));
}

// The temporary pin has to outlive the query; the result is a plain int, so nothing refers to the
// pin afterwards.
int ZEB_VALUE_UTILS::get_io_output_load(const KRB_ATOM_NODE* atom)
{
    const TEMPORARY_PIN pin(atom);
    return get_io_output_load(pin.get());
}

int ZEB_VALUE_UTILS::get_io_output_load_for_fmax_derating(const KRB_ATOM_NODE* atom)
{
    const TEMPORARY_PIN pin(atom);
    return get_io_output_load_for_fmax_derating(pin.get());
}

bool ZEB_VALUE_UTILS::is_board_model_non_default(const KRB_ATOM_NODE* atom)
{
    const TEMPORARY_PIN pin(atom);
    return pin.get()->is_board_model_non_default();
}

// ---- board-model parameters -----------------------------------------------------

ZEB_VALUE ZEB_VALUE_UTILS::get_board_model_parameter(const PAK_PIN* pin, ZEB_BOARD_MODEL_PARAMETER_ENUM parameter,
                                                     bool use_default)
{
    ZEB_ASSERT(pin != nullptr, ZEB_VALUE_UTILS_BOARD_SOURCE);
    return translate(pin->get_board_model_parameter(parameter, use_default));
}

// The text is lowered first because is_symbolic compares exactly: "HALF VCCIO" becomes "half
// vccio" and gets no unit, while "50" with unit "ohm" becomes "50 ohm". A null unit leaves the
// lowered text as it is.
std::string ZEB_VALUE_UTILS::get_board_model_parameter_string(const PAK_PIN* pin,
                                                              ZEB_BOARD_MODEL_PARAMETER_ENUM parameter,
                                                              const char* unit)
{
    ZEB_ASSERT(pin != nullptr, ZEB_VALUE_UTILS_BOARD_SOURCE);
    const std::string text = gen_ascii_tolower(pin->get_board_model_parameter(parameter, false));
    if (unit == nullptr || is_symbolic(text, false)) return text;
    return text + " " + unit;
}

// Looks up what the device descriptor of the atom's I/O standard gives for the parameter, and
// returns "invalid" when the standard has no descriptor or the descriptor lacks the item. A
// missing current device is an internal error instead.
std::string ZEB_VALUE_UTILS::get_default_board_model_parameter_string(const KRB_ATOM_NODE* atom,
                                                                      ZEB_BOARD_MODEL_PARAMETER_ENUM parameter,
                                                                      const char* unit)
{
    ZEB_ASSERT(atom != nullptr, ZEB_VALUE_UTILS_BOARD_SOURCE);
    const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    if (device == nullptr || device->get_pad_info() == nullptr) ZEB_INTERNAL_ERROR("device != NULL", ZEB_VALUE_UTILS_BOARD_SOURCE);
    const DEV_IO_STANDARD_ENUM io_standard = get_io_standard(const_cast<KRB_ATOM_NODE*>(atom));
    const DEV_IO_STANDARD_DESC* desc = device->get_pad_info()->get_default_desc_for_io_standard(io_standard);
    const DEV_IO_STANDARD_DESC_STRING_DATA_ENUM item = PAK_UTILS::translate_to_dev_enum(parameter);
    if (desc == nullptr || !desc->is_valid_string_enum(item)) return "invalid";
    const std::string text = desc->get_string_data(item);
    // "50" with unit "ohm" leaves here as "50 ohm" and "open" leaves on the next line unchanged.
    // "DRIVE STRENGTH" passes both returns, with or without a unit, and is worked out below.
    if (unit != nullptr && !is_symbolic(text, true)) return text + " " + unit;
    if (text != "DRIVE STRENGTH") return text;

    // Matched to the drive: the impedance the pin's drive strength gives.
    const TEMPORARY_PIN pin(atom);
    // A local copy, because its impedance may be replaced below.
    PAK_DRIVE_STRENGTH drive = pin.get()->get_drive_strength();
    PAK_UTILS::resolve_drive_strength(desc, drive);
    // When matching is still off after the first resolve, the standard's default matching, if it
    // has one, is put in. The drive must then be resolved again, since the first pass worked
    // without that value.
    if (drive.m_oct_impedance == DEV_OCT_IMPEDANCE_MATCHING_OFF &&
        desc->is_valid_int_enum(DEV_IO_STANDARD_DESC_INT_DEFAULT_OCT)) {
        drive.m_oct_impedance =
            static_cast<DEV_OCT_IMPEDANCE_MATCHING_ENUM>(desc->get_int_data(DEV_IO_STANDARD_DESC_INT_DEFAULT_OCT));
        PAK_UTILS::resolve_drive_strength(desc, drive);
    }
    return HEP_ATOM_IO::get_oct_value_string(drive.m_oct_impedance);
}

// Lists the descriptor items that make up a default board model. The list is empty for an
// unsupported family, for a missing device or descriptor, and for standards used by HSSI alone. It
// holds plain enum values, so it stays valid after a temporary device is gone.
std::vector<DEV_IO_STANDARD_DESC_STRING_DATA_ENUM>
ZEB_VALUE_UTILS::get_enums_for_default_board_model(DEV_FAMILY_ENUM family, DEV_IO_STANDARD_ENUM io_standard)
{
    // Without a current device, a typical one of the family for this call.
    struct TYPICAL {
        // Stays false when a device was already current, so the destructor does not clear a device
        // this call did not create.
        bool made = false;
        ~TYPICAL()
        {
            if (made) YUST_UTILITY::set_current_device(nullptr);
        }
    } typical;
    // The guard is declared before this point so that every return below, early ones included,
    // puts the current device back to null.
    if (YUST_UTILITY::get_current_device() == nullptr) typical.made = YUST_UTILITY::create_typical_device(family);

    std::vector<DEV_IO_STANDARD_DESC_STRING_DATA_ENUM> items;
    const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    if (!is_advanced_io_analysis_supported(family) || device == nullptr || device->get_pad_info() == nullptr)
        return items;
    const DEV_IO_STANDARD_DESC* desc = device->get_pad_info()->get_default_desc_for_io_standard(io_standard);
    if (desc == nullptr || HEP_ATOM_IO::is_hssi_only_io_standard(io_standard)) return items;
    const bool differential = desc->is_valid_bool_enum(DEV_IO_STANDARD_DESC_BOOL_IS_DIFFERENTIAL) &&
                              desc->get_bool_data(DEV_IO_STANDARD_DESC_BOOL_IS_DIFFERENTIAL);
    // Items 2 to 24 are 23 candidates. Item 17 is left out for every standard, and 18 and 19
    // unless it is differential, giving 22 items for a differential standard and 20 otherwise.
    for (int item = 2; item <= 24; ++item) {
        if (item == 17 || ((item == 18 || item == 19) && !differential)) continue;
        items.push_back(static_cast<DEV_IO_STANDARD_DESC_STRING_DATA_ENUM>(item));
    }
    return items;
}

// Probes parameters 0 to 17 and stops at the first with a user assignment. The null output asks
// for presence alone, and each probe takes and releases the library mutex by itself.
bool ZEB_VALUE_UTILS::is_board_model_specified(const KRB_ATOM_NODE* atom)
{
    for (int parameter = 0; parameter <= 17; ++parameter) {
        const WOB_VARIABLE_TYPE_ENUM variable =
            PAK_UTILS::translate_to_wob_enum(static_cast<ZEB_BOARD_MODEL_PARAMETER_ENUM>(parameter));
        if (get_user_wob_assignment_as_string_helper(atom, variable, nullptr)) return true;
    }
    return false;
}

// ---- assignments ----------------------------------------------------------------------

bool ZEB_VALUE_UTILS::get_user_wob_assignment_as_string_helper(const KRB_ATOM_NODE* atom,
                                                               WOB_VARIABLE_TYPE_ENUM variable, std::string* out)
{
    ZEB_ASSERT(atom != nullptr, ZEB_VALUE_UTILS_BOARD_SOURCE);
    // Taken before the arguments below are evaluated, so the I/O standard is also determined under
    // the lock.
    THR_SCOPED_MUTEX lock(zeb_get_library_mutex());
    return PAK_UTILS::get_user_wob_assignment_as_string(atom, variable,
                                                        get_io_standard(const_cast<KRB_ATOM_NODE*>(atom)), out);
}

// An empty result may mean no assignment or an assignment with empty text; callers that must tell
// them apart use the helper's return value.
std::string ZEB_VALUE_UTILS::get_user_wob_assignment_string(const KRB_ATOM_NODE* atom, WOB_VARIABLE_TYPE_ENUM variable)
{
    std::string text;
    return get_user_wob_assignment_as_string_helper(atom, variable, &text) ? text : std::string();
}

void ZEB_VALUE_UTILS::get_global_bool_setting_from_wob(WOB_VARIABLE_TYPE_ENUM variable, bool& found, bool& value)
{
    PAK_UTILS::get_global_bool_setting_from_wob(variable, found, value);
}

void ZEB_VALUE_UTILS::get_global_enum_setting_from_wob(WOB_VARIABLE_TYPE_ENUM variable, bool& found, int& value)
{
    PAK_UTILS::get_global_enum_setting_from_wob(variable, found, value);
}

void ZEB_VALUE_UTILS::get_global_bool_setting_from_zal(WOB_VARIABLE_TYPE_ENUM variable, int section_kind, bool& found,
                                                       bool& value)
{
    // Held for this one lookup, so a caller that tries two sections locks twice and another thread
    // may run in between.
    THR_SCOPED_MUTEX lock(zeb_get_library_mutex());
    PAK_UTILS::get_global_bool_setting_from_zal(variable, section_kind, found, value);
}

void ZEB_VALUE_UTILS::get_global_enum_setting_from_zal(WOB_VARIABLE_TYPE_ENUM variable, int section_kind, bool& found,
                                                       int& value)
{
    THR_SCOPED_MUTEX lock(zeb_get_library_mutex());
    PAK_UTILS::get_global_enum_setting_from_zal(variable, section_kind, found, value);
}

// The first setting found wins: the pad's own assignment, then, with a project open, its board
// section and its project section. Without an open project a single global lookup replaces the two
// section lookups.
WOB_ENUM_VALUE_ENUM ZEB_VALUE_UTILS::get_output_io_timing_endpoint(const KRB_ATOM_NODE* atom)
{
    ZEB_ASSERT(atom != nullptr, ZEB_VALUE_UTILS_BOARD_SOURCE);
    // The atom may be a buffer, while the assignment is looked up on the pad. A buffer with no pad
    // connected fails the assertion below.
    KRB_ATOM_NODE* pad = get_io_pad(const_cast<KRB_ATOM_NODE*>(atom));
    ZEB_ASSERT(pad != nullptr, ZEB_VALUE_UTILS_BOARD_SOURCE);
    int value = 0;
    bool found = PAK_UTILS::get_user_wob_assignment_as_enum(pad, VARIABLE_OUTPUT_IO_TIMING_ENDPOINT,
                                                            get_io_standard(const_cast<KRB_ATOM_NODE*>(atom)), value);
    if (!found) {
        const WOB_MANAGER* wob = WOB_MANAGER::get_wob_manager();
        if (wob == nullptr || !wob->is_project_open()) {
            get_global_enum_setting_from_wob(VARIABLE_OUTPUT_IO_TIMING_ENDPOINT, found, value);
        } else {
            // The board section comes first so that it overrides the project section, which is
            // consulted just when the board has no entry.
            get_global_enum_setting_from_zal(VARIABLE_OUTPUT_IO_TIMING_ENDPOINT, SECTION_KIND_BOARD, found, value);
            if (!found)
                get_global_enum_setting_from_zal(VARIABLE_OUTPUT_IO_TIMING_ENDPOINT, SECTION_KIND_PROJECT, found, value);
        }
    }
    // The found flag decides, not the value: a setting of 0 that was found is returned as 0, not
    // as the fallback.
    return static_cast<WOB_ENUM_VALUE_ENUM>(found ? value : NO_OUTPUT_IO_TIMING_ENDPOINT);
}

// ---- results ----------------------------------------------------------------------------

ZEB_SIMULATION_RESULTS* ZEB_VALUE_UTILS::get_difference(const ZEB_SIMULATION_RESULTS* a,
                                                        const ZEB_SIMULATION_RESULTS* b)
{
    // Both arguments must really be result bodies; a null or any other implementation makes the
    // cast null and fails the assertion.
    const auto* body_a = dynamic_cast<const ZEB_SIMULATION_RESULTS_BODY*>(a);
    const auto* body_b = dynamic_cast<const ZEB_SIMULATION_RESULTS_BODY*>(b);
    ZEB_ASSERT(body_a != nullptr && body_b != nullptr, ZEB_VALUE_UTILS_BOARD_SOURCE);
    // The caller owns the returned object.
    auto* retval = new ZEB_SIMULATION_RESULTS_BODY();
    // The loop index is cast to the enum, so the enumerators have to run from 0 without gaps, in
    // step with the table. The result is b minus a: 3 in a and 5 in b give 2. A kind present in
    // one side alone is left unset rather than counted as zero.
    for (int kind = 0; kind < ZEB_VALUE_UTILS_BOARD_DOUBLE_DATA_COUNT; ++kind) {
        const auto k = static_cast<ZEB_DOUBLE_DATA_ENUM>(kind);
        if (body_a->has_double_data(k) && body_b->has_double_data(k))
            retval->set_double_data(k, body_b->get_double_data(k) - body_a->get_double_data(k));
    }
    for (int kind = 0; kind < ZEB_VALUE_UTILS_BOARD_INTEGER_DATA_COUNT; ++kind) {
        const auto k = static_cast<ZEB_INTEGER_DATA_ENUM>(kind);
        if (body_a->has_integer_data(k) && body_b->has_integer_data(k))
            retval->set_integer_data(k, body_b->get_integer_data(k) - body_a->get_integer_data(k));
    }
    return retval;
}

// Builds the manager on the first call and returns the same one until it is destroyed. The lock is
// held throughout, so two first callers cannot build two. Callers must not delete the result.
ZEB_MANAGER_BODY* ZEB_VALUE_UTILS::get_helper_manager()
{
    std::lock_guard<std::mutex> lock(s_helper_mutex);
    if (s_helper_manager != nullptr) return s_helper_manager;
    // Needed while the manager is being allocated; the deleter returns it to the factory when this
    // method ends, while the manager lives on.
    std::unique_ptr<ZEB_PROCESS_MODEL, void (*)(const ZEB_PROCESS_MODEL*)> model(
        ZEB_FACTORY::allocate_process_model(static_cast<dat_timing_models>(-1), static_cast<DEV_TIMING_MODEL_ENUM>(0),
                                            static_cast<DEV_SPEED_ENUM>(0)),
        [](const ZEB_PROCESS_MODEL* m) { ZEB_FACTORY::destroy(m); });
    if (model == nullptr) ZEB_INTERNAL_ERROR("process_model != nullptr", ZEB_VALUE_UTILS_BOARD_SOURCE);
    s_helper_manager = ZEB_FACTORY::allocate_manager_body(model.get(), false, static_cast<DEV_DEVICE_ENUM>(0));
    if (s_helper_manager == nullptr) ZEB_INTERNAL_ERROR("s_helper_manager != NULL", ZEB_VALUE_UTILS_BOARD_SOURCE);
    return s_helper_manager;
}

// Pointers handed out earlier become invalid here, so their users must be finished. Clearing the
// pointer lets the next get_helper_manager build a new one.
void ZEB_VALUE_UTILS::destroy_helper_manager()
{
    std::lock_guard<std::mutex> lock(s_helper_mutex);
    ZEB_FACTORY::destroy(s_helper_manager);
    s_helper_manager = nullptr;
}

// Makes the next queries read the configuration again and lets pins warn anew. The substitute load
// source and the helper manager are not touched.
void ZEB_VALUE_UTILS::reset_for_test()
{
    s_force_enable.store(-1);
    s_force_disable.store(-1);
    output_load().reset();
    fmax_load().reset();
}
