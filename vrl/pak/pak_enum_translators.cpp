// The twelve pin enumeration translators, generated from their name tables:
// each a process-wide singleton made on first use under its own mutex (made
// when the library loads), and the exported functions over them.
#include "vrl/pak/pak_enum_translators.h"

#include "kfm_thr/thr_mutex.h"
#include "vrl/pak/pak_enum_translator.h"

#include <atomic>
#include <iterator>

namespace {

// The translators' mutexes, made at load in the order of the enumerations'
// names and destroyed at unload.
enum TRANSLATOR_SLOT : int {
    // A slot number is an index into the mutex array, so the numbers must stay dense from 0 and
    // distinct for each translator.
    SLOT_BANK_TYPE = 0,
    SLOT_BIT = 1,
    SLOT_WAPL_KEYWORD = 2,
    SLOT_DELAY_CHAIN = 3,
    SLOT_INPUT_SELECT = 4,
    SLOT_IO_ATOM_TYPE = 5,
    SLOT_IO_DIRECTION = 6,
    SLOT_PREEMPHASIS_DURATION = 7,
    SLOT_PREEMPHASIS_SELECT = 8,
    SLOT_PREEMPHASIS_STRENGTH = 9,
    SLOT_SLEW_CONTROL = 10,
    SLOT_VOD_SELECT = 11,
    // Sizes the mutex array; it has to grow with each slot added before it.
    SLOT_COUNT = 12,
};

// Holds one mutex per slot for the life of the library. Separate mutexes let two different
// translators be built at the same time without waiting for each other.
class TRANSLATOR_MUTEXES {
public:
    TRANSLATOR_MUTEXES()
    {
        // The loop variable is a reference, so the new handle lands in the array itself.
        for (THR_MUTEX_HANDLE& mutex : m_mutexes) mutex = thr_mutex_create();
    }
    ~TRANSLATOR_MUTEXES()
    {
        // Handles are cleared after destruction, so none is left pointing at a destroyed mutex.
        // Translators already marked ready do not need them any more, because that path returns
        // before taking a lock.
        for (THR_MUTEX_HANDLE& mutex : m_mutexes) {
            thr_mutex_destroy(mutex);
            mutex = nullptr;
        }
    }
    // Does no range check; SLOT_COUNT is not a valid argument.
    THR_MUTEX_HANDLE get(TRANSLATOR_SLOT slot) const { return m_mutexes[slot]; }

private:
    THR_MUTEX_HANDLE m_mutexes[SLOT_COUNT];
};

// Defined ahead of get_singleton and built by dynamic initialization, so a translator must not be
// requested from a static initializer that runs before this one.
const TRANSLATOR_MUTEXES s_mutexes;

// The first call after construction sets the ready flag; from then on no
// call locks.
template <typename TRANSLATOR>
const TRANSLATOR* get_singleton(TRANSLATOR_SLOT slot)
{
    // Being local to a template, these two statics exist once per translator type, not once per
    // slot. Each type must therefore be requested with the same slot every time, or two callers
    // would construct under different mutexes.
    static std::atomic<bool> s_ready{false};
    static std::atomic<TRANSLATOR*> s_instance{nullptr};
    // The flag is set only after a non-null instance was seen, and its acquire load pairs with the
    // release store below, so the pointer read here cannot be null.
    if (s_ready.load(std::memory_order_acquire)) return s_instance.load(std::memory_order_acquire);
    // Reached until the flag is set. A thread that waited here while another one was constructing
    // finds the finished instance on its re-read and does not build a second.
    THR_SCOPED_MUTEX lock(s_mutexes.get(slot));
    TRANSLATOR* instance = s_instance.load(std::memory_order_acquire);
    if (instance == nullptr) {
        // The object is kept until the process ends and nothing here deletes it, so returned
        // pointers stay valid. If the constructor throws, nothing has been stored and the next
        // call tries again.
        instance = new TRANSLATOR();
        // Stored after the constructor has returned, so a reader that sees the pointer also sees
        // the filled name map.
        s_instance.store(instance, std::memory_order_release);
    } else {
        // Call 1 constructs and leaves the flag clear, call 2 takes the lock once more and sets it
        // here, and call 3 returns from the first check.
        s_ready.store(true, std::memory_order_release);
    }
    return instance;
}

// PAK_BANK_TYPE_ENUM
const char* const BANK_TYPE_DEBUG_NAMES[] = {
    "BGPIO", "RGPIO", "MIIO", "HSIO",
};
// The same array serves as debug and user names, so the map's second pass rewrites the values it
// already holds. The count comes from the array, and the position of a name is its enumeration
// value: "MIIO" is 2.
const PAK_ENUM_TABLES BANK_TYPE_TABLES = {"PAK_BANK_TYPE_ENUM", "pak_bank_type_enum_translator_auto",
    static_cast<int>(std::size(BANK_TYPE_DEBUG_NAMES)), BANK_TYPE_DEBUG_NAMES,
    BANK_TYPE_DEBUG_NAMES, nullptr, 0};

// PAK_BIT_ENUM
const char* const BIT_DEBUG_NAMES[] = {
    "DRIVE_STRENGTH", "SE_SLEW", "SE_DUTY_CTRL", "SE_KICKER", "SE_KICKER_DELAY", "LVRTEN", "DYN_SSTL_IE",
    "LINEARIZATION_CTRL", "LVDS_RD_CTRL", "LVDS_RD_SELECT", "RBIASEN", "RT_PRESETP", "RT_PRESETN",
};
// These are the debug names in lower case. The map ignores case, so each is already present when
// the aliases are inserted and keeps its value; "se_slew" gives 1 either way.
const PAK_ENUM_ALIAS BIT_ALIASES[] = {
    {"drive_strength", 0},
    {"se_slew", 1},
    {"se_duty_ctrl", 2},
    {"se_kicker", 3},
    {"se_kicker_delay", 4},
    {"lvrten", 5},
    {"dyn_sstl_ie", 6},
    {"linearization_ctrl", 7},
    {"lvds_rd_ctrl", 8},
    {"lvds_rd_select", 9},
    {"rbiasen", 10},
    {"rt_presetp", 11},
    {"rt_presetn", 12},
};
// Thirteen names give values 0 to 12; the alias values are written by hand and must be kept in
// step when a name is inserted or moved.
const PAK_ENUM_TABLES BIT_TABLES = {"PAK_BIT_ENUM", "pak_bit_enum_translator_auto",
    static_cast<int>(std::size(BIT_DEBUG_NAMES)), BIT_DEBUG_NAMES,
    BIT_DEBUG_NAMES, BIT_ALIASES, static_cast<int>(std::size(BIT_ALIASES))};

// PAK_WAPL_KEYWORD_ENUM
const char* const WAPL_KEYWORD_DEBUG_NAMES[] = {
    "DRIVE_STRENGTH", "VOD", "LVDS_PRE_EMPHASIS", "SE_INPUT_SELECT", "LVDS_INPUT_SELECT", "DQSIN_SELECT",
    "DIFF_OUTPUT_TERMINATION", "SE_RT_TERMINATION", "SE_RS_TERMINATION", "SE_RT_VOLTAGE", "SE_SLEW_RATE",
    "SE_PRE_EMPHASIS", "SE_PRE_EMPHASIS_DURATION",
};
// Lower-case repeats of the debug names, which add no key to the map. "DRIVE_STRENGTH" is a name
// in PAK_BIT_ENUM too, but each translator has its own map, so the two do not meet.
const PAK_ENUM_ALIAS WAPL_KEYWORD_ALIASES[] = {
    {"drive_strength", 0},
    {"vod", 1},
    {"lvds_pre_emphasis", 2},
    {"se_input_select", 3},
    {"lvds_input_select", 4},
    {"dqsin_select", 5},
    {"diff_output_termination", 6},
    {"se_rt_termination", 7},
    {"se_rs_termination", 8},
    {"se_rt_voltage", 9},
    {"se_slew_rate", 10},
    {"se_pre_emphasis", 11},
    {"se_pre_emphasis_duration", 12},
};
const PAK_ENUM_TABLES WAPL_KEYWORD_TABLES = {"PAK_WAPL_KEYWORD_ENUM", "pak_wapl_keyword_enum_translator_auto",
    static_cast<int>(std::size(WAPL_KEYWORD_DEBUG_NAMES)), WAPL_KEYWORD_DEBUG_NAMES,
    WAPL_KEYWORD_DEBUG_NAMES, WAPL_KEYWORD_ALIASES, static_cast<int>(std::size(WAPL_KEYWORD_ALIASES))};

// PAK_DELAY_CHAIN_ENUM
const char* const DELAY_CHAIN_DEBUG_NAMES[] = {
    "0PS", "R25PS", "F25PS", "RF25PS", "R50PS", "F50PS", "RF50PS", "R75PS", "F75PS", "RF75PS", "R100PS",
    "F100PS", "RF100PS", "R150PS", "F150PS", "RF150PS", "NODELAY", "ABSDELAY", "NRD", "PRD",
};
// Short spellings without the "PS" ending: "RF25" and "RF25PS" both give 3. Values 16 to 19, from
// "NODELAY" to "PRD", have no alias and are found by their full names.
const PAK_ENUM_ALIAS DELAY_CHAIN_ALIASES[] = {
    {"0", 0},
    {"R25", 1},
    {"F25", 2},
    {"RF25", 3},
    {"R50", 4},
    {"F50", 5},
    {"RF50", 6},
    {"R75", 7},
    {"F75", 8},
    {"RF75", 9},
    {"R100", 10},
    {"F100", 11},
    {"RF100", 12},
    {"R150", 13},
    {"F150", 14},
    {"RF150", 15},
};
// Twenty debug names but sixteen aliases, so the two counts are taken from their own arrays.
const PAK_ENUM_TABLES DELAY_CHAIN_TABLES = {"PAK_DELAY_CHAIN_ENUM", "pak_delay_chain_enum_translator_auto",
    static_cast<int>(std::size(DELAY_CHAIN_DEBUG_NAMES)), DELAY_CHAIN_DEBUG_NAMES,
    DELAY_CHAIN_DEBUG_NAMES, DELAY_CHAIN_ALIASES, static_cast<int>(std::size(DELAY_CHAIN_ALIASES))};

// PAK_INPUT_SELECT_ENUM
const char* const INPUT_SELECT_DEBUG_NAMES[] = {
    "A_IOB_LVDSIN_OFF", "A_IOB_LVDSIN_ON", "A_IOB_INBUF_DISABLED", "A_IOB_INBUF_SELECT_VOLT_REF",
    "A_IOB_INBUF_SELECT_NON_VOLT_REF_LOW", "A_IOB_INBUF_SELECT_NON_VOLT_REF_HIGH", "A_IOB_DQSIN_OFF",
    "A_IOB_DQSIN_ON",
};
// Each alias differs from its debug name in case alone, so the map ends up with eight keys, one
// per value.
const PAK_ENUM_ALIAS INPUT_SELECT_ALIASES[] = {
    {"a_iob_lvdsin_off", 0},
    {"a_iob_lvdsin_on", 1},
    {"a_iob_inbuf_disabled", 2},
    {"a_iob_inbuf_select_volt_ref", 3},
    {"a_iob_inbuf_select_non_volt_ref_low", 4},
    {"a_iob_inbuf_select_non_volt_ref_high", 5},
    {"a_iob_dqsin_off", 6},
    {"a_iob_dqsin_on", 7},
};
const PAK_ENUM_TABLES INPUT_SELECT_TABLES = {"PAK_INPUT_SELECT_ENUM", "pak_input_select_enum_translator_auto",
    static_cast<int>(std::size(INPUT_SELECT_DEBUG_NAMES)), INPUT_SELECT_DEBUG_NAMES,
    INPUT_SELECT_DEBUG_NAMES, INPUT_SELECT_ALIASES, static_cast<int>(std::size(INPUT_SELECT_ALIASES))};

// PAK_IO_ATOM_TYPE_ENUM
const char* const IO_ATOM_TYPE_DEBUG_NAMES[] = {
    "IBUF", "OBUF", "IBUF_B", "OBUF_B", "PAD", "PAD_B", "TERMINATION_LOGIC", "TERMINATION", "PSEUDO_DIFF_OUT",
};
// With no user names the second filling pass is skipped and get_user_string returns null for each
// valid value. This enumeration is the one without a pak_get_user_string overload below.
const PAK_ENUM_TABLES IO_ATOM_TYPE_TABLES = {"PAK_IO_ATOM_TYPE_ENUM", "pak_io_atom_type_enum_translator_auto",
    static_cast<int>(std::size(IO_ATOM_TYPE_DEBUG_NAMES)), IO_ATOM_TYPE_DEBUG_NAMES, nullptr, nullptr, 0};

// PAK_IO_DIRECTION_ENUM
const char* const IO_DIRECTION_DEBUG_NAMES[] = {
    "INPUT", "OUTPUT", "BIDIR",
};
// Without aliases the three names must be given in full: "bidir" gives 2, while "in" is unknown
// and gives -1.
const PAK_ENUM_TABLES IO_DIRECTION_TABLES = {"PAK_IO_DIRECTION_ENUM", "pak_io_direction_enum_translator_auto",
    static_cast<int>(std::size(IO_DIRECTION_DEBUG_NAMES)), IO_DIRECTION_DEBUG_NAMES,
    IO_DIRECTION_DEBUG_NAMES, nullptr, 0};

// PAK_PREEMPHASIS_DURATION_ENUM
const char* const PREEMPHASIS_DURATION_DEBUG_NAMES[] = {
    "DUR_OFF", "DUR_0", "DUR_1", "DUR_2",
};
// Indexed like the debug names and must have as many entries, because the count is taken from the
// debug array alone. Value 2 is "DUR_1" for debugging and "MEDIUM" for users.
const char* const PREEMPHASIS_DURATION_USER_NAMES[] = {
    "OFF", "SHORT", "MEDIUM", "LONG",
};
// The two arrays share no name, so the map holds eight keys and both "DUR_0" and "short" give 1.
const PAK_ENUM_TABLES PREEMPHASIS_DURATION_TABLES = {"PAK_PREEMPHASIS_DURATION_ENUM", "pak_preemphasis_duration_enum_translator_auto",
    static_cast<int>(std::size(PREEMPHASIS_DURATION_DEBUG_NAMES)), PREEMPHASIS_DURATION_DEBUG_NAMES,
    PREEMPHASIS_DURATION_USER_NAMES, nullptr, 0};

// PAK_PREEMPHASIS_SELECT_ENUM
const char* const PREEMPHASIS_SELECT_DEBUG_NAMES[] = {
    "ON", "OFF", "NONE", "ZERO", "LOW", "MEDIUM", "MEDIUM_SHORT", "MEDIUM_LONG", "HIGH", "SHORT", "LONG",
    "A_IOB_LVDSOUT_PRE_EMP_ON", "A_IOB_LVDSOUT_PRE_EMP_OFF",
};
// Extra spellings, not repeats: "PRE_3" gives 8, the value of "HIGH". The same word gives 4 in
// PAK_PREEMPHASIS_STRENGTH_ENUM, so numbers must not be carried from one enumeration to the other.
const PAK_ENUM_ALIAS PREEMPHASIS_SELECT_ALIASES[] = {
    {"PRE_OFF", 1},
    {"PRE_0", 3},
    {"PRE_1", 4},
    {"PRE_2", 5},
    {"PRE_3", 8},
};
const PAK_ENUM_TABLES PREEMPHASIS_SELECT_TABLES = {"PAK_PREEMPHASIS_SELECT_ENUM", "pak_preemphasis_select_enum_translator_auto",
    static_cast<int>(std::size(PREEMPHASIS_SELECT_DEBUG_NAMES)), PREEMPHASIS_SELECT_DEBUG_NAMES,
    PREEMPHASIS_SELECT_DEBUG_NAMES, PREEMPHASIS_SELECT_ALIASES, static_cast<int>(std::size(PREEMPHASIS_SELECT_ALIASES))};

// PAK_PREEMPHASIS_STRENGTH_ENUM
const char* const PREEMPHASIS_STRENGTH_DEBUG_NAMES[] = {
    "PRE_OFF", "PRE_0", "PRE_1", "PRE_2", "PRE_3",
};
// Ignoring case, "pre_0" to "pre_3" match the debug names and just rewrite their values; "off" is
// the one new key, so both "PRE_OFF" and "OFF" give 0.
const char* const PREEMPHASIS_STRENGTH_USER_NAMES[] = {
    "off", "pre_0", "pre_1", "pre_2", "pre_3",
};
// Names are found without regard to case, but returned as spelled in the arrays: value 1 prints as
// "PRE_0" or "pre_0".
const PAK_ENUM_TABLES PREEMPHASIS_STRENGTH_TABLES = {"PAK_PREEMPHASIS_STRENGTH_ENUM", "pak_preemphasis_strength_enum_translator_auto",
    static_cast<int>(std::size(PREEMPHASIS_STRENGTH_DEBUG_NAMES)), PREEMPHASIS_STRENGTH_DEBUG_NAMES,
    PREEMPHASIS_STRENGTH_USER_NAMES, nullptr, 0};

// PAK_SLEW_CONTROL_ENUM
const char* const SLEW_CONTROL_DEBUG_NAMES[] = {
    "FAST", "MEDIUM_FAST", "MEDIUM", "SLOW",
};
// Abbreviations that add four keys, so "MF" and "MEDIUM_FAST" both give 1.
const PAK_ENUM_ALIAS SLEW_CONTROL_ALIASES[] = {
    {"F", 0},
    {"MF", 1},
    {"M", 2},
    {"S", 3},
};
const PAK_ENUM_TABLES SLEW_CONTROL_TABLES = {"PAK_SLEW_CONTROL_ENUM", "pak_slew_control_enum_translator_auto",
    static_cast<int>(std::size(SLEW_CONTROL_DEBUG_NAMES)), SLEW_CONTROL_DEBUG_NAMES,
    SLEW_CONTROL_DEBUG_NAMES, SLEW_CONTROL_ALIASES, static_cast<int>(std::size(SLEW_CONTROL_ALIASES))};

// PAK_VOD_SELECT_ENUM
const char* const VOD_SELECT_DEBUG_NAMES[] = {
    "HIGH", "MEDHIGH", "MEDIUM", "MEDLOW", "LOW", "A_IOB_LVDSOUT_VOD_HIGH", "A_IOB_LVDSOUT_VOD_LOW",
    "A_IOB_LVDSOUT_VOD_MEDHIGH", "A_IOB_LVDSOUT_VOD_MEDLOW",
};
// Two more spellings for each middle step: "MEDIUMHIGH" and "MEDIUM_HIGH" give 1 like "MEDHIGH".
// The long names are values of their own, so "A_IOB_LVDSOUT_VOD_MEDHIGH" gives 7, not 1.
const PAK_ENUM_ALIAS VOD_SELECT_ALIASES[] = {
    {"MEDIUMHIGH", 1},
    {"MEDIUM_HIGH", 1},
    {"MEDIUMLOW", 3},
    {"MEDIUM_LOW", 3},
};
const PAK_ENUM_TABLES VOD_SELECT_TABLES = {"PAK_VOD_SELECT_ENUM", "pak_vod_select_enum_translator_auto",
    static_cast<int>(std::size(VOD_SELECT_DEBUG_NAMES)), VOD_SELECT_DEBUG_NAMES,
    VOD_SELECT_DEBUG_NAMES, VOD_SELECT_ALIASES, static_cast<int>(std::size(VOD_SELECT_ALIASES))};

} // namespace

