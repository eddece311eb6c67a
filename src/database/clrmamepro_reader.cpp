/*
 * Parses clrmamepro text in one forward pass. Tokenizer turns the stream's bytes into tokens, and
 * ClrMameProParser pulls them one at a time, keeps what it needs of game and machine blocks and
 * skips the others. A finished game goes to the sink before the next is read, so games delivered
 * before an error have already reached the caller, who must look at the returned status to know
 * what they are worth.
 */
#include "database/clrmamepro_reader.h"

#include <optional>
#include <string>
#include <string_view>

namespace bq {
namespace {

// End and TooLong are tokens too, so that a caller expecting a word or a bracket meets them in its
// ordinary kind check and passes them to broken().
enum class TokenKind { Open, Close, Word, End, TooLong };

// Test the kind, not the text: a quoted "" is a Word with empty text. The line is the one the
// token starts on.
struct Token {
    TokenKind kind = TokenKind::End;
    std::string text;
    std::uint64_t line = 0;
};

// Splits the stream into "(", ")", quoted strings and bare words. A quoted string ends at its
// closing quote or, unclosed, at the end of its line, as clrmamepro writes one per line.
class Tokenizer {
public:
    // Works on the stream's buffer directly, so the stream must have one and must outlive the
    // tokenizer.
    explicit Tokenizer(std::istream& in) : in_(*in.rdbuf()) {}

    // Consumes the first byte, then peeks before taking each further one, so the byte that ends a
    // word stays for the next call. That is how game( without a space gives a Word and then an
    // Open.
    Token next()
    {
        skipSpace();
        Token token;
        token.line = line_;
        const int c = in_.sbumpc();
        if (c == EOF) return token;
        if (c == '(') return {TokenKind::Open, {}, line_};
        if (c == ')') return {TokenKind::Close, {}, line_};
        token.kind = TokenKind::Word;
        if (c == '"') {
            while (true) {
                const int d = in_.sgetc();
                // The line end is left unread here because skipSpace is the only place that counts
                // lines; taking it here would make later line numbers too small.
                if (d == EOF || d == '\n') break;
                in_.sbumpc();
                if (d == '"') break;
                if (!append(token.text, d)) return {TokenKind::TooLong, {}, token.line};
            }
            return token;
        }
        append(token.text, c);
        while (true) {
            const int d = in_.sgetc();
            if (d == EOF || isSpace(d) || d == '(' || d == ')' || d == '"') break;
            in_.sbumpc();
            if (!append(token.text, d)) return {TokenKind::TooLong, {}, token.line};
        }
        return token;
    }

private:
    static bool isSpace(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

    static bool append(std::string& text, int c)
    {
        // A value may hold exactly 65536 bytes; the next byte makes the token TooLong.
        if (text.size() >= kLongestDatValue) return false;
        text += static_cast<char>(c);
        return true;
    }

    void skipSpace()
    {
        while (true) {
            const int c = in_.sgetc();
            if (c == EOF || !isSpace(c)) return;
            if (c == '\n') ++line_;
            in_.sbumpc();
        }
    }

    std::streambuf& in_;
    std::uint64_t line_ = 1;
};

// What a block of a game holds that matters: the fields of a rom ( … ) or release ( … ) line.
struct Fields {
    std::string name, crc, serial, date;
};

class ClrMameProParser {
public:
    ClrMameProParser(std::istream& in, const DatGameSink& onGame) : tokens_(in), onGame_(onGame) {}

