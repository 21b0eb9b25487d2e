/*
 * Turns location texts into NARV_LOCATION values and back for one device, and keeps one translator
 * per part for the whole process. The constructor copies element words, pads, pins and bank names
 * out of the device into lookup tables, and both directions of translation then read only those
 * tables. Text matching is done on an upper-cased copy, so the lookup keys are upper case too.
 * Callers get translators from narv_get_translator, which finds or builds them under one mutex and
 * keeps ownership.
 */
#include "db_narv/narv_translator.h"

#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_enum_table.h"
#include "vlg_dev/dev_part_manager.h"
#include "vlg_yust/yust_utility.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <memory>
#include <mutex>
#include <regex>

namespace {

std::string upper(std::string text)
{
    // std::toupper is undefined for negative values other than EOF, so each char goes through
    // unsigned char first.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

bool is_word(const std::string& text)
{
    // std::all_of is true for an empty range, hence the separate check that keeps an empty user
    // name from counting as a word.
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
    });
}

// No location text is longer than this (an element word and three numbers).
constexpr std::size_t MAX_LOCATION_TEXT = 256;

// A coordinate: a decimal number that fits an int.
bool coordinate(const std::string& digits, int& value)
{
    // std::from_chars reports overflow instead of wrapping: 99999999999 is all digits, yet it is
    // refused here. The end check also refuses trailing characters.
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return ec == std::errc() && end == digits.data() + digits.size();
}

} // namespace

NARV_TRANSLATOR::NARV_TRANSLATOR(const DEV_DEVICE& device) : m_part_name(device.get_part_name())
{
    const DEV_BASIC_INFO* basic = device.get_basic_info();
    int third = basic->get_int_data(DEV_BASIC_INFO_INT_THIRD_DIMENSION_ENUM);
    // Any third dimension other than z is treated as a sub-location, so m_third holds one of these
    // two values.
    m_third = third == DEV_LOCATION_Z ? DEV_LOCATION_Z : DEV_LOCATION_SUB_LOC;
    const DEV_ENUM_TABLE& names = dev_enum_table(DEV_ENUM_ELEMENT);
    for (const DEV_ELEMENT_DESC* desc : basic->get_element_descs()) {
        DEV_ELEMENT_ENUM element = desc->get_element_enum();
        std::string debug = names.get_debug_string(element);
        std::string user = desc->get_string_data(DEV_ELEMENT_DESC_STRING_USER_NAME);
        std::string word = is_word(user) ? upper(user) : debug;
        m_word_by_element[element] = word;
        // emplace keeps an existing entry, so when two elements share a word the one described
        // first owns it. Both the user name and the debug name lead to the element, while
        // m_word_by_element holds the single word used for output.
        m_element_by_word.emplace(word, element);
        m_element_by_word.emplace(upper(debug), element);
    }
    const DEV_PAD_INFO* pads = device.get_pad_info();
    const DEV_PKG_INFO* pkg = device.get_pkg_info();
    m_pads.resize(pads->get_number_of_pads());
    for (unsigned int i = 0; i < pads->get_number_of_pads(); ++i) m_pads[i].location = pads->get_pad(i)->get_location();
    for (unsigned int pin = 0; pin < pkg->get_number_of_pins(); ++pin) {
        const std::vector<unsigned int>& pad_ids = pkg->get_list_of_pad_ids(pin);
        // A pin without pads, or whose first pad id is out of range, gets no entry in
        // m_pin_location.
        if (pad_ids.empty() || pad_ids.front() >= m_pads.size()) continue;
        m_pin_location[upper(pkg->get_pin_name(pin))] = m_pads[pad_ids.front()].location;
        // Every pad of a multi-pad pin leads back to the pin's name, but the name itself leads
        // only to the first pad. A pad that several pins list keeps the first pin.
        for (unsigned int id : pad_ids)
            if (id < m_pads.size() && m_pads[id].pin.empty()) m_pads[id].pin = pkg->get_pin_name(pin);
    }
    // The index in m_banks is the bank id that locations carry in X, so the order must stay that
    // of the device.
    for (int b = 0; b < pads->get_number_of_io_banks(); ++b) m_banks.push_back(pads->get_io_bank(b)->get_name());
}

