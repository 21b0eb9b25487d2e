/*
 * Splits a database path into its fields and joins them back into text. The constructor works from
 * the right: it takes off the item, then the directory, and cuts what is left at its dots.
 * WIF_MANAGER uses the joined text as its key for open models.
 */
#include "db_wif/wif_path.h"

std::string WIF_PATH::get_snapshot(const std::string& db_path)
{
    // Both kinds of slash end a directory here, while the constructor splits at '/' alone.
    const std::string::size_type slash = db_path.find_last_of("/\\");
    const std::string leaf = slash == std::string::npos ? db_path : db_path.substr(slash + 1);
    const std::string::size_type dot = leaf.rfind('.');
    return dot == std::string::npos ? std::string() : leaf.substr(dot + 1);
}

// "<dir>/<revision>.<snapshot>[.<iteration>][/<item>]": the component that
// holds the revision is the last one with a '.', unless that is the item.
WIF_PATH::WIF_PATH(const std::string& text)
{
    std::string rest = text;
    const std::string::size_type last = rest.find_last_of('/');
    if (last != std::string::npos) {
        const std::string leaf = rest.substr(last + 1);
        const std::string before = rest.substr(0, last);
        const std::string::size_type prev = before.find_last_of('/');
        const std::string parent_leaf = prev == std::string::npos ? before : before.substr(prev + 1);
        // An item follows a snapshot component (one with a '.').
        if (parent_leaf.find('.') != std::string::npos) {
            // In "db/top.final.2/net" the component before "net" has a dot, so "net" is the item;
            // in "db/top.final" the parent "db" has none and nothing is taken off.
            m_item = leaf;
            rest = before;
        }
    }
    const std::string::size_type slash = rest.find_last_of('/');
    std::string snapshot_part = rest;
    if (slash != std::string::npos) {
        m_dir = rest.substr(0, slash);
        snapshot_part = rest.substr(slash + 1);
    }
    const std::string::size_type first_dot = snapshot_part.find('.');
    if (first_dot == std::string::npos) {
        m_revision = snapshot_part;
        return;
    }
    m_revision = snapshot_part.substr(0, first_dot);
    const std::string tail = snapshot_part.substr(first_dot + 1);
    const std::string::size_type second_dot = tail.find('.');
    // Without a second dot the count is npos, which takes the whole tail: "final" leaves the
    // iteration empty, "final.2" sets it to "2".
    m_snapshot = tail.substr(0, second_dot);
    if (second_dot != std::string::npos) m_iteration = tail.substr(second_dot + 1);
}

std::string WIF_PATH::as_string() const
{
    // An empty field drops out together with its separator.
    std::string text = m_dir.empty() ? std::string() : m_dir + "/";
    text += m_revision;
    if (!m_snapshot.empty()) text += "." + m_snapshot;
    if (!m_iteration.empty()) text += "." + m_iteration;
    if (!m_item.empty()) text += "/" + m_item;
    return text;
}
