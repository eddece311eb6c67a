// The window: the same jobs as the command line, started from the program's dialog.

#include "app/main_dialog.h"
#include "app/start_folder.h"

#include <QApplication>
#include <QCommandLineParser>

#include <cstdio>
#include <cstring>

namespace {

struct Arguments {
    // Stays empty when the option is absent, which leaves the choice of folder to
    // chooseStartFolder.
    std::optional<std::filesystem::path> startFolder;
};

// Help and version need no display, so that they answer on a console without one.
bool onlyAsksForHelp(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        for (const char* option : {"-h", "--help", "-v", "--version", "--help-all"}) {
            if (std::strcmp(argv[i], option) == 0) return true;
        }
    }
    return false;
}

// Takes the base application class, so that the console-only and the windowed start share one set
// of options.
Arguments parseArguments(const QCoreApplication& application)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Gives console game images their proper titles."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption startFolder(QStringLiteral("start-folder"),
                                         QStringLiteral("Folder for the settings, presets, lists and logs."),
                                         QStringLiteral("DIR"));
    parser.addOption(startFolder);
    parser.process(application);  // ends the program after help, version or an unknown option
    Arguments arguments;
    if (parser.isSet(startFolder)) arguments.startFolder = parser.value(startFolder).toStdString();
    return arguments;
}

}  // namespace

int main(int argc, char** argv)
{
    // Name and version are static and set before either application object exists, since the
    // parser's version answer prints them.
    QCoreApplication::setApplicationName(QStringLiteral("barrowquint-gui"));
    QCoreApplication::setApplicationVersion(QStringLiteral(BARROWQUINT_VERSION));
    if (onlyAsksForHelp(argc, argv)) {
        const QCoreApplication console(argc, argv);
        parseArguments(console);
        return 0;
    }

    // Qt takes its own options, such as -platform, out of the arguments here; parsed earlier, they
    // would end the program as unknown.
    QApplication application(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral("barrowquint"));
    const Arguments arguments = parseArguments(application);
    const bq::StartFolderChoice choice = bq::chooseStartFolder(arguments.startFolder);
    // The dialog reads its settings and presets from this folder while it is being constructed, so
    // a bad choice must end the program with status 2 before that.
    if (!choice.error.empty()) {
        std::fprintf(stderr, "barrowquint-gui: %s\n", choice.error.c_str());
        return 2;
    }

    bq::MainDialog dialog(bq::StartDirectory(choice.folder), bq::DialogPrompts::interactive());
    // Blocks until accept() or reject() closes the dialog; both save the settings first, and the
    // exit status is 0 either way.
    dialog.exec();
    return 0;
}
