#include "app/dialog_host.h"

#include "platform/control_bytes.h"

#include <QMetaObject>

#include <cstdio>

namespace bq {
namespace {

constexpr size_t kErrorsShown = 20;

QString fromUtf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

void DialogHost::PendingMessage::finish()
{
    {
        std::lock_guard lock(mutex);
        done = true;
    }
    dismissed.notify_all();
}

DialogHost::DialogHost(QObject& window, WindowActions actions, const StartDirectory& start,
                       const LanguageStore& language)
    : window_(window), actions_(std::move(actions)), start_(start), language_(language)
{
}

void DialogHost::setStatusText(std::string_view text)
{
    {
        std::lock_guard lock(mutex_);
        status_ = std::string(text);
    }
    scheduleUpdate();
}

void DialogHost::setProgress(int position)
{
    {
        std::lock_guard lock(mutex_);
        progress_ = position;
    }
    scheduleUpdate();
}

void DialogHost::scheduleUpdate()
{
    {
        std::lock_guard lock(mutex_);
        if (updatePosted_) return;
        updatePosted_ = true;
    }
    QMetaObject::invokeMethod(
        &window_, [this] { flushUpdate(); }, Qt::QueuedConnection);
}

void DialogHost::flushUpdate()
{
    std::optional<std::string> status;
    int progress = -1;
    {
        std::lock_guard lock(mutex_);
        updatePosted_ = false;
        status.swap(status_);
        std::swap(progress, progress_);
    }
    if (status) actions_.showStatus(fromUtf8(*status));
    if (progress >= 0) actions_.showProgress(progress);
}

void DialogHost::setControlsEnabled(bool enabled)
{
    // Pending status and progress first, so that the window never shows them after the change.
    QMetaObject::invokeMethod(
        &window_,
        [this, enabled] {
            flushUpdate();
            actions_.enableInputs(enabled);
        },
        Qt::QueuedConnection);
}

std::string DialogHost::languageText(std::string_view section, std::string_view key) const
{
    return language_.languageText(section, key);
}

// The errors that led to a message (the folder looked for, the lock that failed) are shown in
// it, so that one problem is one box.
void DialogHost::showMessage(std::string_view text, MessageIcon icon, std::string_view caption)
{
    auto pending = std::make_shared<PendingMessage>();
    QString message = fromUtf8(text);
    {
        std::lock_guard lock(mutex_);
        if (released_) return;
        message_ = pending;
        const Errors errors = std::exchange(errors_, {});
        if (errors.count > 0) message += QStringLiteral("\n\n") + errorLines(errors);
    }
    QMetaObject::invokeMethod(
        &window_,
        [this, pending, message, icon, title = fromUtf8(caption)] {
            flushUpdate();
            if (!released_) actions_.showMessage(message, icon, title);
            pending->finish();
        },
        Qt::QueuedConnection);
    std::unique_lock lock(pending->mutex);
    pending->dismissed.wait(lock, [&] { return pending->done; });
}

void DialogHost::report(ReportLevel level, std::string_view text)
{
    // The window shows a preview as a table when the job has ended.
    if (level == ReportLevel::Detail || level == ReportLevel::Preview) return;
    // Started from a terminal, the lines are there too; the window shows errors when the job ends.
    // A name's control bytes are shown as escapes in both, so that a NUL cuts nothing short.
    const std::string shown = escapeControlBytes(text);
    std::fprintf(stderr, "%.*s\n", static_cast<int>(shown.size()), shown.data());
    if (level == ReportLevel::Error) {
        std::lock_guard lock(mutex_);
        // A run over a broken collection may fail thousands of times; a few say what happened.
        if (errors_.first.size() < kErrorsShown) errors_.first.push_back(shown);
        ++errors_.count;
    } else {
        setStatusText(text);
    }
}

QString DialogHost::errorLines(const Errors& errors)
{
    QString list;
    for (const std::string& line : errors.first) list += fromUtf8(line) + QLatin1Char('\n');
    if (errors.count > errors.first.size()) list += QStringLiteral("… (%1)").arg(errors.count);
    return list.trimmed();
}

DialogHost::Errors DialogHost::takeErrors()
{
    std::lock_guard lock(mutex_);
    return std::exchange(errors_, {});
}

void DialogHost::release()
{
    std::shared_ptr<PendingMessage> pending;
    {
        std::lock_guard lock(mutex_);
        released_ = true;
        pending = message_;
    }
    if (pending) pending->finish();
}

}  // namespace bq
