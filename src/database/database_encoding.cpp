#include "database/database_encoding.h"

#include "platform/line_reader.h"
#include "platform/text_codec.h"
#include "platform/utf8.h"

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace bq {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Index of the first byte above 0x7F, or the size when there is none. Database lines are
// mostly ASCII, so eight bytes are tested at a time.
size_t firstNonAscii(std::string_view text)
{
    size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, text.data() + i, sizeof word);
        if (word & 0x8080808080808080u) break;
    }
    while (i < text.size() && static_cast<unsigned char>(text[i]) < 0x80) ++i;
    return i;
}

// Takes the lines of one file in order and passes the kept ones on in their bytes, holding them back
// while the file could still be either encoding. Not shared between threads.
class LineDecoder {
public:
    LineDecoder(const RawLineFilter& keep, const RawLineSink& onLine) : keep_(keep), onLine_(onLine) {}

    void take(std::string_view raw)
    {
        const bool firstLine = std::exchange(firstLine_, false);
        if (!cp932_) checkUtf8(raw);
        if (cp932_) {
            if (keep_(raw)) onLine_(raw, TextEncoding::Cp932);
        } else if (firstLine && raw.starts_with(kByteOrderMark)) {
            // The mark is part of the line only in a CP932 file, so the filter waits until that is known.
            markHeld_ = true;
            pending_.emplace_back(raw);
        } else if (keep_(raw)) {
            pending_.emplace_back(raw);
        }
    }

    DatabaseTextForm finish()
    {
        DatabaseTextForm form;
        if (!cp932_ && sawNonAscii_) form = {TextEncoding::Utf8, markHeld_};
        flush(form.encoding);
        return form;
    }

private:
    void checkUtf8(std::string_view raw)
    {
        // No UTF-8 sequence holds a line end, so cutting the file into lines cuts none.
        const size_t start = firstNonAscii(raw);
        if (start == raw.size()) return;
        sawNonAscii_ = true;
        if (isValidUtf8(raw.substr(start))) return;
        flush(TextEncoding::Cp932);
        cp932_ = true;
    }

    void flush(TextEncoding encoding)
    {
        for (size_t i = 0; i < pending_.size(); ++i) {
            std::string& raw = pending_[i];
            if (i == 0 && markHeld_) {
                if (encoding == TextEncoding::Utf8) raw.erase(0, kByteOrderMark.size());
                if (!keep_(raw)) continue;
            }
            onLine_(raw, encoding);
        }
        std::vector<std::string>().swap(pending_);
        markHeld_ = false;
    }

    const RawLineFilter& keep_;
    const RawLineSink& onLine_;
    std::vector<std::string> pending_;  // raw kept lines, while the encoding is open
    bool firstLine_ = true;
    bool markHeld_ = false;  // pending_ starts with the file's first line, byte order mark and all
    bool sawNonAscii_ = false;
    bool cp932_ = false;  // known once a line is not UTF-8
};

}  // namespace

std::optional<DatabaseTextForm> forEachRawDatabaseLine(const std::filesystem::path& file, const RawLineFilter& keep,
                                                       const RawLineSink& onLine, const LongLineSink& onLongLine)
{
    LineDecoder decoder(keep, onLine);
    LineReader reader(
        kLongLineBytes, [&](std::string_view raw) { decoder.take(raw); }, onLongLine);
    const bool read = reader.read(file);
    const DatabaseTextForm form = decoder.finish();
    if (!read) return std::nullopt;
    return form;
}

std::optional<DatabaseTextForm> forEachDatabaseLine(const std::filesystem::path& file, const RawLineFilter& keep,
                                                    const TextLineSink& onLine, const LongLineSink& onLongLine)
{
    return forEachRawDatabaseLine(
        file, keep,
        [&](std::string_view raw, TextEncoding encoding) {
            onLine(encoding == TextEncoding::Utf8 ? std::string(raw) : cp932ToUtf8(raw));
        },
        onLongLine);
}

std::optional<DatabaseTextForm> databaseTextForm(const std::filesystem::path& file, const LongLineSink& onLongLine)
{
    return forEachDatabaseLine(
        file, [](std::string_view) { return false; }, [](std::string&&) {}, onLongLine);
}

std::string encodeDatabaseLine(std::string_view line, TextEncoding encoding)
{
    return encoding == TextEncoding::Utf8 ? std::string(line) : utf8ToCp932(line);
}

}  // namespace bq
