/*
 * Shows two check boxes and moves their state between two separate stores: the application
 * settings and the plug-in's preferences file. load fills both boxes and records in two members
 * whether the file could be read and what its box then showed. save depends on that record to
 * decide whether the file may be written, so load has to run before it.
 */
#include "KVPrefsViewGeneral.h"

#include "KVPluginPrefs.h"

#include "Common/App/Support/KVSettings.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"
#include "HXWidgets/HalvexCheckBox.h"

#include <QCheckBox>
#include <QSpacerItem>
#include <QVBoxLayout>

struct KVPrefsViewGeneral::Form {
    QVBoxLayout* verticalLayout = nullptr;
    QCheckBox* mCBBringKavoraForward = nullptr;
    HalvexCheckBox* mCBStartWithLightroom = nullptr;

    void setupUi(QWidget* inPage)
    {
        if (inPage->objectName().isEmpty())
            inPage->setObjectName(QStringLiteral("KVPrefsViewGeneral"));
        inPage->resize(400, 300);

        verticalLayout = new QVBoxLayout(inPage);
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));

        mCBBringKavoraForward = new QCheckBox(inPage);
        mCBBringKavoraForward->setObjectName(QStringLiteral("mCBBringKavoraForward"));
        mCBBringKavoraForward->setText(KVPrefsViewGeneral::tr("When activating Lightroom, bring kavora forward."));
        verticalLayout->addWidget(mCBBringKavoraForward);

        mCBStartWithLightroom = new HalvexCheckBox(inPage);
        mCBStartWithLightroom->setObjectName(QStringLiteral("mCBStartWithLightroom"));
        mCBStartWithLightroom->setText(KVPrefsViewGeneral::tr("Start with Lightroom"));
        verticalLayout->addWidget(mCBStartWithLightroom);

        verticalLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    }
};

KVPrefsViewGeneral::KVPrefsViewGeneral() : KVPrefsView(nullptr), mForm(new Form)
{
    mForm->setupUi(this);
}

KVPrefsViewGeneral::~KVPrefsViewGeneral()
{
    delete mForm;
}

int KVPrefsViewGeneral::load()
{
    mForm->mCBBringKavoraForward->setChecked(KVSettings::sharedInstance()->bringKavoraForward());

    KVPluginPrefs prefs;
    prefs.start_with_lightroom = true;
    // The status is kept instead of being checked at once: the box and both members must be set
    // even when the read fails, and HX_CHECK leaves the method on failure.
    const int status = KVPluginPrefs::read(prefs);
    mPluginPrefsUnread = status != kHXStatusOK;
    mForm->mCBStartWithLightroom->setChecked(prefs.start_with_lightroom);
    mStartWithLightroomShown = prefs.start_with_lightroom;
    HX_CHECK(status);
    return kHXStatusOK;
}

int KVPrefsViewGeneral::save()
{
    KVSettings::sharedInstance()->setValue(kKVSettingBringKavoraForward, mForm->mCBBringKavoraForward->isChecked());

    const bool startWithLightroom = mForm->mCBStartWithLightroom->isChecked();
    // With an unreadable file the box opens checked. Left checked, true equals true and the file
    // stays untouched; unchecked, false differs from true and the user's choice is written.
    if (mPluginPrefsUnread && startWithLightroom == mStartWithLightroomShown)
        return kHXStatusOK;
    HX_CHECK(KVPluginPrefs::write(startWithLightroom));
    return kHXStatusOK;
}
