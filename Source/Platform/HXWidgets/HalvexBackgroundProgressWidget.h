#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class HalvexLabel;
class HalvexToolButton;
class QProgressBar;

// The bottom bar's display of background jobs: the current job's text, a thin progress bar,
// a "+N" badge when more jobs run, and a cancel button. Hidden while there is no item.
//
// Items are known by name (the manager's progress item id). The current item is the oldest
// one still present, so the display stays on one job while others queue behind it; Cancel
// asks for the current item only (progressCanceled) and shows "Cancelling..." until the item
// is removed. Feed it on the GUI thread: either through the item calls, or by connecting the
// background task manager's jobAdded / jobProgress / jobFinished signals (queued) to the
// slots of the same names.
class HalvexBackgroundProgressWidget : public QWidget {
    Q_OBJECT
public:
    explicit HalvexBackgroundProgressWidget(QWidget* inParent = nullptr);
    ~HalvexBackgroundProgressWidget() override;

    // inMaximum <= inMinimum shows a busy bar. A name already present is updated instead.
    void addProgressItem(const QString& inName, bool inCancelable, int inValue, int inMinimum, int inMaximum);
    void removeProgressItem(const QString& inName);
    // An empty text keeps the item's previous text. Unknown names are ignored.
    void updateProgressItem(const QString& inName, int inValue, const QString& inText, int inMinimum, int inMaximum);
    // The current item's name, empty when there is none.
    void getCurrentProgressItem(QString& outName) const;
    QString currentProgressItem() const;
    int progressItemCount() const { return int(mItems.size()); }
    bool hasProgressItem(const QString& inName) const;

    // Asks to cancel the current item: emits progressCanceled once per item, only for a
    // cancelable one.
    void cancelCurrent();

    // For tests and layout: the parts of the display.
    HalvexLabel* textLabel() const { return mText; }
    QProgressBar* progressBar() const { return mBar; }
    HalvexToolButton* cancelButton() const { return mCancel; }
    HalvexLabel* moreLabel() const { return mMore; }

public slots:
    // The background task manager's signals; inFraction is 0 to 1.
    void onJobAdded(int inJobID, const QString& inProgressItemID, const QString& inTitle, double inFraction);
    void onJobProgress(int inJobID, const QString& inProgressItemID, const QString& inTitle, double inFraction,
                       const QString& inText);
    void onJobFinished(int inJobID, const QString& inProgressItemID, const QString& inTitle, double inFraction,
                       int inStatus);

signals:
    // The user asked to cancel the item with this name.
    void progressCanceled(const QString& inName);

private:
    struct Item {
        QString name;
        QString text;
        int value = 0;
        int minimum = 0;
        int maximum = 0;
        bool cancelable = true;
        bool cancelRequested = false;
    };
    Item* find(const QString& inName);
    void refresh();

    QList<Item> mItems;
    HalvexLabel* mText;
    QProgressBar* mBar;
    HalvexLabel* mMore;
    HalvexToolButton* mCancel;
};
