#pragma once

#include "Common/App/Support/KVCullGradeSettings.h"

class KVPhotoInfo;
class KVPhotosResult;
class KVPluginAPI;

// How the cull jobs write grades: the values go to Lightroom first, in copies of the records,
// and only once Lightroom has taken them do they enter the shared records (under the set's
// grade mutex). A failed send so leaves the records as Lightroom still has them, and the next
// run, which sends what differs, sends them again.
class KVCullGradeWriter {
public:
    // Sets the record's rating, pick status and colour label to the grade.
    static void apply(const KVCullGrade& inGrade, KVPhotoInfo& ioPhoto);
    static bool carries(const KVPhotoInfo& inPhoto, const KVCullGrade& inGrade);

    // Sends inGraded (copies of records of ioShared, already graded) with "apply_values"; on
    // success copies each one's grade fields into the record of the same id in ioShared. The
    // link's status (logged). An empty inGraded sends nothing and gives 0.
    static int send(KVPluginAPI* inLink, KVPhotosResult& ioShared, const KVPhotosResult& inGraded);
};
