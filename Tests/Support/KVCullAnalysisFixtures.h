#pragma once

// Analyses made in memory for the tests of what shows them (the Culling pane, the Cull menu,
// the group steps): groups of made-up photo ids, without running a job.

#include "Common/App/Cull/KVCullAnalysis.h"
#include "Common/App/Cull/KVFindSimilarResults.h"
#include "Common/App/Cull/KVFindSimilarResultsGroup.h"

#include <QString>

namespace KVTest {

// inGroupCount groups of two ids each ("a0", "b0", "a1", ...), of the folder inPath; the photo
// set holds those ids followed by inSingles ungrouped ids ("s0", "s1", ...).
inline HXRef<KVCullAnalysis> analysisWithGroups(int inGroupCount, const HXQtPath& inPath = HXQtPath(),
                                                int inSingles = 0)
{
    auto results = HXRef<KVFindSimilarResults>::make();
    auto photos = HXRef<KVPhotosResult>::make();
    const auto addPhoto = [&photos](const QString& inId) {
        auto photo = HXRef<KVPhotoInfo>::make();
        photo->setUuid(inId);
        photos->add(photo.get());
    };
    for (int g = 0; g < inGroupCount; ++g) {
        auto group = HXRef<KVFindSimilarResultsGroup>::make();
        for (const QString& id : {QStringLiteral("a%1").arg(g), QStringLiteral("b%1").arg(g)}) {
            group->addPhoto(id);
            addPhoto(id);
        }
        results->addGroup(group.get());
    }
    for (int s = 0; s < inSingles; ++s)
        addPhoto(QStringLiteral("s%1").arg(s));
    auto analysis = HXRef<KVCullAnalysis>::make();
    analysis->setResults(results);
    analysis->mPhotos = photos;
    analysis->mAnalyzePath = inPath;
    return analysis;
}

} // namespace KVTest