// A type of its own, because get_singleton keeps one instance per type. The tables are namespace
// constants, so the reference the base class keeps stays valid.
class PAK_BANK_TYPE_ENUM_TRANSLATOR : public PAK_TABLE_ENUM_TRANSLATOR {
public:
    // get_singleton needs this default constructor, as it creates the object without arguments.
    PAK_BANK_TYPE_ENUM_TRANSLATOR() : PAK_TABLE_ENUM_TRANSLATOR(BANK_TYPE_TABLES) {}
};

class PAK_BIT_ENUM_TRANSLATOR : public PAK_TABLE_ENUM_TRANSLATOR {
public:
    PAK_BIT_ENUM_TRANSLATOR() : PAK_TABLE_ENUM_TRANSLATOR(BIT_TABLES) {}
};

class PAK_WAPL_KEYWORD_ENUM_TRANSLATOR : public PAK_TABLE_ENUM_TRANSLATOR {
public:
    PAK_WAPL_KEYWORD_ENUM_TRANSLATOR() : PAK_TABLE_ENUM_TRANSLATOR(WAPL_KEYWORD_TABLES) {}
};

class PAK_DELAY_CHAIN_ENUM_TRANSLATOR : public PAK_TABLE_ENUM_TRANSLATOR {
public:
    PAK_DELAY_CHAIN_ENUM_TRANSLATOR() : PAK_TABLE_ENUM_TRANSLATOR(DELAY_CHAIN_TABLES) {}
};

