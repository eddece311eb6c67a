/*
 * Answers Qt's requests for the standard button texts from the language store, by installing
 * itself as an application translator when constructed and removing itself when destroyed; it
 * keeps only a reference to the store, which must therefore outlive it.
 */
#include "app/standard_button_texts.h"

#include <QCoreApplication>

#include <cstring>
#include <string_view>

namespace bq {
namespace {

// The toolkit's source texts of its standard buttons and the language keys that word them.
struct ButtonKey {
    std::string_view source;
    const char* key;
};

constexpr ButtonKey kButtonKeys[] = {
    {"&Yes", "YES"}, {"&No", "NO"}, {"OK", "OK"}, {"Cancel", "CANCEL"}, {"Close", "CLOSE"},
};

}  // namespace

StandardButtonTexts::StandardButtonTexts(const LanguageStore& language, QObject* parent)
    : QTranslator(parent), language_(language)
{
    QCoreApplication::installTranslator(this);
}

StandardButtonTexts::~StandardButtonTexts()
{
    QCoreApplication::removeTranslator(this);
}

QString StandardButtonTexts::translate(const char* context, const char* sourceText, const char*, int) const
{
    // A null string tells Qt that this translator has no answer, so it goes on to any other
    // translator installed.
    if (!context || !sourceText || std::strcmp(context, "QPlatformTheme") != 0) return {};
    for (const ButtonKey& button : kButtonKeys) {
        if (button.source == sourceText)
            return QString::fromStdString(language_.languageText("StandardButton", button.key));
    }
    return {};
}

}  // namespace bq