    DatReadResult run()
    {
        bool first = true;
        while (true) {
            const Token word = tokens_.next();
            // The end of input between blocks is the one good ending: the default result has
            // status Read.
            if (word.kind == TokenKind::End) return {};
            if (word.kind != TokenKind::Word) return broken(word, "a block must start with a word");
            const Token open = tokens_.next();
            if (open.kind != TokenKind::Open) {
                // Only the very first word can show that the file is no DAT at all. After one
                // block has opened, the same mistake counts as damage to a real DAT.
                if (first) return {DatStatus::NotADat, word.line, "no block"};
                return {DatStatus::Broken, word.line, "a block word must be followed by ("};
            }
            first = false;
            const bool game = word.text == "game" || word.text == "machine";
            // The opening bracket is already consumed, which is why skipping starts at depth 1.
            if (const auto failed = game ? readGame(word.line) : skipBlock(1)) return *failed;
        }
    }

private:
    // The token's own kind outranks the message passed in, so callers need not test for an early
    // end or an oversized value themselves.
    static DatReadResult broken(const Token& at, std::string message)
    {
        if (at.kind == TokenKind::TooLong) return {DatStatus::Broken, at.line, "a value longer than 64 KiB"};
        if (at.kind == TokenKind::End) return {DatStatus::Broken, at.line, "the file ends inside a block"};
        return {DatStatus::Broken, at.line, std::move(message)};
    }

    // Skips to the ")" that closes a block already `depth` levels deep.
    std::optional<DatReadResult> skipBlock(int depth)
    {
        while (depth > 0) {
            const Token token = tokens_.next();
            if (token.kind == TokenKind::End || token.kind == TokenKind::TooLong) return broken(token, {});
            // Starting from depth 1, 31 further levels reach the limit of 32 and are accepted; one
            // more is refused.
            if (token.kind == TokenKind::Open && ++depth > kDeepestDatNesting)
                return DatReadResult{DatStatus::Refused, token.line, "blocks nested deeper than a DAT needs"};
            if (token.kind == TokenKind::Close) --depth;
        }
        return std::nullopt;
    }

    // The key/value pairs of a rom or release block, up to its ")".
    std::optional<DatReadResult> readFields(Fields& fields)
    {
        while (true) {
            const Token key = tokens_.next();
            if (key.kind == TokenKind::Close) return std::nullopt;
            if (key.kind != TokenKind::Word) return broken(key, "a key expected");
            const Token value = tokens_.next();
            if (value.kind == TokenKind::Open) {
                // A key whose value is a block is skipped whole, which keeps the key and value
                // pairs in step.
                if (const auto failed = skipBlock(1)) return failed;
                continue;
            }
            if (value.kind != TokenKind::Word) return broken(value, "a value expected");
            if (key.text == "name") fields.name = value.text;
            if (key.text == "crc") fields.crc = value.text;
            if (key.text == "serial") fields.serial = value.text;
            if (key.text == "date") fields.date = value.text;
        }
    }

    // Starts after the game's opening bracket and reads pairs up to its closing one. Each nested
    // block passes through readFields, whatever its key, but only rom and release leave something
    // behind. A repeated name or description replaces the earlier one, while serials and roms add
    // up.
    std::optional<DatReadResult> readGame(std::uint64_t line)
    {
        DatGame game;
        game.line = line;
        while (true) {
            const Token key = tokens_.next();
            if (key.kind == TokenKind::Close) break;
            if (key.kind != TokenKind::Word) return broken(key, "a key expected");
            const Token value = tokens_.next();
            if (value.kind == TokenKind::Open) {
                Fields fields;
                if (const auto failed = readFields(fields)) return failed;
                if (key.text == "rom") game.roms.push_back({fields.name, fields.crc, fields.serial});
                if (key.text == "release" && game.date.empty()) game.date = fields.date;
                continue;
            }
            if (value.kind != TokenKind::Word) return broken(value, "a value expected");
            if (key.text == "name") game.name = value.text;
            if (key.text == "description") game.description = value.text;
            if (key.text == "serial") game.serials.push_back(value.text);
            if ((key.text == "year" || key.text == "date") && game.date.empty()) game.date = value.text;
        }
        // Reached only after the closing bracket, so a game cut short is never handed over.
        onGame_(std::move(game));
        return std::nullopt;
    }

    Tokenizer tokens_;
    // Held by reference: the sink must outlive the parser, as it does in readClrMameProDat, where
    // the parser lives for a single call.
    const DatGameSink& onGame_;
};

}  // namespace

DatReadResult readClrMameProDat(std::istream& in, const DatGameSink& onGame)
{
    return ClrMameProParser(in, onGame).run();
}

}  // namespace bq
