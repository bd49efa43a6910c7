// The desktop program's client of the service's view generator: views (the fonts a saved,
// predefined, compiled, group or resource-error view selects, with their per-font user data),
// the lists of views and a view's source, and deleting and renaming user views. Requests are
// made on the caller's thread; replies reach the receiver on the main thread.
#pragma once

#include "app/client/clientrequests.h"
#include "app/client/lxmodule.h"
#include "app/fontlist/fontdata.h"
#include "app/fontlist/nodedata.h"
#include "service/db/virtualset.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace app {

// 32 bytes of request parameters, read as bytes, 16-bit, 32-bit or 64-bit little-endian words.
struct TViewParams {
    std::array<uint8_t, 32> BParams{};

    uint16_t WParams(size_t aIndex) const { return Get<uint16_t>(aIndex); }
    uint32_t DWParams(size_t aIndex) const { return Get<uint32_t>(aIndex); }
    uint64_t QWParams(size_t aIndex) const { return Get<uint64_t>(aIndex); }
    void SetWParams(size_t aIndex, uint16_t aValue) { Set(aIndex, aValue); }
    void SetDWParams(size_t aIndex, uint32_t aValue) { Set(aIndex, aValue); }
    void SetQWParams(size_t aIndex, uint64_t aValue) { Set(aIndex, aValue); }
    bool operator==(const TViewParams&) const = default;

private:
    template <class T> T Get(size_t aIndex) const {
        T value = 0;
        for (size_t i = 0; i < sizeof(T); ++i)
            value |= T(BParams.at(aIndex * sizeof(T) + i)) << (8 * i);
        return value;
    }
    template <class T> void Set(size_t aIndex, T aValue) {
        for (size_t i = 0; i < sizeof(T); ++i)
            BParams.at(aIndex * sizeof(T) + i) = uint8_t(aValue >> (8 * i));
    }
};

// The sections of the view list.
enum TViewGeneratorList : uint8_t { tglSystem = 0, tglDynamic = 1, tglUser = 2 };

class TLettrixViewGenerator;
class TTieRanker;

// One reply. A receiver that accepts it owns StaticSet (or FontData) and DynamicSet (take them
// with TakeStaticSet / TakeFontData / TakeDynamicSet); everything else is freed after the callback.
// The font grid of a view (compiled, named, active, group) is read once into FontData, the font
// list's compact rows; StaticSet gives it as a result set only to a receiver that asks for one, and
// an accepted view's receiver takes FontData (or StaticSet, which it then owns).
class TLettrixViewGeneratorReadyParms {
public:
    TLettrixViewGeneratorReadyParms(TLettrixViewGenerator* aGenerator, const std::string& aName, int32_t aViewId);
    ~TLettrixViewGeneratorReadyParms();
    TLettrixViewGeneratorReadyParms(const TLettrixViewGeneratorReadyParms&) = delete;
    TLettrixViewGeneratorReadyParms& operator=(const TLettrixViewGeneratorReadyParms&) = delete;

    TLettrixViewGenerator* Generator() const { return fGenerator; }
    service::TVirtualResultSet* StaticSet() const;
    // The font grid of a view's reply; none for the other replies.
    TFontDataSet* FontData() const { return fFontData.get(); }
    TFontInfoSet* DynamicSet() const { return fDynamicSet; }
    service::TVirtualResultSet* TagSet() const { return fTagSet.get(); }
    int32_t ViewId() const { return fViewId; }
    const std::string& ViewName() const { return fViewName; }
    const TViewParams& Params() const { return fParams; }

    // For a receiver that has accepted the reply: the sets as owned objects.
    std::unique_ptr<service::TVirtualResultSet> TakeStaticSet();
    std::unique_ptr<TFontInfoSet> TakeDynamicSet();
    std::unique_ptr<TFontDataSet> TakeFontData() { return std::move(fFontData); }

private:
    friend class TLettrixViewGenerator;
    TLettrixViewGenerator* fGenerator;
    mutable service::TVirtualResultSet* fStaticSet;
    // Filled from fFontData on the first StaticSet of a view's reply.
    mutable bool fStaticFromFontData = false;
    bool fFontView = false;
    std::unique_ptr<TFontDataSet> fFontData;
    TFontInfoSet* fDynamicSet;
    std::unique_ptr<service::TVirtualResultSet> fTagSet;
    int32_t fViewId;
    std::string fViewName;
    TViewParams fParams;
    bool fKeepSets = false;
};

