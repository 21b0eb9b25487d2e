#pragma once
// Every posted message and every debug line goes through one sink. The
// default sink renders to stderr; tests install MSG_CAPTURE to look at them.
#include <string>
#include <vector>

struct MSG_RECORD {
    char severity = 'I';       // 'E', 'W', 'I', 'D' (debug messages built as MSG_D)
    int id = 0;                // numeric message id, 0 when none
    std::string text;          // placeholders already filled
    std::vector<std::string> locations;
    std::vector<MSG_RECORD> sub_messages;
    std::string mnemonic;      // tail of the stored text ("EGANDE_GANDE_FAIL"), empty when none
    int severity_level = 0;    // 1 marks a critical message
};

class MSG_SINK {
public:
    virtual ~MSG_SINK() = default;
    virtual void on_message(const MSG_RECORD& record) = 0;
    virtual void on_debug(const char* module, int level, const std::string& text) = 0;
};

// Installs a sink; returns the one it replaces. nullptr restores the default.
MSG_SINK* msg_set_sink(MSG_SINK* sink);
MSG_SINK* msg_get_sink();

// The rendering shown to a user: "Error (171000): text", sub-messages and
// locations indented below their parent, one per line. A warning or
// information of severity level 1 reads "Critical Warning (...)".
std::string msg_render(const MSG_RECORD& record);

// Hands a finished message to the sink and counts it.
void msg_deliver(const MSG_RECORD& record);

// Counts of posted messages by severity since start or the last reset.
int msg_get_error_count();
int msg_get_warning_count();
int msg_get_info_count();
void msg_reset_counts();

// Debug output. A line is shown when the installed filter says so; the
// configuration library installs one that reads the ini switches.
using MSG_DEBUG_FILTER = bool (*)(const char* module, int level);
void msg_set_debug_filter(MSG_DEBUG_FILTER filter);
bool msg_debug_enabled(const char* module, int level);

// Captures everything posted while it lives.
class MSG_CAPTURE : public MSG_SINK {
public:
    MSG_CAPTURE();
    ~MSG_CAPTURE() override;
    MSG_CAPTURE(const MSG_CAPTURE&) = delete;
    MSG_CAPTURE& operator=(const MSG_CAPTURE&) = delete;

    void on_message(const MSG_RECORD& record) override;
    void on_debug(const char* module, int level, const std::string& text) override;

    std::vector<MSG_RECORD> messages;
    std::vector<std::string> debug_lines; // "MODULE: text"
    bool has_message(int id) const;
    bool has_debug(const std::string& fragment) const;

private:
    MSG_SINK* m_previous;
};
