#pragma once

#include "KVLookDBInfo.h"

#include "HXCore/HXImage.h"
#include "HXQtCore/Inference/HXCoreMLTensor.h"
#include "HXQtCore/Jobs/IHXBackgroundTaskMgrImplementation.h"

#include <QString>
#include <QVector>

#include <atomic>
#include <functional>

// Base of the learn and apply jobs: the job id, the look the job works on, and the loop that
// turns each photo's preview into an image embedding on the inference service. Created and
// submitted by the look controller on the GUI thread, run once on a worker thread of the task
// manager; the embeddings arrive on the inference service's threads.
//
// A cancelled job schedules no further photo, and the photos already scheduled end at once
// (their inference requests carry the job's progress handle, which the cancel marks); the job
// returns when every callback of its own has returned, or gives up after kCallbackWaitMs without
// one (a callback that comes later finds the job abandoned and does nothing).
class KVLookJob : public IHXBackgroundTaskMgrImplementation {
public:
    // The image encoder's model, and the size of the previews it is given.
    static const char* const kEncoderModelID;   // "OpenClipImageEncoder"
    static constexpr int kPreviewSize = 1024;
    // Photos scheduled and not yet returned at any time: enough to keep every thread of the
    // inference service busy, few enough that the previews waiting in its queue stay small.
    static constexpr int kMaxInFlight = 32;
    // How long the job waits for the next callback before it gives up.
    static constexpr int kCallbackWaitMs = 120000;

    explicit KVLookJob(KVLookDBInfo* inLook);
    ~KVLookJob() override;

    void cancel() override;
    bool isCancelled() const { return mCancelled.load(); }

    // The image the encoder receives: the photo file's best embedded preview, else a reduced
    // decode, fitted into kPreviewSize x kPreviewSize (smaller only when the photo is). 1016
    // when there is none; failures logged. A new image (one reference for the caller) in
    // outImage on 0.
    static int loadPreview(const QString& inPhotoPath, HXImageRef& outImage);

    // The id the task manager gave the job; -1 until the controller stores it. GUI thread.
    int mJobID = -1;
    // Copied into the job parameters by the controller.
    bool mParamsFlag = true;
    // One reference, released by the destructor.
    HXRef<KVLookDBInfo> mLook;

protected:
    struct Photo {
        QString id;
        QString path;
        QString lookText;   // learn only
    };
    using EmbeddingHandler = std::function<void(const Photo& inPhoto, const HXCoreMLTensor& inEmbedding)>;

    // Schedules every photo's embedding (videos are left out by the caller) and waits for the
    // callbacks; inOnEmbedding runs on the service's threads for each embedding computed.
    // Previews that fail and inferences that fail become photo errors with the two texts. 0
    // unless scheduling failed, the job was cancelled (1007) or a wait ran out (1080).
    int runInferences(const QVector<Photo>& inPhotos, const QString& inPreviewFailureText,
                      const QString& inInferenceFailureText, const EmbeddingHandler& inOnEmbedding);
    // Records one photo's failure: "<text> - <status> - <path>", in the error list and the log.
    // A photo that pathFor does not know records nothing.
    void addPhotoError(const QString& inPhotoID, int inStatus, const QString& inText);
    // The path of a photo of the job; empty when the job does not hold it.
    virtual QString pathFor(const QString& inPhotoID) const = 0;

private:
    std::atomic<bool> mCancelled{false};
};
