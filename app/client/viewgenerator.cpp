/*
 * Sends view requests to the generator interface and turns its replies into sets for the receiver.
 * The request methods go through MakeRequest, which files callback, name and parameters in
 * fRequests; RequestReady later answers the request with a TLettrixViewGeneratorReadyParms. A
 * reply may also come ahead in parts: PartReady gathers them in fParts under fPartsLock, and
 * RequestReady then takes the finished rows instead of reading grids. The generator holds a bare
 * pointer to this object for the parts, so the part reader is withdrawn before the interface is
 * released.
 */
#include "app/client/viewgenerator.h"

#include "app/client/log.h"
#include "app/fontlist/fonttreeview.h"
#include "foundation/strings.h"

#include <system_error>
#include <thread>

namespace app {

TLettrixViewGeneratorReadyParms::TLettrixViewGeneratorReadyParms(TLettrixViewGenerator* aGenerator,
                                                                 const std::string& aName, int32_t aViewId)
    : fGenerator(aGenerator), fStaticSet(new service::TVirtualResultSet), fDynamicSet(new TFontInfoSet),
      fTagSet(std::make_unique<service::TVirtualResultSet>()), fViewId(aViewId), fViewName(aName) {}

// fKeepSets passes the bare set pointers to the receiver, except the static set of a font view,
// which is deleted in either case. A receiver that wants to keep that one must call TakeStaticSet.
// The Take methods null the pointers, which makes the deletes here harmless.
TLettrixViewGeneratorReadyParms::~TLettrixViewGeneratorReadyParms() {
    // A view's result set is only a copy of its font data, which the receiver takes instead.
    if (fFontView) delete fStaticSet;
    if (fKeepSets) return; // the receiver owns them
    if (!fFontView) delete fStaticSet;
    delete fDynamicSet;
}

service::TVirtualResultSet* TLettrixViewGeneratorReadyParms::StaticSet() const {
    // For a font view the result set stays empty until somebody asks for it. The flag is cleared
    // first, so the conversion is tried once; if the font data has already been moved out, the set
    // stays empty.
    if (fStaticFromFontData && fStaticSet) {
        // Read the grid once more, only for a receiver that wants it as a result set.
        fStaticFromFontData = false;
        if (fFontData) {
            const std::string grid = fFontData->Serialize();
            fStaticSet->DeSerialize(grid.data(), grid.size());
        }
    }
    return fStaticSet;
}

std::unique_ptr<service::TVirtualResultSet> TLettrixViewGeneratorReadyParms::TakeStaticSet() {
    // Called for its side effect: the set must be filled before the pointer is handed out.
    StaticSet();
    std::unique_ptr<service::TVirtualResultSet> set(fStaticSet);
    fStaticSet = nullptr;
    return set;
}

std::unique_ptr<TFontInfoSet> TLettrixViewGeneratorReadyParms::TakeDynamicSet() {
    std::unique_ptr<TFontInfoSet> set(fDynamicSet);
    fDynamicSet = nullptr;
    return set;
}

TLettrixViewGenerator::TLettrixViewGenerator() : fRequests("TViewGenerator.fSyncLock") {}

TLettrixViewGenerator::~TLettrixViewGenerator() {
    if (fViewGen) fViewGen->SetPartReader(nullptr, nullptr);
    ReleaseIntf(fViewGen);
}

void TLettrixViewGenerator::Load(clientlib::IVQKDXClient* aClient) {
    TLettrixClientModule::Load(aClient);
    // Loading again first detaches from the interface of an earlier load.
    if (fViewGen) fViewGen->SetPartReader(nullptr, nullptr);
    ReleaseIntf(fViewGen);
    if (!Ask(aClient, clientlib::kViewGeneratorGuid, fViewGen)) DependencyError(clientlib::kViewGeneratorGuid);
    fViewGen->SetPartReader(&PartReady, this);
}

void TLettrixViewGenerator::Stop() {
    TLettrixClientModule::Stop();
    // Requests still open are aborted here, while the interface itself is kept until Unload.
    fRequests.AbortAll();
}

void TLettrixViewGenerator::Unload() {
    TLettrixClientModule::Unload();
    if (fViewGen) fViewGen->SetPartReader(nullptr, nullptr);
    ReleaseIntf(fViewGen);
    // Taken after the part reader is withdrawn, so half-read replies are dropped last.
    std::lock_guard<std::mutex> guard(fPartsLock);
    fParts.clear();
}

size_t TLettrixViewGenerator::PartsInProgress() {
    std::lock_guard<std::mutex> guard(fPartsLock);
    return fParts.size();
}

std::shared_ptr<TLettrixViewGenerator::TPartsRead> TLettrixViewGenerator::TakeParts(uint32_t aRequestId) {
    std::lock_guard<std::mutex> guard(fPartsLock);
    auto found = fParts.find(aRequestId);
    if (found == fParts.end()) return nullptr;
    // The entry leaves the map but the rows live on in the returned pointer, so the caller can
    // work on them without the lock.
    std::shared_ptr<TPartsRead> parts = std::move(found->second);
    fParts.erase(found);
    return parts;
}

void TLettrixViewGenerator::PartReady(void* aSelf, uint32_t aRequestId, clientlib::TViewPartEvent aEvent,
                                      uint32_t aFrom, const uint8_t* aStatic, uint32_t aStaticSize,
                                      const uint8_t* aDynamic, uint32_t aDynamicSize, uint32_t aRows) {
    // aSelf is the pointer that Load registered together with this function.
    auto& self = *static_cast<TLettrixViewGenerator*>(aSelf);
    if (aEvent == clientlib::vpeDrop) {
        self.TakeParts(aRequestId);
        return;
    }
    if (aEvent == clientlib::vpeWhole) {
        // aFrom means two things: here it is the id of the request whose parts were read, for a
        // part it is 0 on the first one.
        std::unique_lock<std::mutex> guard(self.fPartsLock);
        auto from = self.fParts.find(aFrom);
        if (from == self.fParts.end()) return;
        if (aRequestId == aFrom) {
            // The reader of its parts is done with it: the ranking ends here, off the main thread.
            std::shared_ptr<TPartsRead> whole = from->second;
            // The shared pointer keeps the rows alive from here on, even if the entry is taken out
            // of the map meanwhile. Ranking without the lock lets other replies go on.
            guard.unlock();
            std::vector<uint32_t> tie, order;
            whole->Ties->Finish(*whole->Data, tie, order);
            whole->Data->SetTies(std::move(tie), std::move(order));
            // Set last, since RequestReady throws away parts that are not whole.
            whole->Whole = true;
            return;
        }
        // An older equal request answered by the same reply gets rows of its own.
        auto copy = std::make_shared<TPartsRead>();
        // The copy must be made before RequestReady takes the source entry; after that the lookup
        // above finds nothing. Separate rows are needed because each RequestReady moves its rows
        // out.
        copy->Data = from->second->Data->Copy();
        copy->Info = from->second->Info->Copy();
        copy->DataStopped = from->second->DataStopped;
        copy->InfoFault = from->second->InfoFault;
        copy->Whole = true;
        self.fParts[aRequestId] = std::move(copy);
        return;
    }
    // A reply nobody waits for any more is not read: it is dropped unread when it comes whole.
    if (self.fRequests.Unwanted(aRequestId)) {
        self.TakeParts(aRequestId);
        return;
    }
    std::shared_ptr<TPartsRead> parts;
    {
        std::lock_guard<std::mutex> guard(self.fPartsLock);
        // The index operator makes an empty entry for an unknown id, which is why a stray later
        // part has to be erased again below.
        std::shared_ptr<TPartsRead>& held = self.fParts[aRequestId];
        // The first part starts the reply (over); a later one without it is no part of any.
        if (aFrom == 0) {
            held = std::make_shared<TPartsRead>();
            held->Ties = std::make_unique<TTieRanker>();
        }
        if (!held) {
            self.fParts.erase(aRequestId);
            return;
        }
        // This second reference keeps the reply alive while it is read outside the lock.
        parts = held;
    }
    // As ReadFontView reads the joined grids: the font rows up to a fault, the info rows raising
    // theirs once the reply is delivered.
    // A part is a few MB: each grid is read in one stretch, the two side by side.
    auto readInfo = [&] {
        // After a fault later parts are skipped, so the first fault is the one kept. A size of 0
        // means this part brings no info rows.
        if (parts->InfoFault || aDynamicSize == 0) return;
        try {
            if (aFrom == 0)
                parts->Info->DeSerializeInStretches(aDynamic, aDynamicSize, 1);
            else
                parts->Info->AppendRows(aDynamic, aDynamicSize, aRows, 1);
        } catch (...) {
            // Caught here because an exception that leaves a thread's function ends the program.
            // RequestReady raises it again.
            parts->InfoFault = std::current_exception();
        }
    };
    // Declared outside the try block so that it can be joined after the font rows are read.
    std::thread info;
    try {
        info = std::thread(readInfo);
    } catch (const std::system_error&) {
        readInfo(); // no thread to be had: one after the other
    }
    // A reader that returns false stops the font rows for good: if part 2 fails, part 3 is not
    // appended, and the rows before the fault stay.
    if (!parts->DataStopped) {
        parts->DataStopped = aFrom == 0 ? !parts->Data->DeSerializeInStretches(aStatic, aStaticSize, 1)
                                        : !parts->Data->AppendRows(aStatic, aStaticSize, aRows, 1);
        // Also runs for the part that stopped, so the rows it did deliver take part in the
        // ranking.
        parts->Ties->Add(*parts->Data);
    }
    // The lambda refers to this call's locals and to the caller's buffers, so the thread must end
    // before the function returns.
    if (info.joinable()) info.join();
}

// Common path of the request methods. aFontView decides how RequestReady reads the reply: as font
// data with info rows, or as plain result sets.
int32_t TLettrixViewGenerator::MakeRequest(
    TViewGeneratorReadyCallBack aCallBack, const std::string& aName, const TViewParams& aParams,
    const std::function<int32_t(clientlib::IGlyphraneViewGenerator&)>& aCall, bool aFontView) {
    if (!fViewGen) throw ELettrixClientModuleException("TLettrixViewGenerator has no view generator interface");
    auto request = std::make_unique<TViewGeneratorRequest>();
    request->CallBack = aCallBack;
    request->Name = aName;
    request->Params = aParams;
    request->FontView = aFontView;
    // The lambdas capture by reference, including the callers' UTF-16 strings, so they are valid
    // only until Request returns.
    return fRequests.Request(std::move(request), [&] { return aCall(*fViewGen); });
}

namespace {
// The section travels in the first parameter byte and comes back to the receiver in fParams.
TViewParams SectionParams(uint8_t aSection) {
    TViewParams params;
    params.BParams[0] = aSection;
    return params;
}
} // namespace

int32_t TLettrixViewGenerator::CompileView(const std::string& aName, const std::string& aSource,
                                           TViewGeneratorReadyCallBack aCallBack) {
    const std::u16string name = foundation::Utf8ToUtf16(aName), source = foundation::Utf8ToUtf16(aSource);
    return MakeRequest(
        aCallBack, aName, TViewParams(),
        [&](auto& aGen) { return aGen.CompileView(&RequestReady, this, name.c_str(), source.c_str()); },
        true);
}

int32_t TLettrixViewGenerator::DeleteView(TViewGeneratorReadyCallBack aCallBack, const std::string& aName) {
    const std::u16string name = foundation::Utf8ToUtf16(aName);
    return MakeRequest(aCallBack, aName, SectionParams(tglUser),
                       [&](auto& aGen) { return aGen.DeleteView(&RequestReady, this, name.c_str()); });
}

int32_t TLettrixViewGenerator::RequestActiveView(TViewGeneratorReadyCallBack aCallBack) {
    // A name in percent signs stands in where the request has no view name; the receiver gets it
    // as the view's name.
    return MakeRequest(
        aCallBack, "%active%", TViewParams(),
        [&](auto& aGen) { return aGen.RequestActiveView(&RequestReady, this); }, true);
}

int32_t TLettrixViewGenerator::RequestGroupView(TViewGeneratorReadyCallBack aCallBack, int32_t aGroupId,
                                                bool aRecursive) {
    // The group and the recursive flag are stored as well as sent, so that the receiver can tell
    // which group a reply belongs to.
    TViewParams params;
    params.SetDWParams(0, uint32_t(aGroupId));
    params.BParams[4] = aRecursive ? 1 : 0;
    return MakeRequest(
        aCallBack, "%group%", params,
        [&](auto& aGen) { return aGen.RequestGroupView(&RequestReady, this, aGroupId, aRecursive); }, true);
}

int32_t TLettrixViewGenerator::RequestNamedView(TViewGeneratorReadyCallBack aCallBack, const std::string& aName) {
    const std::u16string name = foundation::Utf8ToUtf16(aName);
    return MakeRequest(
        aCallBack, aName, TViewParams(),
        [&](auto& aGen) { return aGen.RequestNamedView(&RequestReady, this, name.c_str()); }, true);
}

int32_t TLettrixViewGenerator::RequestViewList(TViewGeneratorReadyCallBack aCallBack, TViewGeneratorList aSection) {
    return MakeRequest(aCallBack, "%viewlist%", SectionParams(aSection), [&](auto& aGen) {
        return aGen.RequestViewList(&RequestReady, this, uint8_t(aSection));
    });
}

int32_t TLettrixViewGenerator::RequestViewSource(TViewGeneratorReadyCallBack aCallBack, const std::string& aName) {
    const std::u16string name = foundation::Utf8ToUtf16(aName);
    return MakeRequest(aCallBack, aName, TViewParams(),
                       [&](auto& aGen) { return aGen.RequestViewSource(&RequestReady, this, name.c_str()); });
}

int32_t TLettrixViewGenerator::RequestResErrorView(TViewGeneratorReadyCallBack aCallBack) {
    return MakeRequest(aCallBack, "%reserror%", TViewParams(),
                       [&](auto& aGen) { return aGen.RequestResErrorView(&RequestReady, this); });
}

int32_t TLettrixViewGenerator::RenameView(TViewGeneratorReadyCallBack aCallBack, const std::string& aOldName,
                                          const std::string& aNewName) {
    const std::u16string oldName = foundation::Utf8ToUtf16(aOldName), newName = foundation::Utf8ToUtf16(aNewName);
    // The request carries the new name, so the receiver sees the view under the name it is to
    // have.
    return MakeRequest(aCallBack, aNewName, SectionParams(tglUser), [&](auto& aGen) {
        return aGen.RenameView(&RequestReady, this, oldName.c_str(), newName.c_str());
    });
}

void TLettrixViewGenerator::AbortRequests(const TViewGeneratorReadyCallBack& aCallback) {
    fRequests.AbortRequests(aCallback);
}

// Called by the generator once per reply, with up to three serialized grids: static rows, dynamic
// rows and tags.
void TLettrixViewGenerator::RequestReady(void* aSelf, uint32_t aViewID, const uint8_t* aSet1, const uint8_t* aSet2,
                                         const uint8_t* aSet3, uint32_t aSet1Size, uint32_t aSet2Size,
                                         uint32_t aSet3Size) {
    auto& self = *static_cast<TLettrixViewGenerator*>(aSelf);
    // A reply read part by part comes without its grids.
    std::shared_ptr<TPartsRead> parts = self.TakeParts(aViewID);
    // Gathered parts count only if they were finished and the reply brings neither of the first
    // two grids. Otherwise they are dropped and the grids passed in are read.
    if (parts && (!parts->Whole || aSet1Size > 0 || aSet2Size > 0)) parts.reset();
    self.fRequests.Ready(
        aViewID, "View ready that was not requested??", "TViewGenerator.RequestReady", true,
        TReplyDisposal::rdGarbageCollector,
        [&](TViewGeneratorRequest& aRequest) {
            auto parms = std::make_unique<TLettrixViewGeneratorReadyParms>(&self, aRequest.Name,
                                                                           int32_t(aRequest.ViewID));
            // An unreadable grid leaves its set empty; the reply is still delivered.
            if (aRequest.FontView && parts) {
                // Raised before anything is moved, so the sets made by the constructor stay empty,
                // as for a grid that cannot be read.
                if (parts->InfoFault) std::rethrow_exception(parts->InfoFault);
                parms->fFontData = std::move(parts->Data);
                parms->fStaticFromFontData = parms->fFontView = true;
                // The constructor's empty set is replaced by the gathered one, and release passes
                // ownership to the bare pointer.
                delete parms->fDynamicSet;
                parms->fDynamicSet = parts->Info.release();
            } else if (aRequest.FontView) {
                parms->fFontData = std::make_unique<TFontDataSet>();
                parms->fStaticFromFontData = parms->fFontView = true;
                ReadFontView(aSet1, aSet1Size, aSet2, aSet2Size, *parms->fFontData, *parms->fDynamicSet);
            } else {
                parms->fStaticSet->DeSerialize(aSet1, aSet1Size);
                // Only the first grid is read unconditionally; a reply without dynamic rows or
                // tags leaves those sets empty.
                if (aSet2Size > 0) parms->fDynamicSet->DeSerialize(aSet2, aSet2Size);
            }
            if (aSet3Size > 0) parms->fTagSet->DeSerialize(aSet3, aSet3Size);
            parms->fParams = aRequest.Params;
            return parms;
        },
        [&](TLettrixViewGeneratorReadyParms& aParms, TViewGeneratorRequest& aRequest) {
            // fKeepSets is handed over with the call because it decides afterwards, in the
            // parameters' destructor, who frees the sets.
            self.fRequests.CallReceiver(aRequest, aParms, aParms.fKeepSets);
        });
}

} // namespace app
