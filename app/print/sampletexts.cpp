#include "app/print/sampletexts.h"

#include "app/client/fontgrabber.h"

#include <QString>

namespace app {

TFontTexts FontTextsOf(const TFontGrabInfo& aInfo, const TBasicFontInfo&) {
    TFontTexts texts;
    const service::TFontInformation* fi = aInfo.fSummary ? aInfo.fSummary->FontInfo() : nullptr;
    if (!fi) return texts;
    texts.Foundry = fi->fFoundryStr;
    if (fi->fExtendedNaming) {
        texts.Copyright = fi->fExtendedNaming->Copyright;
        texts.Trademark = fi->fExtendedNaming->Trademark;
    }
    return texts;
}

std::string ExpandSampleText(const std::string& aText, const TFontGrabInfo& aInfo, const TBasicFontInfo& aFont) {
    const service::TFontInformation* fi = aInfo.fSummary ? aInfo.fSummary->FontInfo() : nullptr;
    QString text = QString::fromStdString(aText);
    text.replace(QStringLiteral("{Font_Name}"), QString::fromStdString(fi ? fi->fFullFontName : aFont.FullFontName()),
                 Qt::CaseInsensitive);
    return text.toStdString();
}

} // namespace app
