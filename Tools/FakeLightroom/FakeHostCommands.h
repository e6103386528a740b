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

// What a built-in handler may use. It runs on the host thread under the host's state lock.
struct FakeCommandContext {
    FakeCatalogState& state;
    const FakeCatalog& catalog;
    QString catalogPath;
    QStringList omittedPresets; // required presets the host pretends not to have
    bool stateChanged = false;  // set by a handler that changed the state, so it is saved
    bool targetChanged = false; // set by a handler that moved the target photo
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