class PAK_INPUT_SELECT_ENUM_TRANSLATOR : public PAK_TABLE_ENUM_TRANSLATOR {
public:
    PAK_INPUT_SELECT_ENUM_TRANSLATOR() : PAK_TABLE_ENUM_TRANSLATOR(INPUT_SELECT_TABLES) {}
};

class PAK_IO_ATOM_TYPE_ENUM_TRANSLATOR : public PAK_TABLE_ENUM_TRANSLATOR {
public:
    PAK_IO_ATOM_TYPE_ENUM_TRANSLATOR() : PAK_TABLE_ENUM_TRANSLATOR(IO_ATOM_TYPE_TABLES) {}
};

class PAK_IO_DIRECTION_ENUM_TRANSLATOR : public PAK_TABLE_ENUM_TRANSLATOR {
public:
    PAK_IO_DIRECTION_ENUM_TRANSLATOR() : PAK_TABLE_ENUM_TRANSLATOR(IO_DIRECTION_TABLES) {}
};

class PAK_PREEMPHASIS_DURATION_ENUM_TRANSLATOR : public PAK_TABLE_ENUM_TRANSLATOR {
public:
    PAK_PREEMPHASIS_DURATION_ENUM_TRANSLATOR() : PAK_TABLE_ENUM_TRANSLATOR(PREEMPHASIS_DURATION_TABLES) {}
};

