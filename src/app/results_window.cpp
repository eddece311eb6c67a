/*
 * Presents the last run's results in a dialog: a heading, counts, any problems and a table.
 * Records pass through resultRows into the model, then through FailureFilter, which sorts and
 * filters, into the view. The counts are read from the model instead of the filter, so they cover
 * the whole run whatever the table shows. A preview also offers a button that closes the dialog
 * with kRenameNow, leaving the renaming itself to the caller.
 */
#include "app/results_window.h"

#include "app/results_table_model.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QVBoxLayout>

#include <map>
#include <utility>

namespace bq {
namespace {

// Sorts by any column and, when asked, leaves only the rows that need the user.
class FailureFilter : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

    void setFailuresOnly(bool on)
    {
        failuresOnly_ = on;
        // Makes the proxy ask filterAcceptsRow again for its rows; without this the table would
        // keep showing the old selection.
        invalidateFilter();
    }

protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override
    {
        if (!failuresOnly_) return true;
        // The row number is the source model's, not the one on screen, so it is looked up there.
        // Column 0 serves because the role answers alike in every column.
        const QVariant kind = sourceModel()->index(row, 0, parent).data(ResultsTableModel::kOutcomeRole);
        return isFailure(static_cast<ReportOutcome>(kind.toInt()));
    }

private:
    bool failuresOnly_ = false;
};

const char* titleKey(ResultsKind kind)
{
    switch (kind) {
        case ResultsKind::Preview:
            return "TITLE_PREVIEW";
        case ResultsKind::Rename:
            return "TITLE_RENAME";
        case ResultsKind::Undo:
            break;
    }
    return "TITLE_UNDO";
}

// The counts each kind of run shows, in order; a part with "if any" is left out at zero.
struct CountPart {
    const char* key;
    std::vector<ReportOutcome> outcomes;
    bool ifAny = false;
};

// An outcome not listed for a kind is left out of the counts line, though its row still stands in
// the table. Preview and rename differ only in their first part.
std::vector<CountPart> countParts(ResultsKind kind)
{
    if (kind == ResultsKind::Undo)
        return {{"COUNT_PUT_BACK", {ReportOutcome::PutBack}}, {"COUNT_NOT_PUT_BACK", {ReportOutcome::NotPutBack}}};
    const ReportOutcome done = kind == ResultsKind::Preview ? ReportOutcome::WouldRename : ReportOutcome::Renamed;
    return {{kind == ResultsKind::Preview ? "COUNT_WOULD_RENAME" : "COUNT_RENAMED", {done}},
            {"COUNT_UNCHANGED", {ReportOutcome::Unchanged}},
            {"COUNT_NOT_IN_DATABASE", {ReportOutcome::NotInDatabase}},
            {"COUNT_NO_ID", {ReportOutcome::NoId}},
            {"COUNT_FAILED", {ReportOutcome::NotMoved}},
            {"COUNT_NOT_PROCESSED", {ReportOutcome::NotProcessed}, true}};
}

}  // namespace

ResultsWindow::ResultsWindow(ResultsKind kind, const RunRecords& records, const QStringList& problems,
                             const TextOf& text, QWidget* parent)
    : QDialog(parent),
      model_(new ResultsTableModel(resultRows(records),
                                   {text("Results", "FOLDER"), text("Results", "OLD_NAME"), text("Results", "NEW_NAME"),
                                    text("Results", "OUTCOME")},
                                   this)),
      shown_(new FailureFilter(this)),
      heading_(new QLabel(text("Results", titleKey(kind)), this)),
      counts_(new QLabel(this)),
      problems_(new QLabel(problems.join(QLatin1Char('\n')), this)),
      failuresOnly_(new QCheckBox(text("Results", "FAILURES_ONLY"), this)),
      table_(new QTableView(this))
{
    setWindowTitle(QStringLiteral("Barrowquint - ") + heading_->text());
    QFont bold = heading_->font();
    bold.setBold(true);
    heading_->setFont(bold);
    // Reads model_, so the model must already hold its rows.
    counts_->setText(countsText(kind, text));
    problems_->setWordWrap(true);
    problems_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    problems_->setVisible(!problems.isEmpty());

    shown_->setSourceModel(model_);
    shown_->setSortCaseSensitivity(Qt::CaseInsensitive);
    shown_->setSortLocaleAware(true);
    table_->setModel(shown_);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->verticalHeader()->setVisible(false);
    table_->horizontalHeader()->setStretchLastSection(true);
    // The run's own order until the user sorts.
    table_->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    // Enabling sorting sorts at once by the header's current indicator, so the indicator has to be
    // cleared first or the table would open sorted by a column.
    table_->setSortingEnabled(true);
    table_->resizeColumnsToContents();
    connect(failuresOnly_, &QCheckBox::toggled, this,
            [this](bool on) { static_cast<FailureFilter*>(shown_)->setFailuresOnly(on); });

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* close = buttons->addButton(text("Results", "CLOSE"), QDialogButtonBox::RejectRole);
    if (kind == ResultsKind::Preview) {
        // An action button triggers neither accept nor reject, so it needs its own connection;
        // done() closes the dialog with kRenameNow as its result.
        renameNow_ = buttons->addButton(text("Results", "RENAME_NOW"), QDialogButtonBox::ActionRole);
        connect(renameNow_, &QPushButton::clicked, this, [this] { done(kRenameNow); });
    }
    // Enter closes the window unless another button has the focus, so a stray key press does not
    // start renaming.
    close->setDefault(true);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading_);
    layout->addWidget(counts_);
    layout->addWidget(problems_);
    layout->addWidget(failuresOnly_);
    layout->addWidget(table_);
    layout->addWidget(buttons);
    resize(900, 500);
}

QString ResultsWindow::countsText(ResultsKind kind, const TextOf& text) const
{
    // Indexing creates a missing entry at zero, so outcomes that did not occur need no check
    // below. A rename with three Renamed and one NoId gives the numbers 3, 0, 0, 1, 0, with the
    // not-processed part left out.
    std::map<ReportOutcome, int> counted;
    for (const ResultRow& row : model_->rows()) ++counted[row.kind];
    QStringList parts;
    for (const CountPart& part : countParts(kind)) {
        int count = 0;
        for (ReportOutcome outcome : part.outcomes) count += counted[outcome];
        if (part.ifAny && count == 0) continue;
        parts << text("Results", part.key) + QLatin1Char(' ') + QString::number(count);
    }
    return parts.join(QStringLiteral(" · "));
}

std::unique_ptr<ResultsWindow> makeResultsWindow(ResultsKind kind, const JobState& state, const QStringList& problems,
                                                 const TextOf& text, QWidget* parent)
{
    // Without a last run the window opens on an empty table and zero counts. It keeps its own
    // rows, so the state may change while it is open. A given parent would also delete the window,
    // so the returned pointer must be released before the parent is destroyed.
    return std::make_unique<ResultsWindow>(kind, state.lastRun ? *state.lastRun : RunRecords{}, problems, text, parent);
}

}  // namespace bq
