#include "vrl_werbo/werbo_serialized_netlist.h"

#include "vrl_werbo/werbo_text.h"

#include <istream>
#include <ostream>

void WERBO_SERIALIZED_WAVSIM_NETLIST::hash_from(size_t from)
{
    m_hash = werbo_hash_more(m_hash, m_text.data() + from, m_text.size() - from);
}

template <typename WRITE>
void WERBO_SERIALIZED_WAVSIM_NETLIST::append(WRITE write)
{
    const size_t from = m_text.size();
    write(m_text);
    hash_from(from);
}

void WERBO_SERIALIZED_WAVSIM_NETLIST::add(const std::string& text)
{
    append([&](std::string& out) { out += text; });
}

void WERBO_SERIALIZED_WAVSIM_NETLIST::add(const char* text)
{
    append([&](std::string& out) { out += text; });
}

void WERBO_SERIALIZED_WAVSIM_NETLIST::clear()
{
    m_text.clear();
    m_hash = WERBO_HASH_START;
}

void WERBO_SERIALIZED_WAVSIM_NETLIST::add_token(const char* text)
{
    append([&](std::string& out) {
        out += ' ';
        out += text;
    });
}

void WERBO_SERIALIZED_WAVSIM_NETLIST::add_name_token(const std::string& name)
{
    append([&](std::string& out) {
        out += ' ';
        werbo_append_name(out, name);
    });
}

void WERBO_SERIALIZED_WAVSIM_NETLIST::add_value_token(double value)
{
    append([&](std::string& out) {
        out += ' ';
        werbo_append_value(out, value);
    });
}

void WERBO_SERIALIZED_WAVSIM_NETLIST::add_int_token(long long value)
{
    append([&](std::string& out) {
        out += ' ';
        werbo_append_int(out, value);
    });
}

std::ostream& operator<<(std::ostream& out, const WERBO_SERIALIZED_WAVSIM_NETLIST& netlist)
{
    const std::string& text = netlist.get_netlist_string();
    out << text.size() << ':';
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    return out;
}

std::istream& operator>>(std::istream& in, WERBO_SERIALIZED_WAVSIM_NETLIST& netlist)
{
    size_t length = 0;
    char colon = 0;
    if (!(in >> length) || !in.get(colon) || colon != ':' || length > (size_t(1) << 30)) {
        in.setstate(std::ios::failbit);
        return in;
    }
    std::string text(length, '\0');
    if (length > 0 && !in.read(text.data(), static_cast<std::streamsize>(length))) {
        in.setstate(std::ios::failbit);
        return in;
    }
    netlist = WERBO_SERIALIZED_WAVSIM_NETLIST(std::move(text));
    return in;
}
