#include "database/logiqx_reader.h"

#include <libxml/parser.h>
#include <libxml/xmlreader.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace bq {
namespace {

// No DTD is loaded and no entity substituted, nothing is fetched over the network; line numbers
// past 65535 are kept for the messages. XML_PARSE_HUGE stays off, so libxml2's own caps on text
// sizes, depth and entity amplification stay in force.
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_BIG_LINES;

// Whatever a document names outside itself is refused, for every parser of the process.
xmlParserInputPtr refuseExternalEntity(const char*, const char*, xmlParserCtxtPtr)
{
    return nullptr;
}

void refuseExternalEntities()
{
    static std::once_flag once;
    std::call_once(once, [] { xmlSetExternalEntityLoader(refuseExternalEntity); });
}

struct ReaderFree {
    void operator()(xmlTextReaderPtr reader) const { xmlFreeTextReader(reader); }
};
using ReaderPtr = std::unique_ptr<xmlTextReader, ReaderFree>;

std::string_view textOf(const xmlChar* text)
{
    return text ? std::string_view(reinterpret_cast<const char*>(text)) : std::string_view();
}

std::string attribute(xmlTextReaderPtr reader, const char* name)
{
    xmlChar* value = xmlTextReaderGetAttribute(reader, reinterpret_cast<const xmlChar*>(name));
    std::string text(textOf(value).substr(0, kLongestDatValue));
    xmlFree(value);
    return text;
}

// The first error libxml2 reports, which is the one that stopped it.
struct FirstError {
    std::uint64_t line = 0;
    std::string message;
    bool seen = false;
};

void keepFirstError(void* context, xmlErrorPtr error)
{
    auto* first = static_cast<FirstError*>(context);
    if (first->seen || !error || error->level < XML_ERR_ERROR) return;
    first->seen = true;
    first->line = error->line > 0 ? static_cast<std::uint64_t>(error->line) : 0;
    std::string message = error->message ? error->message : "malformed XML";
    while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
    first->message = std::move(message);
}

// The game being read, and the child element whose text is being gathered.
class GameBuilder {
public:
    explicit GameBuilder(const DatGameSink& onGame) : onGame_(onGame) {}

    bool inGame() const { return inGame_; }

    void start(xmlTextReaderPtr reader, std::uint64_t line)
    {
        game_ = DatGame{};
        game_.line = line;
        game_.name = attribute(reader, "name");
        inGame_ = true;
    }

    void child(xmlTextReaderPtr reader, std::string_view name, bool empty)
    {
        if (name == "rom") {
            game_.roms.push_back({attribute(reader, "name"), attribute(reader, "crc"), attribute(reader, "serial")});
        } else if (name == "release") {
            if (game_.date.empty()) game_.date = attribute(reader, "date");
        } else if (!empty && (name == "description" || name == "serial" || name == "year")) {
            gathering_ = std::string(name);
            text_.clear();
        }
    }

    void text(std::string_view text)
    {
        if (gathering_.empty()) return;
        text_ += text.substr(0, kLongestDatValue - std::min(kLongestDatValue, text_.size()));
    }

    void endChild()
    {
        if (gathering_ == "description") {
            game_.description = std::move(text_);
        } else if (gathering_ == "serial") {
            game_.serials.push_back(std::move(text_));
        } else if (gathering_ == "year" && game_.date.empty()) {
            game_.date = std::move(text_);
        }
        gathering_.clear();
        text_.clear();
    }

    void finish()
    {
        if (!inGame_) return;
        inGame_ = false;
        gathering_.clear();
        onGame_(std::move(game_));
    }

private:
    const DatGameSink& onGame_;
    DatGame game_;
    bool inGame_ = false;
    std::string gathering_;
    std::string text_;
};

// The line of the node the reader stands on, else the parser's own position.
std::uint64_t lineOf(xmlTextReaderPtr reader)
{
    const xmlNodePtr node = xmlTextReaderCurrentNode(reader);
    const long line = node ? xmlGetLineNo(node) : -1;
    return line > 0 ? static_cast<std::uint64_t>(line)
                    : static_cast<std::uint64_t>(std::max(0, xmlTextReaderGetParserLineNumber(reader)));
}

// A document type that declares entities could make a small file expand into a large one, or
// name files outside it; a DAT needs none.
bool declaresEntities(xmlTextReaderPtr reader)
{
    const xmlNodePtr node = xmlTextReaderCurrentNode(reader);
    if (!node || node->type != XML_DTD_NODE) return false;
    const auto* dtd = reinterpret_cast<const xmlDtd*>(node);
    return dtd->entities != nullptr || dtd->pentities != nullptr;
}

// Reads to the end or the first error; rootSeen tells whether a root element was reached.
DatReadResult readGames(xmlTextReaderPtr reader, const DatGameSink& onGame, bool& rootSeen)
{
    FirstError error;
    xmlTextReaderSetStructuredErrorHandler(reader, keepFirstError, &error);
    GameBuilder game(onGame);
    int step = 0;
    while ((step = xmlTextReaderRead(reader)) == 1) {
        const int type = xmlTextReaderNodeType(reader);
        const int depth = xmlTextReaderDepth(reader);
        if (depth > kDeepestDatNesting)
            return {DatStatus::Refused, lineOf(reader), "elements nested deeper than a DAT needs"};
        if (type == XML_READER_TYPE_DOCUMENT_TYPE && declaresEntities(reader))
            return {DatStatus::Refused, lineOf(reader), "the document type declares entities"};
        if (type == XML_READER_TYPE_ENTITY_REFERENCE)
            return {DatStatus::Refused, lineOf(reader), "an entity reference that is not XML's own"};
        const std::string_view name = textOf(xmlTextReaderConstName(reader));
        const bool empty = xmlTextReaderIsEmptyElement(reader) == 1;
        if (type == XML_READER_TYPE_ELEMENT) {
            if (depth == 0) {
                if (name != "datafile") return {DatStatus::NotADat, lineOf(reader), "the root element is not datafile"};
                rootSeen = true;
            } else if (depth == 1 && (name == "game" || name == "machine")) {
                game.start(reader, lineOf(reader));
                if (empty) game.finish();
            } else if (depth == 2 && game.inGame()) {
                game.child(reader, name, empty);
            }
        } else if (type == XML_READER_TYPE_TEXT || type == XML_READER_TYPE_CDATA ||
                   type == XML_READER_TYPE_SIGNIFICANT_WHITESPACE) {
            if (depth == 3 && game.inGame()) game.text(textOf(xmlTextReaderConstValue(reader)));
        } else if (type == XML_READER_TYPE_END_ELEMENT) {
            if (depth == 2 && game.inGame()) game.endChild();
            if (depth == 1 && game.inGame()) game.finish();
        }
    }
    if (step == 0 && !error.seen) return {};
    const std::uint64_t line =
        error.line ? error.line : static_cast<std::uint64_t>(std::max(0, xmlTextReaderGetParserLineNumber(reader)));
    return {DatStatus::Broken, line, error.message.empty() ? "malformed XML" : error.message};
}

// Hands the parser the file's bytes, and stops it before it meets an entity declaration or a
// document in an encoding that hides one from this byte search (UTF-16, UCS-4): libxml2 would
// otherwise expand an entity used in an attribute once while parsing, before the document type
// could be looked at.
class GuardedSource {
public:
    using Read = std::function<long(char* buffer, size_t length)>;
    explicit GuardedSource(Read read) : read_(std::move(read)) {}

