/*
 * Grades go onto copies of photo records, the copies go over the link, and the shared set is
 * changed last. A caller can use carries to leave out records that already match, fills the rest
 * with apply and passes them to send.
 */
#include "KVCullGradeWriter.h"

#include "Common/App/PluginAPI/KVPhotosResult.h"
#include "Common/App/PluginAPI/KVPluginAPI.h"

#include "HXCore/HXLog.h"
#include "HXCore/HXStatus.h"

#include <QMutexLocker>

void KVCullGradeWriter::apply(const KVCullGrade& inGrade, KVPhotoInfo& ioPhoto)
{
    ioPhoto.rating = inGrade.rating;
    ioPhoto.pick_status = inGrade.pickStatus;
    ioPhoto.color_label = inGrade.colorNameForLabel;
}

bool KVCullGradeWriter::carries(const KVPhotoInfo& inPhoto, const KVCullGrade& inGrade)
{
    return inPhoto.rating == inGrade.rating && inPhoto.pick_status == inGrade.pickStatus
           && inPhoto.color_label == inGrade.colorNameForLabel;
}

int KVCullGradeWriter::send(KVPluginAPI* inLink, KVPhotosResult& ioShared, const KVPhotosResult& inGraded)
{
    if (inGraded.isEmpty())
        return kHXStatusOK;
    if (!inLink) {
        HX_LOG_STATUS(kHXStatusServiceNotRunning);
        return kHXStatusServiceNotRunning;
    }
    HX_CHECK(inLink->applyValues(inGraded));
    // Locked only after the link call has returned, so other users of the shared records do not
    // wait for Lightroom.
    QMutexLocker lock(&ioShared.gradeMutex());
    for (const QString& id : inGraded.ids()) {
        KVPhotoInfo* shared = ioShared.photoInfo(id);
        const KVPhotoInfo* graded = inGraded.photoInfo(id);
        // Records pair up by id; one without a counterpart in the shared set is passed over.
        if (!shared || !graded)
            continue;
        shared->rating = graded->rating;
        shared->pick_status = graded->pick_status;
        shared->color_label = graded->color_label;
    }
    return kHXStatusOK;
}
