/*
 * Turns a document element into an nlohmann tree and prints that tree as text. Each Write overload
 * starts a conversion, at depth 0 where containers can occur; the containers convert their
 * children recursively, and an element of unknown kind goes through a visitor that picks the
 * overload for what it holds. The stream is touched only after the whole tree has been converted
 * and dumped to a string, so a failure at either stage leaves the output as it was.
 */
#pragma once
// Prints a document as JSON text: one member or element per line, indented
// with tabs, member order kept. Whole numbers print without a fraction.
// Texts that are not valid UTF-8, numbers that are not finite and containers
// nested deeper than MAX_NESTING cannot be printed as JSON and raise
// json::Exception; nothing is written then.
#include "h/json/json_elements.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>

namespace json {

class Writer {
public:
    static void Write(const UnknownElement& element, std::ostream& out) { print(convert(element, 0), out); }
    static void Write(const Object& object, std::ostream& out) { print(convert(object, 0), out); }
    static void Write(const Array& array, std::ostream& out) { print(convert(array, 0), out); }
    static void Write(const Number& number, std::ostream& out) { print(convert(number), out); }
    static void Write(const String& string, std::ostream& out) { print(convert(string), out); }
    static void Write(const Boolean& boolean, std::ostream& out) { print(convert(boolean), out); }
    static void Write(const Null& null, std::ostream& out) { print(convert(null), out); }

private:
    using TREE = nlohmann::ordered_json;

    // depth: the containers around the element converted.
    class CONVERTER : public ConstVisitor {
    public:
        explicit CONVERTER(std::size_t depth) : m_depth(depth) {}
        void Visit(const Array& array) override { result = convert(array, m_depth); }
        void Visit(const Object& object) override { result = convert(object, m_depth); }
        void Visit(const Number& number) override { result = convert(number); }
        void Visit(const String& string) override { result = convert(string); }
        void Visit(const Boolean& boolean) override { result = convert(boolean); }
        void Visit(const Null& null) override { result = convert(null); }
        TREE result;

    private:
        std::size_t m_depth;
    };

    // Accept calls back the Visit for the kind held, which leaves its tree in the converter. The
    // result is a member, so without the move the return would copy the whole subtree at each
    // level.
    static TREE convert(const UnknownElement& element, std::size_t depth)
    {
        CONVERTER converter(depth);
        element.Accept(converter);
        return std::move(converter.result);
    }
    // Depth counts the enclosing containers, so the outermost one passes 0 and the deepest allowed
    // passes MAX_NESTING - 1. Checking before the children are converted also bounds the
    // recursion.
    static void check_nesting(std::size_t depth)
    {
        if (depth >= MAX_NESTING)
            throw Exception("arrays and objects nest deeper than " + std::to_string(MAX_NESTING) +
                            " levels and cannot be written");
    }
    static TREE convert(const Object& object, std::size_t depth)
    {
        check_nesting(depth);
        // A default TREE is null; starting from object() makes an empty object print as {}.
        TREE tree = TREE::object();
        for (const Object::Member& member : object) tree.emplace(member.name, convert(member.element, depth + 1));
        return tree;
    }
    static TREE convert(const Array& array, std::size_t depth)
    {
        check_nesting(depth);
        TREE tree = TREE::array();
        for (const UnknownElement& element : array) tree.push_back(convert(element, depth + 1));
        return tree;
    }
    static TREE convert(const Number& number)
    {
        double value = number.Value();
        // Must come before the dump, because nlohmann would print NaN and infinities as null
        // without an error.
        if (!std::isfinite(value)) throw Exception("Number cannot be written as JSON: " + std::to_string(value));
        // Exactly representable whole numbers print as integers.
        if (std::trunc(value) == value && std::fabs(value) <= 9007199254740992.0) {
            return TREE(static_cast<std::int64_t>(value));
        }
        return TREE(value);
    }
    static TREE convert(const String& string) { return TREE(string.Value()); }
    static TREE convert(const Boolean& boolean) { return TREE(boolean.Value()); }
    static TREE convert(const Null&) { return TREE(nullptr); }

    static void print(const TREE& tree, std::ostream& out)
    {
        std::string text;
        try {
            // One tab per level. Invalid UTF-8 in a value or member name is first noticed here, as
            // an nlohmann exception.
            text = tree.dump(1, '\t');
        } catch (const nlohmann::json::exception& error) {
            std::string message = error.what();  // "[json.exception.type_error.316] text"
            std::size_t text_start = message.find("] ");
            // Skips the "] " too, leaving just the text after the library's prefix.
            throw Exception(text_start == std::string::npos ? message : message.substr(text_start + 2));
        }
        out << text;
    }
};

} // namespace json
