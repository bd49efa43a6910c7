#include "platform/messages.h"

#include "platform/system.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <strings.h>
#include <sys/file.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

std::mutex gBootLock;
std::optional<std::string> gBootOverride;

struct TAtomEntry {
    uint16_t Atom = 0;
    uint32_t Count = 0;
    std::string Name;
};

constexpr uint16_t kFirstAtom = 0xC000;
constexpr size_t kMaxAtomName = 255;

// The table file, opened and locked for one operation.
class TAtomTable {
public:
    TAtomTable() {
        std::string run = MachineRoot() + "/run";
        if (!ForceFolder(run, 0700)) return;
        fFd = open((run + "/atoms.tbl").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fFd < 0) return;
        while (flock(fFd, LOCK_EX) != 0)
            if (errno != EINTR) {
                close(fFd);
                fFd = -1;
                return;
            }
        Load();
    }
    ~TAtomTable() {
        if (fFd >= 0) close(fFd); // releases the lock
    }
    bool Ok() const { return fFd >= 0; }
    std::vector<TAtomEntry>& Entries() { return fEntries; }

    bool Save() {
        std::string text = "boot " + fBoot + "\n";
        for (const TAtomEntry& e : fEntries)
            text += std::to_string(e.Atom) + " " + std::to_string(e.Count) + " " + e.Name + "\n";
        if (ftruncate(fFd, 0) != 0 || lseek(fFd, 0, SEEK_SET) != 0) return false;
        size_t done = 0;
        while (done < text.size()) {
            ssize_t n = write(fFd, text.data() + done, text.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            done += size_t(n);
        }
        return true;
    }

private:
    void Load() {
        fBoot = BootId();
        std::string text;
        char buffer[4096];
        for (;;) {
            ssize_t n = read(fFd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            text.append(buffer, size_t(n));
            if (text.size() > (1u << 22)) break; // never a table of this size: stop reading
        }
        size_t pos = 0;
        bool first = true;
        while (pos < text.size()) {
            size_t end = text.find('\n', pos);
            if (end == std::string::npos) end = text.size();
            std::string line = text.substr(pos, end - pos);
            pos = end + 1;
            if (first) {
                first = false;
                // A table of another boot is empty for this one.
                if (line != "boot " + fBoot) return;
                continue;
            }
            unsigned atom = 0;
            unsigned long count = 0;
            int used = 0;
            if (std::sscanf(line.c_str(), "%u %lu %n", &atom, &count, &used) != 2 || used <= 0) continue;
            if (atom < kFirstAtom || atom > 0xFFFF || count == 0) continue;
            TAtomEntry entry;
            entry.Atom = uint16_t(atom);
            entry.Count = uint32_t(count);
            entry.Name = line.substr(size_t(used));
            if (entry.Name.empty()) continue;
            fEntries.push_back(std::move(entry));
        }
    }

    int fFd = -1;
    std::string fBoot;
    std::vector<TAtomEntry> fEntries;
};

TAtomEntry* FindByName(std::vector<TAtomEntry>& aEntries, const std::string& aName) {
    for (TAtomEntry& e : aEntries)
        if (strcasecmp(e.Name.c_str(), aName.c_str()) == 0) return &e;
    return nullptr;
}

bool ValidName(const std::string& aName) {
    return !aName.empty() && aName.size() <= kMaxAtomName && aName.find('\n') == std::string::npos &&
           aName.find('\0') == std::string::npos;
}

} // namespace

std::string BootId() {
    {
        std::lock_guard<std::mutex> guard(gBootLock);
        if (gBootOverride) return *gBootOverride;
    }
    std::string id;
    if (FILE* f = std::fopen("/proc/sys/kernel/random/boot_id", "re")) {
        char line[128] = {};
        if (std::fgets(line, sizeof line, f)) id = line;
        std::fclose(f);
    }
    while (!id.empty() && (id.back() == '\n' || id.back() == ' '))
        id.pop_back();
    return id.empty() ? "unknown" : id;
}

void OverrideBootId(std::optional<std::string> aBootId) {
    std::lock_guard<std::mutex> guard(gBootLock);
    gBootOverride = std::move(aBootId);
}

uint16_t GlobalAddAtom(const std::string& aName) {
    if (!ValidName(aName)) return 0;
    TAtomTable table;
    if (!table.Ok()) return 0;
    auto& entries = table.Entries();
    if (TAtomEntry* e = FindByName(entries, aName)) {
        ++e->Count;
        return table.Save() ? e->Atom : 0;
    }
    for (uint32_t atom = kFirstAtom; atom <= 0xFFFF; ++atom) {
        bool used = false;
        for (const TAtomEntry& e : entries)
            if (e.Atom == atom) used = true;
        if (used) continue;
        entries.push_back(TAtomEntry{uint16_t(atom), 1, aName});
        return table.Save() ? uint16_t(atom) : 0;
    }
    return 0; // table full
}

uint16_t GlobalFindAtom(const std::string& aName) {
    if (!ValidName(aName)) return 0;
    TAtomTable table;
    if (!table.Ok()) return 0;
    TAtomEntry* e = FindByName(table.Entries(), aName);
    return e ? e->Atom : 0;
}

bool GlobalDeleteAtom(uint16_t aAtom) {
    TAtomTable table;
    if (!table.Ok()) return false;
    auto& entries = table.Entries();
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].Atom != aAtom) continue;
        if (--entries[i].Count == 0) entries.erase(entries.begin() + long(i));
        return table.Save();
    }
    return false;
}

} // namespace platform
