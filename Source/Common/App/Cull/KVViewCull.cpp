#include "KVViewCull.h"

#include "Common/App/Support/KVSettings.h"

#include "HXCore/HXStatus.h"
#include "HXWidgets/HalvexPanes.h"

#include <QVBoxLayout>

KVViewCull::KVViewCull() : KVView(nullptr), mPanes(new HalvexPanes(nullptr))
{
    setObjectName(QStringLiteral("KVViewCull"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    mPanes->setPreferences(KVSettings::sharedInstance());
    mPanes->setSizeLastPaneToBottom(true);
    layout->addWidget(mPanes);
}

KVViewCull::~KVViewCull() = default;

int KVViewCull::initialize()
{
    // The Culling, Faces and preference panes are added and wired here as they arrive; an
    // empty stack has nothing to wire.
    return kHXStatusOK;
}
