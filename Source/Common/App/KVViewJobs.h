#pragma once

#include "Common/App/KVView.h"

#include "HXWidgets/HalvexPaneControlsWidget.h"

class HalvexButton;
class HalvexLabel;
class HalvexPanes;
class QVBoxLayout;

// The Jobs pane: a "coming soon" text and a Learn More button that opens the job-tracking page.
class KVPaneJobs : public HalvexPaneControlsWidget {
    Q_OBJECT
public:
    KVPaneJobs();
    ~KVPaneJobs() override;

    // The page the Learn More button opens, on the maker's site (setting MakerWebSite).
    static QUrl learnMoreUrl();

    HalvexLabel* label() const;
    HalvexButton* learnMoreButton() const;

public slots:
    void onLearnMoreClicked();

private:
    struct Form;
    Form* mForm;   // owned
};

// The Jobs tab: a placeholder holding the Jobs pane.
class KVViewJobs : public KVView {
    Q_OBJECT
public:
    KVViewJobs();
    ~KVViewJobs() override;

    int initialize() override;

    KVPaneJobs* paneJobs() const { return mPaneJobs; }

private:
    QVBoxLayout* mLayout;
    HalvexPanes* mPanes;     // owned by the view through its layout
    KVPaneJobs* mPaneJobs;   // owned by its pane
};
