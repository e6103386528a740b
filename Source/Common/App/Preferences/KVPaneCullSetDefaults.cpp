/*
 * Builds the culling defaults pane and moves four values between its controls and the shared
 * settings. The constructor only creates the controls, so load must run before they show stored
 * values, and save writes back whatever they hold at that moment. The form struct keeps the
 * pointers that load, save and the accessors share.
 */
#include "KVPaneCullSetDefaults.h"

#include "Common/App/Cull/KVCullThresholds.h"
#include "Common/App/Support/KVSettings.h"

#include "HXWidgets/HalvexCheckBox.h"
#include "HXWidgets/HalvexGradientSteppedHSliderEditWidget.h"
#include "HXWidgets/HalvexHSliderEditWidget.h"

#include <QHBoxLayout>
#include <QSpacerItem>
#include <QVBoxLayout>

// Holds plain pointers to the pane's widgets and layouts. Qt's parent chain owns the objects
// themselves, so this struct must not delete them.
struct KVPaneCullSetDefaults::Form {
    QVBoxLayout* verticalLayout = nullptr;
    KVCullThresholds* mCullThresholds = nullptr;
    QWidget* widget = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    HalvexCheckBox* mCBMarkEyesClosedAndBlurry = nullptr;
    HalvexCheckBox* mCheckboxRecurse = nullptr;

    void setupUi(QWidget* inPane)
    {
        if (inPane->objectName().isEmpty())
            inPane->setObjectName(QStringLiteral("KVPaneCullSetDefaults"));
        inPane->resize(337, 173);

        verticalLayout = new QVBoxLayout(inPane);
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));

        mCullThresholds = new KVCullThresholds(inPane);
        mCullThresholds->setObjectName(QStringLiteral("mCullThresholds"));
        verticalLayout->addWidget(mCullThresholds);

        // A plain container lets the two check boxes sit side by side as one row of the vertical
        // layout; its margins are zeroed so that the row lines up with the thresholds above.
        widget = new QWidget(inPane);
        widget->setObjectName(QStringLiteral("widget"));
        horizontalLayout = new QHBoxLayout(widget);
        horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
        horizontalLayout->setContentsMargins(0, 0, 0, 0);
        mCBMarkEyesClosedAndBlurry = new HalvexCheckBox(widget);
        mCBMarkEyesClosedAndBlurry->setObjectName(QStringLiteral("mCBMarkEyesClosedAndBlurry"));
        mCBMarkEyesClosedAndBlurry->setText(KVPaneCullSetDefaults::tr("Mark Eyes Closed and Blurry"));
        horizontalLayout->addWidget(mCBMarkEyesClosedAndBlurry);
        mCheckboxRecurse = new HalvexCheckBox(widget);
        mCheckboxRecurse->setObjectName(QStringLiteral("mCheckboxRecurse"));
        mCheckboxRecurse->setText(KVPaneCullSetDefaults::tr("Include Subfolders"));
        horizontalLayout->addWidget(mCheckboxRecurse);
        // The expanding spacer takes the spare width and keeps both check boxes at the left. The
        // layout owns it.
        horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        verticalLayout->addWidget(widget);
    }
};

KVPaneCullSetDefaults::KVPaneCullSetDefaults() : HalvexPaneControlsWidget(nullptr), mForm(new Form)
{
    mForm->setupUi(this);
}

KVPaneCullSetDefaults::~KVPaneCullSetDefaults()
{
    // Frees the struct of pointers only; the widgets are children of the pane and go when the
    // QWidget base is destroyed.
    delete mForm;
}

KVCullThresholds* KVPaneCullSetDefaults::thresholds() const
{
    return mForm->mCullThresholds;
}

HalvexCheckBox* KVPaneCullSetDefaults::markEyesClosedAndBlurryCheckBox() const
{
    return mForm->mCBMarkEyesClosedAndBlurry;
}

HalvexCheckBox* KVPaneCullSetDefaults::recurseCheckBox() const
{
    return mForm->mCheckboxRecurse;
}

// Callers should run this before the user edits, since it overwrites the state of all four
// controls.
void KVPaneCullSetDefaults::load()
{
    const KVSettings* settings = KVSettings::sharedInstance();
    mForm->mCullThresholds->form().mSliderVisualSimilarity->setValue(settings->cullVisualSimilarity());
    // The time goes through the thresholds widget's own setter, unlike the similarity, which is
    // put straight on its slider.
    mForm->mCullThresholds->setTimeBetweenPhotos(settings->cullTimeBetweenPhotos());
    mForm->mCheckboxRecurse->setChecked(settings->cullRecurse());
    mForm->mCBMarkEyesClosedAndBlurry->setChecked(settings->cullDetectEyesClosedAndBlurryPhoto());
}

void KVPaneCullSetDefaults::save()
{
    KVSettings* settings = KVSettings::sharedInstance();
    const KVCullThresholds::Form& thresholds = mForm->mCullThresholds->form();
    // Both thresholds are read from their sliders, and each setting key here must stay paired with
    // the getter that load uses for the same control.
    settings->setValue(kKVSettingCullVisualSimilarity, thresholds.mSliderVisualSimilarity->value());
    settings->setValue(kKVSettingCullTimeBetweenPhotos, thresholds.mSliderTimeBetweenPhotos->value());
    settings->setValue(kKVSettingCullRecurse, mForm->mCheckboxRecurse->isChecked());
    settings->setValue(kKVSettingCullDetectEyesClosedAndBlurryPhoto, mForm->mCBMarkEyesClosedAndBlurry->isChecked());
}
