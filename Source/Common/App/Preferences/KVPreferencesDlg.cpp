/*
 * Assembles the preferences pages into tabs and drives them through load, validate and save.
 * Construction loads the pages; accept checks them all, closes the dialog, saves them and then
 * announces the change. The pages are reached through page(), so a tab with some other widget is
 * simply skipped.
 */
#include "KVPreferencesDlg.h"

#include "KVPrefsViewCull.h"
#include "KVPrefsViewDevelop.h"
#include "KVPrefsViewGeneral.h"

#include "Common/App/KVCtrlr.h"
#include "Common/App/Support/KVSettings.h"

#include "HXWidgets/HalvexTabWidget.h"

#include <QDialogButtonBox>
#include <QVBoxLayout>

struct KVPreferencesDlg::Form {
    QVBoxLayout* verticalLayout = nullptr;
    HalvexTabWidget* mTabWidget = nullptr;
    QDialogButtonBox* buttonBox = nullptr;

    void setupUi(QDialog* inDialog)
    {
        if (inDialog->objectName().isEmpty())
            inDialog->setObjectName(QStringLiteral("KVPreferencesDlg"));
        inDialog->resize(400, 300);
        inDialog->setModal(true);
        inDialog->setWindowTitle(KVPreferencesDlg::tr("Preferences"));

        verticalLayout = new QVBoxLayout(inDialog);
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        // The layout fixes the dialog to its size hint, so the user cannot resize it and the
        // dialog follows when the contents need another size.
        verticalLayout->setSizeConstraint(QLayout::SetFixedSize);

        mTabWidget = new HalvexTabWidget(inDialog);
        mTabWidget->setObjectName(QStringLiteral("mTabWidget"));
        QSizePolicy policy(QSizePolicy::MinimumExpanding, QSizePolicy::Preferred);
        policy.setHorizontalStretch(0);
        policy.setVerticalStretch(0);
        mTabWidget->setSizePolicy(policy);
        mTabWidget->setAdjustSizeToCurrentIndex(true);
        verticalLayout->addWidget(mTabWidget);

        buttonBox = new QDialogButtonBox(inDialog);
        buttonBox->setObjectName(QStringLiteral("buttonBox"));
        buttonBox->setOrientation(Qt::Horizontal);
        buttonBox->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        verticalLayout->addWidget(buttonBox);

        // QDialog::accept is virtual, so pressing OK reaches the override below, with its
        // validation and saving, although the base class is named here.
        QObject::connect(buttonBox, &QDialogButtonBox::accepted, inDialog, &QDialog::accept);
        QObject::connect(buttonBox, &QDialogButtonBox::rejected, inDialog, &QDialog::reject);
    }
};

KVPreferencesDlg::KVPreferencesDlg(QWidget* inParent, Qt::WindowFlags inFlags)
    : HalvexDialog(inParent, inFlags), mForm(new Form)
{
    mForm->setupUi(this);
    // The tab order is also the order in which pages load, validate and save.
    mForm->mTabWidget->addTab(new KVPrefsViewGeneral, tr("General"));
    mForm->mTabWidget->addTab(new KVPrefsViewCull, tr("Cull"));
    mForm->mTabWidget->addTab(new KVPrefsViewDevelop, tr("Develop"));
    // A page that fails to load has logged why and shows what it could.
    for (int i = 0; i < mForm->mTabWidget->count(); ++i) {
        if (KVPrefsView* view = page(i))
            view->load();
    }
    mForm->mTabWidget->setCurrentIndex(0);
}

KVPreferencesDlg::~KVPreferencesDlg()
{
    // Deletes only the struct; the tab widget, its pages and the buttons are deleted through their
    // Qt parents.
    delete mForm;
}

HalvexTabWidget* KVPreferencesDlg::tabWidget() const
{
    return mForm->mTabWidget;
}

KVPrefsView* KVPreferencesDlg::page(int inIndex) const
{
    // The cast gives null both for an index without a widget and for a widget of another class.
    return qobject_cast<KVPrefsView*>(mForm->mTabWidget->widget(inIndex));
}

void KVPreferencesDlg::accept()
{
    const int count = mForm->mTabWidget->count();
    for (int i = 0; i < count; ++i) {
        KVPrefsView* view = page(i);
        // The first page that refuses ends the attempt: nothing has been saved yet and the dialog
        // stays open for corrections. Later pages are not asked.
        if (view && !view->validate())
            return;
    }
    // This hides the dialog and sets its result but does not destroy the pages, so their controls
    // can still be read below.
    HalvexDialog::accept();
    // A page that fails to save has logged why; the others still save.
    for (int i = 0; i < count; ++i) {
        if (KVPrefsView* view = page(i))
            view->save();
    }
    KVSettings::sharedInstance()->storeShowDebug();
    // Emitted last, so that listeners that read the settings find the new values of the pages.
    emit gKVCtrlr.settingsDidChange();
}
