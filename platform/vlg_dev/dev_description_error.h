#pragma once
// A fault in a description file that the user has to mend. It says where the
// fault is: the file and line, or, when it was found in a bare value by code
// that does not know the file, the JSON pointer of the offending value; the
// holder of the document then turns the pointer into a line
// (DEV_JSON_DOCUMENT::line_of).
#include <stdexcept>
#include <string>

class DEV_DESCRIPTION_ERROR : public std::runtime_error {
public:
    // A fault at a line of a file; line 0 when it has none (the file cannot
    // be read).
    DEV_DESCRIPTION_ERROR(std::string file, int line, std::string reason);
    // A fault at the value `pointer` ("/pads/3/x") of a document.
    static DEV_DESCRIPTION_ERROR at_value(std::string pointer, std::string reason);
    ~DEV_DESCRIPTION_ERROR() override;

    // Empty for a fault raised at a value.
    const std::string& file() const { return m_file; }
    int line() const { return m_line; }
    const std::string& reason() const { return m_reason; }
    // Where in the document a fault raised at a value is; "" is the whole
    // document.
    const std::string& pointer() const { return m_pointer; }

private:
    DEV_DESCRIPTION_ERROR(const std::string& what, std::string pointer, std::string reason);

    std::string m_file;
    int m_line = 0;
    std::string m_reason;
    std::string m_pointer;
};
