#include "app/main_window_layout.h"

#include "app/control_ids.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>

namespace bq {
namespace {

using enum ControlKind;

// Every control in creation (and so stacking and tab) order. The group boxes come first so that
// the controls drawn inside them lie above them.
constexpr ControlPlace kControls[] = {
    {1053, Group, "プリセット", 7, 7, 67, 207},
    {1055, Group, "全般設定", 79, 131, 110, 83},
    {1056, Group, "ファイル名設定", 193, 131, 110, 64},
    {1054, Group, "機種", 322, 91, 50, 31},
    {1058, Group, "言語", 322, 126, 50, 31},
    {1060, Group, "DaemonDrive", 322, 162, 50, 31},
    {1038, List, "", 10, 17, 60, 179},
    {1039, Button, "追加", 9, 197, 30, 14},
    {1040, Button, "削除", 40, 197, 30, 14},
    {1047, Label, "リネームするファイルが置かれたフォルダ", 79, 7, 221, 8},
    {1000, Edit, "", 79, 15, 221, 12},
    {1004, Button, "参照", 300, 14, 19, 14},
    {1048, Label, "リネーム後のファイル名の書式 (%i %n %l %s %p %g %d %D* %m %r %e)", 79, 32, 221, 8},
    {1002, Edit, "", 79, 40, 221, 12},
    {1049, Label, "データベースファイル", 79, 57, 221, 8},
    {1001, Edit, "", 79, 65, 221, 12},
    {1005, Button, "参照", 300, 63, 19, 14},
    {1050, Label, "追加するデータベースファイル (データベースに追加する際に使用)", 79, 82, 221, 8},
    {1003, Edit, "", 79, 90, 221, 12},
    {1006, Button, "参照", 300, 88, 19, 14},
    {1051, Label, "Daemon-Toolsの場所(PS1/2、DCモードで使用)", 79, 107, 221, 8},
    {1007, Edit, "", 79, 115, 221, 12},
    {1016, Button, "参照", 300, 113, 19, 14},
    {1010, Check, "サブフォルダも検索する", 84, 141, 100, 10},
    {1013, Check, "サブフォルダ名も変更する", 84, 151, 100, 10},
    {1014, Check, "ROMのCRC32もIDとして扱う", 84, 161, 100, 10},
    {1035, Check, "リスト追加で同じIDは上書き", 84, 171, 100, 10},
    {1036, Check, "圧縮ファイルもリネームする", 84, 181, 100, 10},
    {1045, Check, "タイムスタンプを変更する", 84, 191, 100, 10},
    {1046, Check, "バッチファイルを作成する", 84, 201, 100, 10},
    {1037, Check, "カタカナを全角にする", 197, 141, 100, 10},
    {1041, Check, "数字を全角にする", 197, 151, 100, 10},
    {1042, Check, "アルファベットを全角にする", 197, 161, 100, 10},
    {1043, Check, "空白文字を全角にする", 197, 171, 100, 10},
    {1044, Check, "記号文字を全角にする", 197, 181, 100, 10},
    {1008, Button, "リネーム開始", 322, 7, 50, 16},
    {3, Button, "中止", 322, 23, 50, 16},
    {1009, Button, "リスト追加", 322, 39, 50, 16},
    {5, Button, "リスト生成", 322, 55, 50, 16},
    {2, Button, "終了", 322, 71, 50, 16},
    // A closed list is as tall as an edit field; the height the template gives is the open list's.
    {1033, DropList, "", 327, 104, 41, 12},
    {1057, DropList, "", 327, 139, 41, 12},
    {1059, EditCombo, "", 327, 174, 41, 12},
    {control::kPreview, Button, "プレビュー", 322, 197, 25, 14},
    {control::kUndo, Button, "元に戻す", 347, 197, 25, 14},
    {1012, Progress, "", 7, 216, 365, 15},
    {1034, Label, "待機中", 7, 234, 309, 8},
    {control::kVersionText, Label, "Ver " BARROWQUINT_VERSION, 323, 234, 49, 8},
};

QWidget* createControl(const ControlPlace& place, QWidget& window)
{
    const QString text = QString::fromUtf8(place.text);
    switch (place.kind) {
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
        case Label:
            return new QLabel(text, &window);
        case Edit:
            return new QLineEdit(&window);
        case Check:
            return new QCheckBox(text, &window);
        case DropList:
            return new QComboBox(&window);
        case EditCombo: {
            auto* combo = new QComboBox(&window);
            combo->setEditable(true);
            // Only an entry of the list counts; typed text never becomes one.
            combo->setInsertPolicy(QComboBox::NoInsert);
            return combo;
        }
        case Progress: {
            auto* bar = new QProgressBar(&window);
            bar->setTextVisible(false);
            return bar;
        }
    }
    return nullptr;
}

}  // namespace

std::map<int, QWidget*> createMainWindowControls(QWidget& window, const DialogUnits& units)
{
    std::map<int, QWidget*> controls;
    for (const ControlPlace& place : kControls) {
        QWidget* widget = createControl(place, window);
        widget->setObjectName(place.id == control::kVersionText ? QStringLiteral("version")
                                                                : QString::number(place.id));
        widget->setGeometry(units.toPixels(place.x, place.y, place.width, place.height));
        controls.emplace(place.id, widget);
    }
    return controls;
}

}  // namespace bq
