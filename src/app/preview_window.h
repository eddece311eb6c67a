#pragma once

#include "jobs/run_report.h"

#include <QDialog>

#include <functional>
#include <string>
#include <utility>
#include <vector>

class QTableWidget;

namespace bq {

// The result of a preview as a table: what each set and folder would become, before anything
// moves.
class PreviewWindow : public QDialog {
    Q_OBJECT

public:
    using TextOf = std::function<QString(const char* section, const char* key)>;

    PreviewWindow(const RunReport& report, const std::vector<std::pair<std::string, std::string>>& folders,
                  const TextOf& text, QWidget* parent = nullptr);

    QTableWidget* table() const { return table_; }

private:
    void addRow(const QString& folder, const QString& name, const QString& newName, const QString& reason);

    QTableWidget* table_;
};

}  // namespace bq
