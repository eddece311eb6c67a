#include "database/logiqx_reader.h"

#include <libxml/parser.h>
#include <libxml/xmlreader.h>
#include <unistd.h>

#include <cerrno>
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

DatReadResult readGames(xmlTextReaderPtr reader, const DatGameSink& onGame)
{
    FirstError error;
    xmlTextReaderSetStructuredErrorHandler(reader, keepFirstError, &error);
    GameBuilder game(onGame);
    bool rootSeen = false;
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
    // Bytes that never made a root element are no DAT; a datafile cut short is a broken one.
    if (!rootSeen) return {DatStatus::NotADat, line, error.message};
    return {DatStatus::Broken, line, error.message.empty() ? "malformed XML" : error.message};
}

int readFromFd(void* context, char* buffer, int length)
{
    const int fd = *static_cast<int*>(context);
    for (;;) {
        const ssize_t got = ::read(fd, buffer, static_cast<size_t>(length));
        if (got >= 0) return static_cast<int>(got);
        if (errno != EINTR) return -1;
    }
}

int keepOpen(void*)
{
    return 0;  // the caller owns the descriptor
}

}  // namespace

DatReadResult readLogiqxDat(int fd, const DatGameSink& onGame)
{
    refuseExternalEntities();
    int source = fd;
    const ReaderPtr reader(xmlReaderForIO(readFromFd, keepOpen, &source, nullptr, nullptr, kParseOptions));
    if (!reader) return {DatStatus::Unreadable, 0, "the XML reader could not start"};
    return readGames(reader.get(), onGame);
}

DatReadResult readLogiqxDatBytes(std::string_view bytes, const DatGameSink& onGame)
{
    refuseExternalEntities();
    if (bytes.size() > static_cast<size_t>(std::numeric_limits<int>::max()))
        return {DatStatus::Unreadable, 0, "too large to read from memory"};
    const ReaderPtr reader(
        xmlReaderForMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr, kParseOptions));
    if (!reader) return {DatStatus::NotADat, 0, "no XML"};
    return readGames(reader.get(), onGame);
}

}  // namespace bq
