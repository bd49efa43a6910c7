#include "service/payloads/changenotification.h"

#include "foundation/serialization.h"

namespace service {

void TChangeNotification::SetInstalledLoaded(bool aInstalled, bool aLoaded) {
    fField = nfInstalledLoaded;
    fBool1 = aInstalled;
    fBool2 = aLoaded;
}

void TChangeNotification::SetFoundry(int32_t aFoundryId, const std::string& aName) {
    fField = nfFoundry;
    fInt1 = aFoundryId;
    fString1 = aName;
}

void TChangeNotification::SetRating(int32_t aRating) {
    fField = nfRating;
    fInt1 = aRating;
}

void TChangeNotification::SetGrouped(bool) {
    Set(nfGrouped, true);
}

void TChangeNotification::SetTags(const std::string& aTags) {
    fField = nfTags;
    fString1 = aTags;
}

void TChangeNotification::SetComment(const std::string& aComment) {
    fField = nfComment;
    fString1 = aComment;
}

void TChangeNotification::SetResources() {
    fField = nfResources;
}

TChangeNotification& TChangeNotificationList::Add(int32_t aFontId) {
    fItems.push_back(std::make_unique<TChangeNotification>(aFontId));
    return *fItems.back();
}

std::string TChangeNotificationList::Serialize() const {
    foundation::TBinarySerializer writer;
    writer.Write(int32_t(fItems.size()));
    for (const auto& item : fItems) {
        writer.Write(item->FontId());
        writer.Write(int8_t(item->Field()));
        switch (item->Field()) {
        case nfAvailable:
        case nfInstalled:
        case nfLoaded:
        case nfGrouped:
            writer.Write(item->Available());
            break;
        case nfInstalledLoaded:
            writer.Write(item->Installed());
            writer.Write(item->Loaded());
            break;
        case nfFoundry:
            writer.Write(item->FoundryId());
            writer.WriteString(item->Foundry());
            break;
        case nfRating:
            writer.Write(item->Rating());
            break;
        case nfTags:
        case nfComment:
            writer.WriteString(item->Tags());
            break;
        default:
            break;
        }
    }
    return writer.AsRawByteString();
}

void TChangeNotificationList::DeSerialize(const void* aBuffer, size_t aSize) {
    foundation::TBinaryDeSerializer reader(aBuffer, int64_t(aSize));
    const int32_t count = reader.ReadInteger();
    // The smallest item (font id and kind) takes 9 bytes; a count the bytes cannot hold is refused.
    if (count < 0 || int64_t(count) * 9 > reader.Remaining())
        throw EChangeNotificationException("Invalid change notification count");
    std::vector<std::unique_ptr<TChangeNotification>> read;
    read.reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i) {
        auto item = std::make_unique<TChangeNotification>(reader.ReadInteger());
        const int32_t kind = reader.ReadInteger();
        switch (kind) {
        case nfAvailable:
            item->SetAvailable(reader.ReadBoolean());
            break;
        case nfInstalled:
            item->SetInstalled(reader.ReadBoolean());
            break;
        case nfLoaded:
            item->SetLoaded(reader.ReadBoolean());
            break;
        case nfGrouped:
            item->SetGrouped(reader.ReadBoolean());
            break;
        case nfInstalledLoaded: {
            const bool installed = reader.ReadBoolean();
            item->SetInstalledLoaded(installed, reader.ReadBoolean());
            break;
        }
        case nfFoundry: {
            const int32_t id = reader.ReadInteger();
            item->SetFoundry(id, reader.ReadString());
            break;
        }
        case nfRating:
            item->SetRating(reader.ReadInteger());
            break;
        case nfTags:
            item->SetTags(reader.ReadString());
            break;
        case nfComment:
            item->SetComment(reader.ReadString());
            break;
        case nfResources:
            item->SetResources();
            break;
        default:
            break;
        }
        read.push_back(std::move(item));
    }
    for (auto& item : read)
        fItems.push_back(std::move(item));
}

} // namespace service
