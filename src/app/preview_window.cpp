/*
 * Shows a finished preview as a read-only table that is filled once, in the constructor, and not
 * touched afterwards. Set records go in first, then the folder pairs, both through addRow, which
 * appends one row of four cells. Headers, the title and the folders' outcome come from the text
 * callback; each set's outcome is already worded in its record.
 */
#include "app/preview_window.h"

#include "platform/file_system.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>

namespace bq {
namespace {

QString fromUtf8(const std::string& text)
{
    return QString::fromStdString(text);
}

}  // namespace

PreviewWindow::PreviewWindow(const RunReport& report, const std::vector<std::pair<std::string, std::string>>& folders,
                             const TextOf& text, QWidget* parent)
    : QDialog(parent), table_(new QTableWidget(0, 4, this))
{
    setWindowTitle(QStringLiteral("Barrowquint - ") + text("Preview", "TITLE"));
    table_->setHorizontalHeaderLabels(
        {text("Preview", "FOLDER"), text("Preview", "NAME"), text("Preview", "NEW_NAME"), text("Preview", "REASON")});
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->verticalHeader()->setVisible(false);
    table_->horizontalHeader()->setStretchLastSection(true);

    for (const ReportRecord& record : report.records()) {
        addRow(fromUtf8(record.folder), fromUtf8(record.oldName), fromUtf8(record.newName), fromUtf8(record.reason));
    }
    // Folders come last, as the run renames them after every set.
    const QString wouldRename = text("Report", "WOULD_RENAME");
    // The first of each pair is a whole path, split here into two cells; the second is a bare
    // name. The slash marks a folder: last component "disc1" shows as "disc1/".
    for (const auto& [oldFolder, newName] : folders) {
        addRow(fromUtf8(parentFolder(oldFolder)), fromUtf8(std::string(lastComponent(oldFolder))) + QLatin1Char('/'),
               fromUtf8(newName) + QLatin1Char('/'), wouldRename);
    }
    // Measured after the rows are in, or only the headers would count.
    table_->resizeColumnsToContents();

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(table_);
    layout->addWidget(buttons);
    resize(900, 500);
}

void PreviewWindow::addRow(const QString& folder, const QString& name, const QString& newName, const QString& reason)
{
    // The count before insertion is the new row's index. Sorting stays off, so the row cannot move
    // while its cells are set; the table owns the items.
    const int row = table_->rowCount();
    table_->insertRow(row);
    int column = 0;
    for (const QString& cell : {folder, name, newName, reason})
        table_->setItem(row, column++, new QTableWidgetItem(cell));
}

}  // namespace bq
