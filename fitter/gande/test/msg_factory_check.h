#pragma once
// Checks a library's message factories against a table of what each must
// build: id, severity letter, stored text and mnemonic. Each factory is
// called with sample values that differ per parameter position, so a factory
// that passes its arguments out of order, or takes the wrong type for a
// placeholder, fails the check.
#include "kfm_msg/msg.h"
#include "kfm_msg/msg_format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

struct MSG_FACTORY_CALL {
    std::function<MSG_POST*()> make;
    std::vector<MSG_ARG> args; // the sample values, in parameter order
    std::string kinds;         // per parameter: 's' text, 'd' int, 'u' unsigned 64-bit
};

template <typename T>
MSG_ARG msg_sample_value(std::size_t i, char& kind)
{
    if constexpr (std::is_same_v<T, std::string>) {
        kind = 's';
        return MSG_ARG(std::string("value") + std::to_string(i + 1));
    } else if constexpr (std::is_same_v<T, int>) {
        kind = 'd';
        return MSG_ARG(int(100 + i + 1));
    } else {
        static_assert(std::is_same_v<T, std::uint64_t>, "factory parameter of an unexpected type");
        kind = 'u';
        return MSG_ARG(std::uint64_t(10000000000ull + i + 1));
    }
}

template <typename T>
T msg_sample_as(const MSG_ARG& arg)
{
    if constexpr (std::is_same_v<T, std::string>) return arg.get_text();
    else if constexpr (std::is_same_v<T, int>) return int(arg.get_signed());
    else return arg.get_unsigned();
}

template <typename R, typename... P, std::size_t... I>
MSG_FACTORY_CALL msg_factory_call(R* (*factory)(P...), std::index_sequence<I...>)
{
    MSG_FACTORY_CALL call;
    call.kinds.resize(sizeof...(P));
    (call.args.push_back(msg_sample_value<std::decay_t<P>>(I, call.kinds[I])), ...);
    std::vector<MSG_ARG> args = call.args;
    call.make = [factory, args]() -> MSG_POST* { return factory(msg_sample_as<std::decay_t<P>>(args[I])...); };
    return call;
}

template <typename R, typename... P>
MSG_FACTORY_CALL msg_factory_call(R* (*factory)(P...))
{
    return msg_factory_call(factory, std::index_sequence_for<P...>{});
}

struct MSG_FACTORY_CASE {
    std::string name;
    unsigned int id;
    char severity;         // 'E', 'W' or 'I'
    std::string mnemonic;  // the tail after the slash: severity letter and mnemonic
    std::string text;      // the stored text before the slash
    MSG_FACTORY_CALL call;
};

// The parameter kinds a text asks for, one per placeholder number in order
// ('?' for a number the text skips).
inline std::string msg_placeholder_kinds(const std::string& text)
{
    static const std::regex placeholder("%([0-9]+)!([a-z]+)!");
    std::map<int, char> kinds;
    for (std::sregex_iterator it(text.begin(), text.end(), placeholder), end; it != end; ++it) {
        std::string conversion = (*it)[2];
        kinds[std::stoi((*it)[1])] = conversion == "s" ? 's' : conversion == "d" ? 'd' : conversion == "llu" ? 'u' : '?';
    }
    std::string result;
    for (int n = 1; !kinds.empty() && n <= kinds.rbegin()->first; ++n) result += kinds.count(n) ? kinds[n] : '?';
    return result;
}

// Builds the message twice: as it is, and with its id suppressed in the
// default message index.
inline void check_msg_factory(const MSG_FACTORY_CASE& c)
{
    SCOPED_TRACE(c.name);
    MSG_INDEX* index = MSG_INDEX::get_default_index();
    index->set_suppressed(c.id, false);

    EXPECT_EQ(c.call.kinds, msg_placeholder_kinds(c.text)) << "parameters do not match the placeholders";
    std::unique_ptr<MSG_POST> msg(c.call.make());
    ASSERT_NE(msg, nullptr);
    EXPECT_FALSE(msg->is_null());
    EXPECT_EQ(msg_post_type_letter(msg->get_type()), c.severity);
    EXPECT_EQ(msg->get_id(), c.id);
    EXPECT_EQ(msg->get_format(), c.text);
    EXPECT_EQ(msg->get_mnemonic(), c.mnemonic);
    EXPECT_EQ(msg->get_text(), MSG_FORMAT::fill(c.text, c.call.args));

    MSG_POST_TYPE registered = MSG_POST_DEBUG;
    EXPECT_TRUE(index->get_registered_type(c.id, registered)) << "id not registered";
    EXPECT_EQ(registered, msg->get_type());

    index->set_suppressed(c.id, true);
    std::unique_ptr<MSG_POST> again(c.call.make());
    index->set_suppressed(c.id, false);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->get_type(), msg->get_type());
    if (c.severity == 'E') {
        EXPECT_FALSE(again->is_null()) << "an error must never be suppressed";
        EXPECT_EQ(again->get_text(), msg->get_text());
        EXPECT_EQ(again->get_id(), c.id);
    } else {
        EXPECT_TRUE(again->is_null());
        EXPECT_FALSE(again->is_filled());
        EXPECT_EQ(again->get_id(), 0u);
        MSG_CAPTURE capture;
        EXPECT_TRUE(again->post());
        EXPECT_TRUE(capture.messages.empty());
    }
}