NARV_TRANSLATOR::~NARV_TRANSLATOR() = default;

std::string NARV_TRANSLATOR::get_element_location_name(DEV_ELEMENT_ENUM element) const
{
    if (element == DEV_ELEMENT_INVALID) return "";
    auto it = m_word_by_element.find(element);
    if (it != m_word_by_element.end()) return it->second;
    // Elements the device does not describe still get a word from the general element table.
    const char* debug = dev_enum_table(DEV_ENUM_ELEMENT).get_debug_string(element);
    return debug != nullptr ? debug : "";
}

int NARV_TRANSLATOR::translate_location(const std::string& text, NARV_LOCATION& location) const
{
    // Clearing first means that every error return below leaves an invalid location behind.
    location = NARV_LOCATION();
    std::string t = upper(text);
    // The PIN_ and IOBANK_ prefixes are settled before the patterns run. PIN_X1_Y1 is therefore
    // looked up as a pin called X1_Y1 and never as an element at (1, 1).
    if (t.rfind("PIN_", 0) == 0) {
        auto it = m_pin_location.find(t.substr(4));
        if (it == m_pin_location.end()) return NARV_STATUS_UNKNOWN_PIN;
        location.type = NARV_LOCATION_POINT;
        location.element = DEV_ELEMENT_IO;
        location.first = location.second = it->second;
        return NARV_STATUS_OK;
    }
    if (t.rfind("IOBANK_", 0) == 0) {
        std::string name = t.substr(7);
        for (size_t b = 0; b < m_banks.size(); ++b)
            if (upper(m_banks[b]) == name) {
                location.type = NARV_LOCATION_POINT;
                location.element = DEV_ELEMENT_IO_BANK;
                location.first = DEV_LOCATION(static_cast<int>(b), 0);
                location.second = location.first;
                return NARV_STATUS_OK;
            }
        return NARV_STATUS_UNKNOWN_BANK;
    }
    // The patterns below recurse once per character they match: a text far
    // longer than any location is refused before they see it.
    if (t.size() > MAX_LOCATION_TEXT) return NARV_STATUS_SYNTAX_ERROR;
    static const std::regex s_rectangle("X(\\d+)_Y(\\d+)_X(\\d+)_Y(\\d+)");
    // The whole text must match, so the lazy word grows until the rest fits: IO_PAD_X11_Y4_N0
    // splits into IO_PAD, 11, 4 and 0.
    static const std::regex s_point("(?:(\\w+?)_)?X(\\d+)_Y(\\d+)(?:_N(\\d+))?");
    std::smatch m;
    // The rectangle has to be tried first, because X1_Y1_X4_Y6 also fits the point pattern, with
    // X1_Y1 taken as the element word.
    if (std::regex_match(t, m, s_rectangle)) {
        int x1, y1, x2, y2;
        if (!coordinate(m[1], x1) || !coordinate(m[2], y1) || !coordinate(m[3], x2) || !coordinate(m[4], y2))
            return NARV_STATUS_SYNTAX_ERROR;
        location.type = NARV_LOCATION_RECTANGLE;
        // Corners may come in any order; X4_Y6_X1_Y1 becomes (1, 1) to (4, 6).
        location.first = DEV_LOCATION(std::min(x1, x2), std::min(y1, y2));
        location.second = DEV_LOCATION(std::max(x1, x2), std::max(y1, y2));
        return NARV_STATUS_OK;
    }
    if (!std::regex_match(t, m, s_point)) return NARV_STATUS_SYNTAX_ERROR;
    // n stays -1 when the text has no _N part, and get_location_string leaves that part out for
    // negative values.
    int x, y, n = -1;
    if (!coordinate(m[2], x) || !coordinate(m[3], y) || (m[4].matched && !coordinate(m[4], n)))
        return NARV_STATUS_SYNTAX_ERROR;
    if (!m[1].matched) {
        if (m[4].matched) return NARV_STATUS_SYNTAX_ERROR; // a third coordinate needs an element
        // Coordinates without an element become a rectangle of one position, with both corners
        // equal.
        location.type = NARV_LOCATION_RECTANGLE;
        location.first = location.second = DEV_LOCATION(x, y);
        return NARV_STATUS_OK;
    }
    auto it = m_element_by_word.find(m[1]);
    if (it == m_element_by_word.end()) return NARV_STATUS_UNKNOWN_ELEMENT;
    location.type = NARV_LOCATION_POINT;
    location.element = it->second;
    location.first = DEV_LOCATION(x, y, m_third, n);
    location.second = location.first;
    return NARV_STATUS_OK;
}

