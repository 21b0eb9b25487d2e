#pragma once
// Translates the values of one enumeration to their debug and user names and
// names back to values. One subclass per enumeration.
class VEK_ENUM_TRANSLATOR {
public:
    virtual ~VEK_ENUM_TRANSLATOR();
    virtual bool exists_by_string(const char* name) const = 0;
    // -1 for a name the enumeration does not know.
    virtual int get_enum_by_string(const char* name) const = 0;
    virtual const char* get_debug_string(int value) const = 0;
    virtual const char* get_user_string(int value) const = 0;
};