class PAK_PREEMPHASIS_SELECT_ENUM_TRANSLATOR : public PAK_TABLE_ENUM_TRANSLATOR {
public:
    PAK_PREEMPHASIS_SELECT_ENUM_TRANSLATOR() : PAK_TABLE_ENUM_TRANSLATOR(PREEMPHASIS_SELECT_TABLES) {}
};

class PAK_PREEMPHASIS_STRENGTH_ENUM_TRANSLATOR : public PAK_TABLE_ENUM_TRANSLATOR {
public:
    PAK_PREEMPHASIS_STRENGTH_ENUM_TRANSLATOR() : PAK_TABLE_ENUM_TRANSLATOR(PREEMPHASIS_STRENGTH_TABLES) {}
};

class PAK_SLEW_CONTROL_ENUM_TRANSLATOR : public PAK_TABLE_ENUM_TRANSLATOR {
public:
    PAK_SLEW_CONTROL_ENUM_TRANSLATOR() : PAK_TABLE_ENUM_TRANSLATOR(SLEW_CONTROL_TABLES) {}
};

class PAK_VOD_SELECT_ENUM_TRANSLATOR : public PAK_TABLE_ENUM_TRANSLATOR {
public:
    PAK_VOD_SELECT_ENUM_TRANSLATOR() : PAK_TABLE_ENUM_TRANSLATOR(VOD_SELECT_TABLES) {}
};

