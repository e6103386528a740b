/*
 * Builds the Jobs tab, a view whose stack holds a single fixed pane, and that pane's content, a
 * centred text above a Learn More button. Both constructors create their widgets in full, so
 * initialize has nothing left to wire. A click on the button runs onLearnMoreClicked, which hands
 * the address from learnMoreUrl to the desktop's browser.
 */
#include "KVViewJobs.h"

#include "Common/App/Support/KVSettings.h"

#include "HXCore/HXStatus.h"
#include "HXWidgets/HalvexButton.h"
#include "HXWidgets/HalvexLabel.h"
#include "HXWidgets/HalvexPane.h"
#include "HXWidgets/HalvexPanes.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QSpacerItem>
#include <QUrl>
#include <QVBoxLayout>

// Plain pointers to the pane's widgets and layouts. Qt's parent-child tree owns those objects, so
// deleting a Form frees the pointers and leaves the widgets to the pane.
struct KVPaneJobs::Form {
    QVBoxLayout* verticalLayout = nullptr;
    HalvexLabel* mLabel = nullptr;
    QWidget* widget = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    HalvexButton* mLearnMoreButton = nullptr;

    void setupUi(QWidget* inPane)
    {
        if (inPane->objectName().isEmpty())
            inPane->setObjectName(QStringLiteral("KVPaneJobs"));
        inPane->resize(450, 113);
        inPane->setWindowTitle(KVPaneJobs::tr("Jobs"));

        verticalLayout = new QVBoxLayout(inPane);
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));

        mLabel = new HalvexLabel(inPane);
        mLabel->setObjectName(QStringLiteral("mLabel"));
        mLabel->setText(KVPaneJobs::tr("Job and order tracking is coming soon."));
        mLabel->setAlignment(Qt::AlignCenter);
        mLabel->setLabelStyle(kHalvexLabelStylePlaceholder);
        mLabel->setWordWrap(true);
        verticalLayout->addWidget(mLabel);

        widget = new QWidget(inPane);
        widget->setObjectName(QStringLiteral("widget"));
        horizontalLayout = new QHBoxLayout(widget);
        horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
        horizontalLayout->setSpacing(0);
        horizontalLayout->setContentsMargins(0, 0, 0, 0);
        // The expanding spacer takes the free width and pushes the button to the right edge; the
        // layout owns it.
        horizontalLayout->addItem(new QSpacerItem(125, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        mLearnMoreButton = new HalvexButton(widget);
        mLearnMoreButton->setObjectName(QStringLiteral("mLearnMoreButton"));
        mLearnMoreButton->setText(KVPaneJobs::tr("Learn More"));
        mLearnMoreButton->setButtonStyle(kHalvexButtonStyleField);
        horizontalLayout->addWidget(mLearnMoreButton);
        verticalLayout->addWidget(widget);
    }
};

// setupUi must run before the connect, which needs the button it creates.
KVPaneJobs::KVPaneJobs() : HalvexPaneControlsWidget(nullptr), mForm(new Form)
{
    mForm->setupUi(this);
    connect(mForm->mLearnMoreButton, &QPushButton::clicked, this, &KVPaneJobs::onLearnMoreClicked);
}

KVPaneJobs::~KVPaneJobs()
{
    delete mForm;
}

// setPath and setQuery replace whatever path and query the setting holds, so a setting that
// already names a page still leads to the job-tracking one. Scheme and host stay as set.
QUrl KVPaneJobs::learnMoreUrl()
{
    QUrl url(KVSettings::sharedInstance()->makerWebSite(), QUrl::TolerantMode);
    url.setPath(QStringLiteral("/kavora/track-jobs/"));
    url.setQuery(QStringLiteral("v=inapp"));
    return url;
}

// The label belongs to the pane and is valid as long as the pane lives.
HalvexLabel* KVPaneJobs::label() const
{
    return mForm->mLabel;
}

HalvexButton* KVPaneJobs::learnMoreButton() const
{
    return mForm->mLearnMoreButton;
}

void KVPaneJobs::onLearnMoreClicked()
{
    // Without a browser there is nobody to tell: the page simply does not open.
    QDesktopServices::openUrl(learnMoreUrl());
}

KVViewJobs::KVViewJobs() : KVView(nullptr)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("KVViewJobs"));
    resize(400, 300);
    setWindowTitle(tr("Form"));
    mLayout = new QVBoxLayout(this);
    mLayout->setObjectName(QStringLiteral("verticalLayout"));
    mLayout->setSpacing(6);
    mLayout->setContentsMargins(0, 0, 0, 0);

    mPanes = new HalvexPanes(nullptr);
    mPanes->setPreferences(KVSettings::sharedInstance());
    mLayout->addWidget(mPanes);

    mPaneJobs = new KVPaneJobs;
    auto* pane = new HalvexPane(nullptr);
    pane->setBody(mPaneJobs);
    pane->setSelectable(false);
    pane->setMoveable(false);
    pane->setOverflowMenuVisible(false);
    mPanes->addPane(pane);

    mPaneJobs->setHeaderName(tr("Jobs"));
    mPaneJobs->setExpanded(true);
}

KVViewJobs::~KVViewJobs() = default;

// The main window stops start-up at a status other than OK, so a tab with nothing to wire still
// has to return it.
int KVViewJobs::initialize()
{
    return kHXStatusOK;
}
