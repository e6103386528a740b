#pragma once

#include "KVCullAnalysis.h"
#include "KVCullJob.h"
#include "KVFindSimilarAlgorithm.h"
#include "KVFindSimilarAlgorithmCache.h"
#include "KVFindSimilarParams.h"
#include "KVFindSimilarResults.h"

#include "Common/App/PluginAPI/KVPhotosResult.h"
#include "Common/App/Support/KVCullGradeSettings.h"

#include "HXQtCore/HXQtPath.h"

#include <set>

class KVPluginAPI;

// The background job "Analyze": the photos of one Lightroom folder (unless the controller hands
// over those of an earlier analysis of it), grouped by the approximate find-similar algorithm;
// every photo gets the select grade and every photo of a group the dupes grade, in Lightroom
// and, once Lightroom has taken them, in the photo records. A photo whose pixels or keypoints
// the algorithm could not have gets neither: its grades stay as Lightroom has them. Built on the
// GUI thread, run once on a worker thread, turned into a KVCullAnalysis with createAnalysis on
// the GUI thread.
class KVCullJobAnalyze : public KVCullJob {
public:
    KVCullJobAnalyze();
    ~KVCullJobAnalyze() override;

    // The find-similar settings of a folder analysis with the two slider values.
    static KVFindSimilarParams analyzeParams(int inVisualSimilarity, int inTimeBetweenPhotos);

    // Fetches the photos when none were handed over, runs the algorithm, writes the grades;
    // returns mStatus (the grade send's status once the algorithm has succeeded).
    int run() override;
    int workCount() override { return 0; }

    // A new analysis (one reference for the caller) of the results and the photos, also when
    // the grade send failed: kHXStatusBadInput (logged) without either. Its grades-written flag
    // tells whether Lightroom took the grades; it lists the unreadable photos.
    int createAnalysis(KVCullAnalysis** outAnalysis);

    KVFindSimilarParams mParams;
    HXRef<KVFindSimilarAlgorithmCache> mCache;   // handed over and refilled, may be null
    HXRef<KVFindSimilarResults> mResults;        // null until the algorithm succeeded
    HXRef<KVFindSimilarAlgorithm> mAlgorithm;
    int mStatus = 0;
    KVPluginAPI* mPluginAPI = nullptr;           // borrowed
    HXQtPath mAnalyzePath;
    bool mRecurse = false;
    bool mUserInitiated = true;
    HXRef<KVPhotosResult> mPhotos;               // handed over, or fetched by run
    KVCullGradeSettings mGradeSettings;          // a copy taken when the job was built
    bool mGradesWritten = false;                 // Lightroom took the grades of this run
    std::set<QString> mUnreadable;               // ids the algorithm could not read, set by run

private:
    // The photos the algorithm's cache marks unreadable, each named in the log.
    void collectUnreadable();
    int writeGrades();
};