// The unnamed parameter only selects the overload by its type; its value is not read.
const VEK_ENUM_TRANSLATOR* vek_get_translator(PAK_BANK_TYPE_ENUM)
{
    return get_singleton<PAK_BANK_TYPE_ENUM_TRANSLATOR>(SLOT_BANK_TYPE);
}
// The value converts to int for the lookup; one outside 0 to 3 is reported as an internal error.
const char* pak_get_debug_string(PAK_BANK_TYPE_ENUM value)
{
    return vek_get_translator(value)->get_debug_string(value);
}
// PAK_BANK_TYPE_ENUM() is a zero value made to pick the overload. A null or unknown name comes
// back as -1 cast to the enumeration, so test the name first if it may be unknown.
PAK_BANK_TYPE_ENUM pak_get_pak_bank_type_enum_by_string(const char* name)
{
    return static_cast<PAK_BANK_TYPE_ENUM>(vek_get_translator(PAK_BANK_TYPE_ENUM())->get_enum_by_string(name));
}
bool pak_exists_pak_bank_type_enum_by_string(const char* name)
{
    return vek_get_translator(PAK_BANK_TYPE_ENUM())->exists_by_string(name);
}
const char* pak_get_user_string(PAK_BANK_TYPE_ENUM value)
{
    return vek_get_translator(value)->get_user_string(value);
}

