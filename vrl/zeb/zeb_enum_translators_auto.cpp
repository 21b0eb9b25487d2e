// The sixteen simulation enum translators, generated from their name tables
// (vrl/h/zeb_tables): each a process-wide object made on first use under its
// own mutex (made when the library loads), and the exported functions over
// them.
#include "vrl/zeb/zeb_enum_translators.h"

#include "kfm_thr/thr_mutex.h"
#include "vrl/zeb/zeb_enum_translator.h"

#include <atomic>
#include <iterator>

// Values that code and device data name keep their numbers.
static_assert(ZEB_MICRO_TNODES_HIO == 1);
// The number in a name is not its value: ZEB_MICRO_TNODES_100 is 669 and ZEB_MICRO_TNODES_0 is
// 223. A change that shifts a listed value stops the build here.
static_assert(ZEB_MICRO_TNODES_VIO == 2);
static_assert(ZEB_MICRO_TNODES_S == 11);
static_assert(ZEB_MICRO_TNODES_M == 12);
static_assert(ZEB_MICRO_TNODES_MF == 13);
static_assert(ZEB_MICRO_TNODES_F == 14);
static_assert(ZEB_MICRO_TNODES_RISETIME == 57);
static_assert(ZEB_MICRO_TNODES_NORISETIME == 58);
static_assert(ZEB_MICRO_TNODES_IO_48_LVDS_TILE == 186);
static_assert(ZEB_MICRO_TNODES_IO_3VIO_BUFFER == 189);
static_assert(ZEB_MICRO_TNODES_SOC_PSS == 203);
static_assert(ZEB_MICRO_TNODES_IO_CONFIG == 207);
static_assert(ZEB_MICRO_TNODES_0 == 223);
static_assert(ZEB_MICRO_TNODES_85 == 224);
static_assert(ZEB_MICRO_TNODES_LVCMOS_33 == 587);
static_assert(ZEB_MICRO_TNODES_CLKBUF == 624);
static_assert(ZEB_MICRO_TNODES_DEFAULT == 632);
static_assert(ZEB_MICRO_TNODES_NORMAL == 650);
static_assert(ZEB_MICRO_TNODES_MINUS_40 == 668);
static_assert(ZEB_MICRO_TNODES_100 == 669);
static_assert(ZEB_MICRO_TNODES_OFF == 684);
static_assert(ZEB_MICRO_TNODES_LOW == 685);
static_assert(ZEB_MICRO_TNODES_MEDIUM == 688);
static_assert(ZEB_MICRO_TNODES_HIGH == 693);
static_assert(ZEB_MICRO_TNODES_MINUS_55 == 696);
static_assert(ZEB_MICRO_TNODES_125 == 697);
static_assert(ZEB_MICRO_TNODES_110 == 761);
static_assert(ZEB_MICRO_TNODES_SERIES_25_OHMS_WITH_CALIBRATION == 818);
static_assert(ZEB_MICRO_TNODES_PARALLEL_240_OHMS_WITH_CALIBRATION == 844);
static_assert(ZEB_MICRO_TNODES_PLL == 1706);
static_assert(ZEB_MICRO_TNODES_EMIF_DDR3 == 3032);
static_assert(ZEB_MICRO_TNODES_EMIF_RD_ISI == 3115);
static_assert(ZEB_MICRO_TNODES_SPE == 3248);
static_assert(ZEB_MICRO_TNODES_HFR == 3259);
static_assert(ZEB_MICRO_TNODES_LFD == 3262);
static_assert(ZEB_MICRO_TNODES_OFFSET0 == 3272);
// Both ends of the run are fixed: 3783 - 3272 = 511, so the distance agrees with the numbers in
// the names.
static_assert(ZEB_MICRO_TNODES_OFFSET511 == 3783);
static_assert(ZEB_MICRO_TNODES_HSSI_TILE == 4046);
static_assert(ZEB_MICRO_TNODES_FREQ_600MHZ == 5468);
static_assert(ZEB_MICRO_TNODES_LBW == 5475);
static_assert(ZEB_MICRO_TNODES_DUR_OFF == 5568);
static_assert(ZEB_MICRO_TNODES_PRE_3 == 5576);
static_assert(ZEB_MICRO_TNODES_CORE_REFCLK == 5591);
// One more than ZEB_MICRO_TNODES_CORE_REFCLK at 5591, so a changed total is caught even when the
// values listed above stay put.
static_assert(ZEB_MICRO_TNODES_VALUE_COUNT == 5592);