using TViewGeneratorReadyCallBack = TReadyCallBack<TLettrixViewGeneratorReadyParms>;

class TViewGeneratorRequest : public TClientRequest<TLettrixViewGeneratorReadyParms> {
public:
    TViewParams Params;
    // A view of fonts, whose first grid is the font data.
    bool FontView = false;
};

class TLettrixViewGenerator : public TLettrixClientModule {
public:
    TLettrixViewGenerator();
    ~TLettrixViewGenerator() override;
    const char* ClassName() const override { return "TLettrixViewGenerator"; }
    std::string LogTag() const override { return "Modules.ViewGenerator"; }
    void Load(clientlib::IVQKDXClient* aClient) override;
    void Stop() override;
    void Unload() override;

    // Each returns the library's request id (-1: refused, no reply will come). Without the
    // library's interface (before Load, after Unload) they raise ELettrixClientModuleException.
    int32_t CompileView(const std::string& aName, const std::string& aSource, TViewGeneratorReadyCallBack aCallBack);
    int32_t DeleteView(TViewGeneratorReadyCallBack aCallBack, const std::string& aName);
    int32_t RequestActiveView(TViewGeneratorReadyCallBack aCallBack);
    int32_t RequestGroupView(TViewGeneratorReadyCallBack aCallBack, int32_t aGroupId, bool aRecursive);
    int32_t RequestNamedView(TViewGeneratorReadyCallBack aCallBack, const std::string& aName);
    int32_t RequestViewList(TViewGeneratorReadyCallBack aCallBack, TViewGeneratorList aSection);
    int32_t RequestViewSource(TViewGeneratorReadyCallBack aCallBack, const std::string& aName);
    int32_t RequestResErrorView(TViewGeneratorReadyCallBack aCallBack);
    int32_t RenameView(TViewGeneratorReadyCallBack aCallBack, const std::string& aOldName,
                       const std::string& aNewName);

    // Forgets aCallback (this object's method) in every pending request; call it before freeing
    // the object that owns the method.
    void AbortRequests(const TViewGeneratorReadyCallBack& aCallback);
    // Requests still waiting for their replies (aborted ones included).
    int PendingRequests() { return fRequests.PendingCount(); }

    // The library's ready routine (library threads).
    static void RequestReady(void* aSelf, uint32_t aViewID, const uint8_t* aSet1, const uint8_t* aSet2,
                             const uint8_t* aSet3, uint32_t aSet1Size, uint32_t aSet2Size, uint32_t aSet3Size);
    // The library's reader of view replies in parts (library threads): each part is read into the
    // rows as it comes, so that the reply's grids are never held whole and little is left to read
    // after its last part.
    static void PartReady(void* aSelf, uint32_t aRequestId, clientlib::TViewPartEvent aEvent, uint32_t aFrom,
                          const uint8_t* aStatic, uint32_t aStaticSize, const uint8_t* aDynamic,
                          uint32_t aDynamicSize, uint32_t aRows);
    // Replies being read in parts, for the tests.
    size_t PartsInProgress();

private:
    int32_t MakeRequest(TViewGeneratorReadyCallBack aCallBack, const std::string& aName,
                        const TViewParams& aParams,
                        const std::function<int32_t(clientlib::IGlyphraneViewGenerator&)>& aCall,
                        bool aFontView = false);

    // A reply read part by part: its rows so far, whether the font grid stopped at a fault, the
    // first fault of the info rows, and whether it is whole.
    struct TPartsRead {
        std::unique_ptr<TFontDataSet> Data = std::make_unique<TFontDataSet>();
        std::unique_ptr<TFontInfoSet> Info = std::make_unique<TFontInfoSet>();
        bool DataStopped = false;
        std::exception_ptr InfoFault;
        bool Whole = false;
        // The rows' tie-break places, made as the rows come.
        std::unique_ptr<TTieRanker> Ties;
    };
    std::shared_ptr<TPartsRead> TakeParts(uint32_t aRequestId);

    clientlib::IGlyphraneViewGenerator* fViewGen = nullptr;
    std::mutex fPartsLock;
    std::map<uint32_t, std::shared_ptr<TPartsRead>> fParts;
    TClientRequests<TViewGeneratorRequest, TLettrixViewGeneratorReadyParms, ELettrixClientModuleException> fRequests;
};

} // namespace app
