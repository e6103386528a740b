#pragma once

#include "KVDocLoadInfo.h"

#include "HXCore/HXProgress.h"
#include "HXQtCore/HXQtPath.h"

#include <QList>
#include <QThread>

#include <functional>

class QWidget;

// Opens photo files as stack documents behind the modal progress dialog: the files load on
// this thread while the GUI thread waits in the dialog, then the GUI thread tells the user,
// one message per file, why a file did not open, and offers the merged composite of a file
// the builder loaded only in part; the accepted composites get their controllers in a second
// pass. Cancel in the dialog reaches the builder at work and drops every file silently.
//
// Lives on its user's stack for one loadDocs call, on the GUI thread; the entries are touched
// by the worker only while a pass runs and by the GUI thread only between passes.
class KVDocLoader : public QThread {
public:
    // Makes the builder of one file (one reference, the caller's).
    using BuilderFactory = std::function<HXCoreStackDocBuilder*()>;

    KVDocLoader();
    ~KVDocLoader() override;

    // Appends the file to the entries. The location factory's status (logged): kHXStatusNotFound
    // for a path that names no file, which adds nothing.
    int addPhoto(const HXQtPath& inPath);
    // Loads every entry, shows the messages over inParent and replaces ioDocs with the entries
    // that opened, each with its document controller; the loader's own list is emptied. Always
    // 0: problems are the user's messages, one per file. GUI thread.
    int loadDocs(QWidget* inParent, QList<KVDocLoadInfo>& ioDocs);

    // The files added so far (and, during loadDocs, what the passes made of them).
    const QList<KVDocLoadInfo>& entries() const { return mEntries; }
    // Replaces the builders the load pass makes (tests script their answers this way).
    void setBuilderFactory(BuilderFactory inFactory) { mBuilderFactory = std::move(inFactory); }

    // The progress handle's cancel callback: cancels the builder progress inContext names.
    static void onProgressCancel(void* inContext);

protected:
    void run() override;

private:
    // Runs one pass on this thread behind the progress dialog and waits for it. The title is
    // set only for the first pass.
    void runPass(QWidget* inParent, bool inSetTitle);
    void loadPass();
    void controllerPass();
    // Creates the entry's controller with its builder, Cancel forwarded meanwhile.
    void createController(KVDocLoadInfo& ioEntry);
    // The per-file messages; drops what did not open. Returns whether a merged composite was
    // accepted.
    bool walkEntries(QWidget* inParent, bool inOfferComposite);
    qint64 stageTotal() const;

    QList<KVDocLoadInfo> mEntries;
    int mProgressID = 0;
    HXRef<HXProgress> mProgress;    // the progress manager's handle of the current pass
    bool mLoadPass = true;          // true: the load pass, false: the controller pass
    bool mCancelled = false;        // never cleared: a loader serves one loadDocs
    bool mBuilderOption = false;    // copied into each new builder as its half-size decode
    BuilderFactory mBuilderFactory;
};
