/*
 * Writes the bash and zsh completion scripts as text, from the option definitions and value kinds
 * held by a CommandLine. For bash it emits fixed helper functions and one main function, which
 * finds the subcommand already typed and enters the case arm made for it. For zsh it emits a
 * function per subcommand and a dispatcher, both built on _arguments. Either way an option's value
 * completes by what valueOf() says, so an option that was never described is treated as free text.
 */
#include "cli/completion_writer.h"

#include <map>
#include <vector>

namespace bq {
namespace {

std::string joined(const std::vector<std::string>& words, const std::string& separator = " ")
{
    std::string text;
    // The separator goes in only once there is text before it: "a" and "b" joined with "|" give
    // "a|b", and an empty list gives an empty string.
    for (const std::string& word : words) text += (text.empty() ? "" : separator) + word;
    return text;
}

// "-m", "--machine": every name an option answers to, as typed.
std::vector<std::string> namesOf(const CLI::Option& option)
{
    // CLI11 stores the names without their dashes. A positional has neither short nor long names,
    // so it gives an empty list.
    std::vector<std::string> names;
    for (const std::string& name : option.get_snames()) names.push_back("-" + name);
    for (const std::string& name : option.get_lnames()) names.push_back("--" + name);
    return names;
}

// Text inside single quotes of a shell.
std::string singleQuoted(const std::string& text)
{
    std::string quoted = "'";
    // A single-quoted shell string has no escapes, so an apostrophe has to close the quotes, add
    // an escaped one and open them again: disc's becomes 'disc'\''s'.
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// --- bash ------------------------------------------------------------------------------------

const char kBashHelpers[] = R"(# bash completion for barrowquint, written at build time from the program's own option
# definitions.

_barrowquint_words()
{
    mapfile -t COMPREPLY < <(compgen -W "$1" -- "$2")
}

# A comma-separated list: completes the word after the last comma.
_barrowquint_list()
{
    local done=
    [[ $2 == *,* ]] && done=${2%,*},
    mapfile -t COMPREPLY < <(compgen -P "$done" -W "$1" -- "${2##*,}")
    compopt -o nospace 2>/dev/null
}

_barrowquint_files()
{
    compopt -o filenames 2>/dev/null
    mapfile -t COMPREPLY < <(compgen -f -- "$1")
}

_barrowquint_folders()
{
    compopt -o filenames 2>/dev/null
    mapfile -t COMPREPLY < <(compgen -d -- "$1")
}

_barrowquint_programs()
{
    compopt -o filenames 2>/dev/null
    mapfile -t COMPREPLY < <(compgen -c -- "$1")
}

)";

// The case arm completing the value after one of the command's options.
std::string bashValueArm(const CommandLine& commandLine, const CLI::Option& option)
{
    const OptionValue value = commandLine.valueOf(option);
    std::string action;
    switch (value.kind) {
        case ValueKind::File:
            action = "_barrowquint_files \"$cur\"";
            break;
        case ValueKind::Folder:
            action = "_barrowquint_folders \"$cur\"";
            break;
        case ValueKind::Program:
            action = "_barrowquint_programs \"$cur\"";
            break;
        case ValueKind::Choice:
            action = std::string(value.commaSeparated ? "_barrowquint_list " : "_barrowquint_words ") +
                     singleQuoted(joined(value.choices)) + " \"$cur\"";
            break;
        case ValueKind::Text:
            action = "COMPREPLY=()";
            break;
    }
    // The arm matches the word before the cursor. For the template option it reads -t|--template)
    // COMPREPLY=(); return ;; and the return keeps option names from being offered where a value
    // is due.
    return "                " + joined(namesOf(option), "|") + ") " + action + "; return ;;\n";
}

std::string bashCommandArm(const CommandLine& commandLine, const CLI::App& command)
{
    std::vector<std::string> names;
    std::string valueArms;
    std::string positional;  // what a word that is no option completes to
    for (const CLI::Option* option : command.get_options()) {
        // A positional has no name to offer. It only decides what a plain word completes to, and
        // only the File kind is passed on to the script.
        if (!option->nonpositional()) {
            if (commandLine.valueOf(*option).kind == ValueKind::File) positional = "files";
            continue;
        }
        for (const std::string& name : namesOf(*option)) names.push_back(name);
        // A flag gets no arm, so after one the script falls through to offering the remaining
        // words.
        if (takesValue(*option)) valueArms += bashValueArm(commandLine, *option);
    }
    std::string arm = "        " + command.get_name() + ")\n";
    arm += "            options=" + singleQuoted(joined(names)) + "\n";
    if (!positional.empty()) arm += "            positional=" + positional + "\n";
    if (!valueArms.empty()) arm += "            case $prev in\n" + valueArms + "            esac\n";
    return arm + "            ;;\n";
}

// --- zsh -------------------------------------------------------------------------------------

// Text inside the [description] of an _arguments entry.
std::string zshDescription(const std::string& text)
{
    std::string escaped;
    for (char c : text) {
        // An unescaped ] would end the description early, and a backslash would be taken as an
        // escape: [a] becomes \[a\].
        if (c == '[' || c == ']' || c == '\\') escaped += '\\';
        escaped += c;
    }
    return escaped;
}

std::string zshAction(const CommandLine& commandLine, const CLI::Option& option)
{
    const OptionValue value = commandLine.valueOf(option);
    switch (value.kind) {
        case ValueKind::File:
            return "_files";
        case ValueKind::Folder:
            return "_files -/";
        case ValueKind::Program:
            return "_command_names -e";
        case ValueKind::Choice:
            // _sequence completes one item of a comma-separated list at a time, while a list in
            // brackets offers its words for a single value.
            return value.commaSeparated ? "_sequence compadd - " + joined(value.choices)
                                        : "(" + joined(value.choices) + ")";
        case ValueKind::Text:
            break;
    }
    // A lone space as the action makes zsh show the message and offer no matches, as suits free
    // text.
    return " ";
}

// One _arguments entry per option: its names exclude one another (and what the option excludes),
// a value follows as the next word or after = (long) or directly (short).
std::string zshOptionSpec(const CommandLine& commandLine, const CLI::Option& option)
{
    const std::string message = option.get_type_name() + ":" + zshAction(commandLine, option);
    if (!option.nonpositional()) {
        // A positional that takes many words completes each of them.
        if (option.get_expected_max() == CLI::detail::expected_max_vector_size) return singleQuoted("*:" + message);
        // One colon after the position marks a required argument and two an optional one, so the
        // journal of undo becomes '1::JOURNAL:_files'.
        return singleQuoted((option.get_required() ? "1:" : "1::") + message);
    }
    // The option's own names come first, so that -q is not offered again after --quiet; the
    // excluded option then adds -v and --verbose.
    std::vector<std::string> excluded = namesOf(option);
    for (const CLI::Option* other : option.get_excludes()) {
        for (const std::string& name : namesOf(*other)) excluded.push_back(name);
    }
    std::vector<std::string> forms;
    for (const std::string& name : option.get_snames()) forms.push_back("-" + name + (takesValue(option) ? "+" : ""));
    for (const std::string& name : option.get_lnames()) forms.push_back("--" + name + (takesValue(option) ? "=" : ""));
    // An option bound to a list, such as --full-width, may be given again, so it gets * in place
    // of the exclusion list and stays on offer.
    const bool repeated = option.get_expected_max() == CLI::detail::expected_max_vector_size;
    const std::string exclusions = repeated ? "*" : "(" + joined(excluded) + ")";
    const std::string tail =
        "[" + zshDescription(option.get_description()) + "]" + (takesValue(option) ? ":" + message : "");
    // The braces stay outside the quotes so that zsh expands them into one entry per name, as in
    // '(-f --folder)'{-f+,--folder=}'[...]'. A single name goes without, because braces around one
    // item are not expanded.
    const std::string names = forms.size() == 1 ? forms.front() : "{" + joined(forms, ",") + "}";
    return singleQuoted(exclusions) + names + singleQuoted(tail);
}

std::string zshArguments(const CommandLine& commandLine, const CLI::App& command, const std::string& indent)
{
    std::string text;
    for (const CLI::Option* option : command.get_options()) {
        // Each entry starts by continuing the line before it, so the caller must put this text
        // straight after its _arguments command with no newline between.
        text += " \\\n" + indent + zshOptionSpec(commandLine, *option);
    }
    return text;
}

}  // namespace

std::string bashCompletion(const CommandLine& commandLine)
{
    std::vector<std::string> commands;
    std::vector<std::string> topWords;
    for (const CLI::App* command : commandLine.commands()) commands.push_back(command->get_name());
    topWords = commands;
    for (const CLI::Option* option : commandLine.app().get_options()) {
        for (const std::string& name : namesOf(*option)) topWords.push_back(name);
    }

    std::string script = kBashHelpers;
    script += "_barrowquint()\n{\n";
    script += "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n";
    script += "    # bash splits --name=value at the =.\n";
    // For --folder=ga bash passes three words: --folder, = and ga. With the cursor right after the
    // = there is nothing typed yet and prev is already the option; once a value is begun, the
    // option is two words back.
    script += "    if [[ $cur == = ]]; then\n        cur=\n";
    script +=
        "    elif [[ $prev == = && $COMP_CWORD -ge 2 ]]; then\n        prev=${COMP_WORDS[COMP_CWORD-2]}\n    fi\n";
    // Stops short of the word being completed, so a half-typed or just finished command name is
    // still completed from the top-level words.
    script += "    local command= i\n    for ((i = 1; i < COMP_CWORD; i++)); do\n";
    script += "        case ${COMP_WORDS[i]} in\n            " + joined(commands, "|") +
              ") command=${COMP_WORDS[i]}; break ;;\n        esac\n    done\n";
    script += "    if [[ -z $command ]]; then\n        _barrowquint_words " + singleQuoted(joined(topWords)) +
              " \"$cur\"\n        return\n    fi\n";
    script += "    local options= positional=\n    case $command in\n";
    for (const CLI::App* command : commandLine.commands()) script += bashCommandArm(commandLine, *command);
    script += "    esac\n";
    // Reached when no value arm has returned. A word starting with a dash gets option names even
    // where the command takes files; a command without file arguments gets them for any word.
    script += "    if [[ $cur != -* && $positional == files ]]; then\n        _barrowquint_files \"$cur\"\n";
    script += "    else\n        _barrowquint_words \"$options\" \"$cur\"\n    fi\n";
    script += "}\n\ncomplete -F _barrowquint barrowquint\n";
    return script;
}

std::string zshCompletion(const CommandLine& commandLine)
{
    // The zsh completion system reads this tag from the first line to learn which command the file
    // serves, so nothing may come before it.
    std::string script = "#compdef barrowquint\n";
    script += "# zsh completion for barrowquint, written at build time from the program's own option definitions.\n\n";
    for (const CLI::App* command : commandLine.commands()) {
        // With -s one-letter flags can be stacked behind a single dash, and with -S no options are
        // offered after a bare --.
        script += "_barrowquint_" + command->get_name() + "() {\n  _arguments -s -S" +
                  zshArguments(commandLine, *command, "    ") + "\n}\n\n";
    }
    // ret stays 1, meaning no matches, until a step succeeds. curcontext is made local because
    // _arguments -C changes it.
    script += "local curcontext=$curcontext state state_descr line ret=1\ntypeset -A opt_args\n\n";
    // The double colon in '*::argument' narrows words to the subcommand and what follows it. That
    // is why the case further down can test $words[1], and why each subcommand's function sees
    // only its own arguments.
    script += "_arguments -C" + zshArguments(commandLine, commandLine.app(), "  ") +
              " \\\n  '1:command:->command' \\\n  '*::argument:->argument' && ret=0\n\n";
    script += "case $state in\n  command)\n    local -a commands\n    commands=(\n";
    for (const CLI::App* command : commandLine.commands()) {
        // _describe takes entries of the form name:description and splits them at the colon after
        // the name. The pair is quoted as a whole because the descriptions hold spaces.
        script += "      " + singleQuoted(command->get_name() + ":" + command->get_description()) + "\n";
    }
    script += "    )\n    _describe -t commands 'barrowquint command' commands && ret=0\n    ;;\n";
    script += "  argument)\n    curcontext=${curcontext%:*:*}:barrowquint-$words[1]:\n";
    script += "    case $words[1] in\n";
    for (const CLI::App* command : commandLine.commands()) {
        script += "      " + command->get_name() + ") _barrowquint_" + command->get_name() + " && ret=0 ;;\n";
    }
    script += "    esac\n    ;;\nesac\n\nreturn ret\n";
    return script;
}

}  // namespace bq
