// The window: the same jobs as the command line, started from the program's dialog.

#include "app/main_dialog.h"
#include "app/start_folder.h"

#include <QApplication>
#include <QCommandLineParser>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("barrowquint-gui"));
    QApplication::setApplicationVersion(QStringLiteral(BARROWQUINT_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("barrowquint"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Gives console game images their proper titles."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption startFolder(QStringLiteral("start-folder"),
                                         QStringLiteral("Folder for the settings, presets, lists and logs."),
                                         QStringLiteral("DIR"));
    parser.addOption(startFolder);
    parser.process(application);

    std::optional<std::filesystem::path> given;
    if (parser.isSet(startFolder)) given = parser.value(startFolder).toStdString();
    const bq::StartFolderChoice choice = bq::chooseStartFolder(given);
    if (!choice.error.empty()) {
        std::fprintf(stderr, "barrowquint-gui: %s\n", choice.error.c_str());
        return 2;
    }

    bq::MainDialog dialog(bq::StartDirectory(choice.folder), bq::DialogPrompts::interactive());
    dialog.exec();
    return 0;
}
