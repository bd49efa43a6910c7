#include "app/client/fontcachejob.h"

#include "app/fontlist/fontlibrary.h"
#include "foundation/exceptionhandler.h"
#include "foundation/random.h"
#include "foundation/time.h"
#include "foundation/unix.h"
#include "platform/registry.h"
#include "platform/system.h"

#include <QFont>
#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <QString>

namespace app {

void TFontCacheJob::Execute(uint32_t aWorkerId) {
    const std::string valueName = foundation::FormatDateTime("yyyy-mm-dd hh:mm:ss", foundation::Now()) + " " +
                                  std::to_string(platform::TickCount64()) + " " +
                                  std::to_string(foundation::RandomCardinal() % 6544321) + " " +
                                  std::to_string(aWorkerId);
    {
        platform::TRegistry reg(platform::TRegHive::CurrentUser);
        if (reg.OpenKey(kFontCacheLoadKey, true))
            reg.WriteString(valueName, Item->FullFontNameOrg + " " + std::to_string(Item->CollectionId));
    }
    fJobResult = Item->Load();
    CalculateRenderSpeed();
    {
        platform::TRegistry reg(platform::TRegHive::CurrentUser);
        if (reg.OpenKey(kFontCacheLoadKey, true)) reg.DeleteValue(valueName);
    }
    fRenderSpeed = 0;
}

void TFontCacheJob::CalculateRenderSpeed() {
    QImage canvas(500, 100, QImage::Format_RGB888);
    canvas.fill(Qt::white);
    QPainter painter;
    if (canvas.isNull() || !painter.begin(&canvas)) {
        foundation::TExceptionHandler::StoreException("TFontCacheJob failed to get canvas handle for font " +
                                                      Item->FullFontNameOrg);
        fJobResult = false;
        return;
    }
    // The toolkit knows the font by the family it registered it under: a face's full name, asked
    // for as a family, is not found and is looked for among the stand-ins of every installed font,
    // a walk of minutes with 50,000 of them that holds the toolkit's font lock all the while.
    QString family = QString::fromStdString(Item->FullFontNameLoad);
    if (Item->ResHandle >= 0) {
        const QStringList registered = QFontDatabase::applicationFontFamilies(Item->ResHandle);
        if (!registered.isEmpty()) family = registered.first();
    }
    // A font added by its file (a Type 1 program) has no id to ask by: a name the toolkit does not
    // list would only measure a stand-in, after that walk, so nothing is drawn.
    if (!ToolkitHasFamily(family)) {
        painter.end();
        return;
    }
    QFont font;
    font.setFamilies({family});
    font.setPointSize(16);
    // The font's own drawing is measured, not that of the fonts that would stand in for characters
    // it lacks; and the stand-in search reads the font configuration's list of application fonts
    // outside the toolkit's lock, while another worker's eviction may be rebuilding it.
    font.setStyleStrategy(QFont::StyleStrategy(QFont::PreferAntialias | QFont::NoFontMerging));
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(canvas.rect(), Qt::AlignVCenter | Qt::TextSingleLine,
                     QStringLiteral("1!_{]bdpXHeEaAQPDByYjWgq\\|~',./"));
    painter.end();
}

} // namespace app
