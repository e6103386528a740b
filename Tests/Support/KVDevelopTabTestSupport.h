#pragma once

// What the Develop tab needs to initialise, for tests that build the main window or the tab
// without the real start-up: the presets service in a temporary folder (the styles live there)
// and the inference service with its built-in models (the Models list). Hold one for the test's
// life; both stop when it goes.

#include "HXCore/HXProduct.h"
#include "HXCore/HXStatus.h"
#include "HXQtCore/HXQtPath.h"
#include "HXQtCore/Inference/HXCoreMLInferenceService.h"
#include "HXQtCore/Presets/HXNDService.h"
#include "HXQtCore/Presets/HXNDServiceParams.h"

#include "Support/KVTestSupport.h"

namespace KVTest {

class DevelopTabServices {
public:
    DevelopTabServices()
    {
        const HXQtPath root(makeTempDir(QStringLiteral("presets")));
        auto params = HXRef<HXNDServiceParams>::adopt(new HXNDServiceParams(
            false, root.child(QStringLiteral("ND")), root.child(QStringLiteral("User")),
            root.child(QStringLiteral("Factory")), nullptr, QString()));
        mStatus = HXNDService::instance()->initialize(params.get());
        if (mStatus == kHXStatusOK)
            mStatus = HXCoreMLInferenceService::sharedInstance()->startup(HXProductGetProduct(kHXProductKavora, 0));
    }
    ~DevelopTabServices()
    {
        HXCoreMLInferenceService::sharedInstance()->shutdown();
        HXNDService::instance()->shutdown();
    }
    DevelopTabServices(const DevelopTabServices&) = delete;
    DevelopTabServices& operator=(const DevelopTabServices&) = delete;

    int status() const { return mStatus; }

private:
    int mStatus = kHXStatusOK;
};

} // namespace KVTest