namespace {

// Index of each translator's mutex in TRANSLATOR_MUTEXES. The defining macro pastes SLOT_ before
// its SLOT argument, so a name here must match the prefix of the name tables: PITCH gives
// SLOT_PITCH, PITCH_DEBUG_NAMES and PITCH_USER_NAMES. Two translators on one number would share a
// mutex.
enum TRANSLATOR_SLOT : int {
    SLOT_BOARD_MODEL_PARAMETER = 0,
    SLOT_BOARD_MODEL_TYPE = 1,
    SLOT_CORNER = 2,
    SLOT_DOUBLE_DATA = 3,
    SLOT_ERROR_CODE = 4,
    SLOT_GRADE_REVISION = 5,
    SLOT_INTEGER_DATA = 6,
    SLOT_MICRO_TNODES = 7,
    SLOT_PACKAGE_MODEL_TYPE = 8,
    SLOT_PITCH = 9,
    SLOT_PORT = 10,
    SLOT_PROCESS = 11,
    SLOT_SIMULATION_TYPE = 12,
    SLOT_TEMPERATURE = 13,
    SLOT_VOLTAGE = 14,
    SLOT_WAVEFORM_DATA = 15,
    // Sizes the handle array, so it must stay one above the highest slot; otherwise a slot would
    // index past the array.
    SLOT_COUNT = 16,
};

// One creation mutex per translator, for the life of the library.
struct TRANSLATOR_MUTEXES {
    THR_MUTEX_HANDLE handles[SLOT_COUNT];
    TRANSLATOR_MUTEXES()
    {
        for (THR_MUTEX_HANDLE& handle : handles) handle = thr_mutex_create();
    }
    // Runs as the library's static objects are destroyed; a fetch that still has to lock must not
    // come after it. One whose ready flag is set takes no mutex.
    ~TRANSLATOR_MUTEXES()
    {
        for (THR_MUTEX_HANDLE handle : handles) thr_mutex_destroy(handle);
    }
};
// Filled by a constructor at load time, so static initialisers of other source files must not ask
// for a translator before this one has run.
const TRANSLATOR_MUTEXES s_mutexes;

// Where a translator is kept. The first call builds it under the mutex, the
// next one sets the ready flag, and from then on no call locks. Flag and
// pointer are atomic: a reader that sees the flag sees the built object.
struct TRANSLATOR_HOLDER {
    // Set only by a call that found the pointer already set, so true implies a non-null
    // translator.
    std::atomic<bool> ready{false};
    std::atomic<const ZEB_TABLE_ENUM_TRANSLATOR*> translator{nullptr};
};

// Returns the one translator of a holder, building it from the tables if there is none. When two
// threads arrive together at an empty holder, the first to lock builds, while the second waits,
// finds the pointer set and only raises the flag, so no second object is made. The translator
// keeps a reference to the tables, which must therefore be static, and is never deleted, so
// callers may keep the pointer.
const ZEB_TABLE_ENUM_TRANSLATOR* fetch(TRANSLATOR_HOLDER& holder, TRANSLATOR_SLOT slot, const ZEB_ENUM_TABLES& tables)
{
    // The acquire load pairs with the release store of the flag; the pointer was stored before
    // that, so what is returned here is never null.
    if (holder.ready.load(std::memory_order_acquire)) return holder.translator.load(std::memory_order_acquire);
    thr_mutex_lock(s_mutexes.handles[slot]);
    // Tested again under the mutex, since another thread may have built the object while this one
    // waited. The release store comes after the constructor, so a thread that reads the pointer
    // also sees the filled map.
    if (holder.translator.load(std::memory_order_acquire) == nullptr)
        holder.translator.store(new ZEB_TABLE_ENUM_TRANSLATOR(tables), std::memory_order_release);
    else
        holder.ready.store(true, std::memory_order_release);
    thr_mutex_unlock(s_mutexes.handles[slot]);
    // Can be read after the unlock: both branches leave the pointer set, and nothing replaces it
    // afterwards.
    return holder.translator.load(std::memory_order_acquire);
}

// An extra spelling for lookup by name: "nominal" in any case finds ZEB_CORNER_NOMINAL, unless a
// debug or user name already claims it. The lookups by value read the name tables and not this
// one.
const ZEB_ENUM_ALIAS CORNER_ALIASES[] = {{"nominal", ZEB_CORNER_NOMINAL}};
// The type and the row macro share a name. The macro is defined after this declaration has used
// the type, expands only before a parenthesis, and is undefined after the list, so the type stays
// usable throughout.
const ZEB_ENUM_ALIAS MICRO_TNODES_ALIASES[] = {
#define ZEB_ENUM_ALIAS(name, value) {name, value},
#include "vrl/h/zeb_tables/zeb_micro_tnodes_aliases.def"
#undef ZEB_ENUM_ALIAS
};

// The name tables, indexed by value.
const char* const BOARD_MODEL_PARAMETER_DEBUG_NAMES[] = {
#define ZEB_ENUM_VALUE(name, debug, user) debug,
#include "vrl/h/zeb_tables/zeb_board_model_parameter.def"
#undef ZEB_ENUM_VALUE
};
// The same .def file is read a second time with the macro picking the third column, so row n of
// both arrays describes the same value. The #undef between the two lets the macro take a new body.
const char* const BOARD_MODEL_PARAMETER_USER_NAMES[] = {
#define ZEB_ENUM_VALUE(name, debug, user) user,
#include "vrl/h/zeb_tables/zeb_board_model_parameter.def"
#undef ZEB_ENUM_VALUE
};
const char* const BOARD_MODEL_TYPE_DEBUG_NAMES[] = {
#define ZEB_ENUM_VALUE(name, debug, user) debug,
#include "vrl/h/zeb_tables/zeb_board_model_type.def"
#undef ZEB_ENUM_VALUE
};
const char* const BOARD_MODEL_TYPE_USER_NAMES[] = {
#define ZEB_ENUM_VALUE(name, debug, user) user,
#include "vrl/h/zeb_tables/zeb_board_model_type.def"
#undef ZEB_ENUM_VALUE
};
const char* const CORNER_DEBUG_NAMES[] = {
#define ZEB_ENUM_VALUE(name, debug, user) debug,
#include "vrl/h/zeb_tables/zeb_corner.def"
#undef ZEB_ENUM_VALUE
};
const char* const CORNER_USER_NAMES[] = {
#define ZEB_ENUM_VALUE(name, debug, user) user,
#include "vrl/h/zeb_tables/zeb_corner.def"
#undef ZEB_ENUM_VALUE
};
const char* const DOUBLE_DATA_DEBUG_NAMES[] = {
#define ZEB_ENUM_VALUE(name, debug, user) debug,
#include "vrl/h/zeb_tables/zeb_double_data.def"
#undef ZEB_ENUM_VALUE
};
const char* const DOUBLE_DATA_USER_NAMES[] = {
#define ZEB_ENUM_VALUE(name, debug, user) user,
#include "vrl/h/zeb_tables/zeb_double_data.def"
#undef ZEB_ENUM_VALUE
};
const char* const ERROR_CODE_DEBUG_NAMES[] = {
#define ZEB_ENUM_VALUE(name, debug, user) debug,
#include "vrl/h/zeb_tables/zeb_error_code.def"
#undef ZEB_ENUM_VALUE
};
const char* const ERROR_CODE_USER_NAMES[] = {
#define ZEB_ENUM_VALUE(name, debug, user) user,
#include "vrl/h/zeb_tables/zeb_error_code.def"
#undef ZEB_ENUM_VALUE
};
const char* const GRADE_REVISION_DEBUG_NAMES[] = {
#define ZEB_ENUM_VALUE(name, debug, user) debug,
#include "vrl/h/zeb_tables/zeb_grade_revision.def"
#undef ZEB_ENUM_VALUE
};
const char* const GRADE_REVISION_USER_NAMES[] = {
#define ZEB_ENUM_VALUE(name, debug, user) user,
#include "vrl/h/zeb_tables/zeb_grade_revision.def"
#undef ZEB_ENUM_VALUE
};
const char* const INTEGER_DATA_DEBUG_NAMES[] = {
#define ZEB_ENUM_VALUE(name, debug, user) debug,
#include "vrl/h/zeb_tables/zeb_integer_data.def"
#undef ZEB_ENUM_VALUE
};
const char* const INTEGER_DATA_USER_NAMES[] = {
#define ZEB_ENUM_VALUE(name, debug, user) user,
#include "vrl/h/zeb_tables/zeb_integer_data.def"
#undef ZEB_ENUM_VALUE
};
// The position of a row is its value: ZEB_MICRO_TNODES_PLL is 1706, so its row must be the 1707th.
// The assertions at the top check the enumeration, not the order of these rows.
const char* const MICRO_TNODES_DEBUG_NAMES[] = {
#define ZEB_ENUM_VALUE(name, debug, user) debug,
#include "vrl/h/zeb_tables/zeb_micro_tnodes.def"
#undef ZEB_ENUM_VALUE
};
// An entry is null where a micro-tnode has no user name; the translator then leaves it out of its
// map, and zeb_get_user_string returns null for that value.
const char* const MICRO_TNODES_USER_NAMES[] = {
#define ZEB_ENUM_VALUE(name, debug, user) user,
#include "vrl/h/zeb_tables/zeb_micro_tnodes.def"
#undef ZEB_ENUM_VALUE
};
const char* const PACKAGE_MODEL_TYPE_DEBUG_NAMES[] = {
#define ZEB_ENUM_VALUE(name, debug, user) debug,
#include "vrl/h/zeb_tables/zeb_package_model_type.def"
#undef ZEB_ENUM_VALUE
};
const char* const PACKAGE_MODEL_TYPE_USER_NAMES[] = {
#define ZEB_ENUM_VALUE(name, debug, user) user,
#include "vrl/h/zeb_tables/zeb_package_model_type.def"
#undef ZEB_ENUM_VALUE
};
const char* const PITCH_DEBUG_NAMES[] = {
#define ZEB_ENUM_VALUE(name, debug, user) debug,
#include "vrl/h/zeb_tables/zeb_pitch.def"
#undef ZEB_ENUM_VALUE
};
const char* const PITCH_USER_NAMES[] = {
#define ZEB_ENUM_VALUE(name, debug, user) user,
#include "vrl/h/zeb_tables/zeb_pitch.def"
#undef ZEB_ENUM_VALUE
};
const char* const PORT_DEBUG_NAMES[] = {
#define ZEB_ENUM_VALUE(name, debug, user) debug,
#include "vrl/h/zeb_tables/zeb_port.def"
#undef ZEB_ENUM_VALUE
};
const char* const PORT_USER_NAMES[] = {
#define ZEB_ENUM_VALUE(name, debug, user) user,
#include "vrl/h/zeb_tables/zeb_port.def"
#undef ZEB_ENUM_VALUE
};
const char* const PROCESS_DEBUG_NAMES[] = {
#define ZEB_ENUM_VALUE(name, debug, user) debug,
#include "vrl/h/zeb_tables/zeb_process.def"
#undef ZEB_ENUM_VALUE
};
const char* const PROCESS_USER_NAMES[] = {
#define ZEB_ENUM_VALUE(name, debug, user) user,
#include "vrl/h/zeb_tables/zeb_process.def"
#undef ZEB_ENUM_VALUE
};
const char* const SIMULATION_TYPE_DEBUG_NAMES[] = {
#define ZEB_ENUM_VALUE(name, debug, user) debug,
#include "vrl/h/zeb_tables/zeb_simulation_type.def"
#undef ZEB_ENUM_VALUE
};
const char* const SIMULATION_TYPE_USER_NAMES[] = {
#define ZEB_ENUM_VALUE(name, debug, user) user,
#include "vrl/h/zeb_tables/zeb_simulation_type.def"
#undef ZEB_ENUM_VALUE
};
const char* const TEMPERATURE_DEBUG_NAMES[] = {
#define ZEB_ENUM_VALUE(name, debug, user) debug,
#include "vrl/h/zeb_tables/zeb_temperature.def"
#undef ZEB_ENUM_VALUE
};
const char* const TEMPERATURE_USER_NAMES[] = {
#define ZEB_ENUM_VALUE(name, debug, user) user,
#include "vrl/h/zeb_tables/zeb_temperature.def"
#undef ZEB_ENUM_VALUE
};
const char* const VOLTAGE_DEBUG_NAMES[] = {
#define ZEB_ENUM_VALUE(name, debug, user) debug,
#include "vrl/h/zeb_tables/zeb_voltage.def"
#undef ZEB_ENUM_VALUE
};
const char* const VOLTAGE_USER_NAMES[] = {
#define ZEB_ENUM_VALUE(name, debug, user) user,
#include "vrl/h/zeb_tables/zeb_voltage.def"
#undef ZEB_ENUM_VALUE
};
const char* const WAVEFORM_DATA_DEBUG_NAMES[] = {
#define ZEB_ENUM_VALUE(name, debug, user) debug,
#include "vrl/h/zeb_tables/zeb_waveform_data.def"
#undef ZEB_ENUM_VALUE
};
const char* const WAVEFORM_DATA_USER_NAMES[] = {
#define ZEB_ENUM_VALUE(name, debug, user) user,
#include "vrl/h/zeb_tables/zeb_waveform_data.def"
#undef ZEB_ENUM_VALUE
};

} // namespace

