/*
 * Implements the Cull page as two collapsible panes and guards against grades that could not be
 * told apart. load builds the panes, and until it has run validate agrees and save does nothing.
 * validate and save each read the grades afresh from the metadata pane, while the other pane loads
 * and saves its own values.
 */
#include "KVPrefsViewCull.h"

#include "KVPaneCullSetDefaults.h"
#include "KVPaneCullSetMetaData.h"

#include "Common/App/KVCtrlr.h"
#include "Common/App/Support/KVCullGradeSettings.h"
#include "Common/App/Support/KVHostConfig.h"
#include "Common/App/Support/KVSettings.h"

#include "HXCore/HXStatus.h"
#include "HXWidgets/HalvexMessageBox.h"
#include "HXWidgets/HalvexPane.h"
#include "HXWidgets/HalvexPanes.h"

#include <QVBoxLayout>

namespace {

const int kPanesMinimumWidth = 350;

// Into the stack: not selectable, not movable, no overflow menu, expanded.
void addPane(HalvexPanes* inPanes, HalvexPaneControlsWidget* inBody, const QString& inHeaderName)
{
    auto* pane = new HalvexPane(nullptr);
    pane->setBody(inBody);
    pane->setSelectable(false);
    pane->setMoveable(false);
    pane->setOverflowMenuVisible(false);
    inPanes->addPane(pane);
    inBody->setHeaderName(inHeaderName);
    inBody->setExpanded(true);
}

// Two grades collide only when all three parts match. Rating 3, same pick status, labels "Red" and
// "red" collide; change one rating to 2 and they no longer do.
bool gradesCollide(const KVCullGrade& inA, const KVCullGrade& inB)
{
    return inA.rating == inB.rating && inA.pickStatus == inB.pickStatus
           && KVCullGradeSettings::normalizedLabel(inA.colorNameForLabel)
                      .compare(KVCullGradeSettings::normalizedLabel(inB.colorNameForLabel), Qt::CaseInsensitive)
                  == 0;
}

} // namespace

KVPrefsViewCull::KVPrefsViewCull() : KVPrefsView(nullptr)
{
}

KVPrefsViewCull::~KVPrefsViewCull() = default;

int KVPrefsViewCull::load()
{
    // The widgets and the layout are created here and not in the constructor, so call this once
    // per page: Qt does not install a second layout on a widget that already has one.
    mPanes = new HalvexPanes(nullptr);
    mPanes->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    mPanes->setMinimumWidth(kPanesMinimumWidth);
    mLayout = new QVBoxLayout;
    mLayout->setContentsMargins(0, 0, 0, 0);
    mLayout->addWidget(mPanes);
    setLayout(mLayout);

    // This pane fills its rows from the stored grades in its constructor, whereas the defaults
    // pane below needs an explicit load.
    mPaneSetMetaData = new KVPaneCullSetMetaData;
    addPane(mPanes, mPaneSetMetaData, tr("Set Metadata"));

    mPaneSetDefaults = new KVPaneCullSetDefaults;
    mPaneSetDefaults->load();
    addPane(mPanes, mPaneSetDefaults, tr("Culling Defaults"));
    return kHXStatusOK;
}

bool KVPrefsViewCull::hasCollidingGrades(const KVCullGradeSettings& inGrades)
{
    for (int i = 0; i < KVCullGradeSettings::kCount; ++i) {
        // Starting at i + 1 compares each pair once and never a grade with itself: indexes 0, 1, 2
        // give the pairs 0-1, 0-2 and 1-2.
        for (int j = i + 1; j < KVCullGradeSettings::kCount; ++j) {
            if (gradesCollide(inGrades[i], inGrades[j]))
                return true;
        }
    }
    return false;
}

bool KVPrefsViewCull::validate()
{
    if (!mPaneSetMetaData)   // not loaded: nothing to refuse
        return true;
    if (!hasCollidingGrades(mPaneSetMetaData->gradeSettings()))
        return true;
    // The warning must come before the refusal, because the dialog just stays open and gives no
    // reason of its own.
    HalvexMessageBox::warning(gKVCtrlr.mMainWindow, gKVHostConfig.productDisplayName(),
                              tr("Each state in Set Metadata must have unique settings."), HalvexMessageBox::Ok);
    return false;
}

int KVPrefsViewCull::save()
{
    if (!mPaneSetMetaData)   // not loaded: nothing the user could have changed
        return kHXStatusOK;
    // Grades are stored without another collision check; the dialog calls this only after validate
    // has agreed.
    KVSettings::sharedInstance()->setCullGradeSettings(mPaneSetMetaData->gradeSettings());
    mPaneSetDefaults->save();
    return kHXStatusOK;
}
