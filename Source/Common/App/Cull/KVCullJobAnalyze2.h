#pragma once

#include "KVCullAnalysis.h"
#include "KVCullJob.h"

#include "Common/App/Support/KVCullGradeSettings.h"
#include "Common/App/Support/KVPixelLoader.h"

#include "HXQtCore/Inference/HXCoreMLFace.h"

#include <QFuture>
#include <QHash>
#include <QString>
#include <QStringList>

#include <vector>

class KVCullCtrlr;
class KVDatabase;
class KVPluginAPI;

// What the face task of one batch found: the faces of each photo in its full-size pixels (an
// empty list for a photo without faces).
struct KVFaceDetectResult {
    int status = 0;
    QHash<QString, std::vector<HXCoreMLFace>> faces;
};

// What the blur task of one batch found: whether each photo is blurry.
struct KVBlurryPhotoResult {
    int status = 0;
    QHash<QString, bool> blurry;
};

// The background job "Finding Blurry & Closed Eyes": walks the photos of an analysis in batches
// of 10, loads the pixels of those not measured yet (at 1200 pixels, embedded previews first),
// measures blur and finds faces with their eye state, keeps the findings per photo in the
// database, grows the analysis's blurry and eyes-closed sets, writes the blurred and eyes-closed
// grades and reports the analysis to the controller after every batch.
//
// The batches overlap: up to kBatchesInFlight batches load and are measured at once on the
// global pool (each spreading its photos over a share of the leaf pool, kPixelChunk photos at a
// time), while the worker thread takes their findings in batch order. The bound keeps the pixels
// in memory to that many chunks, whatever the folder's size.
//
// Photos the analysis lists as unreadable are left out: never loaded, measured or graded.
//
// Threads: run, collectPendingIds, processResults and writeGrades on the job's worker thread,
// which alone changes mAnalysis; the batch tasks (pixels, then faces, then blur) on the global
// pool, reading the photo records and mCanceled. run waits for every task it started before it
// returns, whichever way it ends.
class KVCullJobAnalyze2 : public KVCullJob {
public:
    static constexpr int kSizeLimit = 1200;   // pixels the shorter side of a loaded image reaches
    // A batch's detection spreads over this share of the processors (a third: three batches
    // measuring at once fill them).
    static constexpr int kDetectionShare = 3;
    // Batches loading or being measured at once: one more than fill the processors, so that
    // neither a batch's stragglers nor the worker thread storing and grading the oldest one
    // leave a processor idle.
    static constexpr int kBatchesInFlight = kDetectionShare + 1;
    // The same once the batches need the export path: the host renders each batch meanwhile, and
    // two (one exporting while the other is measured) keep it busy with half the pixels in memory.
    static constexpr int kExportBatchesInFlight = 2;
    // Photos of a batch whose pixels are loaded and measured together.
    static constexpr int kPixelChunk = 5;

    KVCullJobAnalyze2();
    ~KVCullJobAnalyze2() override;

    // The first failure, kHXStatusCancelled after a cancel, else 0 (the controller does not
    // look at it: it stores whatever mAnalysis holds when the job completes).
    int run() override;
    int workCount() override;

    // The ids of the batch that need measuring, each once, in batch order; what the store
    // already knows goes into the analysis's sets on the way. A blur verdict of an earlier blur
    // measure (KVCullUtils::kBlurMeasure) is not believed: the photo is pending for blur and
    // keeps its stored faces. Videos, photos without a record or whose file is missing, and
    // photos whose stored features cannot be read are left out.
    QStringList collectPendingIds(const std::vector<QString>& inBatch);
    KVBlurryPhotoResult detectBlurry(const KVPixelLoaderResult& inPixels);
    KVFaceDetectResult detectFaces(const KVPixelLoaderResult& inPixels);
    // Stores each photo's findings of one batch, grows the sets and writes the grades. The first
    // failure (logged): a detection's status, a store write or the grades' send.
    int processResults(const KVFaceDetectResult& inFaces, const KVBlurryPhotoResult& inBlurry);
    // Sends the blurred grade to the blurry photos and the eyes-closed grade to the others with
    // closed eyes, only where the record does not carry it yet. The link's status.
    int writeGrades();

    KVPluginAPI* mPluginAPI = nullptr;     // borrowed
    KVDatabase* mDatabase = nullptr;       // borrowed
    KVCullCtrlr* mController = nullptr;    // borrowed; receives the batch reports (may be null)
    KVCullAnalysis mAnalysis;              // a copy: shares the controller's photo set
    bool mDetectEyesClosed = true;
    bool mDetectBlurry = true;
    bool mLogTiming = true;
    KVCullGradeSettings mGradeSettings;
    bool mFastExtract = true;              // try the embedded previews for the next batch
    // Why run ended before the last batch (a failure; 0 when it went through or was cancelled)
    // and how many photos it left unmeasured then, for the controller to tell the user.
    int mStopStatus = 0;
    int mNotAnalysed = 0;

private:
    // What one batch task found: its pixels' status and path, then the two detections (empty
    // when the pixels failed or the detection was off).
    struct BatchFindings {
        int pixelStatus = 0;
        bool fastPathUsed = false;
        KVFaceDetectResult faces;
        KVBlurryPhotoResult blurry;
    };
    // One batch task, on the global pool: loads the pixels of inIds, kPixelChunk photos at a
    // time, finds their faces and measures their blur, and drops them before the next.
    BatchFindings measureBatch(const QStringList& inIds, bool inFastExtract);
    KVPixelLoaderResult loadPixels(const QStringList& inIds, bool inFastExtract);

    // The leaf-pool tasks one batch's detection spreads over: the batches in flight share the
    // processors between them.
    static int detectionThreads();
    // The batch's ids without the photos the analysis could not read.
    std::vector<QString> readableIds(const std::vector<QString>& inBatch) const;
};
