#pragma once

#include "profile/language_store.h"

#include <QTranslator>

namespace bq {

// The toolkit's own buttons (Yes, No, OK, Cancel, Close of message boxes and button boxes) in
// the window's language: installed on the application, it answers the toolkit's requests for
// those texts from the loaded language files, so every box speaks the language chosen.
class StandardButtonTexts : public QTranslator {
    Q_OBJECT

public:
    explicit StandardButtonTexts(const LanguageStore& language, QObject* parent = nullptr);
    ~StandardButtonTexts() override;

    QString translate(const char* context, const char* sourceText, const char* disambiguation = nullptr,
                      int n = -1) const override;
    bool isEmpty() const override { return false; }

private:
    const LanguageStore& language_;
};

}  // namespace bq
