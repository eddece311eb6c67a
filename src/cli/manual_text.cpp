/*
 * Builds the wording of the manual pages as plain data: one function per page returns a ManualText
 * made from string literals, and manualText picks the function by command name. Nothing is read
 * from disk and no state is shared, so the result depends on the argument alone and calls can come
 * in any order. The prose promises behaviour that other code carries out, such as the title, tag
 * and date rules of dat_record.cpp, and the compiler cannot tie the two together. When an exit
 * status, a file name or a column changes there, the sentence here has to change with it.
 */
#include "cli/manual_text.h"

namespace bq {
namespace {

// The page for the program as a whole, and the one page here that carries its own summary, since
// no single command's description could fill that place. Facts that hold across commands belong
// here: the program's files, the environment and the general exit codes. A command whose codes
// need finer wording repeats the section on its own page, as import-dat and undo do.
ManualText overview()
{
    // The braces fill ManualText by position: summary, description, sections. Inside a paragraph
    // the term comes first and the text second; both are strings, so swapping them still compiles
    // and only shows on the page. Neighbouring literals are joined with nothing between them, so
    // each piece that continues on the next line must end in its own space, or two words run
    // together.
    return {
        "rename console game images after their titles",
        {
            {"",
             "It reads identifiers from each image itself (header fields, the boot file a disc's SYSTEM.CNF "
             "names, product numbers, CRC-32 checksums of files or sectors), finds the title in the database "
             "and renames the image's whole set of files (X.gba and X.sav, X.cue and X.bin together) from a "
             "name template. It never replaces an existing file: when a new name is taken, the whole set keeps "
             "its old names."},
            {"",
             "Along the way it keeps a log, the lists of titles owned and missing, and a journal of every "
             "move, from which undo puts a run back. Paths typed on the command line are taken from the "
             "working directory; the program's own files go to the start folder, the working directory or the "
             "one --start-folder names. Run without arguments, it prints the usage."},
        },
        {
            {"EXIT STATUS",
             {
                 {"0", "The job ran to its summary."},
                 {"1",
                  "Any other failure: a program file, the journal or the database could not be written, or a "
                  "lock could not be had."},
                 {"2",
                  "A usage error (an unknown argument, or an option the command needs left out), or the job "
                  "stopped at a check (a folder or database not found, or another run at work with --no-wait); "
                  "nothing was done."},
                 {"130",
                  "A second Ctrl-C or SIGTERM quit at once. The first stops the job after the current file; "
                  "it still writes the folder renames, lists, batch file and log."},
             }},
            {"FILES",
             {
                 {"", "In the start folder, in CP932 with CR LF line ends unless said otherwise:"},
                 {"log.txt", "Appended: one line per event of a rename job, as it happens."},
                 {"RenameBatch.bat", "Appended with --batch: one line per renamed set."},
                 {"log/HaveID<code>.dat", "Every identifier ever renamed for the machine; rewritten whole."},
                 {"所持リスト(<code>).txt, 未所持リスト(<code>).txt",
                  "The titles owned and the titles missing; rewritten whole."},
                 {"log/journal/YYYYMMDD-HHMMSS.jsonl",
                  "The journal of one rename run (UTF-8 JSON, one record a line); appended by recovery and undo."},
                 {"log/.lock", "Locked while a rename, an undo or the recovery of a journal runs."},
                 {"language/NAME.ini",
                  "Messages: from the start folder when it has a language folder, else the installed ones in "
                  "share/barrowquint/language."},
                 {"title database",
                  "Lines id,title,L,S,P,G,date,machine,R, in CP932, or UTF-8 when the whole file is valid UTF-8; "
                  "a line starting with ; is a comment. Read by rename, appended by generate, rewritten by merge."},
             }},
            {"ENVIRONMENT",
             {
                 {"LC_ALL, LC_MESSAGES, LANG",
                  "The first one set picks the default language: Japanese when it starts with ja, else English."},
                 {"TMPDIR", "Where an archive is unpacked, in a fresh folder Barrowquint-XXXXXX removed after."},
                 {"PATH", "Where a --virtual-drive-program named without a folder is looked up."},
             }},
        },
    };
}

// Describes the set as the unit of renaming, since that explains the rest of the page: why checks
// come before the first move and why sheets are rewritten. The order told for playlists and
// folders, playlist first and folder rename after, is also a promise to the user, because it is
// the reason the playlist ends up inside the renamed folder.
ManualText renameText()
{
    // The empty summary makes the page fall back on the command's own description. In NAME
    // TEMPLATES the term column holds the placeholder exactly as typed, and the last entry has an
    // empty term because it is a rule about all values, not a placeholder. The %D example starts
    // from a stored date of 20040708, eight digits without separators, which is the form
    // datReleaseDate produces. A doubled backslash in the source reaches the page as a single one.
    return {
        "",
        {
            {"",
             "Each image is renamed after the first of its identifiers the database knows. A set is the files "
             "of one base name, with the data files its cue sheets, .gdi lists and .mds files name; every new "
             "name of a set is checked before the first file moves, so a set never moves in part, and the "
             "sheets are rewritten to name the moved files."},
            {"",
             "A subfolder holding several renamed discs whose names differ only in the disc number (Disc1, "
             "Disc 1, (Disc 1) or (Disc 1 of 2)) holds a multi-disc game. --rename-folders names such a folder "
             "after the game without the number; --m3u writes TITLE.m3u beside the discs, one line per disc in "
             "disc order naming its .cue, .gdi, .ccd, .mds, .cdi, .nrg or .chd file, else its image (UTF-8, LF "
             "line ends). The playlist is written before the folder is renamed and goes along with it. A file "
             "of that name already there is never replaced: it is reported, or passed over quietly when it "
             "holds the very same lines."},
            {"",
             "With --dry-run it prints one line per set, OLD_BASE_PATH -> NEW_NAME or OLD_BASE_PATH: reason, "
             "then the playlists --m3u would write, the folders --rename-folders would rename and the summary, "
             "and changes nothing."},
        },
        {
            {"NAME TEMPLATES",
             {
                 {"%i", "The identifier."},
                 {"%n", "The title, in the widths --full-width asks for."},
                 {"%l %s %p %g %r", "The free columns of the database line."},
                 {"%d", "The release date as stored."},
                 {"%Dc", "The date with the separator c: %D- gives 2004-07-08."},
                 {"%m", "The machine code."},
                 {"%e", "The extensions of the image's files, joined by +."},
                 {"", "A \\ or / inside a value becomes ＼ or ／, so a name never reaches into another folder."},
             }},
            {"EXAMPLE",
             {
                 {"",
                  "barrowquint rename -m SFC -f ~/roms/sfc -d ~/db/titles.txt -t '%n (%l) [%i]' "
                  "--full-width katakana --batch"},
             }},
        },
    };
}

// The line shown must match the column order given under "title database" on the overview page.
// Counting through id,path,,,,,,CODE,, puts the path in the title's place, leaves columns three to
// seven empty and sets the code eighth, where the machine belongs.
ManualText generateText()
{
    // The last member is an empty list, so this page gets no sections of its own after the
    // options. The page says where the path goes because the appended line has no real title yet.
    return {
        "",
        {
            {"",
             "For every identified image of the folder it appends a line id,path,,,,,,CODE,, to the database, "
             "in the encoding the database has: the first identifier, the image's path and the machine code."},
        },
        {},
    };
}

// States which line wins when both files know an identifier, and what is kept byte for byte. The
// import-dat page refers to these rules instead of repeating them all, so a change here changes
// the meaning of that page too.
ManualText mergeText()
{
    // The nine columns named here are those of the overview's id,title,L,S,P,G,date,machine,R. The
    // difference between kept lines and added lines matters to readers who compare the database
    // before and after: only added lines are written anew from their columns.
    return {
        "",
        {
            {"",
             "The database is rewritten whole: comments first, then one line per identifier in order. For an "
             "identifier in both files the database's line stays, or with --overwrite the added file's. Lines "
             "kept from the database are written back byte for byte; lines from the added file are written "
             "from their nine columns. A line longer than 1 MiB in either file stops the merge and the database "
             "stays as it was. A database that is a symbolic link is rewritten where the link points."},
        },
        {},
    };
}

// This page follows the DAT code closely. The choice between XML and text is datFormatOf's, the
// title with its fallback to the name is datTitle's, the L column comes from regionAndLanguageTags
// and the date from datReleaseDate. A rule altered in one of those functions makes a sentence here
// untrue.
ManualText importDatText()
{
    // In id,title,L,,,,date,CODE,, the three empty places after L are S, P and G, so the date
    // lands seventh and the machine code eighth. The exit codes follow the kinds of DatStatus: a
    // broken or refused file counts as something passed over and gives 1, while a file that is no
    // DAT gives 2.
    return {
        "",
        {
            {"",
             "Each FILE is a Logiqx XML DAT (<datafile> with <game> or <machine> entries) or a clrmamepro text "
             "DAT (game ( name \"...\" ... )), told apart by its first bytes. Every game gives one line per "
             "identifier: id,title,L,,,,date,CODE,, where the title is the game's description (or its name), L "
             "holds the region and language tags of its brackets (Japan En,Ja), and the date is the DAT's "
             "release date when it gives a whole one."},
            {"",
             "The identifiers are what the machine's reader reads from an image: for GBA, N64 and NGC the "
             "4-character game code of the serial (AGB-ABCJ-JPN gives ABCJ), for FDS its 3-character code, for "
             "PS and PS2 the serial without punctuation (SLUS-00594 gives SLUS00594), for DC and SS the "
             "product number without punctuation; for SFC, FC and WS each ROM's CRC-32, for NEOGEO the CRC-32 "
             "of the m1 ROM. MEGACD, NEOGEOCD and PCECD need --crc. The lines are added by the rules of merge: "
             "the database's line of an identifier stays unless --overwrite, and the database keeps its "
             "encoding and every line it keeps byte for byte, so importing the same DAT again changes nothing."},
            {"",
             "The XML is read as a stream by libxml2 without entity substitution, DTD loading or network "
             "access; a document whose document type declares entities, or that nests too deep, is refused."},
        },
        {
            {"EXIT STATUS",
             {
                 {"0", "Every game of every file gave its lines."},
                 {"1",
                  "Something was passed over and reported on standard error: a game without name, a CRC that "
                  "is not 8 hexadecimal digits, a serial or game that gives no identifier, a file cut short, "
                  "malformed or refused; the rest was imported. Or the database could not be written."},
                 {"2", "A usage error, or a FILE that is no DAT."},
             }},
        },
    };
}

// Explains undo by its order and its checks. Everything runs backwards, folder renames before sets
// and the last before the first, because a set's files can only be found at their recorded places
// once the folders around them have their old names again.
ManualText undoText()
{
    // This page has its own EXIT STATUS because the codes carry a distinction the overview lacks:
    // a set skipped by a check still ends in 0 and is only reported, while a set that could not be
    // put back ends in 1. Having nothing to undo counts as 2, together with usage errors.
    return {
        "",
        {
            {"",
             "It puts back the run of the named journal, or, with none named, the latest run of the start "
             "folder that moved something (a run that found everything named already is passed over), and "
             "first says which: the run's start time, its image folder and the journal. A file that is no "
             "journal of this program (its first line is no run record) is refused and left as it is."},
            {"",
             "The folder renames are put back first, last first, then each set that moved, last first: its "
             "files back to their old names, its cue sheets, .mds tables and .gdi lists back to their old "
             "bytes, the old times back. A playlist the run wrote is removed while it holds the very bytes "
             "the run wrote; one changed since is reported and kept."},
            {"",
             "A file is moved back only when the file under its new name is the one the run moved (same "
             "device, inode and size, and its modification time as the run left it), and a rewritten sheet "
             "only while it holds exactly the bytes the run wrote. A set with a file changed, missing or "
             "replaced, or one of whose old names another file has taken, is skipped whole and reported; "
             "nothing is overwritten. A second undo takes the same run again and does the sets not yet put "
             "back, and only those; once all stand put back it says so and changes nothing. It never goes on "
             "to an older run: name that run's journal (barrowquint journal lists them)."},
            {"",
             "With --dry-run it changes nothing and prints every move it would make, CURRENT_PATH -> OLD_NAME "
             "for each file and CURRENT_FOLDER/ -> OLD_NAME/ for each folder, then the counts."},
            {"",
             "The log, the batch file, the owned and missing lists and the identifier history are history: "
             "undo never rolls them back."},
        },
        {
            {"EXIT STATUS",
             {
                 {"0", "It ran; skipped sets are reported on standard error."},
                 {"1",
                  "A set could not be put back, the journal was refused or could not be written, or a lock "
                  "could not be had."},
                 {"2", "A usage error, no journal, nothing to undo, or a file named that is no journal."},
             }},
        },
    };
}

// Journal is the companion of undo: the undo page sends the reader here to find the name of an
// older run. The folder log/journal must therefore read the same here, on the undo page and in the
// overview's list of files.
ManualText journalText()
{
    return {
        "",
        {
            {"",
             "For each journal in log/journal of the start folder it prints the start time, the image folder, "
             "the number of moves of the sets that stand moved, and whether the run stands undone."},
        },
        {},
    };
}

}  // namespace

// Matches the name exactly and with regard to case, and hands back a fresh ManualText that the
// caller owns. A new command needs both its own text function and a line in this chain.
ManualText manualText(std::string_view command)
{
    if (command == "rename") return renameText();
    if (command == "generate") return generateText();
    if (command == "merge") return mergeText();
    if (command == "import-dat") return importDatText();
    if (command == "undo") return undoText();
    if (command == "journal") return journalText();
    // Reached for the empty name and equally for one that no line above matches, so a misspelt
    // command, say "renam", yields the overview page and no error. A caller that must tell the two
    // apart has to check the name first.
    return overview();
}

}  // namespace bq
