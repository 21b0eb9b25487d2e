/*
 * Builds the key text of a netlist and moves it through streams. The adders all append through
 * add_with, which keeps the running hash in step with the text.
 */
#include "vrl_werbo/werbo_serialized_netlist.h"

#include "vrl_werbo/werbo_text.h"

#include <istream>
#include <ostream>

void WERBO_SERIALIZED_WAVSIM_NETLIST::add(const std::string& text)
{
    add_with([&](std::string& out) { out += text; });
}

void WERBO_SERIALIZED_WAVSIM_NETLIST::add(const char* text)
{
    add_with([&](std::string& out) { out += text; });
}

void WERBO_SERIALIZED_WAVSIM_NETLIST::clear()
{
    // Text and hash are cleared together, because the hash state describes bytes already taken
    // from the text.
    m_text.clear();
    m_hash.clear();
}

void WERBO_SERIALIZED_WAVSIM_NETLIST::add_token(const char* text)
{
    add_with([&](std::string& out) {
        out += ' ';
        out += text;
    });
}

void WERBO_SERIALIZED_WAVSIM_NETLIST::add_name_token(const std::string& name)
{
    add_with([&](std::string& out) {
        out += ' ';
        werbo_append_name(out, name);
    });
}

void WERBO_SERIALIZED_WAVSIM_NETLIST::add_value_token(double value)
{
    add_with([&](std::string& out) {
        out += ' ';
        werbo_append_value(out, value);
    });
}

void WERBO_SERIALIZED_WAVSIM_NETLIST::add_int_token(long long value)
{
    add_with([&](std::string& out) {
        out += ' ';
        werbo_append_int(out, value);
    });
}

std::ostream& operator<<(std::ostream& out, const WERBO_SERIALIZED_WAVSIM_NETLIST& netlist)
{
    const std::string& text = netlist.get_netlist_string();
    // The length prefix lets the text hold blanks and colons: " r1 5" is written as "5: r1 5".
    out << text.size() << ':';
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    return out;
}

std::istream& operator>>(std::istream& in, WERBO_SERIALIZED_WAVSIM_NETLIST& netlist)
{
    size_t length = 0;
    char colon = 0;
    // The length is bounded at 2^30 bytes before any memory is reserved for the text.
    if (!(in >> length) || !in.get(colon) || colon != ':' || length > (size_t(1) << 30)) {
        in.setstate(std::ios::failbit);
        return in;
    }
    std::string text(length, '\0');
    if (length > 0 && !in.read(text.data(), static_cast<std::streamsize>(length))) {
        in.setstate(std::ios::failbit);
        return in;
    }
    // Assigned only after a complete read, so a failed one leaves the target unchanged. The
    // constructor recomputes the hash from the text.
    netlist = WERBO_SERIALIZED_WAVSIM_NETLIST(std::move(text));
    return in;
}
