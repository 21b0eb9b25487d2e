/*
 * Fills a message in one of three ways. Each first takes the mnemonic tail off the text, then sets
 * the arguments, the shown text and the filled flag, so a refilled message keeps no text or
 * arguments from before. Only the argument-list form stores argument values; the other two clear
 * them.
 */
#include "kfm_msg/msg_base.h"

#include "kfm_msg/msg_format.h"

#include <cstdio>

MSG_BASE::MSG_BASE(MSG_REPORT* report) : m_report(report) {}

MSG_BASE::~MSG_BASE() = default;

void MSG_BASE::fill_arg_list(std::string_view text, std::vector<MSG_ARG> args)
{
    MSG_FORMAT::split_mnemonic(text, m_format, m_mnemonic);
    m_args = std::move(args);
    m_text = MSG_FORMAT::fill(m_format, m_args);
    m_filled = true;
}

void MSG_BASE::fill_text(std::string_view text)
{
    MSG_FORMAT::split_mnemonic(text, m_format, m_mnemonic);
    m_args.clear();
    m_text = m_format;
    m_filled = true;
}

void MSG_BASE::fill_args(const char* format, va_list args)
{
    MSG_FORMAT::split_mnemonic(format ? format : "", m_format, m_mnemonic);
    m_args.clear();
    va_list copy;
    // vsnprintf uses up the list it reads, so the measuring pass works on a copy and args is still
    // fresh for the pass that writes.
    va_copy(copy, args);
    // m_format is the caller's format (checked, see msg_base.h) without its tail.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    int n = std::vsnprintf(nullptr, 0, m_format.c_str(), copy);
    va_end(copy);
    m_text.assign(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    if (n > 0) std::vsnprintf(m_text.data(), m_text.size() + 1, m_format.c_str(), args);
#pragma GCC diagnostic pop
    while (!m_text.empty() && m_text.back() == '\n') m_text.pop_back();
    m_filled = true;
}
