#pragma once

#include "jobs/job_host.h"
#include "platform/start_directory.h"
#include "profile/language_store.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace bq {

// What the window does for a job, always on the window's own thread.
struct WindowActions {
    std::function<void(const QString& text)> showStatus;
    std::function<void(int position)> showProgress;
    std::function<void(bool enabled)> enableInputs;
    // Returns once the user has dismissed the message.
    std::function<void(const QString& text, MessageIcon icon, const QString& caption)> showMessage;
};

// The window as a job's front end. The job calls it from its worker thread; every call reaches
// the window as a queued call on the window's thread. Status and progress are merged, so that
// a job over ten thousand files never floods the window with updates it cannot draw; a message
// holds the worker until the user has dismissed it.
class DialogHost : public JobHost {
public:
    DialogHost(QObject& window, WindowActions actions, const StartDirectory& start, const LanguageStore& language);

    void setStatusText(std::string_view text) override;
    void setProgress(int position) override;
    void setControlsEnabled(bool enabled) override;
    std::string languageText(std::string_view section, std::string_view key) const override;
    void showMessage(std::string_view text, MessageIcon icon, std::string_view caption) override;
    const StartDirectory& startDirectory() const override { return start_; }
    void report(ReportLevel level, std::string_view text) override;
    bool wantsDetails() const override { return false; }
    bool showsRecords() const override { return true; }

    struct Errors {
        std::vector<std::string> first;  // the first few, in order
        size_t count = 0;                // all of them
    };
    // The errors reported since the last call (or the last message, which shows them), for the
    // window to show when the job has ended.
    Errors takeErrors();
    // The errors as the lines of one message.
    static QString errorLines(const Errors& errors);
    // The window is closing: a waiting message is released and no new one waits.
    void release();

private:
    struct PendingMessage {
        std::mutex mutex;
        std::condition_variable dismissed;
        bool done = false;
        void finish();
    };

    void scheduleUpdate();
    void flushUpdate();

    QObject& window_;
    WindowActions actions_;
    const StartDirectory& start_;
    const LanguageStore& language_;

    std::mutex mutex_;
    std::optional<std::string> status_;
    int progress_ = -1;
    bool updatePosted_ = false;
    std::shared_ptr<PendingMessage> message_;
    Errors errors_;
    std::atomic<bool> released_{false};
};

}  // namespace bq
