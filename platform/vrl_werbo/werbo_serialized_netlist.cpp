#include "vrl_werbo/werbo_serialized_netlist.h"

#include "vrl_werbo/werbo_text.h"

#include <istream>
#include <ostream>

uint32_t WERBO_SERIALIZED_WAVSIM_NETLIST::get_hash() const
{
    return werbo_hash_text(m_text);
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