const VEK_ENUM_TRANSLATOR* vek_get_translator(PAK_BIT_ENUM)
{
    return get_singleton<PAK_BIT_ENUM_TRANSLATOR>(SLOT_BIT);
}
const char* pak_get_debug_string(PAK_BIT_ENUM value)
{
    return vek_get_translator(value)->get_debug_string(value);
}
PAK_BIT_ENUM pak_get_pak_bit_enum_by_string(const char* name)
{
    return static_cast<PAK_BIT_ENUM>(vek_get_translator(PAK_BIT_ENUM())->get_enum_by_string(name));
}
// False for a null name, without touching the map.
bool pak_exists_pak_bit_enum_by_string(const char* name)
{
    return vek_get_translator(PAK_BIT_ENUM())->exists_by_string(name);
}
const char* pak_get_user_string(PAK_BIT_ENUM value)
{
    return vek_get_translator(value)->get_user_string(value);
}

const VEK_ENUM_TRANSLATOR* vek_get_translator(PAK_WAPL_KEYWORD_ENUM)
{
    return get_singleton<PAK_WAPL_KEYWORD_ENUM_TRANSLATOR>(SLOT_WAPL_KEYWORD);
}
const char* pak_get_debug_string(PAK_WAPL_KEYWORD_ENUM value)
{
    return vek_get_translator(value)->get_debug_string(value);
}
PAK_WAPL_KEYWORD_ENUM pak_get_pak_wapl_keyword_enum_by_string(const char* name)
{
    return static_cast<PAK_WAPL_KEYWORD_ENUM>(vek_get_translator(PAK_WAPL_KEYWORD_ENUM())->get_enum_by_string(name));
}
bool pak_exists_pak_wapl_keyword_enum_by_string(const char* name)
{
    return vek_get_translator(PAK_WAPL_KEYWORD_ENUM())->exists_by_string(name);
}
// User and debug names share an array here, so both functions return the same string.
const char* pak_get_user_string(PAK_WAPL_KEYWORD_ENUM value)
{
    return vek_get_translator(value)->get_user_string(value);
}

const VEK_ENUM_TRANSLATOR* vek_get_translator(PAK_DELAY_CHAIN_ENUM)
{
    return get_singleton<PAK_DELAY_CHAIN_ENUM_TRANSLATOR>(SLOT_DELAY_CHAIN);
}
const char* pak_get_debug_string(PAK_DELAY_CHAIN_ENUM value)
{
    return vek_get_translator(value)->get_debug_string(value);
}
// "f100" and "F100PS" both give 11, the latter as a debug name and the former through the alias
// table.
PAK_DELAY_CHAIN_ENUM pak_get_pak_delay_chain_enum_by_string(const char* name)
{
    return static_cast<PAK_DELAY_CHAIN_ENUM>(vek_get_translator(PAK_DELAY_CHAIN_ENUM())->get_enum_by_string(name));
}
bool pak_exists_pak_delay_chain_enum_by_string(const char* name)
{
    return vek_get_translator(PAK_DELAY_CHAIN_ENUM())->exists_by_string(name);
}
const char* pak_get_user_string(PAK_DELAY_CHAIN_ENUM value)
{
    return vek_get_translator(value)->get_user_string(value);
}

