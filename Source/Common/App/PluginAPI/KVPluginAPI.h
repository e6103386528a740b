#pragma once

#include "KVActiveSource.h"
#include "KVBatchPhotoSettings.h"
#include "KVMessageQueue.h"
#include "KVExportResults.h"
#include "KVExportSettings.h"
#include "KVWhichPhotosDesc.h"
#include "KVTargetPhotoChangedMsg.h"
#include "KVTargetPhotoSettingsChangedMsg.h"

#include "Common/App/Develop/KVMaskEntry.h"
#include "Common/App/Develop/KVStyleChange.h"
#include "Common/App/Develop/KVStyleSettings.h"

#include "HXCore/HXProgress.h"
#include "HXCore/HXSocket.h"
#include "HXQtCore/HXQtPath.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QStringList>
#include <QFuture>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QPromise>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class HXLineReader;
class KVApplyLookInfo;
class KVReplyWait;
class KVPhotosResult;
class KVSelectedPhotosResult;

// The link's names of the records a style application and a settings sync exchange.
using KVMaskInfo = KVMaskEntry;
using KVApplyStyleInfo = KVStyleChange;

// The link to the Lightroom plug-in: finds it through the ports file, holds the three loopback
// sockets (commands out, replies in, messages in), sends commands and turns incoming messages
// into signals on the thread that owns the link (the GUI thread).
//
// Threads: the connector thread makes the connection attempts; the message thread reads the
// message socket; commands are sent from the GUI thread and worker threads. One synchronous
// command is in flight at a time (later senders wait their turn); asynchronous commands wait
// on worker threads only, each for the completion message that carries its job id. Both
// threads are stopped and joined by stopConnection, which the destructor calls when needed.
//
// The wire carries no request ids, so a reply is known to belong to its command only while
// the reply stream is in step: one line for each synchronous command, none left over. A
// command that times out, a reply that breaks off or runs over the line cap, data waiting on
// the reply socket before a command is written, or a dead command or reply socket put the
// stream out of step for good: the link is then lost (dropConnection). It closes the three
// sockets, releases every waiting command with a failure, emits connectionLost and waits for
// the plug-in to offer a connection again (a new ports file); connectionComplete follows as
// after the first connection. The message socket closed by the plug-in means it quit:
// messageSocketClosed, as before, also when a command noticed the dead host first.
//
// Incoming messages wait for the GUI thread in a bounded queue (KVMessageQueue); completions
// of asynchronous commands are handed to their senders on the message thread itself.
class KVPluginAPI : public QObject {
    Q_OBJECT
public:
    static constexpr int kDefaultReplyTimeoutMs = 30000;
    // An export renders photos first, so its completion may take much longer than a reply.
    static constexpr int kDefaultCompletionTimeoutMs = 300000;
    // How often an asynchronous command that has a progress handle looks at its cancel.
    static constexpr int kCancelPollMs = 10;
    static constexpr int kConnectRetryMs = 250;
    static constexpr int kConnectSettleMs = 750;
    static constexpr qint64 kMaxPortsFileBytes = 64 * 1024;
    // Connection attempts (250 ms apart) an empty ports file may stay empty, as while the
    // plug-in writes it, before it is reported.
    static constexpr int kEmptyPortsFileGraceAttempts = 4;
    static constexpr qint64 kSettleWindowMs = 4000;
    // A command sent from the GUI thread that has waited this long (for its turn or for its
    // reply) shows that Kavora waits: replyWaitStarted, and user input is dropped until
    // replyWaitEnded.
    static constexpr int kReplyWaitNoticeMs = 1000;
    // How long the link's thread lets a lost connection's message socket report the host's
    // quit before closing it itself.
    static constexpr int kQuitGraceMs = 200;

    KVPluginAPI();
    ~KVPluginAPI() override;

    // --- Connection -------------------------------------------------------------------------

