/*
 * Checks the text generated from the command-line definition: escaping for roff, the man pages and
 * the shell completions. The tests build a real CommandLine, pass it to the writers and search the
 * returned strings for fragments. Option names are read from that object and not listed here, so a
 * newly added option is covered without an edit.
 */
#include "cli/command_line.h"
#include "cli/completion_writer.h"
#include "cli/man_page_writer.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace bq {
namespace {

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

TEST(RoffText, EscapesWhatRoffWouldOtherwiseTakeAsMarkup)
{
    struct Case {
        const char* what;
        std::string text;
        std::string roff;
    };
    // The roff sequence \& prints nothing but keeps a dot or quote from standing first on a line,
    // where roff would read a request. In "--dry-run" the two leading dashes are escaped, while
    // the one between letters stays.
    const Case cases[] = {
        {"a backslash is printed, not an escape", "a \\ or /", "a \\e or /"},
        {"a leading dot is no request", ".csv files", "\\&.csv files"},
        {"a leading quote is no request", "'quoted'", "\\&'quoted'"},
        {"a dot after a line break is no request either", "one\n.two", "one\n\\&.two"},
        {"a dot inside a line stays", "log.txt", "log.txt"},
        {"option dashes are minus signs", "--dry-run and -m", "\\-\\-dry-run and \\-m"},
        {"a hyphen inside a word stays one", "comma-separated", "comma-separated"},
        {"a dash after an opening bracket", "(-n)", "(\\-n)"},
        {"non-ASCII as Unicode escapes", "所持", "\\[u6240]\\[u6301]"},
        {"a full-width solidus", "／", "\\[uFF0F]"},
        {"a stray byte is not swallowed", std::string("a\xff") + "b", "a\\[u00FF]b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(roffText(c.text), c.roff);
    }
}

// Every option of every command is on that command's page and offered by both completions: a
// writer that skips an option, or a command, shows here.
TEST(Manual, EveryOptionOfEveryCommandIsDocumentedAndCompleted)
{
    const CommandLine commandLine;
    const ManPageWriter pages(commandLine, CommandLine::version());
    const std::string overview = pages.overviewPage();
    const std::string bash = bashCompletion(commandLine);
    const std::string zsh = zshCompletion(commandLine);
    // Keeps the loop from passing over an empty or shortened list; adding a command means raising
    // this number.
    ASSERT_EQ(commandLine.commands().size(), 6u);
    for (const CLI::App* command : commandLine.commands()) {
        SCOPED_TRACE(command->get_name());
        const std::string page = pages.commandPage(*command);
        std::string title = "BARROWQUINT-" + command->get_name();
        // toupper is undefined for negative values, hence the cast to unsigned char. For merge the
        // title becomes BARROWQUINT-MERGE.
        for (char& c : title) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_TRUE(contains(page, ".TH " + title + " 1 ")) << page;
        EXPECT_TRUE(contains(overview, "\\fB" + command->get_name() + "\\fR")) << overview;
        EXPECT_TRUE(contains(zsh, "_barrowquint_" + command->get_name() + "() {")) << zsh;
        for (const CLI::Option* option : command->get_options()) {
            // CLI11 gives long names without their dashes. The page holds them escaped, so the
            // name goes through roffText there, while the completions hold them plain.
            for (const std::string& name : option->get_lnames()) {
                SCOPED_TRACE(name);
                EXPECT_TRUE(contains(page, "\\fB" + roffText("--" + name) + "\\fR")) << page;
                EXPECT_TRUE(contains(bash, " --" + name)) << bash;
                EXPECT_TRUE(contains(zsh, "--" + name)) << zsh;
            }
        }
    }
}

TEST(Manual, ASynopsisNamesTheRequiredOptionsOutsideBrackets)
{
    const CommandLine commandLine;
    const ManPageWriter pages(commandLine, CommandLine::version());
    for (const CLI::App* command : commandLine.commands()) {
        // Only merge is compared in full: its required -d and -a stand outside the brackets that
        // hold OPTIONS.
        if (command->get_name() != "merge") continue;
        const std::string page = pages.commandPage(*command);
        EXPECT_TRUE(contains(page,
                             ".SH SYNOPSIS\n\\fBbarrowquint merge\\fR \\fB\\-d\\fR \\fIFILE\\fR \\fB\\-a\\fR "
                             "\\fIFILE\\fR [\\fIOPTIONS\\fR]\n"))
            << page;
    }
}

}  // namespace
}  // namespace bq