    const char* refusal() const { return refusal_; }
    // Whether the bytes read so far hold a datafile start tag.
    bool datafileSeen() const { return datafileSeen_; }

    static int read(void* context, char* buffer, int length)
    {
        auto* source = static_cast<GuardedSource*>(context);
        const long got = source->read_(buffer, static_cast<size_t>(length));
        if (got <= 0) return got < 0 ? -1 : 0;
        return source->check(std::string_view(buffer, static_cast<size_t>(got))) ? static_cast<int>(got) : -1;
    }

    static int close(void*) { return 0; }  // the caller owns what is read

private:
    static constexpr std::string_view kEntity = "<!ENTITY";
    static constexpr std::string_view kDatafile = "<datafile";
    static constexpr size_t kSeam = kDatafile.size() - 1;  // the longer of the two, less one

    bool check(std::string_view chunk)
    {
        if (first_) {
            first_ = false;
            const auto byte = [&](size_t i) { return i < chunk.size() ? static_cast<unsigned char>(chunk[i]) : 1; };
            if (byte(0) == 0 || byte(1) == 0 || (byte(0) == 0xFE && byte(1) == 0xFF) ||
                (byte(0) == 0xFF && byte(1) == 0xFE)) {
                refusal_ = "an encoding other than UTF-8 or one of its ASCII kin";
                return false;
            }
        }
        std::string seam = tail_;
        seam += chunk.substr(0, kSeam);
        if (seam.find(kDatafile) != std::string::npos || chunk.find(kDatafile) != std::string_view::npos)
            datafileSeen_ = true;
        if (seam.find(kEntity) != std::string::npos || chunk.find(kEntity) != std::string_view::npos) {
            refusal_ = "the document type declares entities";
            return false;
        }
        tail_ = std::string(chunk.substr(chunk.size() - std::min(chunk.size(), kSeam)));
        return true;
    }

    Read read_;
    std::string tail_;
    bool first_ = true;
    bool datafileSeen_ = false;
    const char* refusal_ = nullptr;
};

DatReadResult readGuarded(GuardedSource::Read read, const DatGameSink& onGame)
{
    refuseExternalEntities();
    GuardedSource source(std::move(read));
    const ReaderPtr reader(
        xmlReaderForIO(GuardedSource::read, GuardedSource::close, &source, nullptr, nullptr, kParseOptions));
    if (!reader) {
        if (source.refusal()) return {DatStatus::Refused, 1, source.refusal()};
        return {DatStatus::NotADat, 0, "no XML"};
    }
    bool rootSeen = false;
    const DatReadResult result = readGames(reader.get(), onGame, rootSeen);
    if (source.refusal() && result.status != DatStatus::Refused)
        return {DatStatus::Refused, result.line, source.refusal()};
    // The parser may stop before it hands over the root element of a short file; a file that
    // never showed a datafile tag is no DAT, one that did is a broken one.
    if (result.status == DatStatus::Broken && !rootSeen && !source.datafileSeen())
        return {DatStatus::NotADat, result.line, result.message};
    return result;
}

}  // namespace

DatReadResult readLogiqxDat(int fd, const DatGameSink& onGame)
{
    return readGuarded(
        [fd](char* buffer, size_t length) -> long {
            for (;;) {
                const ssize_t got = ::read(fd, buffer, length);
                if (got >= 0 || errno != EINTR) return static_cast<long>(got);
            }
        },
        onGame);
}

DatReadResult readLogiqxDatBytes(std::string_view bytes, const DatGameSink& onGame)
{
    size_t at = 0;
    return readGuarded(
        [bytes, &at](char* buffer, size_t length) -> long {
            const size_t count = std::min(length, bytes.size() - at);
            std::copy_n(bytes.data() + at, count, buffer);
            at += count;
            return static_cast<long>(count);
        },
        onGame);
}

}  // namespace bq
