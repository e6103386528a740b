/*
 * Asks for a name and closes with success only when the name passes the checks. A validator and a
 * length limit restrict what can be typed, and the Save button follows whether the field holds
 * text. onAccepted then tests the trimmed name, first for being empty and then with the caller's
 * check, and a refusal leaves the dialog open for another try. The caller sets the type name and
 * the check before exec and reads styleName afterwards.
 */
#include "HXCoreSaveStyleDialog.h"

#include "HXWidgets/HalvexErrorDialog.h"
#include "HXWidgets/HalvexFilePathValidator.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kMaxNameLength = 100;

} // namespace

struct HXCoreSaveStyleDialog::Form {
    QVBoxLayout* verticalLayout = nullptr;
    QLineEdit* mStyleEditField = nullptr;
    QDialogButtonBox* mButtonBox = nullptr;

    void setupUi(QDialog* inDialog)
    {
        if (inDialog->objectName().isEmpty())
            inDialog->setObjectName(QStringLiteral("HXCoreSaveStyleDialog"));
        inDialog->resize(374, 115);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHorizontalStretch(0);
        policy.setVerticalStretch(0);
        inDialog->setSizePolicy(policy);
        inDialog->setModal(true);
        verticalLayout = new QVBoxLayout(inDialog);
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        verticalLayout->setSizeConstraint(QLayout::SetFixedSize);
        mStyleEditField = new QLineEdit(inDialog);
        mStyleEditField->setObjectName(QStringLiteral("mStyleEditField"));
        mStyleEditField->setMinimumSize(QSize(350, 0));
        // The field cuts longer input at the limit, pasted text included, so onAccepted needs no
        // length test.
        mStyleEditField->setMaxLength(kMaxNameLength);
        verticalLayout->addWidget(mStyleEditField);
        mButtonBox = new QDialogButtonBox(inDialog);
        mButtonBox->setObjectName(QStringLiteral("mButtonBox"));
        mButtonBox->setStandardButtons(QDialogButtonBox::Save | QDialogButtonBox::Cancel);
        verticalLayout->addWidget(mButtonBox);
        inDialog->setWindowTitle(HXCoreSaveStyleDialog::tr("Save Style"));
    }
};

HXCoreSaveStyleDialog::HXCoreSaveStyleDialog(QWidget* inParent)
    : HalvexDialog(inParent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), mForm(new Form)
{
    mForm->setupUi(this);
    // Only the message about an existing name uses this word. A caller that wants another window
    // title or placeholder sets those itself, as HXStylesMgr::doSaveStyle does.
    mTypeName = tr("Style");
    auto* validator = new HalvexFilePathValidator(mForm->mStyleEditField);
    // HXStylesMgr appends a star to the menu text of a modified style, so a name ending in one
    // would look modified.
    validator->addInvalidCharacter(QLatin1Char('*'));
    mForm->mStyleEditField->setValidator(validator);
    mForm->mStyleEditField->setPlaceholderText(tr("Style Name"));
    connect(mForm->mButtonBox, SIGNAL(accepted()), this, SLOT(onAccepted()));
    connect(mForm->mButtonBox, SIGNAL(rejected()), this, SLOT(onRejected()));
    connect(mForm->mStyleEditField, SIGNAL(textChanged(QString)), this, SLOT(onTextChanged(QString)));
    // textChanged reports changes only, so the button's first state is set here; the field starts
    // empty and Save starts disabled.
    mForm->mButtonBox->button(QDialogButtonBox::Save)->setEnabled(!styleName().isEmpty());
}

HXCoreSaveStyleDialog::~HXCoreSaveStyleDialog()
{
    delete mForm;
}

QString HXCoreSaveStyleDialog::styleName() const
{
    // Both the checks and the caller read the name through here, so "  Soft " is tested and saved
    // as "Soft".
    return mForm->mStyleEditField->text().trimmed();
}

QLineEdit* HXCoreSaveStyleDialog::nameField() const
{
    return mForm->mStyleEditField;
}

QDialogButtonBox* HXCoreSaveStyleDialog::buttonBox() const
{
    return mForm->mButtonBox;
}

void HXCoreSaveStyleDialog::onTextChanged(const QString& inText)
{
    // A name of blanks may be pressed Save on; onAccepted tells the user why it is refused.
    mForm->mButtonBox->button(QDialogButtonBox::Save)->setEnabled(!inText.isEmpty());
}

void HXCoreSaveStyleDialog::onAccepted()
{
    const QString name = styleName();
    if (name.isEmpty()) {
        refuse(tr("This name is not valid. Please enter another name."));
        return;
    }
    // The check is optional, and calling an empty std::function throws, so it is tested first. It
    // never receives an empty name from here.
    if (mNameCheck && !mNameCheck(name)) {
        // Passing both values in one arg call replaces them in a single pass, so a name that
        // itself contains "%1" or "%2" is shown as typed.
        refuse(tr("%1 '%2' already exists. Please enter another name.").arg(mTypeName, name));
        return;
    }
    accept();
}

void HXCoreSaveStyleDialog::onRejected()
{
    reject();
}

void HXCoreSaveStyleDialog::refuse(const QString& inText)
{
    HalvexErrorDialog::show(inText, kHalvexErrorDialogError, this);
    mForm->mStyleEditField->setFocus();
    // With the whole text selected, the next key typed replaces the refused name.
    mForm->mStyleEditField->selectAll();
}