    // Starts the connector thread, which retries every 250 ms until the plug-in is reached and
    // then announces inServerPort (Kavora's local server). Does nothing once started.
    int startConnection(unsigned short inServerPort);
    // One connection attempt: ports file, three sockets, announcement. All or nothing: a failed
    // attempt keeps no socket open.
    int connectToPlugin(unsigned short inServerPort);
    // Reads and validates the ports file (it stays in place; a completed connection deletes it).
    // The outputs are 0 unless the status is 0. A file that cannot be used is logged (and
    // portsFileProblem emitted) once per change of it; an empty one only once it has stayed
    // empty for kEmptyPortsFileGraceAttempts attempts.
    int readPortsFile(unsigned short& outReceivePort, unsigned short& outSenderPort, unsigned short& outMessagePort);
    static HXQtPath portsFilePath();
    // Closes the sockets (command first), stops and joins both threads and releases every
    // waiting asynchronous command with a failure. The link sends nothing afterwards.
    void stopConnection();
    // Treats the connection as lost: logs inReason, closes the command and reply sockets at once
    // (a command blocked on them fails), and on the link's thread closes the message socket
    // (after kQuitGraceMs for a host that has quit to say so), releases the waiting commands,
    // emits connectionLost and lets the connector wait for the plug-in's next offer. Any
    // thread; does nothing while not connected.
    void dropConnection(const QString& inReason);
    // True once an attempt has completed, until the connection is lost or stopped. Any thread.
    bool isConnected() const { return mConnected.load(); }
    // Whether a command sent from the GUI thread waits (longer than kReplyWaitNoticeMs) right
    // now. GUI thread.
    bool isWaitingForReply() const { return mReplyWait != nullptr; }

    // Milliseconds a synchronous command waits for its reply (and a write for a peer that does
    // not read). Any thread; applies to the next wait.
    void setReplyTimeoutMs(int inMilliseconds);
    int replyTimeoutMs() const { return mReplyTimeoutMs.load(); }
    // Milliseconds an asynchronous command waits for its completion message. Any thread;
    // applies to the next wait.
    void setCompletionTimeoutMs(int inMilliseconds) { mCompletionTimeoutMs.store(inMilliseconds); }
    int completionTimeoutMs() const { return mCompletionTimeoutMs.load(); }
    // The longest incoming line accepted; set before startConnection.
    void setMaxLineBytes(qsizetype inBytes) { mMaxLineBytes = inBytes; }

    // Incoming messages read but not yet dispatched on the GUI thread; lines read on the
    // message socket since the link was made. Any thread.
    int queuedMessageCount() const { return mMessageQueue.size(); }
    qint64 messagesRead() const { return mMessagesRead.load(); }

    // --- Transport --------------------------------------------------------------------------

    // The framed form of a request: compact JSON, keys in ascending order, one "\n".
    static QByteArray frameCommand(const QJsonObject& inRequest);
    // Writes framed bytes on the command socket. kHXStatusServiceNotRunning while not connected
    // (before the connection is complete, once it was lost or stopped). A failed write may have
    // left part of a line on the wire: it loses the link.
    int writeCommand(const QByteArray& inBytes);
    // Synchronous: writes the request and reads its one reply line. On the GUI thread, a wait
    // longer than kReplyWaitNoticeMs keeps the window painting and drops user input
    // (KVReplyWait); a second command from the GUI thread meanwhile is refused
    // (kHXStatusBusy). Whatever leaves the reply stream out of step loses the link.
    int sendCommand(const QJsonObject& inRequest, QJsonDocument& outReply);
    // Write-only: nothing is read back.
    int sendWriteOnlyCommand(const QJsonObject& inRequest);
    // A write-only develop push; on success the settle wait counts from now.
    int sendDevelopPush(const QJsonObject& inRequest);
    // Asynchronous: adds "job_id" (inJobID, or a new unique id when empty), writes the request
    // and waits for the completion message with that id, which becomes outCompletion. Refused on
    // the main thread (kHXStatusBadInput). Released with kHXStatusClosed when the message socket
    // closes or the link stops, with kHXStatusCancelled once inProgress (may be null) is
    // cancelled, and with kHXStatusTimeout after the completion time-out (a completion that comes
    // later is dropped).
    int sendAsyncCommand(QJsonObject inRequest, QJsonDocument& outCompletion, const QString& inJobID = QString(),
                         HXProgressRef inProgress = nullptr);

