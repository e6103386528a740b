/*
 * Describes models by id and by the problems they serve, and lists the built-in ones. Every string
 * goes through HXCoreMLInternString on its way in, so entries can be compared by pointer, while
 * lookups with a caller's string compare the text.
 */
#include "HXCoreMLManifest.h"

const CFStringRef kHXCoreMLProblemAutoDevelop = CFSTR("auto-develop-acr");
const CFStringRef kHXCoreMLProblemAutoLevel = CFSTR("auto-level");
const CFStringRef kHXCoreMLProblemAutoCrop = CFSTR("auto-crop");
const CFStringRef kHXCoreMLProblemImageEmbedding = CFSTR("image-embedding");
const CFStringRef kHXCoreMLProblemFaceDetection = CFSTR("face-detection");

CFStringRef HXCoreMLInternString(CFStringRef inString)
{
    return HXCFConstantString(HXCFStringGetQString(inString).toUtf8().constData());
}

// Leaves the manifest without problems, so isValid stays false until addProblem is called.
HXCoreMLManifest::HXCoreMLManifest(CFStringRef inModelID) : mModelID(HXCoreMLInternString(inModelID)) {}

HXCoreMLManifest::HXCoreMLManifest(CFStringRef inModelID, CFStringRef inProblem, int inVersion, CFStringRef inName)
    : HXCoreMLManifest(inModelID)
{
    addProblem(inProblem, inVersion, inName);
}

// Checks the id and every problem name; versions and display names are not looked at.
bool HXCoreMLManifest::isValid() const
{
    if (HXCFStringGetQString(mModelID).isEmpty() || mProblems.isEmpty())
        return false;
    for (const Problem& p : mProblems) {
        if (HXCFStringGetQString(p.problem).isEmpty())
            return false;
    }
    return true;
}

void HXCoreMLManifest::addProblem(CFStringRef inProblem, int inVersion, CFStringRef inName)
{
    const Problem entry{HXCoreMLInternString(inProblem), inVersion, HXCoreMLInternString(inName)};
    for (Problem& p : mProblems) {
        // Interned: equal texts are the same object.
        if (p.problem == entry.problem) {
            // The new entry takes the old one's place in the list, and versions are not compared:
            // adding version 1 after version 2 leaves version 1.
            p = entry;
            return;
        }
    }
    mProblems.append(entry);
}

bool HXCoreMLManifest::problemInfo(CFStringRef inProblem, int* outVersion, CFStringRef* outName) const
{
    // The caller's string need not be interned, so a pointer comparison could miss an equal text.
    const QString problem = HXCFStringGetQString(inProblem);
    for (const Problem& p : mProblems) {
        if (HXCFStringGetQString(p.problem) != problem)
            continue;
        if (outVersion)
            *outVersion = p.version;
        if (outName)
            *outName = p.name;
        return true;
    }
    // Both outputs keep their earlier values here.
    return false;
}

// Builds a new list on each call, with one problem at version 1 per model. Ids and problem names
// must stay unique across the list, because registration refuses a duplicate id or (problem,
// version) pair.
QVector<HXCoreMLManifest> HXCoreMLManifest::builtInManifests()
{
    // The "models" are deterministic image-analysis methods, named for what they do. The image
    // encoder keeps the id that the look files were built against.
    return {
        HXCoreMLManifest(CFSTR("HXAutoDevelopHistogram.1"), kHXCoreMLProblemAutoDevelop, 1,
                         CFSTR("Histogram Statistics")),
        HXCoreMLManifest(CFSTR("HXAutoLevelLines.1"), kHXCoreMLProblemAutoLevel, 1, CFSTR("Line Segments")),
        HXCoreMLManifest(CFSTR("HXAutoCropRectangle.1"), kHXCoreMLProblemAutoCrop, 1,
                         CFSTR("Largest Inscribed Rectangle")),
        HXCoreMLManifest(CFSTR("OpenClipImageEncoder"), kHXCoreMLProblemImageEmbedding, 1,
                         CFSTR("Colour, Tone and Layout Descriptor")),
        HXCoreMLManifest(CFSTR("HXFaceHOGLandmarks.1"), kHXCoreMLProblemFaceDetection, 1,
                         CFSTR("HOG Face Detector and 68-point Landmarks")),
    };
}
