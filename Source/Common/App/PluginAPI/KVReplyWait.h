#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QEvent;

// The GUI thread's side of a long wait for the host's reply. While it lives, the link's reply
// read runs in short slices and processEvents runs in between (socket notifiers excepted), so
// the window keeps painting and can show that Kavora waits; every piece of user input that
// arrives meanwhile (key presses, shortcuts, clicks, wheel turns) is dropped instead of
// queueing behind the wait, where each key would cost another wait. What was dropped is
// logged once, when the wait ends. The look controller's wait for a look's jobs uses it the
// same way (waitingFor). GUI thread only.
class KVReplyWait : public QObject {
public:
    explicit KVReplyWait(const QString& inCommand);
    // The same for another wait of the GUI thread: inWaitedFor ends the log line of the dropped
    // input ("... made while waiting for <inWaitedFor>").
    static std::unique_ptr<KVReplyWait> waitingFor(const QString& inWaitedFor);
    // Drops the input that arrived up to now, then logs the count.
    ~KVReplyWait() override;

    void processEvents();
    int droppedKeyCount() const { return mKeys; }
    int droppedClickCount() const { return mClicks; }

protected:
    bool eventFilter(QObject* inWatched, QEvent* inEvent) override;

private:
    struct WaitedFor {
        QString text;
    };
    explicit KVReplyWait(const WaitedFor& inWaitedFor);

    QString mWaitedFor;
    int mKeys = 0;
    int mClicks = 0;
};
