// Fonts for drawing text in a catalogue font by its face name: the face is looked up among the
// fonts the platform's font layer knows (installed, loaded into the session, loaded privately by the
// font cache) and drawn from its own file, so the text shows exactly that face.
#pragma once

#include "app/fontlist/colourglyphs.h"

#include <QFont>
#include <QGlyphRun>
#include <QPainter>
#include <QRawFont>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace app {

// A created font: the face's own outlines when its file was found, else a font the toolkit matches
// by family name.
struct TFontHandle {
    QRawFont Raw;
    QFont Font;
    // What was asked for: the face name cut to 31 UTF-16 units, and the height as a negative
    // character height in pixels.
    std::string FaceName;
    int Height = 0;
    // The face's file was found but does not hold that face as asked (a collection member or a
    // named instance that cannot be made): nothing is drawn rather than another face.
    bool Refused = false;
    // The face was not found because the faces are still being read: it may be found once they
    // are (see AddFontFacesReadListener).
    bool Pending = false;
    // The face's colour glyphs, when it has any: a bitmap colour face is drawn from them alone.
    std::shared_ptr<const TColourGlyphs> Colour;
    bool HasRaw() const { return Raw.isValid(); }
    // The face's ascent and descent in pixels: for a bitmap colour face from its header, as the
    // toolkit may give a strike's instead.
    double Ascent() const;
    double Descent() const;
    // True when every character of the text has a glyph (glyph id 0 is the missing mark).
    bool HasAllGlyphs(const QString& aText) const;
    // The glyphs of the face side by side by their advances, from the origin; aWidth receives the
    // run's advance.
    QGlyphRun GlyphRun(const QList<quint32>& aGlyphs, qreal* aWidth = nullptr) const;
    // Draws a run of the face's glyphs from the origin on the baseline, in colour where the face
    // has colour; what the toolkit cannot draw safely goes through the colour glyphs.
    void DrawRun(QPainter& aPainter, const QPointF& aOrigin, const QGlyphRun& aRun) const;
    // The text on one line from the rectangle's left edge, vertically centred in it, in the
    // painter's pen.
    void DrawLine(QPainter& aPainter, const QRect& aRect, const QString& aText) const;
};

// The desktop's vertical pixels per inch, read once (96 before the application exists).
int ScreenPixelsPerInchY();

// Height: points x aPixelsPerInch / 72, rounded half away from zero; the face name is cut to 31
// characters. Quality 3 asks for no antialiasing. A pixels-per-inch of 0 means the screen's.
std::unique_ptr<TFontHandle> CreateFontByPointSize(const std::string& aFaceName, int aPoints, int aWeight,
                                                   bool aItalic, int aQuality, int aPixelsPerInch = 0);
// The same with a character height in pixels.
std::unique_ptr<TFontHandle> CreateFontByPixelHeight(const std::string& aFaceName, int aPixels, int aWeight,
                                                     bool aItalic, int aQuality);

// Gives the handle's font the family and style of its own face when the toolkit knows that family
// and not the name the font was asked by (a face's full name). A name the toolkit does not know
// makes every measure and drawing of text look for a stand-in among all installed fonts, which
// takes minutes with 50,000 of them. The fonts made here already have it.
void UseToolkitFamily(TFontHandle& aHandle);
// Whether the toolkit lists aFamily, as QFontDatabase::hasFamily answers, kept per name until
// the toolkit's fonts change: each asking matches the name through the font configuration and
// walks every installed family, tens of milliseconds with 50,000 of them.
bool ToolkitHasFamily(const QString& aFamily);
// The same for the toolkit's list of families itself, name for name (no alias resolved).
bool ToolkitListsFamily(const QString& aFamily);

// A registry font name without its " (TrueType)" ending, of any letter case.
std::string StripTrueTypeSuffix(const std::string& aName);

// The file of a face known under that full name, or "".
std::string FindFontFile(const std::string& aFaceName);
// The whole file of the face; false when the face is unknown or its file unreadable.
bool GetFontFileData(const std::string& aFaceName, std::string& aData);
// Forget what was looked up (after the fonts changed).
void FlushFontFaceLookup();
// From now on the faces are read on a thread of their own, starting at once: a lookup on the main
// thread answers from what was read so far (a face not read yet is Pending), one elsewhere waits for
// the first read. Until it is called, a lookup reads the faces itself.
void StartFontFaceLookup();
// Called on the main thread after a read in the background found other faces than before.
int AddFontFacesReadListener(std::function<void()> aListener);
void RemoveFontFacesReadListener(int aId);

} // namespace app
