/*
 * Offers the deletable styles in a combo box and enables Delete only while a real one is selected.
 * The constructor fills the list, locks the placeholder in row 0, disables the button and only
 * then connects the signals. Each style entry carries its uuid as item data and the placeholder
 * carries an empty string. Accepting copies the current entry's data into mSelectedStyleID before
 * the dialog closes, so the caller can read it after exec.
 */
#include "HXCoreDeleteStyleDialog.h"

#include "HXQtCore/Presets/HXNDPresetWrapper.h"
#include "HXQtCore/Presets/IHXNDServicePresetIterator.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QVBoxLayout>

// Plain pointers to widgets that belong to the dialog through Qt's parent chain.
struct HXCoreDeleteStyleDialog::Form {
    QVBoxLayout* verticalLayout = nullptr;
    QComboBox* mStylesComboBox = nullptr;
    QWidget* widget = nullptr;
    QVBoxLayout* verticalLayout_2 = nullptr;
    QLabel* mLabel = nullptr;
    QDialogButtonBox* mButtonBox = nullptr;

    void setupUi(QDialog* inDialog)
    {
        if (inDialog->objectName().isEmpty())
            inDialog->setObjectName(QStringLiteral("HXCoreDeleteStyleDialog"));
        inDialog->setWindowModality(Qt::ApplicationModal);
        inDialog->resize(255, 138);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHorizontalStretch(0);
        policy.setVerticalStretch(0);
        inDialog->setSizePolicy(policy);
        inDialog->setModal(true);
        verticalLayout = new QVBoxLayout(inDialog);
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        // The layout holds the dialog at its size hint, so the user cannot resize it and the size
        // given above does not last.
        verticalLayout->setSizeConstraint(QLayout::SetFixedSize);
        mStylesComboBox = new QComboBox(inDialog);
        mStylesComboBox->setObjectName(QStringLiteral("mStylesComboBox"));
        // Affects only text a user types into an editable combo box. Entries added by code keep
        // their order, so the placeholder stays in row 0.
        mStylesComboBox->setInsertPolicy(QComboBox::InsertAlphabetically);
        verticalLayout->addWidget(mStylesComboBox);
        widget = new QWidget(inDialog);
        widget->setObjectName(QStringLiteral("widget"));
        verticalLayout_2 = new QVBoxLayout(widget);
        verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
        verticalLayout_2->setSpacing(0);
        verticalLayout_2->setContentsMargins(0, 0, 0, 0);
        mLabel = new QLabel(widget);
        mLabel->setObjectName(QStringLiteral("mLabel"));
        mLabel->setAlignment(Qt::AlignLeading | Qt::AlignLeft | Qt::AlignVCenter);
        mLabel->setWordWrap(true);
        mLabel->setMargin(3);
        mLabel->setIndent(0);
        verticalLayout_2->addWidget(mLabel);
        verticalLayout->addWidget(widget);
        mButtonBox = new QDialogButtonBox(inDialog);
        mButtonBox->setObjectName(QStringLiteral("mButtonBox"));
        mButtonBox->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        verticalLayout->addWidget(mButtonBox);
        // Title and question are defaults here; the constructor replaces both with texts that
        // contain the type name, for example "Delete Preset".
        inDialog->setWindowTitle(HXCoreDeleteStyleDialog::tr("Delete Style"));
        mLabel->setText(
            HXCoreDeleteStyleDialog::tr("Are you sure you want to delete the selected style? This can not be undone."));
    }
};

HXCoreDeleteStyleDialog::HXCoreDeleteStyleDialog(QWidget* inParent, IHXNDServicePresetIterator* inPresets,
                                                 const QString& inTypeName)
    : HalvexDialog(inParent,
                   Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint),
      mForm(new Form)
{
    mForm->setupUi(this);
    mForm->verticalLayout->setSizeConstraint(QLayout::SetFixedSize);
    setWindowTitle(tr("Delete %1").arg(inTypeName));
    mForm->mLabel->setText(tr("Are you sure you want to delete the selected %1? This can not be undone.").arg(inTypeName));
    // Runs before the signals are connected, so the index change caused by adding the first entry
    // does not reach onIndexChanged.
    fillStyles(inPresets, inTypeName);
    // The placeholder names no style: it can be looked at, never chosen.
    if (auto* model = qobject_cast<QStandardItemModel*>(mForm->mStylesComboBox->model())) {
        // Null when there was no iterator, since the combo box is then empty.
        if (QStandardItem* placeholder = model->item(0))
            placeholder->setFlags(placeholder->flags() & ~(Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled));
    }
    QPushButton* deleteButton = mForm->mButtonBox->button(QDialogButtonBox::Ok);
    deleteButton->setText(tr("Delete"));
    // Row 0 is current at the start, and it is no style. From here on onIndexChanged decides.
    deleteButton->setEnabled(false);
    connect(mForm->mButtonBox, SIGNAL(accepted()), this, SLOT(onAccepted()));
    connect(mForm->mButtonBox, SIGNAL(rejected()), this, SLOT(onRejected()));
    connect(mForm->mStylesComboBox, SIGNAL(currentIndexChanged(int)), this, SLOT(onIndexChanged(int)));
}

HXCoreDeleteStyleDialog::~HXCoreDeleteStyleDialog()
{
    // Frees only the struct; the widgets are deleted by the dialog's base class.
    delete mForm;
}

QComboBox* HXCoreDeleteStyleDialog::stylesComboBox() const
{
    return mForm->mStylesComboBox;
}

QLabel* HXCoreDeleteStyleDialog::label() const
{
    return mForm->mLabel;
}

QDialogButtonBox* HXCoreDeleteStyleDialog::buttonBox() const
{
    return mForm->mButtonBox;
}

void HXCoreDeleteStyleDialog::fillStyles(IHXNDServicePresetIterator* inPresets, const QString& inTypeName)
{
    if (!inPresets)
        return;
    // Must be the first entry: the constructor disables row 0 and onIndexChanged treats row 0 as
    // no choice.
    mForm->mStylesComboBox->addItem(tr(" - Select %1 to Delete - ").arg(inTypeName), QString());
    HXNDPresetWrapper* preset = nullptr;
    while (inPresets->next(preset)) {
        // Factory styles come with the program and stay.
        if (!preset || preset->isFactory())
            continue;
        // The uuid travels with the entry, so the choice never has to be worked out from a row
        // number.
        mForm->mStylesComboBox->addItem(preset->name(), QString::fromStdString(preset->uuid()));
        // Inserting at count() appends. A separator takes up a row of its own, so rows and styles
        // do not correspond one to one.
        if (preset->hasSeparatorAfter())
            mForm->mStylesComboBox->insertSeparator(mForm->mStylesComboBox->count());
    }
}

void HXCoreDeleteStyleDialog::onIndexChanged(int inIndex)
{
    // Both 0, the placeholder, and -1, no current entry, disable the button; row 1 is the first
    // that can enable it.
    mForm->mButtonBox->button(QDialogButtonBox::Ok)->setEnabled(inIndex > 0);
}

void HXCoreDeleteStyleDialog::onAccepted()
{
    // Read before accept, which ends exec. UserRole is where addItem put the uuid.
    mSelectedStyleID = mForm->mStylesComboBox->currentData(Qt::UserRole).toString();
    accept();
}

void HXCoreDeleteStyleDialog::onRejected()
{
    // Leaves mSelectedStyleID as it was, which is empty for a dialog that was never accepted.
    reject();
}