std::string NARV_TRANSLATOR::get_location_string(const NARV_LOCATION& location) const
{
    const DEV_LOCATION& a = location.first;
    if (location.type == NARV_LOCATION_RECTANGLE) {
        const DEV_LOCATION& b = location.second;
        if (a.get_x() == b.get_x() && a.get_y() == b.get_y())
            return "X" + std::to_string(a.get_x()) + "_Y" + std::to_string(a.get_y());
        return "X" + std::to_string(a.get_x()) + "_Y" + std::to_string(a.get_y()) + "_X" + std::to_string(b.get_x()) +
               "_Y" + std::to_string(b.get_y());
    }
    if (location.type != NARV_LOCATION_POINT) return "";
    if (location.element == DEV_ELEMENT_IO_BANK) {
        int bank = a.get_x();
        return bank >= 0 && bank < static_cast<int>(m_banks.size()) ? "IOBANK_" + m_banks[bank] : "";
    }
    // I/O locations prefer the pin text, provided x, y and the third coordinate all match a bonded
    // pad. Otherwise they fall through to the element form, as unbonded pads do. The pin text of
    // an IO_PAD location reads back as element IO at the same coordinates.
    if (location.element == DEV_ELEMENT_IO || location.element == DEV_ELEMENT_IO_PAD)
        for (const PAD& pad : m_pads)
            if (!pad.pin.empty() && pad.location.get_x() == a.get_x() && pad.location.get_y() == a.get_y() &&
                pad.location.get_coordinate(m_third) == a.get_coordinate(m_third))
                return "PIN_" + pad.pin;
    std::string word = get_element_location_name(location.element);
    if (word.empty()) return "";
    std::string text = word + "_X" + std::to_string(a.get_x()) + "_Y" + std::to_string(a.get_y());
    if (a.get_coordinate(m_third) >= 0) text += "_N" + std::to_string(a.get_coordinate(m_third));
    return text;
}

namespace {

struct CACHE {
    std::mutex mutex;
    // Holding translators by unique_ptr keeps their addresses fixed while the map grows, so
    // pointers already handed out stay valid.
    std::map<DEV_PART_ENUM, std::unique_ptr<NARV_TRANSLATOR>> translators;
};

CACHE& cache()
{
    static CACHE s_cache;
    return s_cache;
}

} // namespace

// The mutex is held during loading as well, so two threads asking for the same part can't build it
// twice, and requests for other parts wait meanwhile. The cache owns the result; callers must not
// delete it.
NARV_TRANSLATOR* narv_get_translator(DEV_PART_ENUM part)
{
    CACHE& c = cache();
    std::lock_guard<std::mutex> lock(c.mutex);
    auto it = c.translators.find(part);
    if (it != c.translators.end()) return it->second.get();
    std::unique_ptr<NARV_TRANSLATOR> translator;
    const DEV_DEVICE* current = YUST_UTILITY::get_current_device();
    // A current device of the same part saves loading the description again.
    if (current != nullptr && current->get_part_enum() == part && part != DEV_PART_INVALID) {
        translator = std::make_unique<NARV_TRANSLATOR>(*current);
    } else {
        DEV_PART_MANAGER parts;
        // Failures are not cached, so a later request for the same part tries again.
        if (parts.get_part_record(part) == nullptr) return nullptr;
        std::unique_ptr<DEV_DEVICE> device = parts.load_device(part);
        if (device == nullptr) return nullptr;
        translator = std::make_unique<NARV_TRANSLATOR>(*device);
    }
    return c.translators.emplace(part, std::move(translator)).first->second.get();
}

void narv_reset_for_test()
{
    CACHE& c = cache();
    std::lock_guard<std::mutex> lock(c.mutex);
    // This destroys the translators, so pointers obtained earlier must not be used afterwards.
    c.translators.clear();
}
