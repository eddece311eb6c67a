#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace bq::test {

// Every visible widget of the window whose text needs more room than it has, or that is not
// wholly inside its parent, or that lies over a sibling: one line per fault, naming the widget
// by object name and text. Empty when everything fits.
QStringList textsThatDoNotFit(const QWidget& window);

// Writes a picture of the window as NAME.png into the folder BARROWQUINT_SCREENS names, for
// people to look at. False when it could not be written; true without writing when the
// variable is unset (the runs that only check the fit).
bool saveScreenshot(QWidget& window, const QString& name);

}  // namespace bq::test
