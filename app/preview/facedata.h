// One face out of a font file, as a font of its own: the member of a collection, or a named
// instance of a variable font made static, renamed so that its name stands for it alone. The
// toolkit only ever loads a collection's first face and a variable font's default instance; what
// it is given here is exactly the face that was asked for.
#pragma once

#include <QByteArray>

#include <cstdint>
#include <string>
#include <vector>

namespace app {

enum class TFaceExtractResult {
    ferOk,
    ferNotSfnt,     // the bytes hold no sfnt font or collection
    ferNoSuchFace,  // no face or named instance has that name
    ferUnsupported, // the face is there but cannot be made static (CFF2 outlines)
    ferDamaged,     // the face's tables do not read
};

// What the face is, as the toolkit would match it: its weight class and whether it slants.
struct TExtractedFace {
    std::string Data;
    uint32_t FaceIndex = 0;
    int32_t Instance = -1; // the named instance, -1 for the face's default
    int Weight = 400;
    bool Italic = false;
};

// The face of aData whose full name, family and style, or PostScript name is aFullName (case,
// spaces and hyphens aside); a variable font's named instances are matched by their own names
// first. The face is renamed to aLoadName (family and full name) unless that is empty.
TFaceExtractResult ExtractFace(const std::string& aData, const std::string& aFullName,
                               const std::string& aLoadName, TExtractedFace& aFace);

// Whether the bytes hold more than one face as the toolkit sees them: a collection, or a variable
// font (whose named instances the toolkit would all draw as its default).
bool HoldsSeveralFaces(const std::string& aData);

// The names a face of the bytes answers to, for each face and each named instance in file order;
// for tests and diagnostics.
std::vector<std::string> FaceNames(const std::string& aData);

// Faces the font cache has loaded privately, by their load name, so that text is drawn from their
// own bytes rather than whatever the toolkit would match to the name.
struct TPrivateFace {
    QByteArray Data;
    int Weight = 400;
    bool Italic = false;
};
void RegisterPrivateFace(const std::string& aLoadName, const TPrivateFace& aFace);
void UnregisterPrivateFace(const std::string& aLoadName);
bool FindPrivateFace(const std::string& aLoadName, TPrivateFace& aFace);

} // namespace app
