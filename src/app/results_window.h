#pragma once

#include "jobs/job_settings.h"

#include <QDialog>
#include <QStringList>

#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QPushButton;
class QSortFilterProxyModel;
class QTableView;

namespace bq {

class ResultsTableModel;

// A text of the window's language by section and key.
using TextOf = std::function<QString(const char* section, const char* key)>;

// What the window shows the results of.
enum class ResultsKind { Preview, Rename, Undo };

// What a preview, a rename or an undo did, one row per set and folder: the counts above, a
// table sortable by every column, and a check box that leaves only the rows that need the
// user. A preview's offers to rename for real.
class ResultsWindow : public QDialog {
    Q_OBJECT

public:
    // The result when the user asked for the real rename (a preview's only).
    static constexpr int kRenameNow = 2;

    // Problems are the run's errors that no row tells (a log not written, a journal unreadable).
    ResultsWindow(ResultsKind kind, const RunRecords& records, const QStringList& problems, const TextOf& text,
                  QWidget* parent = nullptr);

    QLabel* heading() const { return heading_; }
    QLabel* counts() const { return counts_; }
    QLabel* problems() const { return problems_; }
    QCheckBox* failuresOnly() const { return failuresOnly_; }
    QTableView* table() const { return table_; }
    // The rows as shown: sorted and filtered.
    QSortFilterProxyModel* shownRows() const { return shown_; }
    const ResultsTableModel& allRows() const { return *model_; }
    // Null but on a preview's window.
    QPushButton* renameNow() const { return renameNow_; }

private:
    QString countsText(ResultsKind kind, const TextOf& text) const;

    ResultsTableModel* model_;
    QSortFilterProxyModel* shown_;
    QLabel* heading_;
    QLabel* counts_;
    QLabel* problems_;
    QCheckBox* failuresOnly_;
    QTableView* table_;
    QPushButton* renameNow_ = nullptr;
};

// The results window of what the job last did (an empty table when it kept no records).
std::unique_ptr<ResultsWindow> makeResultsWindow(ResultsKind kind, const JobState& state, const QStringList& problems,
                                                 const TextOf& text, QWidget* parent = nullptr);

}  // namespace bq
