#include "app/main_window_layout.h"

#include "app/compact_button.h"
#include "app/control_ids.h"
#include "app/elided_label.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>

#include <initializer_list>

namespace bq {
namespace {

enum class ControlKind { Group, List, Button, SmallButton, Label, Status, Edit, Check, DropList, EditCombo, Progress };
using enum ControlKind;

struct ControlText {
    int id;
    ControlKind kind;
    const char* text;  // until a language relabels it
};

// Every control, in tab order: the presets, the fields, the options, then the command column.
constexpr ControlText kControls[] = {
    {1053, Group, "プリセット"},
    {1038, List, ""},
    {1039, SmallButton, "追加"},
    {1040, SmallButton, "削除"},
    {1047, Label, "リネームするファイルが置かれたフォルダ"},
    {1000, Edit, ""},
    {1004, SmallButton, "参照"},
    {1048, Label, "リネーム後のファイル名の書式 (%i %n %l %s %p %g %d %D* %m %r %e)"},
    {1002, Edit, ""},
    {1049, Label, "データベースファイル"},
    {1001, Edit, ""},
    {1005, SmallButton, "参照"},
    {1050, Label, "追加するデータベースファイル (データベースに追加する際に使用)"},
    {1003, Edit, ""},
    {1006, SmallButton, "参照"},
    {1051, Label, "Daemon-Toolsの場所(PS1/2、DCモードで使用)"},
    {1007, Edit, ""},
    {1016, SmallButton, "参照"},
    {1055, Group, "全般設定"},
    {1010, Check, "サブフォルダも検索する"},
    {1013, Check, "サブフォルダ名も変更する"},
    {1014, Check, "ROMのCRC32もIDとして扱う"},
    {1035, Check, "リスト追加で同じIDは上書き"},
    {1036, Check, "圧縮ファイルもリネームする"},
    {1045, Check, "タイムスタンプを変更する"},
    {1046, Check, "バッチファイルを作成する"},
    {1056, Group, "ファイル名設定"},
    {1037, Check, "カタカナを全角にする"},
    {1041, Check, "数字を全角にする"},
    {1042, Check, "アルファベットを全角にする"},
    {1043, Check, "空白文字を全角にする"},
    {1044, Check, "記号文字を全角にする"},
    {control::kPlaylists, Check, "複数枚組のm3uプレイリストを作成する"},
    {1008, Button, "リネーム開始"},
    {3, Button, "中止"},
    {1009, Button, "リスト追加"},
    {control::kImportDat, Button, "DAT取り込み"},
    {5, Button, "リスト生成"},
    {2, Button, "終了"},
    {1054, Group, "機種"},
    {1033, DropList, ""},
    {1058, Group, "言語"},
    {1057, DropList, ""},
    {1060, Group, "DaemonDrive"},
    {1059, EditCombo, ""},
    {control::kPreview, Button, "プレビュー"},
    {control::kUndo, Button, "元に戻す"},
    {1012, Progress, ""},
    {1034, Status, "待機中"},
    {control::kVersionText, Label, "Ver " BARROWQUINT_VERSION},
};

// The fields in the order they stand, each with its label and browse button (none for the
// name template).
struct Field {
    int label;
    int edit;
    int browse;
};
constexpr Field kFields[] = {
    {1047, control::kFolderEdit, control::kFolderBrowse},
    {1048, control::kTemplateEdit, 0},
    {1049, control::kDatabaseEdit, control::kDatabaseBrowse},
    {1050, control::kAddFileEdit, control::kAddFileBrowse},
    {1051, control::kDriveProgramEdit, control::kDriveProgramBrowse},
};

// The room given to controls without a text of their own, in dialog units, so that they stay
// usable in a window that fits only its texts.
constexpr int kPresetListWidth = 60;
constexpr int kPresetListHeight = 60;
constexpr int kFieldWidth = 160;
constexpr int kLabelGap = 2;
constexpr int kFieldGap = 5;

QComboBox* newCombo(QWidget& window, bool editable)
{
    auto* combo = new QComboBox(&window);
    // At least as wide as the longest entry, whichever is shown; as wide as its column.
    combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    combo->setSizePolicy(QSizePolicy::Preferred, combo->sizePolicy().verticalPolicy());
    if (editable) {
        combo->setEditable(true);
        // Only an entry of the list counts; typed text never becomes one.
        combo->setInsertPolicy(QComboBox::NoInsert);
    }
    return combo;
}

QWidget* createControl(const ControlText& control, QWidget& window)
{
    const QString text = QString::fromUtf8(control.text);
    switch (control.kind) {
        case Group:
            return new QGroupBox(text, &window);
        case List: {
            auto* list = new QListWidget(&window);
            list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            return list;
        }
        case Button:
            // Enter presses the focused button; from any other control it starts renaming.
            return new QPushButton(text, &window);
        case SmallButton:
            return new CompactButton(text, &window);
        case Label:
            return new QLabel(text, &window);
        case Status:
            return new ElidedLabel(text, &window);
        case Edit:
            return new QLineEdit(&window);
        case Check:
            return new QCheckBox(text, &window);
        case DropList:
            return newCombo(window, false);
        case EditCombo:
            return newCombo(window, true);
        case Progress: {
            auto* bar = new QProgressBar(&window);
            bar->setTextVisible(false);
            return bar;
        }
    }
    return nullptr;
}

class Arrangement {
public:
    Arrangement(const std::map<int, QWidget*>& controls, const DialogUnits& units) : controls_(controls), units_(units)
    {
    }

