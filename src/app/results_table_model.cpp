/*
 * Turns the records of a run into display rows and serves them to item views. resultRows builds
 * the rows through rowOf, and the model then holds them unchanged, so it has no change signals to
 * send. outcomeClass is the one mapping from exact outcome to class; the tint, the icon and
 * isFailure all follow from it, so a new outcome has to be placed there first.
 */
#include "app/results_table_model.h"

#include <QApplication>
#include <QColor>
#include <QIcon>
#include <QStyle>

#include <filesystem>

namespace bq {
namespace {

QString fromUtf8(const std::string& text)
{
    return QString::fromStdString(text);
}

// Relative to the image folder where the row lies inside it; whole otherwise.
QString shownFolder(const std::string& folder, const std::string& imageFolder)
{
    if (folder.empty() || imageFolder.empty()) return fromUtf8(folder);
    // Compares the path texts without touching the disk, so a folder that the run has since moved
    // still gets an answer. "/img/a" against "/img" gives "a", and "/img" itself gives ".".
    const std::filesystem::path relative = std::filesystem::path(folder).lexically_relative(imageFolder);
    // An empty result means no relative path exists, as between different roots; a leading ".."
    // means the folder lies outside, as "/other" against "/img" gives "../other". Emptiness is
    // tested first because an empty path has no first element to read.
    if (relative.empty() || *relative.begin() == "..") return fromUtf8(folder);
    return fromUtf8(relative.string());
}

ResultRow rowOf(const ReportRecord& record, const std::string& imageFolder, const QString& suffix)
{
    // A missing name stays an empty cell; with the suffix added, a folder without a new name would
    // show as a lone slash.
    const auto named = [&](const std::string& name) { return name.empty() ? QString() : fromUtf8(name) + suffix; };
    return {shownFolder(record.folder, imageFolder), named(record.oldName), named(record.newName),
            fromUtf8(record.reason), record.outcome};
}

// Translucent, so that the row keeps the palette's base and text colours beneath.
QVariant tint(OutcomeClass outcome)
{
    switch (outcome) {
        case OutcomeClass::Done:
            return QColor(46, 160, 67, 50);
        case OutcomeClass::Missing:
            return QColor(210, 153, 34, 60);
        case OutcomeClass::Failed:
            return QColor(218, 54, 51, 60);
        case OutcomeClass::NotProcessed:
            return QColor(128, 128, 128, 50);
        case OutcomeClass::Unchanged:
            break;
    }
    // An invalid variant leaves the view's own background, so unchanged rows carry no tint.
    return {};
}

QIcon iconOf(OutcomeClass outcome)
{
    // Asked for on each call, so the icons follow a change of application style.
    const QStyle* style = QApplication::style();
    switch (outcome) {
        case OutcomeClass::Done:
            return style->standardIcon(QStyle::SP_DialogApplyButton);
        case OutcomeClass::Unchanged:
            return style->standardIcon(QStyle::SP_FileIcon);
        case OutcomeClass::Missing:
            return style->standardIcon(QStyle::SP_MessageBoxWarning);
        case OutcomeClass::Failed:
            return style->standardIcon(QStyle::SP_MessageBoxCritical);
        case OutcomeClass::NotProcessed:
            break;
    }
    return style->standardIcon(QStyle::SP_MediaPause);
}

}  // namespace

OutcomeClass outcomeClass(ReportOutcome outcome)
{
    // Without a default label the compiler can warn when an outcome is added but not placed here.
    switch (outcome) {
        case ReportOutcome::Renamed:
        case ReportOutcome::WouldRename:
        case ReportOutcome::PutBack:
            return OutcomeClass::Done;
        case ReportOutcome::Unchanged:
            return OutcomeClass::Unchanged;
        case ReportOutcome::NotInDatabase:
        case ReportOutcome::NoId:
            return OutcomeClass::Missing;
        case ReportOutcome::NotMoved:
        case ReportOutcome::NotPutBack:
            return OutcomeClass::Failed;
        case ReportOutcome::NotProcessed:
            break;
    }
    return OutcomeClass::NotProcessed;
}

bool isFailure(ReportOutcome outcome)
{
    // Missing, Failed and NotProcessed remain, so a row that the run never reached counts as a
    // failure too.
    const OutcomeClass shown = outcomeClass(outcome);
    return shown != OutcomeClass::Done && shown != OutcomeClass::Unchanged;
}

std::vector<ResultRow> resultRows(const RunRecords& records)
{
    std::vector<ResultRow> rows;
    for (const ReportRecord& record : records.sets.records())
        rows.push_back(rowOf(record, records.imageFolder, QString()));
    for (const ReportRecord& record : records.folders)
        rows.push_back(rowOf(record, records.imageFolder, QStringLiteral("/")));
    return rows;
}

ResultsTableModel::ResultsTableModel(std::vector<ResultRow> rows, QStringList headers, QObject* parent)
    : QAbstractTableModel(parent), rows_(std::move(rows)), headers_(std::move(headers))
{
}

int ResultsTableModel::rowCount(const QModelIndex& parent) const
{
    // A flat table: cells have no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int ResultsTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ResultsTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const ResultRow& row = rows_[size_t(index.row())];
    switch (role) {
        case Qt::DisplayRole:
        case Qt::ToolTipRole: {
            // Must keep the order of the Column enum, which indexes it. The tooltip gives the same
            // text in full for cells too narrow to show it.
            const QString cells[ColumnCount] = {row.folder, row.oldName, row.newName, row.outcome};
            return cells[index.column()];
        }
        case Qt::BackgroundRole:
            // Given for every column, so the whole row is coloured; the icon below goes to the
            // outcome column alone.
            return tint(outcomeClass(row.kind));
        case Qt::DecorationRole:
            if (index.column() == Outcome) return iconOf(outcomeClass(row.kind));
            return {};
        case kOutcomeRole:
            // The exact outcome rather than its class, as a plain int that a filter can cast back.
            return static_cast<int>(row.kind);
        default:
            return {};
    }
}

QVariant ResultsTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    // value() gives an empty string for a section beyond the list.
    return headers_.value(section);
}

}  // namespace bq