    // The pending-job table. registerJob refuses an id that is already pending
    // (kHXStatusBadInput) and any job once messages can no longer arrive (kHXStatusClosed).
    int registerJob(const QString& inJobID, QPromise<QJsonDocument>* inPromise);
    void unregisterJob(const QString& inJobID);
    // Completes the pending job with the message; an unknown id is ignored. Any thread.
    void completeJob(const QString& inJobID, const QJsonDocument& inMessage);

    // Before style commands: lets Lightroom settle after a recent develop push by sleeping as
    // long as has passed since it (up to 4 s after it; no wait later or before any push).
    void settleWait();
    static qint64 settleDelayMs(qint64 inElapsedSincePushMs);
    void noteDevelopPush();

    // --- Module, view, catalog and undo commands ------------------------------------------

    // 0 "develop", 1 "library"; another value is kHXStatusBadInput and sends nothing.
    int setModule(int inModule);
    int getViewInfo(QString& outModuleName, QString& outSecondaryViewName);
    int setView(const QString& inViewName);
    // An empty or missing "path" is kHXStatusBadInput and leaves outPath untouched.
    int getCatalogPath(HXQtPath& outPath);
    int startPeriodic();
    int rotate(const QString& inDirection);
    int undo();
    int redo();
    // Both outputs are false unless the reply says otherwise.
    int getUndoStatus(bool& outCanUndo, bool& outCanRedo);

    // --- Photo queries and photo writes ---------------------------------------------------
    // Synchronous. A member missing from the reply (or of another type) leaves the output as
    // each line says; only a failed write, read or parse is a failure.

    // Adds the reply's "infos" to ioPhotos (a uuid already there keeps its record); each photo's
    // look info holds its values of inKeys.
    int getLooks(const KVWhichPhotosDesc& inDesc, const QStringList& inKeys, KVPhotosResult* ioPhotos);
    // Fills ioResult from "infos" and "super_selected_photo_id", each only when present.
    int getPhotosInfo(const KVWhichPhotosDesc& inDesc, KVSelectedPhotosResult* ioResult);
    // outCount is 0 unless the reply carries an integral "num_photos".
    int getPhotoCount(const KVWhichPhotosDesc& inDesc, int& outCount);
    // outIds is emptied first, then holds "photo_ids" in reply order.
    int getPhotoIds(const KVWhichPhotosDesc& inDesc, QStringList& outIds);
    int getActiveSources(KVActiveSource& outSource);
    // Adds each reported {preset name, uuid} to ioPresets unless the name is already there.
    int getKavoraPresets(QHash<QString, QString>& ioPresets);
    // One of the selection methods "first", "all", "none", "next", "previous".
    int selectPhoto(const QString& inSelectMethod);
    int setSelectedPhotos(const QStringList& inPhotoIds);
    // Writes each photo's rating, pick status and colour label, in the set's order.
    int applyValues(const KVPhotosResult& inPhotos);
    // The whole request goes to the log first (every look applied can be traced).
    int applyLook(const KVApplyLookInfo& inLooks);

    // --- Develop and mask commands --------------------------------------------------------