// Makes what one enumeration needs: its tables record, its holder and the five functions over
// them. PITCH, for example, yields PITCH_TABLES, PITCH_HOLDER and, through LOW,
// zeb_get_zeb_pitch_enum_by_string. The count comes from the array size, so a new .def row widens
// the accepted range by itself; the static_assert compares the two arrays with each other, not
// with the enumeration. vek_get_translator uses only the type of its argument, to pick the
// overload, so TYPE() serves where there is no value. An unknown name comes back as -1 cast to
// TYPE.
#define ZEB_DEFINE_TRANSLATOR(TYPE, LOW, SLOT, ALIASES, ALIAS_COUNT)                                        \
    namespace {                                                                                          \
    const ZEB_ENUM_TABLES SLOT##_TABLES = {#TYPE, "h/" #LOW "_translator_auto",                          \
        static_cast<int>(std::size(SLOT##_DEBUG_NAMES)), SLOT##_DEBUG_NAMES, SLOT##_USER_NAMES, ALIASES, \
        ALIAS_COUNT};                                                                                    \
    static_assert(std::size(SLOT##_DEBUG_NAMES) == std::size(SLOT##_USER_NAMES));                        \
    TRANSLATOR_HOLDER SLOT##_HOLDER;                                                                     \
    }                                                                                                    \
    const VEK_ENUM_TRANSLATOR* vek_get_translator(TYPE)                                                  \
    {                                                                                                    \
        return fetch(SLOT##_HOLDER, SLOT_##SLOT, SLOT##_TABLES);                                         \
    }                                                                                                    \
    const char* zeb_get_debug_string(TYPE value) { return vek_get_translator(value)->get_debug_string(value); } \
    const char* zeb_get_user_string(TYPE value) { return vek_get_translator(value)->get_user_string(value); }   \
    TYPE zeb_get_##LOW##_by_string(const char* name)                                                     \
    {                                                                                                    \
        return static_cast<TYPE>(vek_get_translator(TYPE())->get_enum_by_string(name));                 \
    }                                                                                                    \
    bool zeb_exists_##LOW##_by_string(const char* name) { return vek_get_translator(TYPE())->exists_by_string(name); }

// Each line needs a slot, a pair of name arrays and a declaration in the header. With an alias
// count of 0 the constructor's alias loop does not run, so the null alias pointer is never read.
ZEB_DEFINE_TRANSLATOR(ZEB_BOARD_MODEL_PARAMETER_ENUM, zeb_board_model_parameter_enum, BOARD_MODEL_PARAMETER, nullptr, 0)
ZEB_DEFINE_TRANSLATOR(ZEB_BOARD_MODEL_TYPE_ENUM, zeb_board_model_type_enum, BOARD_MODEL_TYPE, nullptr, 0)
ZEB_DEFINE_TRANSLATOR(ZEB_CORNER_ENUM, zeb_corner_enum, CORNER, CORNER_ALIASES, static_cast<int>(std::size(CORNER_ALIASES)))
ZEB_DEFINE_TRANSLATOR(ZEB_DOUBLE_DATA_ENUM, zeb_double_data_enum, DOUBLE_DATA, nullptr, 0)
ZEB_DEFINE_TRANSLATOR(ZEB_ERROR_CODE_ENUM, zeb_error_code_enum, ERROR_CODE, nullptr, 0)
ZEB_DEFINE_TRANSLATOR(ZEB_GRADE_REVISION_ENUM, zeb_grade_revision_enum, GRADE_REVISION, nullptr, 0)
ZEB_DEFINE_TRANSLATOR(ZEB_INTEGER_DATA_ENUM, zeb_integer_data_enum, INTEGER_DATA, nullptr, 0)
ZEB_DEFINE_TRANSLATOR(ZEB_MICRO_TNODES_ENUM, zeb_micro_tnodes_enum, MICRO_TNODES, MICRO_TNODES_ALIASES, static_cast<int>(std::size(MICRO_TNODES_ALIASES)))
ZEB_DEFINE_TRANSLATOR(ZEB_PACKAGE_MODEL_TYPE_ENUM, zeb_package_model_type_enum, PACKAGE_MODEL_TYPE, nullptr, 0)
ZEB_DEFINE_TRANSLATOR(ZEB_PITCH_ENUM, zeb_pitch_enum, PITCH, nullptr, 0)
ZEB_DEFINE_TRANSLATOR(ZEB_PORT_ENUM, zeb_port_enum, PORT, nullptr, 0)
ZEB_DEFINE_TRANSLATOR(ZEB_PROCESS_ENUM, zeb_process_enum, PROCESS, nullptr, 0)
ZEB_DEFINE_TRANSLATOR(ZEB_SIMULATION_TYPE_ENUM, zeb_simulation_type_enum, SIMULATION_TYPE, nullptr, 0)
ZEB_DEFINE_TRANSLATOR(ZEB_TEMPERATURE_ENUM, zeb_temperature_enum, TEMPERATURE, nullptr, 0)
ZEB_DEFINE_TRANSLATOR(ZEB_VOLTAGE_ENUM, zeb_voltage_enum, VOLTAGE, nullptr, 0)
ZEB_DEFINE_TRANSLATOR(ZEB_WAVEFORM_DATA_ENUM, zeb_waveform_data_enum, WAVEFORM_DATA, nullptr, 0)

void zeb_initialize_enum_translators()
{
    // The argument only selects the overload. One call builds the translator but leaves its ready
    // flag clear, so the next request locks once more, finds the object and raises the flag.
    vek_get_translator(ZEB_BOARD_MODEL_PARAMETER_ENUM());
    vek_get_translator(ZEB_BOARD_MODEL_TYPE_ENUM());
    vek_get_translator(ZEB_CORNER_ENUM());
    vek_get_translator(ZEB_DOUBLE_DATA_ENUM());
    vek_get_translator(ZEB_ERROR_CODE_ENUM());
    vek_get_translator(ZEB_INTEGER_DATA_ENUM());
    vek_get_translator(ZEB_MICRO_TNODES_ENUM());
    vek_get_translator(ZEB_PACKAGE_MODEL_TYPE_ENUM());
    vek_get_translator(ZEB_PITCH_ENUM());
    vek_get_translator(ZEB_PROCESS_ENUM());
    vek_get_translator(ZEB_SIMULATION_TYPE_ENUM());
    vek_get_translator(ZEB_TEMPERATURE_ENUM());
    vek_get_translator(ZEB_VOLTAGE_ENUM());
    vek_get_translator(ZEB_WAVEFORM_DATA_ENUM());
}