const VEK_ENUM_TRANSLATOR* vek_get_translator(PAK_INPUT_SELECT_ENUM)
{
    return get_singleton<PAK_INPUT_SELECT_ENUM_TRANSLATOR>(SLOT_INPUT_SELECT);
}
const char* pak_get_debug_string(PAK_INPUT_SELECT_ENUM value)
{
    return vek_get_translator(value)->get_debug_string(value);
}
PAK_INPUT_SELECT_ENUM pak_get_pak_input_select_enum_by_string(const char* name)
{
    return static_cast<PAK_INPUT_SELECT_ENUM>(vek_get_translator(PAK_INPUT_SELECT_ENUM())->get_enum_by_string(name));
}
bool pak_exists_pak_input_select_enum_by_string(const char* name)
{
    return vek_get_translator(PAK_INPUT_SELECT_ENUM())->exists_by_string(name);
}
const char* pak_get_user_string(PAK_INPUT_SELECT_ENUM value)
{
    return vek_get_translator(value)->get_user_string(value);
}

const VEK_ENUM_TRANSLATOR* vek_get_translator(PAK_IO_ATOM_TYPE_ENUM)
{
    return get_singleton<PAK_IO_ATOM_TYPE_ENUM_TRANSLATOR>(SLOT_IO_ATOM_TYPE);
}
const char* pak_get_debug_string(PAK_IO_ATOM_TYPE_ENUM value)
{
    return vek_get_translator(value)->get_debug_string(value);
}
// "pad_b" gives 5; debug names are the sole keys of this translator.
PAK_IO_ATOM_TYPE_ENUM pak_get_pak_io_atom_type_enum_by_string(const char* name)
{
    return static_cast<PAK_IO_ATOM_TYPE_ENUM>(vek_get_translator(PAK_IO_ATOM_TYPE_ENUM())->get_enum_by_string(name));
}
bool pak_exists_pak_io_atom_type_enum_by_string(const char* name)
{
    return vek_get_translator(PAK_IO_ATOM_TYPE_ENUM())->exists_by_string(name);
}

const VEK_ENUM_TRANSLATOR* vek_get_translator(PAK_IO_DIRECTION_ENUM)
{
    return get_singleton<PAK_IO_DIRECTION_ENUM_TRANSLATOR>(SLOT_IO_DIRECTION);
}
const char* pak_get_debug_string(PAK_IO_DIRECTION_ENUM value)
{
    return vek_get_translator(value)->get_debug_string(value);
}
PAK_IO_DIRECTION_ENUM pak_get_pak_io_direction_enum_by_string(const char* name)
{
    return static_cast<PAK_IO_DIRECTION_ENUM>(vek_get_translator(PAK_IO_DIRECTION_ENUM())->get_enum_by_string(name));
}
bool pak_exists_pak_io_direction_enum_by_string(const char* name)
{
    return vek_get_translator(PAK_IO_DIRECTION_ENUM())->exists_by_string(name);
}
const char* pak_get_user_string(PAK_IO_DIRECTION_ENUM value)
{
    return vek_get_translator(value)->get_user_string(value);
}

const VEK_ENUM_TRANSLATOR* vek_get_translator(PAK_PREEMPHASIS_DURATION_ENUM)
{
    return get_singleton<PAK_PREEMPHASIS_DURATION_ENUM_TRANSLATOR>(SLOT_PREEMPHASIS_DURATION);
}
const char* pak_get_debug_string(PAK_PREEMPHASIS_DURATION_ENUM value)
{
    return vek_get_translator(value)->get_debug_string(value);
}
// Takes either array's names: "DUR_2" and "LONG" both give 3.
PAK_PREEMPHASIS_DURATION_ENUM pak_get_pak_preemphasis_duration_enum_by_string(const char* name)
{
    return static_cast<PAK_PREEMPHASIS_DURATION_ENUM>(vek_get_translator(PAK_PREEMPHASIS_DURATION_ENUM())->get_enum_by_string(name));
}
bool pak_exists_pak_preemphasis_duration_enum_by_string(const char* name)
{
    return vek_get_translator(PAK_PREEMPHASIS_DURATION_ENUM())->exists_by_string(name);
}
// Value 0 gives "OFF", where the debug string is "DUR_OFF".
const char* pak_get_user_string(PAK_PREEMPHASIS_DURATION_ENUM value)
{
    return vek_get_translator(value)->get_user_string(value);
}

