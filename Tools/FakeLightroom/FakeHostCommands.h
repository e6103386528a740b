#pragma once

// The host's command table: for every command name of the wire, how it is carried and the
// host's built-in answer. Families of commands register themselves in the constructor.

#include "FakeLightroom.h"

#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <functional>

namespace fakelr {

class FakeCatalog;
class FakeCatalogState;

// The slow part of an asynchronous command (photos rendered and written), which runs off the
// host thread so that the host answers other commands meanwhile: `item` is called once for each
// index below `items`, several at a time on the host's worker threads, then `finish` once all
// have returned; its members go into the completion message. They take nothing from the state:
// the handler copies what they need.
struct FakeCommandWork {
    int items = 0;
    std::function<void(int inIndex)> item;
    std::function<QJsonObject()> finish;

    explicit operator bool() const { return bool(finish); }
};

// What a built-in handler may use. It runs on the host thread under the host's state lock.
struct FakeCommandContext {
    FakeCatalogState& state;
    const FakeCatalog& catalog;
    QString catalogPath;
    QStringList omittedPresets; // required presets the host pretends not to have
    bool stateChanged = false;  // set by a handler that changed the state, so it is saved
    bool targetChanged = false; // set by a handler that moved the target photo
    // Set by an asynchronous handler whose answer takes a while: the handler's own result is
    // then not used, and the completion leaves once the work is done.
    FakeCommandWork work;
};

// Returns the reply of a synchronous command, or the members added to the completion message of
// an asynchronous one; write-only commands' results are ignored.
using FakeCommandHandler = std::function<QJsonValue(const QJsonObject& inRequest, FakeCommandContext& ioContext)>;

class FakeHostCommands
{
public:
    struct Entry {
        Way way = Way::Unknown;
        QString completionMessage; // asynchronous commands only
        FakeCommandHandler handler; // may be empty: an empty object
    };

    static const FakeHostCommands& instance();

    const Entry* find(const QString& inCmd) const; // null for a name not in the vocabulary

private:
    FakeHostCommands();
    void add(const QString& inCmd, Way inWay, const FakeCommandHandler& inHandler = {},
             const QString& inCompletion = QString());
    void addVocabulary();
    void addModuleViewCommands();
    void addPhotoCommands();   // FakePhotoCommands.cpp
    void addDevelopCommands(); // FakeDevelopCommands.cpp
    void addExportCommands();  // FakeExportCommands.cpp

    QHash<QString, Entry> mEntries;
};

} // namespace fakelr
