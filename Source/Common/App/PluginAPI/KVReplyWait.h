#pragma once

#include <QObject>
#include <QString>

class QEvent;

// The GUI thread's side of a long wait for the host's reply. While it lives, the link's reply
// read runs in short slices and processEvents runs in between (socket notifiers excepted), so
// the window keeps painting and can show that Kavora waits; every piece of user input that
// arrives meanwhile (key presses, shortcuts, clicks, wheel turns) is dropped instead of
// queueing behind the wait, where each key would cost another wait. What was dropped is
// logged once, when the wait ends. The look controller's wait for a look's jobs uses it the
// same way. GUI thread only.
class KVReplyWait : public QObject {
public:
    // inWaitedFor ends the log line of the dropped input ("... made while waiting for
    // <inWaitedFor>").
    explicit KVReplyWait(const QString& inWaitedFor);
    // Drops the input that arrived up to now, then logs the count.
    ~KVReplyWait() override;

    void processEvents();
    int droppedKeyCount() const { return mKeys; }
    int droppedClickCount() const { return mClicks; }

protected:
    bool eventFilter(QObject* inWatched, QEvent* inEvent) override;

private:
    QString mWaitedFor;
    int mKeys = 0;
    int mClicks = 0;
};
