#pragma once
// A postable message: kind, text and id (MSG_BASE), locations and
// sub-messages. Posting turns it into an MSG_RECORD for the sink and the
// default report counts it. A message does not post itself: its owner posts
// it (post) and deletes it; deleting an unposted message shows nothing.
#include "kfm_msg/msg_base.h"
#include "kfm_msg/msg_location_schema.h"
#include "kfm_msg/msg_sink.h"
#include "kfm_msg/msg_types.h"

#include <memory>
#include <string>
#include <vector>

class MSG_POST : public MSG_BASE {
public:
    // A copy of other: kind, text, id, level and locations; its sub-messages
    // too when with_sub_messages is set.
    MSG_POST(const MSG_POST& other, bool with_sub_messages);
    MSG_POST(const MSG_POST&) = delete;
    MSG_POST& operator=(const MSG_POST&) = delete;
    ~MSG_POST() override;

    MSG_POST_TYPE get_type() const { return m_type; }
    // Changes the kind, e.g. an error demoted to a warning.
    void set_type(MSG_POST_TYPE type) { m_type = type; }
    // The do-nothing variants: posting shows and counts nothing.
    bool is_null() const { return m_null; }

    // Attaches sub as a sub-message, shown below this one; takes ownership.
    void add_msg(MSG_POST* sub);
    size_t get_sub_msg_count() const { return m_sub_msgs.size(); }
    const MSG_POST* get_sub_msg(size_t i) const { return m_sub_msgs.at(i).get(); }
    MSG_POST* get_sub_msg(size_t i) { return m_sub_msgs.at(i).get(); }

    // Attaches a copy of schema under key; the two texts are kept with it and
    // shown after the location when not empty.
    void add_location(const std::string& key, const MSG_LOCATION_SCHEMA* schema, const std::string& text1,
                      const std::string& text2);
    void add_location(const MSG_LOCATION& location);
    size_t get_location_count() const { return m_locations.size(); }
    const std::string& get_location_key(size_t i) const { return m_locations.at(i).key; }
    const MSG_LOCATION_SCHEMA& get_location_schema(size_t i) const { return *m_locations.at(i).schema; }
    // The last attached schema of the given MSG_LOCATION_TYPE, for extending
    // it in place; null when there is none.
    MSG_LOCATION_SCHEMA* find_last_location_schema(int location_type);

    // Hands the message to the sink. True when it was delivered, or when
    // there was nothing to deliver by design (a do-nothing variant, a debug
    // message whose channel is off). False for a message that was never
    // filled and has no id: there is nothing to show.
    bool post();

    // What post delivers.
    MSG_RECORD make_record() const;

protected:
    MSG_POST(MSG_POST_TYPE type, bool is_null, MSG_REPORT* report);
    void set_debug_channel(const char* module, int level);

private:
    struct LOCATION {
        std::string key;
        std::unique_ptr<MSG_LOCATION_SCHEMA> schema;
        std::string text1;
        std::string text2;
    };

    MSG_POST_TYPE m_type;
    bool m_null;
    std::string m_debug_module;
    int m_debug_level = 0;
    std::vector<LOCATION> m_locations;
    std::vector<std::unique_ptr<MSG_POST>> m_sub_msgs;
};
