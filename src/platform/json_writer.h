#pragma once

// Writes the program's JSON lines member by member into a buffer the caller keeps: a record made
// for every set of a run then builds no tree. Strings hold bytes and go out as JsonValue says:
// valid UTF-8 as it is, controls, quotes and backslashes escaped, each byte of no valid UTF-8 as a
// lone low surrogate \udc80..\udcff. JsonValue::serialized writes through it, so both give the
// same text byte for byte. The writer checks nothing of the order of calls: the caller writes
// keys and values in turn, as the records it knows need them.

#include <cstdint>
#include <string>
#include <string_view>

namespace bq {

class JsonWriter {
public:
    explicit JsonWriter(std::string& out) : out_(out) {}

    void beginObject() { open('{'); }
    void endObject() { close('}'); }
    void beginArray() { open('['); }
    void endArray() { close(']'); }
    // A member's name; its value comes next.
    void key(std::string_view name);

    void string(std::string_view text);
    void integer(std::int64_t number);
    void boolean(bool flag);
    void null();

private:
    // Before a value: a comma after the value before it in an array, none after a key.
    void startValue();
    void open(char bracket);
    void close(char bracket);

    std::string& out_;
    bool first_ = true;  // nothing written yet in the open array or object
    bool afterKey_ = false;
};

// The text as a JSON string, quotes included, appended to out.
void appendJsonString(std::string& out, std::string_view text);

}  // namespace bq
