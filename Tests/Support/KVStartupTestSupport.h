#pragma once

// Shared by the tests that run the real start-up: the host configuration completed, the OpenGL
// check answered as passed (the offscreen platform has no OpenGL), and every message box
// answered with Ok and recorded. Hold one as a member of the test fixture, for the test's life.

#include "Common/App/Support/KVHostConfig.h"

#include "HXCore/HXStatus.h"
#include "HXQtCore/Graphics/HXCoreImageHardwareInfo.h"
#include "HXWidgets/HalvexMessageBox.h"

#include <QVector>

namespace KVTest {

class StartupEnvironment {
public:
    StartupEnvironment()
    {
        gKVHostConfig.completeForProduct(kHXProductKavora);
        HXCoreImageHardwareInfo::setValidationResultForTesting(kHXStatusOK, QStringLiteral("Test Vendor"),
                                                               QStringLiteral("3.3"), QStringLiteral("Test Card"));
        HalvexMessageBox::setResponder([this](const HalvexMessageBox::Request& inRequest) {
            mBoxes.append(inRequest);
            return HalvexMessageBox::Answer(QMessageBox::Ok);
        });
    }
    ~StartupEnvironment()
    {
        HalvexMessageBox::setResponder({});
        HXCoreImageHardwareInfo::setValidationResultForTesting(std::nullopt);
    }
    StartupEnvironment(const StartupEnvironment&) = delete;
    StartupEnvironment& operator=(const StartupEnvironment&) = delete;

    QVector<HalvexMessageBox::Request> mBoxes;
};

} // namespace KVTest
