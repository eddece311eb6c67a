#include "app/window_fit.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>

namespace bq::test {
namespace {

QString shownText(const QWidget& widget)
{
    if (const auto* label = qobject_cast<const QLabel*>(&widget)) return label->text();
    if (const auto* button = qobject_cast<const QAbstractButton*>(&widget)) return button->text();
    if (const auto* group = qobject_cast<const QGroupBox*>(&widget)) return group->title();
    if (const auto* combo = qobject_cast<const QComboBox*>(&widget)) return combo->currentText();
    return {};
}

QString named(const QWidget& widget)
{
    return QStringLiteral("'%1' \"%2\"").arg(widget.objectName(), shownText(widget));
}

QString sizes(QSize needed, QSize has)
{
    return QStringLiteral("needs %1x%2, has %3x%4")
        .arg(needed.width())
        .arg(needed.height())
        .arg(has.width())
        .arg(has.height());
}

bool smaller(QSize has, QSize needed)
{
    return has.width() < needed.width() || has.height() < needed.height();
}

// A push button draws its text inside the style's contents rectangle; the style's wish for a
// wide button (many ask 80 pixels for any text) is no need of the text, so only the text and
// the style's button margin are measured.
QString pushButtonFault(const QPushButton& button)
{
    QStyleOptionButton option;
    option.initFrom(&button);
    option.text = button.text();
    if (button.isDefault()) option.features |= QStyleOptionButton::DefaultButton;
    if (button.autoDefault()) option.features |= QStyleOptionButton::AutoDefaultButton;
    const QRect contents = button.style()->subElementRect(QStyle::SE_PushButtonContents, &option, &button);
    const int margin = button.style()->pixelMetric(QStyle::PM_ButtonMargin, &option, &button);
    const QSize text = button.fontMetrics().size(Qt::TextShowMnemonic, button.text());
    const QSize needed(text.width() + margin, text.height());
    if (smaller(contents.size(), needed))
        return named(button) + QStringLiteral(": text ") + sizes(needed, contents.size());
    return {};
}

// Every entry of a list, not only the one shown, must fit the field the closed list shows it in.
QString comboFault(const QComboBox& combo)
{
    QStyleOptionComboBox option;
    option.initFrom(&combo);
    option.editable = combo.isEditable();
    option.frame = combo.hasFrame();
    option.subControls = QStyle::SC_All;
    const QRect field =
        combo.style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, &combo);
    QStringList faults;
    for (int i = 0; i < combo.count(); ++i) {
        const int width = combo.fontMetrics().horizontalAdvance(combo.itemText(i));
        if (width > field.width()) {
            faults << QStringLiteral("'%1' entry \"%2\": needs %3, has %4")
                          .arg(combo.objectName(), combo.itemText(i))
                          .arg(width)
                          .arg(field.width());
        }
    }
    if (combo.height() < combo.minimumSizeHint().height())
        faults << named(combo) + QStringLiteral(": ") + sizes(combo.minimumSizeHint(), combo.size());
    return faults.join(QStringLiteral("; "));
}

QString textFault(const QWidget& widget)
{
    if (const auto* label = qobject_cast<const QLabel*>(&widget)) {
        // What it shows: a label may show less than its text and the whole in its tooltip.
        const QSize needed =
            label->wordWrap() ? QSize(0, label->heightForWidth(label->width())) : label->QLabel::sizeHint();
        if (smaller(label->size(), needed)) return named(widget) + QStringLiteral(": ") + sizes(needed, label->size());
    } else if (const auto* button = qobject_cast<const QPushButton*>(&widget)) {
        return pushButtonFault(*button);
    } else if (const auto* check = qobject_cast<const QAbstractButton*>(&widget)) {
        if (smaller(check->size(), check->sizeHint()))
            return named(widget) + QStringLiteral(": ") + sizes(check->sizeHint(), check->size());
    } else if (const auto* group = qobject_cast<const QGroupBox*>(&widget)) {
        // The title, and the controls laid out inside, if any.
        if (smaller(group->size(), group->minimumSizeHint()))
            return named(widget) + QStringLiteral(": ") + sizes(group->minimumSizeHint(), group->size());
    } else if (const auto* combo = qobject_cast<const QComboBox*>(&widget)) {
        return comboFault(*combo);
    }
    return {};
}

// Controls are the leaves; only the window, group boxes and plain panels hold controls of ours
// (a list's scroll bars or a combo's field are the toolkit's business).
bool holdsControls(const QWidget& widget)
{
    return widget.isWindow() || qobject_cast<const QGroupBox*>(&widget) ||
           widget.metaObject() == &QWidget::staticMetaObject;
}

QList<const QWidget*> visibleChildren(const QWidget& parent)
{
    QList<const QWidget*> children;
    for (const QWidget* child : parent.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!child->isWindow() && child->isVisible()) children << child;
    }
    return children;
}

// A group box may hold controls that are its siblings (drawn over it), as long as they lie
// wholly inside it.
bool overlap(const QWidget& a, const QWidget& b)
{
    if (!a.geometry().intersects(b.geometry())) return false;
    if (qobject_cast<const QGroupBox*>(&a) && a.geometry().contains(b.geometry())) return false;
    if (qobject_cast<const QGroupBox*>(&b) && b.geometry().contains(a.geometry())) return false;
    return true;
}

void collect(const QWidget& parent, QStringList& faults)
{
    const QList<const QWidget*> children = visibleChildren(parent);
    for (qsizetype i = 0; i < children.size(); ++i) {
        const QWidget& child = *children[i];
        if (!parent.rect().contains(child.geometry())) {
            faults << named(child) + QStringLiteral(": reaches out of '%1' (%2 in %3x%4)")
                                         .arg(parent.objectName())
                                         .arg(QStringLiteral("%1,%2 %3x%4")
                                                  .arg(child.x())
                                                  .arg(child.y())
                                                  .arg(child.width())
                                                  .arg(child.height()))
                                         .arg(parent.width())
                                         .arg(parent.height());
        }
        for (qsizetype j = i + 1; j < children.size(); ++j) {
            if (overlap(child, *children[j]))
                faults << named(child) + QStringLiteral(": lies over ") + named(*children[j]);
        }
        if (const QString fault = textFault(child); !fault.isEmpty()) faults << fault;
        if (holdsControls(child)) collect(child, faults);
    }
}

}  // namespace

QStringList textsThatDoNotFit(const QWidget& window)
{
    QStringList faults;
    if (const QString fault = textFault(window); !fault.isEmpty()) faults << fault;
    collect(window, faults);
    return faults;
}

bool saveScreenshot(QWidget& window, const QString& name)
{
    const QString folder = qEnvironmentVariable("BARROWQUINT_SCREENS");
    if (folder.isEmpty()) return true;
    return QDir().mkpath(folder) && window.grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

}  // namespace bq::test
