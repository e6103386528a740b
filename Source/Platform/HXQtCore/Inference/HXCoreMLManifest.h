#pragma once

#include "HXCoreFoundation/HXCoreFoundation.h"

#include <QVector>

// The description of one installed model: its id (what an inference job names) and the
// problems it serves, each with the model's version for that problem and a display name.
// All strings are interned constants, so the references handed out stay valid for the life
// of the process whatever happens to the manifest or the registry.
class HXCoreMLManifest {
public:
    struct Problem {
        CFStringRef problem = nullptr;
        int version = 0;
        CFStringRef name = nullptr;
    };

    HXCoreMLManifest() = default;
    explicit HXCoreMLManifest(CFStringRef inModelID);
    HXCoreMLManifest(CFStringRef inModelID, CFStringRef inProblem, int inVersion, CFStringRef inName);

    CFStringRef modelID() const { return mModelID; }
    bool isValid() const;

    // Declares that the model serves inProblem at inVersion; a second entry for the same problem
    // replaces the first.
    void addProblem(CFStringRef inProblem, int inVersion, CFStringRef inName);
    // Whether the model serves inProblem; when it does, its version and borrowed name for that
    // problem go to the outputs that are not null.
    bool problemInfo(CFStringRef inProblem, int* outVersion, CFStringRef* outName) const;
    const QVector<Problem>& problems() const { return mProblems; }

    // The models that ship with the program: one classical stand-in per problem that the
    // application asks for, whose providers implement them.
    static QVector<HXCoreMLManifest> builtInManifests();

private:
    CFStringRef mModelID = nullptr;
    QVector<Problem> mProblems;
};

// Problem names the application looks models up by.
extern const CFStringRef kHXCoreMLProblemAutoDevelop;   // "auto-develop-acr"
extern const CFStringRef kHXCoreMLProblemAutoLevel;     // "auto-level"
extern const CFStringRef kHXCoreMLProblemAutoCrop;      // "auto-crop"
extern const CFStringRef kHXCoreMLProblemImageEmbedding; // "image-embedding"
extern const CFStringRef kHXCoreMLProblemFaceDetection; // "face-detection"

// The interned constant with the text of inString (null and empty give the empty constant).
CFStringRef HXCoreMLInternString(CFStringRef inString);
