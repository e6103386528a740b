#include "KVViewTest.h"

#include "Common/App/KVCtrlr.h"

#include "HXCore/HXStatus.h"

#include <QVBoxLayout>

KVViewTest::KVViewTest() : KVView(nullptr)
{
    setObjectName(QStringLiteral("KVViewTest"));
    // The test controls fill this layout as the developer tools arrive.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

KVViewTest::~KVViewTest() = default;

int KVViewTest::initialize()
{
    mPluginAPI = gKVCtrlr.mPluginAPI;
    return kHXStatusOK;
}
