// What every window does when it is made: the system's message font and the skin's face colour,
// icon lists from the resource module for its scale, and the scaling helpers.
#pragma once

#include <QPointer>

class QObject;
class QWidget;

namespace app {

class TImageList;

// Dynamic properties through which controls take part in SetFormImages: "imageIndex" (an index
// into the icon list) on actions and buttons, "imageList" (the list a view draws with) on views,
// and "tag" (1: a toolbar that shows menu-size images).
inline constexpr const char* kImageIndexProperty = "imageIndex";
inline constexpr const char* kImageListProperty = "imageList";
inline constexpr const char* kTagProperty = "tag";
// Set by UpdateFormThemeType, so that the screenshot tools can check that a form called it.
inline constexpr const char* kFormThemeTypeProperty = "formThemeType";

// Font: the message font, its size scaled from the screen's DPI to aDpi (0: the form's own);
// colour: the face colour of the current style.
void UpdateFormThemeType(QWidget* aForm, int aDpi = 0);
bool FormThemeTypeApplied(const QWidget* aForm);

// Assigns the images to the controls of the form's topmost parent (see the properties above).
void SetFormImages(QWidget* aForm, const TImageList& aMenuImages, const TImageList& aToolbarImages);
// Every button of the form that already has images takes the given list.
void SetButtonImages(QWidget* aForm, const TImageList& aImages);
// The image list a view was given (nullptr when none).
const TImageList* ImageListOf(const QObject* aControl);

QWidget* GetTopParent(QWidget* aControl);

// Windows-style MulDiv: aValue × aNumerator ÷ aDenominator rounded to the nearest integer.
int MulDiv(int aValue, int aNumerator, int aDenominator);
int ScaleFrom96(int aValue, int aDpi);
double ScaleFrom96F(double aValue, int aDpi);
int ScaleFromScreen(int aValue, int aDpi);
int ScreenDpi();
int FormDpi(const QWidget* aForm);
// left := width div 2 − the control's width div 2.
void CenterHorizontally(QWidget* aControl, int aWidth);

} // namespace app