const VEK_ENUM_TRANSLATOR* vek_get_translator(PAK_PREEMPHASIS_SELECT_ENUM)
{
    return get_singleton<PAK_PREEMPHASIS_SELECT_ENUM_TRANSLATOR>(SLOT_PREEMPHASIS_SELECT);
}
const char* pak_get_debug_string(PAK_PREEMPHASIS_SELECT_ENUM value)
{
    return vek_get_translator(value)->get_debug_string(value);
}
// "MEDIUM" gives 5 here but 2 in the duration, slew and VOD enumerations.
PAK_PREEMPHASIS_SELECT_ENUM pak_get_pak_preemphasis_select_enum_by_string(const char* name)
{
    return static_cast<PAK_PREEMPHASIS_SELECT_ENUM>(vek_get_translator(PAK_PREEMPHASIS_SELECT_ENUM())->get_enum_by_string(name));
}
bool pak_exists_pak_preemphasis_select_enum_by_string(const char* name)
{
    return vek_get_translator(PAK_PREEMPHASIS_SELECT_ENUM())->exists_by_string(name);
}
const char* pak_get_user_string(PAK_PREEMPHASIS_SELECT_ENUM value)
{
    return vek_get_translator(value)->get_user_string(value);
}

const VEK_ENUM_TRANSLATOR* vek_get_translator(PAK_PREEMPHASIS_STRENGTH_ENUM)
{
    return get_singleton<PAK_PREEMPHASIS_STRENGTH_ENUM_TRANSLATOR>(SLOT_PREEMPHASIS_STRENGTH);
}
const char* pak_get_debug_string(PAK_PREEMPHASIS_STRENGTH_ENUM value)
{
    return vek_get_translator(value)->get_debug_string(value);
}
// "off" and "PRE_OFF" both give 0, so 0 is a real result and -1 the sign of failure.
PAK_PREEMPHASIS_STRENGTH_ENUM pak_get_pak_preemphasis_strength_enum_by_string(const char* name)
{
    return static_cast<PAK_PREEMPHASIS_STRENGTH_ENUM>(vek_get_translator(PAK_PREEMPHASIS_STRENGTH_ENUM())->get_enum_by_string(name));
}
bool pak_exists_pak_preemphasis_strength_enum_by_string(const char* name)
{
    return vek_get_translator(PAK_PREEMPHASIS_STRENGTH_ENUM())->exists_by_string(name);
}
const char* pak_get_user_string(PAK_PREEMPHASIS_STRENGTH_ENUM value)
{
    return vek_get_translator(value)->get_user_string(value);
}

const VEK_ENUM_TRANSLATOR* vek_get_translator(PAK_SLEW_CONTROL_ENUM)
{
    return get_singleton<PAK_SLEW_CONTROL_ENUM_TRANSLATOR>(SLOT_SLEW_CONTROL);
}
const char* pak_get_debug_string(PAK_SLEW_CONTROL_ENUM value)
{
    return vek_get_translator(value)->get_debug_string(value);
}
PAK_SLEW_CONTROL_ENUM pak_get_pak_slew_control_enum_by_string(const char* name)
{
    return static_cast<PAK_SLEW_CONTROL_ENUM>(vek_get_translator(PAK_SLEW_CONTROL_ENUM())->get_enum_by_string(name));
}
bool pak_exists_pak_slew_control_enum_by_string(const char* name)
{
    return vek_get_translator(PAK_SLEW_CONTROL_ENUM())->exists_by_string(name);
}
// Returns the full name even when the value was looked up by an abbreviation: "S" gives 3, and 3
// gives "SLOW".
const char* pak_get_user_string(PAK_SLEW_CONTROL_ENUM value)
{
    return vek_get_translator(value)->get_user_string(value);
}

const VEK_ENUM_TRANSLATOR* vek_get_translator(PAK_VOD_SELECT_ENUM)
{
    return get_singleton<PAK_VOD_SELECT_ENUM_TRANSLATOR>(SLOT_VOD_SELECT);
}
const char* pak_get_debug_string(PAK_VOD_SELECT_ENUM value)
{
    return vek_get_translator(value)->get_debug_string(value);
}
// Several names can lead to one value, so a round trip may change the spelling: "MEDIUM_LOW" gives
// 3, which prints as "MEDLOW".
PAK_VOD_SELECT_ENUM pak_get_pak_vod_select_enum_by_string(const char* name)
{
    return static_cast<PAK_VOD_SELECT_ENUM>(vek_get_translator(PAK_VOD_SELECT_ENUM())->get_enum_by_string(name));
}
bool pak_exists_pak_vod_select_enum_by_string(const char* name)
{
    return vek_get_translator(PAK_VOD_SELECT_ENUM())->exists_by_string(name);
}
const char* pak_get_user_string(PAK_VOD_SELECT_ENUM value)
{
    return vek_get_translator(value)->get_user_string(value);
}
