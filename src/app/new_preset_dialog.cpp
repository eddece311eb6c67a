#include "app/new_preset_dialog.h"

#include "app/dialog_units.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace bq {

NewPresetDialog::NewPresetDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Barrowquint"));
    const DialogUnits units(font());
    setFixedSize(units.toPixels(165, 36));

    auto* label = new QLabel(QStringLiteral("新しいプリセット名を入力してください"), this);
    label->setGeometry(units.toPixels(7, 7, 113, 8));

    nameEdit_ = new QLineEdit(this);
    nameEdit_->setObjectName(QString::number(kNameEdit));
    nameEdit_->setGeometry(units.toPixels(7, 17, 112, 12));

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("1"));
    ok->setGeometry(units.toPixels(122, 7, 36, 11));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &NewPresetDialog::accept);

    auto* cancel = new QPushButton(QStringLiteral("キャンセル"), this);
    cancel->setObjectName(QStringLiteral("2"));
    cancel->setGeometry(units.toPixels(122, 18, 36, 11));
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &NewPresetDialog::reject);

    nameEdit_->setFocus();
}

void NewPresetDialog::accept()
{
    name_ = nameEdit_->text();
    QDialog::accept();
}

void NewPresetDialog::reject()
{
    name_.clear();
    QDialog::reject();
}

}  // namespace bq
