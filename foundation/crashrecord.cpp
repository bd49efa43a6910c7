/*
 * Carries the facts of a dying process to a second process as a tagged byte stream and turns them
 * there into a saved report. ReportFatalSignal checks the limits, starts the watcher and streams
 * header, frames, text and slot tables through gWriter. In the watcher, SaveReportFromRecord reads
 * the stream to its end, ParseRecord sorts it into a TRecord, and ReportContent joins that with
 * the watcher's own facts and the dying process's /proc entries. Structs travel as raw bytes, so
 * both ends must agree on their layout.
 */
#include "foundation/crashrecord.h"

#include "foundation/errorreport.h"
#include "foundation/threadlist.h"
#include "platform/crash.h"

#include <cerrno>
#include <fstream>
#include <map>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace foundation::crashrecord {

std::atomic<int64_t> gStartDateMs{0};
std::atomic<int64_t> gBuildDateMs{0};
std::atomic<int> gReportCount{0};
std::atomic<bool> gNoWatcher{false};

namespace {

constexpr char kMagic[8] = {'C', 'V', 'C', 'R', 'E', 'C', '1', '\n'};

enum TTag : uint32_t {
    tagHeader = 1,
    tagFrames = 2,
    tagReportText = 3,
    tagBreadcrumb = 4,
    tagDBLock = 5,
    tagThread = 6,
};

// Written as raw bytes: four 4-byte fields, then four 8-byte ones, 48 bytes with no padding.
// ParseRecord refuses a record whose header has another size.
struct THeader {
    int32_t Pid;
    uint32_t ThreadId;
    int32_t Signal;
    int32_t ErrorCount;
    uint64_t Address;
    int64_t TimeMs;
    int64_t StartDateMs;
    int64_t BuildDateMs;
};

// Static: the tables must exist before any constructor runs and outlive every destructor.
constinit TBreadcrumbTable gBreadcrumbs;
constinit TDBLockTable gDBLocks;
constinit TThreadTable gThreads;

// Buffered write(2) into reserved memory.
class TRecordWriter {
public:
    void Start(int aFd) {
        fFd = aFd;
        fLength = 0;
        Bytes(kMagic, sizeof kMagic);
    }
    // A field is a 4-byte tag, a 4-byte length and the data; the header thus takes 4 + 4 + 48 = 56
    // bytes.
    void Field(uint32_t aTag, const void* aData, uint32_t aLength) {
        Bytes(&aTag, sizeof aTag);
        Bytes(&aLength, sizeof aLength);
        Bytes(aData, aLength);
    }
    // The insertion order goes in front of the slot as the first 8 bytes of the data, and the
    // length counts both; TakeSlot relies on this.
    template <class T>
    void Slot(uint32_t aTag, const T& aSlot, uint64_t aOrder) {
        uint32_t length = uint32_t(sizeof aOrder + sizeof aSlot);
        Bytes(&aTag, sizeof aTag);
        Bytes(&length, sizeof length);
        Bytes(&aOrder, sizeof aOrder);
        Bytes(&aSlot, sizeof aSlot);
    }
    void Flush() {
        const char* data = fBuffer;
        size_t left = fLength;
        while (left > 0) {
            ssize_t n = write(fFd, data, left);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break; // the watcher is gone; what is left is lost
            data += n;
            left -= size_t(n);
        }
        // Emptied even after a failed write: with the buffer still full, Bytes would copy 0 bytes
        // a round and never end.
        fLength = 0;
    }

private:
    void Bytes(const void* aData, size_t aLength) {
        auto* bytes = static_cast<const char*>(aData);
        while (aLength > 0) {
            if (fLength == sizeof fBuffer) Flush();
            size_t part = std::min(aLength, sizeof fBuffer - fLength);
            std::memcpy(fBuffer + fLength, bytes, part);
            fLength += part;
            bytes += part;
            aLength -= part;
        }
    }
    int fFd = -1;
    size_t fLength = 0;
    char fBuffer[8192];
};

// The writer and the three copies are static so that their bulk stays off the failing thread's
// stack; they serve one crash report at a time.
TRecordWriter gWriter;
TBreadcrumbSlot gBreadcrumbCopy;
TDBLockSlot gDBLockCopy;
TThreadSlot gThreadCopy;
// An environment entry in the form name=value; its name must stay equal to kWatcherVariable.
char gMarker[] = "CORVANE_CRASH_WATCHER=1";

// Goes through all N slots by position; free ones and those that Read cannot copy whole are
// skipped.
template <class T, size_t N>
void WriteTable(const TSlotTable<T, N>& aTable, uint32_t aTag, T& aCopy) {
    for (size_t i = 0; i < N; ++i) {
        uint64_t order = 0;
        if (aTable.Read(i, aCopy, order)) gWriter.Slot(aTag, aCopy, order);
    }
}

// The dying process's facts that a report lists and the watcher cannot see.
struct TRecord {
    THeader Header{};
    std::vector<void*> Frames;
    std::string ReportText;
    std::map<uint64_t, TBreadcrumbSlot> Breadcrumbs; // by insertion order
    std::map<uint64_t, TDBLockSlot> DBLocks;
    std::map<uint64_t, TThreadSlot> Threads;
};

// Blocks until the writing end is closed, since only end of file gives true; what arrived before
// an error stays in aBytes.
bool ReadAll(int aFd, std::string& aBytes) {
    char buffer[65536];
    for (;;) {
        ssize_t n = read(aFd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        aBytes.append(buffer, size_t(n));
    }
}

// Copies with memcpy because the bytes in the record need not be aligned for T. A wrong size gives
// false, which ParseRecord ignores, so that one slot is dropped and the rest kept.
template <class T>
bool TakeSlot(std::string_view aData, std::map<uint64_t, T>& aInto) {
    uint64_t order = 0;
    if (aData.size() != sizeof order + sizeof(T)) return false;
    std::memcpy(&order, aData.data(), sizeof order);
    T slot;
    std::memcpy(static_cast<void*>(&slot), aData.data() + sizeof order, sizeof slot);
    aInto[order] = slot;
    return true;
}

// Needs the magic and a header of the right size; everything else may be missing. Fields may come
// in any order, and unknown tags are stepped over by their length.
bool ParseRecord(const std::string& aBytes, TRecord& aRecord) {
    if (aBytes.size() < sizeof kMagic || std::memcmp(aBytes.data(), kMagic, sizeof kMagic) != 0) return false;
    bool hasHeader = false;
    size_t at = sizeof kMagic;
    while (at + 8 <= aBytes.size()) {
        uint32_t tag = 0, length = 0;
        std::memcpy(&tag, aBytes.data() + at, 4);
        std::memcpy(&length, aBytes.data() + at + 4, 4);
        at += 8;
        // The position never exceeds the size here, so the subtraction cannot wrap: a length of 48
        // with 20 bytes left ends the loop.
        if (length > aBytes.size() - at) break; // cut short: keep what arrived whole
        std::string_view data(aBytes.data() + at, length);
        at += length;
        switch (tag) {
        case tagHeader:
            if (length != sizeof(THeader)) return false;
            std::memcpy(&aRecord.Header, data.data(), sizeof(THeader));
            hasHeader = true;
            break;
        case tagFrames:
            // Whole addresses only: with 8-byte pointers a length of 20 gives 2 frames.
            aRecord.Frames.resize(length / sizeof(void*));
            std::memcpy(aRecord.Frames.data(), data.data(), aRecord.Frames.size() * sizeof(void*));
            break;
        case tagReportText:
            aRecord.ReportText.assign(data);
            break;
        case tagBreadcrumb:
            TakeSlot(data, aRecord.Breadcrumbs);
            break;
        case tagDBLock:
            TakeSlot(data, aRecord.DBLocks);
            break;
        case tagThread:
            TakeSlot(data, aRecord.Threads);
            break;
        default:
            break;
        }
    }
    return hasHeader;
}

TClockTime FromMs(int64_t aMs) {
    return TClockTime(std::chrono::milliseconds(aMs));
}

// "Name:   value" of /proc/<pid>/status, empty when absent.
std::string StatusField(int aPid, const std::string& aName) {
    std::ifstream status("/proc/" + std::to_string(aPid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(aName + ":", 0) == 0) return line.substr(aName.size() + 1);
    return std::string();
}

// The kernel separates arguments with zero bytes, so empty ones are kept; the first entry is the
// program itself.
std::vector<std::string> CommandLine(int aPid) {
    std::ifstream in("/proc/" + std::to_string(aPid) + "/cmdline", std::ios::binary);
    std::vector<std::string> arguments;
    std::string argument;
    while (std::getline(in, argument, '\0'))
        arguments.push_back(argument);
    return arguments;
}

TThreadObject ThreadRow(const TThreadSlot& aSlot) {
    TThreadObject row;
    row.ThreadId = aSlot.ThreadId;
    row.ThreadName = aSlot.Name.Get();
    row.ThreadState = TThreadExWaitState(aSlot.State);
    row.LastStateChange = FromMs(aSlot.StateMs);
    row.ThreadStateInfo = aSlot.StateInfo.Get();
    row.ThreadBlocked = aSlot.Blocked;
    row.LastBlockedChange = FromMs(aSlot.BlockedMs);
    row.ThreadBlockedInfo = aSlot.BlockedInfo.Get();
    return row;
}

TReportContent ReportContent(const TRecord& aRecord) {
    const THeader& h = aRecord.Header;
    TReportContent r;
    TReportSources sources = ReportSources();
    r.Computer = sources.Computer();
    r.Application = sources.Application();
    // The watcher runs the same program file; what only the dying process knows comes from it.
    r.Application.Params.clear();
    std::vector<std::string> arguments = CommandLine(h.Pid);
    if (arguments.size() > 1) r.Application.Params.assign(arguments.begin() + 1, arguments.end());
    // Its allocator cannot be asked any more: its anonymous resident memory stands for it.
    r.Application.AllocatedBytes = std::strtoull(StatusField(h.Pid, "RssAnon").c_str(), nullptr, 10) * 1024;
    r.Application.Debugger = std::strtol(StatusField(h.Pid, "TracerPid").c_str(), nullptr, 10) != 0;

    r.BuildDate = FromMs(h.BuildDateMs);
    r.StartDate = FromMs(h.StartDateMs);
    r.Now = FromMs(h.TimeMs);
    r.Address = uintptr_t(h.Address);
    r.Source = rsStoreException;
    r.ErrorCount = h.ErrorCount;

    std::string frames = platform::CrashFramesText(h.Pid, aRecord.Frames.data(), int(aRecord.Frames.size()));
    std::string message = aRecord.ReportText;
    size_t stack = message.find("Call stack:\n");
    // The marker is 12 characters long with its line break, so the text up to and including it
    // stays and the rest gives way to the frames. Without the marker the message is kept as it is.
    if (stack != std::string::npos) message = message.substr(0, stack + 12) + frames;
    r.Message = CrLfText(message);
    // Without frames only the 22-character heading is left, and BuildReportLines leaves out a call
    // stack of 64 units or fewer.
    r.CallStack = CrLfText("GetCallStackMadExcept:\n" + frames);

    // The map runs from the lowest order to the highest, so rows appear oldest first and a later
    // row with the same thread id replaces the name found before.
    for (const auto& [order, slot] : aRecord.Threads) {
        TThreadObject row = ThreadRow(slot);
        r.ThreadLines.push_back(threadlist::ThreadLine(row));
        if (row.ThreadId == h.ThreadId) { // the newest row of the failing thread
            r.HasThread = true;
            r.ThreadName = row.ThreadName;
            r.ThreadId = row.ThreadId;
        }
    }
    for (const auto& [order, slot] : aRecord.Breadcrumbs)
        r.Breadcrumbs.emplace_back(slot.Name.Get(), slot.Value.Get(), FromMs(slot.CreatedMs),
                                   FromMs(slot.ModifiedMs), slot.Counter);
    for (const auto& [order, slot] : aRecord.DBLocks)
        r.DBLocks.emplace_back(slot.Name.Get(), slot.FullAccess, slot.ThreadId, FromMs(slot.CreatedMs),
                               slot.Marked ? std::optional<TClockTime>(FromMs(slot.DeletedMs)) : std::nullopt);
    return r;
}

} // namespace

TBreadcrumbTable& Breadcrumbs() {
    return gBreadcrumbs;
}
TDBLockTable& DBLocks() {
    return gDBLocks;
}
TThreadTable& Threads() {
    return gThreads;
}

int64_t TimeMs(std::chrono::system_clock::time_point aTime) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(aTime.time_since_epoch()).count();
}

bool ReportFatalSignal(const platform::TCrashInfo& aInfo) {
    // Tested first, so that a false return leaves the report count untouched.
    if (gNoWatcher.load()) return false;
    if (gStartDateMs.load() > gBuildDateMs.load() + kReportDaysMs) return true;
    // fetch_add returns the old value, so count is 1 for the first report; the tenth is still
    // written, the eleventh is not.
    int count = gReportCount.fetch_add(1) + 1;
    if (count > kMaxReports) return true;

    platform::TCrashWatcher watcher;
    if (!platform::StartCrashWatcher(gMarker, watcher)) return true;
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    THeader header{};
    header.Pid = int32_t(getpid());
    header.ThreadId = aInfo.ThreadId;
    header.Signal = aInfo.Signal;
    header.ErrorCount = count;
    header.Address = uint64_t(uintptr_t(aInfo.Address));
    header.TimeMs = int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
    header.StartDateMs = gStartDateMs.load();
    header.BuildDateMs = gBuildDateMs.load();

    gWriter.Start(watcher.RecordFd);
    gWriter.Field(tagHeader, &header, sizeof header);
    gWriter.Field(tagFrames, aInfo.Frames, uint32_t(aInfo.FrameCount > 0 ? aInfo.FrameCount : 0) * sizeof(void*));
    gWriter.Field(tagReportText, aInfo.ReportText, uint32_t(std::strlen(aInfo.ReportText)));
    WriteTable(gBreadcrumbs, tagBreadcrumb, gBreadcrumbCopy);
    WriteTable(gDBLocks, tagDBLock, gDBLockCopy);
    WriteTable(gThreads, tagThread, gThreadCopy);
    // The last part, up to 8192 bytes, is still in the buffer and must go out before the watcher
    // is finished.
    gWriter.Flush();
    platform::FinishCrashWatcher(watcher);
    return true;
}

// Gives an empty path when reading fails, the magic or header is missing, or the file cannot be
// saved.
std::string SaveReportFromRecord(int aFd) {
    std::string bytes;
    TRecord record;
    if (!ReadAll(aFd, bytes) || !ParseRecord(bytes, record)) return std::string();
    TReportContent content = ReportContent(record);
    return SaveReportFile(TExceptionHandler::ReportFolder(), content.Application.ProductName,
                          ReportFileBytes(BuildReportLines(content)), [] { return std::chrono::system_clock::now(); });
}

} // namespace foundation::crashrecord
