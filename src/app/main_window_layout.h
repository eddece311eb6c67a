#pragma once

#include "app/dialog_units.h"

#include <QWidget>

#include <map>

namespace bq {

enum class ControlKind { Group, List, Button, Label, Edit, Check, DropList, EditCombo, Progress };

// One control of the main window: its id, kind, template text and place in dialog units.
struct ControlPlace {
    int id;
    ControlKind kind;
    const char* text;
    int x, y, width, height;
};

inline constexpr int kMainWindowWidth = 379;   // dialog units
inline constexpr int kMainWindowHeight = 249;  // dialog units

// Creates the controls as children of the window, each named by its id, and returns them by id.
std::map<int, QWidget*> createMainWindowControls(QWidget& window, const DialogUnits& units);

}  // namespace bq