    // Write-only develop pushes: on success the settle wait counts from now.
    // "develop_settings" holds the settings' values under their own names.
    int setTargetPhotoSettingsDevelop(const KVStyleSettings& inSettings);
    int selectMaskDevelop(const QString& inMaskID);
    int deleteMaskDevelop(const QString& inMaskID);
    int resetAllDevelopAdjustments();
    // After the settle wait. Appends the masks Lightroom created to ioMasks; a reply with
    // "error_message" is kHXStatusBadInput (the message is logged) and appends nothing.
    int applyStyle(const KVStyleChange& inChange, QList<KVMaskEntry>& ioMasks);
    // After the settle wait. Refused (kHXStatusBadInput, nothing sent) for a list of photo ids
    // without ids: the plug-in must not guess which photos to reset.
    int applyDefaultWB(const KVWhichPhotosDesc& inDesc, const QString& inPresetUuid);
    // Both uuids must be set (kHXStatusBadInput, nothing sent). The reply is an array of mask
    // entries, appended to ioMasks; any other reply appends nothing.
    int batchPhotoSettingsDatabase(const KVBatchPhotoSettings& inSettings, QList<KVMaskEntry>& ioMasks);
    int updateAISettings(const QStringList& inPhotoIds);
    // The crop in the photo's unit square; angle in degrees.
    int setCrop(double inLeft, double inTop, double inRight, double inBottom, double inAngle);
    // Asynchronous (worker threads only). outSettings is an empty object unless the completion
    // carries a "raw_photo_settings" object.
    int getAllPhotoSettingsDatabase(const QString& inPhotoID, QJsonDocument& outSettings);

    // The mask list forms of the develop commands.
    static QJsonArray maskArrayToJson(const QList<KVMaskEntry>& inMasks) { return KVMaskEntry::arrayToJson(inMasks); }
    static void maskArrayFromJson(const QJsonArray& inArray, QList<KVMaskEntry>& ioMasks)
    {
        KVMaskEntry::arrayFromJson(inArray, ioMasks);
    }

    // --- Export commands ------------------------------------------------------------------
    // Asynchronous (worker threads only): each waits for its "export_complete" message.

    // Exports the photos into inSettings.folder; ioResults gains the file of each photo the
    // completion lists. The paths are the plug-in's word: callers check them before use.
    // inProgress (may be null): a cancel there ends the wait (kHXStatusCancelled).
    int exportPhotos(const KVExportSettings& inSettings, const KVWhichPhotosDesc& inDesc, KVExportResults* ioResults,
                     HXProgressRef inProgress = nullptr);
    // One 512-pixel JPEG of the target photo with inSettings applied, written as inTarget; the
    // base name is the job id, so one export per name may be pending at a time.
    int exportLumivaneData(const HXQtPath& inTarget, const KVStyleSettings& inSettings);

signals:
    void connectionComplete();
    void messageReceived(QJsonDocument inDoc);    // declared for receivers; messages reach onMessageReceived through the queue
    void targetPhotoChanged(const KVTargetPhotoChangedMsg& inMsg);
    void targetPhotoSettingsChanged(const KVTargetPhotoSettingsChangedMsg& inMsg);
    void exportComplete(QString inJobID);          // declared for receivers; completions use the job table
    void messageSocketClosed();
    void activeSourceChanged(const KVActiveSource& inSource);
    // The connection was lost (inReason says why, for the log) and its sockets are closed; the
    // link reconnects when the plug-in offers a new connection. On the link's thread.
    void connectionLost(const QString& inReason);
    // A command sent from the GUI thread has waited kReplyWaitNoticeMs; user input is dropped
    // until replyWaitEnded. On the GUI thread, from inside the command.
    void replyWaitStarted(const QString& inCommand);
    void replyWaitEnded();
    // The ports file is there but cannot be used (inProblem says why, briefly); said once per
    // change of the file, as the log is. On the connector thread.
    void portsFileProblem(const QString& inProblem);

protected slots:
    void onConnectorThreadFinished();
    void onReceiveThreadFinished();
    void onMessageReceived(QJsonDocument inDoc);
    // Dispatches the queued incoming messages (deferred while a GUI-thread command waits).
    void onMessagesQueued();
    // Finishes a lost connection on the link's thread and restarts the connector.
    void onConnectionDropped();

protected:
    int startMessageThread();
    int openSocket(unsigned short inPort, HXSocketHandle& outSocket);

private:
    void launchConnector();
    void runConnector(unsigned short inServerPort);
    void runMessageThread(HXSocketHandle inSocket);
    // Runs inStep (a wait of at most the slice it is given, kHXStatusTimeout when the slice
    // passed) until it gives another status or inDeadline passes. On the GUI thread, once the
    // command has waited kReplyWaitNoticeMs, the wait goes on in a KVReplyWait.
    int waitInSlices(const QString& inCommand, const QDeadlineTimer& inDeadline, const QElapsedTimer& inSince,
                     const std::function<int(int inSliceMs)>& inStep);
    void endReplyWait();
    static bool onMainThread();
    // Sleeps up to inMilliseconds; false when a stop was requested.
    bool sleepUnlessStopped(int inMilliseconds);
    HXSocketHandle commandSocket() const;
    // Closes the job table to new jobs and, with inRelease, fails every pending one.
    void closeJobs(bool inRelease);
    int readReply(QJsonDocument& outReply, const QString& inCommand);
    // A synchronous command with "cmd" and the given members; logs a failure.
    int sendNamedCommand(const QString& inCommand, QJsonObject inMembers, QJsonDocument& outReply);
    void logPortsFileProblem(int inStatus, const QString& inText, const QByteArray& inSignature);

