#include "app/new_preset_dialog.h"

#include "app/dialog_units.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace bq {
namespace {

constexpr int kNameWidth = 112;  // dialog units: room for a name whatever the prompt's length

}  // namespace

// The prompt over the name field, OK and Cancel beside them; the dialog is as large as its
// texts need and no larger.
NewPresetDialog::NewPresetDialog(const TextOf& text, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Barrowquint"));

    auto* label = new QLabel(text("NewPreset", "PROMPT"), this);
    nameEdit_ = new QLineEdit(this);
    nameEdit_->setObjectName(QString::number(kNameEdit));
    nameEdit_->setMinimumWidth(DialogUnits(font()).toPixelsX(kNameWidth));
    label->setBuddy(nameEdit_);

    auto* ok = new QPushButton(text("NewPreset", "OK"), this);
    ok->setObjectName(QStringLiteral("1"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &NewPresetDialog::accept);

    auto* cancel = new QPushButton(text("NewPreset", "CANCEL"), this);
    cancel->setObjectName(QStringLiteral("2"));
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &NewPresetDialog::reject);

    auto* name = new QVBoxLayout;
    name->addWidget(label);
    name->addWidget(nameEdit_);
    name->addStretch(1);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    auto* whole = new QHBoxLayout(this);
    whole->addLayout(name, 1);
    whole->addLayout(buttons);
    whole->setSizeConstraint(QLayout::SetFixedSize);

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
