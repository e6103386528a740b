/*
 * Builds a look dialog's widgets in code, one row at a time, and reads the user's answers back
 * from them. setupDialog has to run first, since the row methods append to the vertical layout it
 * creates, and the order of the calls is the order on screen. The widgets are children of the
 * dialog, which deletes them, so the form's plain pointers are good only while the dialog lives. A
 * row that was not built leaves its pointers null, and the three readers then answer with an empty
 * name, 0 or false.
 */
#include "KVLookDlgForm.h"

#include "KVLookCtrlr.h"

#include "Common/App/KVCtrlr.h"
#include "Common/App/Support/KVHostConfig.h"

#include "HXWidgets/HalvexCheckBox.h"
#include "HXWidgets/HalvexFilePathValidator.h"
#include "HXWidgets/HalvexLabel.h"
#include "HXWidgets/HalvexLabeledComboWidget.h"
#include "HXWidgets/HalvexLineEdit.h"
#include "HXWidgets/HalvexMessageBox.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QSpacerItem>
#include <QVBoxLayout>

void KVLookDlgForm::setupDialog(QDialog* inDialog, const char* inObjectName, int inWidth, int inHeight,
                                const QString& inTitle)
{
    // A name the dialog already carries wins over inObjectName.
    if (inDialog->objectName().isEmpty())
        inDialog->setObjectName(QString::fromLatin1(inObjectName));
    inDialog->resize(inWidth, inHeight);
    inDialog->setWindowTitle(inTitle);
    // Built on the dialog itself, the layout becomes the dialog's own and is deleted with it. A
    // widget takes one such layout, so this runs once per dialog.
    verticalLayout = new QVBoxLayout(inDialog);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
}

void KVLookDlgForm::addIntroduction(QDialog* inDialog, const QString& inText)
{
    mLabel = new HalvexLabel(inDialog);
    mLabel->setObjectName(QStringLiteral("mLabel"));
    mLabel->setText(inText);
    verticalLayout->addWidget(mLabel);
}

void KVLookDlgForm::addNameRow(QDialog* inDialog, const QString& inLabel)
{
    widget = new QWidget(inDialog);
    widget->setObjectName(QStringLiteral("widget"));
    horizontalLayout = new QHBoxLayout(widget);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    mLabelLookName = new HalvexLabel(widget);
    mLabelLookName->setObjectName(QStringLiteral("mLabelLookName"));
    mLabelLookName->setText(inLabel);
    horizontalLayout->addWidget(mLabelLookName);
    mLineEditLookName = new HalvexLineEdit(widget);
    mLineEditLookName->setObjectName(QStringLiteral("mLineEditLookName"));
    // The line edit does not take over a validator that is set on it; the parent given here is
    // what gets it deleted.
    mLineEditLookName->setValidator(new HalvexFilePathValidator(mLineEditLookName));
    // The same limit the controller publishes. It only restrains typing; acceptName makes the
    // actual decision.
    mLineEditLookName->setMaxLength(KVLookCtrlr::kMaxNameLength);
    horizontalLayout->addWidget(mLineEditLookName);
    verticalLayout->addWidget(widget);
}

void KVLookDlgForm::addLearnFromRow(QDialog* inDialog, const QString& inLabel, const QString& inCurrentFolder,
                                    const QString& inEntireCatalog, const QString& inSelectedPhotos,
                                    const QString& inAdjustBasics)
{
    widget_2 = new QWidget(inDialog);
    widget_2->setObjectName(QStringLiteral("widget_2"));
    horizontalLayout_2 = new QHBoxLayout(widget_2);
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    mComboLearnFrom = new HalvexLabeledComboWidget(widget_2);
    mComboLearnFrom->setObjectName(QStringLiteral("mComboLearnFrom"));
    mComboLearnFrom->setLabelText(inLabel);
    // The number is the item's user data, which learnFrom returns in place of the index: the first
    // entry, index 0, yields 1. Entries can be translated or reordered without changing what
    // callers read, and 0 stays free for a dialog without this row.
    mComboLearnFrom->addItem(inCurrentFolder, 1);
    mComboLearnFrom->addItem(inEntireCatalog, 2);
    mComboLearnFrom->addItem(inSelectedPhotos, 3);
    mComboLearnFrom->setCurrentIndex(0);
    horizontalLayout_2->addWidget(mComboLearnFrom);
    horizontalLayout_2->addItem(new QSpacerItem(197, 9, QSizePolicy::Expanding, QSizePolicy::Minimum));
    mCBAdjustBasics = new HalvexCheckBox(widget_2);
    mCBAdjustBasics->setObjectName(QStringLiteral("mCBAdjustBasics"));
    mCBAdjustBasics->setText(inAdjustBasics);
    horizontalLayout_2->addWidget(mCBAdjustBasics);
    verticalLayout->addWidget(widget_2);
}

void KVLookDlgForm::addButtonRow(QDialog* inDialog)
{
    // Takes up the spare height, which keeps the rows at the top and the buttons at the bottom.
    // Rows added after this call would land below the buttons.
    verticalLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    widget_3 = new QWidget(inDialog);
    widget_3->setObjectName(QStringLiteral("widget_3"));
    widget_3->setMinimumSize(QSize(0, 50));
    horizontalLayout_3 = new QHBoxLayout(widget_3);
    horizontalLayout_3->setObjectName(QStringLiteral("horizontalLayout_3"));
    horizontalLayout_3->addItem(new QSpacerItem(190, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    mButtonBox = new QDialogButtonBox(widget_3);
    mButtonBox->setObjectName(QStringLiteral("mButtonBox"));
    mButtonBox->setOrientation(Qt::Horizontal);
    mButtonBox->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    horizontalLayout_3->addWidget(mButtonBox);
    verticalLayout->addWidget(widget_3);
    // QDialog's accept is virtual, so a dialog that overrides it receives the Ok click and can ask
    // acceptName before it closes.
    QObject::connect(mButtonBox, &QDialogButtonBox::accepted, inDialog, &QDialog::accept);
    QObject::connect(mButtonBox, &QDialogButtonBox::rejected, inDialog, &QDialog::reject);
}

// For dialogs that called addNameRow, as a refusal works on the line edit directly.
bool KVLookDlgForm::acceptName(QDialog* inDialog) const
{
    // The name as typed: blanks before and after it stay.
    const QString name = lookName();
    const KVLookCtrlr* looks = gKVCtrlr.mLookCtrlr;
    // Without a controller only the static check of the text is possible.
    const KVLookCtrlr::NameProblem problem = looks ? looks->checkLookName(name) : KVLookCtrlr::checkLookNameText(name);
    if (problem == KVLookCtrlr::NameProblem::None)
        return true;
    HalvexMessageBox::warning(gKVCtrlr.mMainWindow, gKVHostConfig.productDisplayName(),
                              KVLookCtrlr::nameProblemText(problem), QMessageBox::Ok);
    // The warning belongs to the main window, not to this dialog, so the dialog is made active
    // again before its line edit takes the focus.
    inDialog->activateWindow();
    mLineEditLookName->setFocus();
    mLineEditLookName->selectAll();
    return false;
}

QString KVLookDlgForm::lookName() const
{
    return mLineEditLookName ? mLineEditLookName->text() : QString();
}

int KVLookDlgForm::learnFrom() const
{
    // 0 also results when the combo has no current entry, because an invalid QVariant converts to
    // 0.
    return mComboLearnFrom ? mComboLearnFrom->currentData(Qt::UserRole).toInt() : 0;
}

bool KVLookDlgForm::adjustBasics() const
{
    return mCBAdjustBasics && mCBAdjustBasics->isChecked();
}