    void apply(QWidget& window) const
    {
        auto* columns = new QHBoxLayout;
        columns->addWidget(presets());
        columns->addLayout(fieldsAndOptions(), 1);
        columns->addLayout(commands());

        auto* statusRow = new QHBoxLayout;
        statusRow->addWidget(at(control::kStatusLine), 1);
        statusRow->addWidget(at(control::kVersionText));

        auto* whole = new QVBoxLayout(&window);
        whole->addLayout(columns, 1);
        whole->addWidget(at(control::kProgressBar));
        whole->addLayout(statusRow);
    }

private:
    QWidget* at(int id) const { return controls_.at(id); }
    QGroupBox* group(int id) const { return static_cast<QGroupBox*>(at(id)); }

    // The list takes the column's height; its width is the wider of its own minimum and the
    // two buttons under it.
    QWidget* presets() const
    {
        QWidget* list = at(control::kPresetList);
        list->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
        list->setMinimumSize(units_.toPixels(kPresetListWidth, kPresetListHeight));
        auto* buttons = new QHBoxLayout;
        buttons->addWidget(at(control::kPresetAdd));
        buttons->addWidget(at(control::kPresetDelete));
        auto* column = new QVBoxLayout(group(1053));
        column->addWidget(list, 1);
        column->addLayout(buttons);
        return group(1053);
    }

    QLayout* fieldsAndOptions() const
    {
        auto* column = new QVBoxLayout;
        // A label keeps closer to its own field than to the field above it.
        column->setSpacing(units_.toPixelsY(kFieldGap));
        for (const Field& field : kFields) column->addLayout(labelledField(field));
        auto* options = new QHBoxLayout;
        options->addWidget(checkGroup(1055, {1010, 1013, 1014, 1035, 1036, 1045, 1046}), 1);
        options->addWidget(checkGroup(1056, {1037, 1041, 1042, 1043, 1044, control::kPlaylists}), 1, Qt::AlignTop);
        column->addLayout(options);
        column->addStretch(1);
        return column;
    }

    QLayout* labelledField(const Field& field) const
    {
        at(field.edit)->setMinimumWidth(units_.toPixelsX(kFieldWidth));
        auto* row = new QHBoxLayout;
        row->addWidget(at(field.edit), 1);
        if (field.browse != 0) row->addWidget(at(field.browse));
        auto* labelled = new QVBoxLayout;
        labelled->setSpacing(units_.toPixelsY(kLabelGap));
        labelled->addWidget(at(field.label));
        labelled->addLayout(row);
        return labelled;
    }

    QWidget* checkGroup(int id, std::initializer_list<int> checks) const
    {
        auto* column = new QVBoxLayout(group(id));
        for (int check : checks) column->addWidget(at(check));
        return group(id);
    }

    // The commands, the three lists, and at the foot, level with the preset buttons, the
    // preview and undo; every button as wide as the column.
    QLayout* commands() const
    {
        auto* column = new QVBoxLayout;
        for (int id : {control::kStartRename, control::kAbort, control::kAddDatabase, control::kImportDat,
                       control::kGenerateList, control::kExit}) {
            column->addWidget(at(id));
        }
        column->addSpacing(units_.toPixelsY(4));
        column->addWidget(listGroup(1054, control::kMachineCombo));
        column->addWidget(listGroup(1058, control::kLanguageCombo));
        column->addWidget(listGroup(1060, control::kDriveCombo));
        column->addStretch(1);
        column->addWidget(at(control::kPreview));
        column->addWidget(at(control::kUndo));
        return column;
    }

    QWidget* listGroup(int id, int list) const
    {
        auto* inside = new QVBoxLayout(group(id));
        inside->addWidget(at(list));
        return group(id);
    }

    const std::map<int, QWidget*>& controls_;
    const DialogUnits& units_;
};

void setTabOrder(const std::map<int, QWidget*>& controls)
{
    QWidget* previous = nullptr;
    for (const ControlText& control : kControls) {
        QWidget* widget = controls.at(control.id);
        if (widget->focusPolicy() == Qt::NoFocus) continue;
        if (previous) QWidget::setTabOrder(previous, widget);
        previous = widget;
    }
}

void activateInnerFirst(QLayout& layout)
{
    for (int i = 0; i < layout.count(); ++i) {
        QLayoutItem* item = layout.itemAt(i);
        if (QWidget* widget = item->widget(); widget && widget->layout()) activateInnerFirst(*widget->layout());
        else if (QLayout* inner = item->layout()) activateInnerFirst(*inner);
    }
    // A nested layout activates its widget's top layout; that of a group box tells the window's.
    layout.activate();
}

}  // namespace

std::map<int, QWidget*> createMainWindowControls(QWidget& window, const DialogUnits& units)
{
    std::map<int, QWidget*> controls;
    for (const ControlText& control : kControls) {
        QWidget* widget = createControl(control, window);
        widget->setObjectName(control.id == control::kVersionText ? QStringLiteral("version")
                                                                  : QString::number(control.id));
        controls.emplace(control.id, widget);
    }
    Arrangement(controls, units).apply(window);
    setTabOrder(controls);
    // The window opens on the first field to fill.
    controls.at(control::kFolderEdit)->setFocus();
    return controls;
}

void refitWindow(QWidget& window)
{
    if (!window.isVisible() || !window.layout()) return;
    activateInnerFirst(*window.layout());
}

}  // namespace bq
