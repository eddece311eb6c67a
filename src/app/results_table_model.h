#pragma once

#include "jobs/job_settings.h"
#include "jobs/run_report.h"

#include <QAbstractTableModel>
#include <QStringList>

#include <vector>

namespace bq {

// How a row's outcome is marked: what went as asked, what was left alone, what the database or
// the image lacked, what failed, what the run never reached.
enum class OutcomeClass { Done, Unchanged, Missing, Failed, NotProcessed };

OutcomeClass outcomeClass(ReportOutcome outcome);
// Anything the user may have to see to: not renamed (or put back) and not already so named.
bool isFailure(ReportOutcome outcome);

// One row of a run's results: a set, or a folder (its names end in a slash).
struct ResultRow {
    QString folder;  // relative to the run's image folder, "." for that folder itself
    QString oldName;
    QString newName;
    QString outcome;  // the run's own words
    ReportOutcome kind = ReportOutcome::NotProcessed;
};

// The rows of a run: its sets in the run's order, then its folders, which it moves last.
std::vector<ResultRow> resultRows(const RunRecords& records);

// The results as a read-only table of four columns; each row is coloured and iconed by its
// outcome with soft tints that keep the palette's text readable in light and dark themes.
class ResultsTableModel : public QAbstractTableModel {
public:
    enum Column { Folder, OldName, NewName, Outcome, ColumnCount };
    static constexpr int kOutcomeRole = Qt::UserRole;  // the row's ReportOutcome, as an int

    ResultsTableModel(std::vector<ResultRow> rows, QStringList headers, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    const std::vector<ResultRow>& rows() const { return rows_; }

private:
    std::vector<ResultRow> rows_;
    QStringList headers_;
};

}  // namespace bq
