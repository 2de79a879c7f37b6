/*
 * Test doubles for the document controller. ScriptedPrompts answers each DocumentPrompts question
 * from its own queue filled by the test, falls back to a fixed answer once that queue is empty,
 * and appends a tag for every question to log so tests can check which prompts came and in what
 * order. flushDeletes drains deferred deletions so destroyed windows can be checked.
 */
#pragma once

#include "app/DocumentController.h"
#include "app/DocumentPrompts.h"
#include "core/Preferences.h"
#include "core/SecretStore.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTemporaryDir>

#include <deque>
#include <optional>

namespace knt::test {

// Answers the document questions from queues and records every prompt.
class ScriptedPrompts final : public DocumentPrompts {
public:
    // Each queue is used front first, one entry per question asked.
    std::deque<SaveChoice> saveChoices;
    std::deque<std::optional<QString>> openPaths;
    std::deque<std::optional<QString>> savePaths;
    std::deque<DroppedPartsChoice> droppedChoices;
    std::deque<ChangedFileChoice> changedChoices;
    // askRevert takes no queue: it returns this same answer every time.
    bool revertAnswer = true;

    // "saveChanges:X", "open", "savePath", "dropped:X", "changed:X", "revert:X", "warn:X", "error:<message>";
    // a read that only renewed ids asks "droppedIds:X" and warns "warnIds:X".
    QStringList log;
    // showError appends the reason here and the message to log, so each error adds to both lists.
    QStringList errorReasons;

    SaveChoice askSaveChanges(QWidget*, const QString& name) override
    {
        log << "saveChanges:" + name;
        // An unscripted question answers cancel, so an unplanned close or save stops instead of
        // writing.
        return pop(saveChoices, SaveChoice::cancel);
    }
    std::optional<QString> askOpenPath(QWidget*) override
    {
        log << "open";
        // An empty optional stands for a dismissed file dialog.
        return pop(openPaths, std::optional<QString>());
    }
    std::optional<QString> askSavePath(QWidget*, const QString&) override
    {
        log << "savePath";
        return pop(savePaths, std::optional<QString>());
    }
    DroppedPartsChoice askSaveOverDroppedParts(QWidget*, const QString& name, ReadReport report) override
    {
        // A report of renewed ids only logs "droppedIds:"; any other report logs "dropped:".
        log << (report == ReadReport::idsRenewed ? "droppedIds:" : "dropped:") + name;
        return pop(droppedChoices, DroppedPartsChoice::cancel);
    }
    ChangedFileChoice askSaveOverChangedFile(QWidget*, const QString& name) override
    {
        log << "changed:" + name;
        return pop(changedChoices, ChangedFileChoice::cancel);
    }
    bool askRevert(QWidget*, const QString& name) override
    {
        log << "revert:" + name;
        return revertAnswer;
    }
    void warnDroppedParts(QWidget*, const QString& name, const QString&, ReadReport report) override
    {
        log << (report == ReadReport::idsRenewed ? "warnIds:" : "warn:") + name;
    }
    void showError(QWidget*, const QString& message, const QString& reason) override
    {
        log << "error:" + message;
        errorReasons << reason;
    }

private:
    // Copies the front entry and removes it, or returns the fallback when the queue is empty.
    template <class T>
    static T pop(std::deque<T>& queue, T fallback)
    {
        if (queue.empty())
            return fallback;
        T value = queue.front();
        queue.pop_front();
        return value;
    }
};

// Runs deferred deletions so closed windows and documents are really gone.
inline void flushDeletes()
{
    // Deletes the objects queued with deleteLater first, then processes whatever events remain
    // pending.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

} // namespace knt::test