    // Sockets; set together once an attempt has completed, cleared by stopConnection.
    mutable QMutex mSocketMutex;
    HXSocketHandle mCommandSocket;
    HXSocketHandle mReplySocket;
    HXSocketHandle mMessageSocket;
    std::atomic<bool> mConnected{false};

    // Held from the write of a synchronous command to the end of its reply; guards mReplyReader.
    // The GUI thread waits for it in slices (waitInSlices), so that a long wait shows.
    QMutex mSyncMutex;
    std::unique_ptr<HXLineReader> mReplyReader;
    // Held around each write on the command socket, so lines never interleave.
    QMutex mWriteMutex;

    // Plain threads, joined by stopConnection: their end is posted to the link's thread.
    std::thread mConnectorThread;
    std::thread mMessageThread;
    // Standard primitives here, so thread checkers can follow the connector's stop.
    std::mutex mStopMutex;
    std::condition_variable mStopCondition;
    bool mStopRequested = false;          // guarded by mStopMutex
    std::atomic<bool> mStopped{false};
    // Set from a loss until its sockets are gone: the message thread's read then fails because
    // the link closed the socket, not because the plug-in quit.
    std::atomic<bool> mDropping{false};
    std::atomic<bool> mMessageThreadEnded{false};   // set by the message thread as it ends
    QString mLossReason;                  // guarded by mSocketMutex
    unsigned short mServerPort = 0;       // announced on every connection

    // GUI thread only: the long wait of a command in progress, a command sent from the GUI
    // thread in progress, and the work held back until that wait ends.
    KVReplyWait* mReplyWait = nullptr;
    bool mGuiCommandInProgress = false;
    bool mDispatchAfterWait = false;
    bool mDropAfterWait = false;

    KVMessageQueue mMessageQueue;
    std::atomic<qint64> mMessagesRead{0};

    QMutex mJobMutex;                     // guards the two members below only
    QMap<QString, QPromise<QJsonDocument>*> mPendingJobs;   // owned by their senders
    bool mJobsClosed = false;
    // With mJobMutex: a pending job finished. A standard condition, so thread checkers can follow
    // the wait's release of the mutex (Qt's own wait condition is invisible to them).
    std::condition_variable_any mJobFinished;

    std::atomic<qint64> mLastDevelopPushMs{-1};   // monotonic clock; -1 before the first push
    std::atomic<int> mReplyTimeoutMs{kDefaultReplyTimeoutMs};
    std::atomic<int> mCompletionTimeoutMs{kDefaultCompletionTimeoutMs};
    qsizetype mMaxLineBytes;
    QByteArray mLastPortsProblem;         // connector thread only: the bad file last logged
    QByteArray mLastPortsBytes;           // connector thread only: the file last parsed
    QByteArray mEmptyPortsSignature;      // connector thread only: the empty file last seen
    int mEmptyPortsAttempts = 0;          // connector thread only: attempts that found it empty
};
