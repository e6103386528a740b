/*
 * Puts a rendering widget set to Vulkan into a dialog with OK and Cancel. The constructor builds
 * the form first, because the rendering widget goes into the form's inner layout. Both buttons end
 * the dialog, OK through accept and Cancel through the reject override below.
 */
#include "KVRhiDlg.h"

#include "HXCore/HXLog.h"
#include "HXWidgets/HXRhiWidget.h"

#include <QDialogButtonBox>
#include <QVBoxLayout>

struct KVRhiDlg::Form {
    QVBoxLayout* verticalLayout = nullptr;
    QWidget* mWidgetContainer = nullptr;
    QVBoxLayout* verticalLayout_2 = nullptr;
    QDialogButtonBox* buttonBox = nullptr;

    void setupUi(QDialog* inDialog)
    {
        if (inDialog->objectName().isEmpty())
            inDialog->setObjectName(QStringLiteral("KVRhiDlg"));
        inDialog->resize(400, 300);
        inDialog->setWindowTitle(KVRhiDlg::tr("RHI Test"));
        verticalLayout = new QVBoxLayout(inDialog);
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        mWidgetContainer = new QWidget(inDialog);
        mWidgetContainer->setObjectName(QStringLiteral("mWidgetContainer"));
        verticalLayout_2 = new QVBoxLayout(mWidgetContainer);
        verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
        verticalLayout->addWidget(mWidgetContainer);
        buttonBox = new QDialogButtonBox(inDialog);
        buttonBox->setObjectName(QStringLiteral("buttonBox"));
        buttonBox->setOrientation(Qt::Horizontal);
        buttonBox->setStandardButtons(QDialogButtonBox::Cancel | QDialogButtonBox::Ok);
        verticalLayout->addWidget(buttonBox);
    }
};

KVRhiDlg::KVRhiDlg(QWidget* inParent, Qt::WindowFlags inFlags) : QDialog(inParent, inFlags), mForm(new Form)
{
    mForm->setupUi(this);
    // Created without a parent; adding it to the inner layout makes mWidgetContainer its parent,
    // which then deletes it. The member is a plain pointer for access.
    mRhiWidget = new HXRhiWidget;
    mRhiWidget->setApi(HXRhiWidget::Api::Vulkan);
    mForm->verticalLayout_2->addWidget(mRhiWidget);
    connect(mForm->buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(mForm->buttonBox, &QDialogButtonBox::rejected, this, &KVRhiDlg::reject);
}

// Defined here, where Form is complete: unique_ptr cannot delete a type that is only declared, as
// it is in the header.
KVRhiDlg::~KVRhiDlg() = default;

void KVRhiDlg::reject()
{
    if (mRhiWidget->api() == HXRhiWidget::Api::Metal)
        HXLog(HXLogLevel::Debug, QStringLiteral("Great"));
    // The base call is what closes the dialog with the Rejected result; without it Cancel and
    // Escape would do nothing visible.
    QDialog::reject();
}
