#pragma once

#include "app/dialog_units.h"

#include <QWidget>

#include <map>

namespace bq {

// Creates the controls as children of the window, each named by its id, lays them out so that
// each has the room its text needs in the window's font, and returns them by id. The window's
// minimum size follows from the texts; the fields take any width the window has beyond it.
std::map<int, QWidget*> createMainWindowControls(QWidget& window, const DialogUnits& units);

// Lays the window out again after its texts have changed, at once, growing it when the new
// texts need more room than it has. A window not yet shown takes its size when it is shown.
void refitWindow(QWidget& window);

}  // namespace bq
