/*
 * Keeps two things that processes share through files in the run folder: a table of counted names,
 * and a set of datagram sockets. An atom operation builds a TAtomTable, which locks and reads the
 * file; the operation works on the entries in memory and writes a change back before the lock
 * goes. A TMessageEndpoint binds one socket in the messages folder, where senders find it by its
 * file name. A packet is the message number in four bytes, lowest first, and then the data.
 * SendMessageTimeout also puts in the name of a short-lived endpoint of its own, to which
 * ReplyMessage sends the answer.
 */
#include "platform/messages.h"

#include "platform/system.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

// Guards gBootOverride, which one thread may set while another reads it through BootId.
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
    // An flock belongs to the open file and each operation opens its own, so this keeps out other
    // threads of the process as well as other processes. On failure fFd ends as -1; ask Ok()
    // before using or saving the entries.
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

    // Rewrites the whole file from the entries while the lock is held. Atom 0xC000 with two
    // references and the name Foo becomes the line "49152 2 Foo"; the name stands last because it
    // may hold spaces.
    bool Save() {
        std::string text = "boot " + fBoot + "\n";
        for (const TAtomEntry& e : fEntries)
            text += std::to_string(e.Atom) + " " + std::to_string(e.Count) + " " + e.Name + "\n";
        // Load left the file position behind what it read. Without the seek, the text would be
        // written there and leave a gap of zero bytes at the front.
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
    // Takes over only the lines that pass each check. A line that fails is passed over, and is
    // gone from the file after the next Save.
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
            // Returning on a foreign boot line leaves the entries empty and the file as it was;
            // the next Save replaces it under the current boot id.
            if (first) {
                first = false;
                // A table of another boot is empty for this one.
                if (line != "boot " + fBoot) return;
                continue;
            }
            unsigned atom = 0;
            unsigned long count = 0;
            int used = 0;
            // The blank before %n also takes the space after the count, so used is where the name
            // begins: 8 in "49152 2 Foo". sscanf does not count %n in its result, hence the 2.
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

// The pointer leads into aEntries and holds only until that vector grows or loses an entry. A
// match ignores case, so the table keeps the spelling of whoever added the name first.
TAtomEntry* FindByName(std::vector<TAtomEntry>& aEntries, const std::string& aName) {
    for (TAtomEntry& e : aEntries)
        if (strcasecmp(e.Name.c_str(), aName.c_str()) == 0) return &e;
    return nullptr;
}

// A line break would split the entry's line in the table file, and a zero byte would end the name
// early for the C string functions. The length limit counts bytes, not characters.
bool ValidName(const std::string& aName) {
    return !aName.empty() && aName.size() <= kMaxAtomName && aName.find('\n') == std::string::npos &&
           aName.find('\0') == std::string::npos;
}

} // namespace

// The lock covers only the override and is released before the file is read. The trailing line
// break has to go, because the id becomes part of the table's first line, which Load compares
// without its break.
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

// A known name only has its count raised; a new one takes the lowest free number, so with 0xC000
// and 0xC002 in use it gets 0xC001. The result is also 0 for a name that ValidName refuses and
// when all 16384 numbers are taken.
uint16_t GlobalAddAtom(const std::string& aName) {
    if (!ValidName(aName)) return 0;
    TAtomTable table;
    if (!table.Ok()) return 0;
    auto& entries = table.Entries();
    if (TAtomEntry* e = FindByName(entries, aName)) {
        ++e->Count;
        return table.Save() ? e->Atom : 0;
    }
    // The counter is wider than an atom: a 16-bit one would step from 0xFFFF to 0 and the loop
    // would not end.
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

// Takes the same exclusive lock as the changing operations but saves nothing, so the reference
// count stays as it is.
uint16_t GlobalFindAtom(const std::string& aName) {
    if (!ValidName(aName)) return 0;
    TAtomTable table;
    if (!table.Ok()) return 0;
    TAtomEntry* e = FindByName(table.Entries(), aName);
    return e ? e->Atom : 0;
}

uint32_t RegisterWindowMessage(const std::string& aName) {
    // Registered messages share the atom table, as they do on the system the callers know.
    return GlobalAddAtom(aName);
}

// The number of an erased entry is free at once, and a later GlobalAddAtom may give it to another
// name.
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

// ---- Window messages ----

namespace {

// Limits the data alone; the message number and a reply name come on top of it.
constexpr size_t kMaxMessageData = 64 * 1024;

// Makes the folder on demand, as a sender may need it before any receiver has run. ForceFolder's
// result is not looked at here: a folder that is missing shows when the caller opens it or binds
// in it.
std::string MessageFolder() {
    std::string folder = MachineRoot() + "/run/messages";
    ForceFolder(folder, 0700);
    return folder;
}

// The name becomes a file name, so it may hold no slash, and refusing a leading dot rules out "."
// and "..". Full endpoint names such as "Edit.4321.0" are made of the same characters, which lets
// SendPacket and Receive check them here too.
bool ValidWindowClass(const std::string& aName) {
    if (aName.empty() || aName.size() > 64 || aName[0] == '.') return false;
    for (char c : aName) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                  c == '-' || c == '.';
        if (!ok) return false;
    }
    return true;
}

// The path must leave room for its closing zero byte, which the copy of size() + 1 bytes brings
// along. With the 108 bytes of Linux's sun_path that means at most 107.
bool FillAddress(const std::string& aPath, sockaddr_un& aAddress) {
    if (aPath.size() >= sizeof(aAddress.sun_path)) return false;
    std::memset(&aAddress, 0, sizeof aAddress);
    aAddress.sun_family = AF_UNIX;
    std::memcpy(aAddress.sun_path, aPath.c_str(), aPath.size() + 1);
    return true;
}

// Sends to every endpoint file whose name begins with aPrefix ("" for all); removes the files of
// endpoints whose process has gone.
int SendToEndpoints(const std::string& aPrefix, uint32_t aMsg, const std::string& aData) {
    if (aData.size() > kMaxMessageData) return 0;
    std::string folder = MessageFolder();
    DIR* dir = opendir(folder.c_str());
    if (!dir) return 0;
    // The names are gathered first, so that removing dead files further down does not change the
    // folder while readdir walks it.
    std::vector<std::string> targets;
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        if (aPrefix.empty() || name.compare(0, aPrefix.size(), aPrefix) == 0)
            targets.push_back(folder + "/" + name);
    }
    closedir(dir);
    int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    std::string packet(4, '\0');
    for (int i = 0; i < 4; ++i)
        packet[i] = char((aMsg >> (8 * i)) & 0xFF);
    packet += aData;
    int reached = 0;
    for (const std::string& path : targets) {
        sockaddr_un address;
        if (!FillAddress(path, address)) continue;
        // MSG_DONTWAIT keeps a receiver with a full queue from holding up the others; it just does
        // not count as reached. ECONNREFUSED means the file is there but no socket is bound to it
        // any more, so the file can go.
        ssize_t sent = sendto(fd, packet.data(), packet.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
                              reinterpret_cast<sockaddr*>(&address), sizeof address);
        if (sent == ssize_t(packet.size()))
            ++reached;
        else if (errno == ECONNREFUSED)
            unlink(path.c_str());
    }
    close(fd);
    return reached;
}

// Tells apart the endpoints that one process opens for the same class.
std::atomic<unsigned> gEndpointCounter{0};

// The flag of a message whose sender waits for an answer: the answer's endpoint name follows the
// message number, as a 16-bit length and the name.
constexpr uint32_t kReplyWanted = 0x80000000u;

// Sends to one endpoint by its full name, not by a prefix. The size limit allows for the largest
// data plus the message number, the 16-bit length and a reply name of 64 bytes.
bool SendPacket(const std::string& aName, const std::string& aPacket) {
    if (!ValidWindowClass(aName) || aPacket.size() > kMaxMessageData + 4 + 2 + 64) return false;
    const std::string path = MessageFolder() + "/" + aName;
    sockaddr_un address;
    if (!FillAddress(path, address)) return false;
    int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const ssize_t sent = sendto(fd, aPacket.data(), aPacket.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
                                reinterpret_cast<sockaddr*>(&address), sizeof address);
    const bool ok = sent == ssize_t(aPacket.size());
    if (!ok && errno == ECONNREFUSED) unlink(path.c_str());
    close(fd);
    return ok;
}

// The number goes lowest byte first, whatever the machine's own order: 0x004A becomes the bytes 4A
// 00 00 00. Receive puts it together the same way.
std::string MessageNumber(uint32_t aMsg) {
    std::string packet(4, '\0');
    for (int i = 0; i < 4; ++i)
        packet[i] = char((aMsg >> (8 * i)) & 0xFF);
    return packet;
}

} // namespace

// fFd is set only at the very end, so after any early return Valid() is false and the destructor
// removes no file. The file name is class, process id and counter, as in "Edit.4321.0".
TMessageEndpoint::TMessageEndpoint(const std::string& aWindowClass) {
    if (!ValidWindowClass(aWindowClass)) return;
    fPath = MessageFolder() + "/" + aWindowClass + "." + std::to_string(getpid()) + "." +
            std::to_string(gEndpointCounter.fetch_add(1));
    sockaddr_un address;
    if (!FillAddress(fPath, address)) return;
    int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    int on = 1;
    // A process that died may have left a file with the same process id and number, and bind fails
    // on a name that exists.
    unlink(fPath.c_str());
    // SO_PASSCRED makes the kernel attach the sender's ids to each datagram, and Receive drops a
    // message without them. It is set before bind, so no message can come in ahead of it.
    if (setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0 ||
        bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return;
    }
    // Other users may send (the receiver checks who did); only the owner may remove it.
    chmod(fPath.c_str(), 0622);
    fFd = fd;
}

TMessageEndpoint::~TMessageEndpoint() {
    if (fFd >= 0) {
        close(fFd);
        unlink(fPath.c_str());
    }
}

// A datagram that fails a check is dropped and the wait goes on, so an empty result means a
// time-out, a failed call or an endpoint that is not valid.
std::optional<TWindowMessage> TMessageEndpoint::Receive(int aTimeoutMs) {
    if (fFd < 0) return std::nullopt;
    std::vector<char> buffer(kMaxMessageData + 8);
    for (;;) {
        pollfd p{fFd, POLLIN, 0};
        int ready = poll(&p, 1, aTimeoutMs);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return std::nullopt;
        iovec io{buffer.data(), buffer.size()};
        // The CMSG macros read the headers in place, so the raw bytes need the alignment of a
        // cmsghdr.
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
        msghdr header{};
        header.msg_iov = &io;
        header.msg_iovlen = 1;
        header.msg_control = control;
        header.msg_controllen = sizeof control;
        ssize_t got = recvmsg(fFd, &header, MSG_DONTWAIT);
        if (got < 0) {
            // Another reader of the descriptor may have taken the datagram after poll reported it;
            // then wait again.
            if (errno == EAGAIN || errno == EINTR) continue;
            return std::nullopt;
        }
        const ucred* cred = nullptr;
        for (cmsghdr* c = CMSG_FIRSTHDR(&header); c; c = CMSG_NXTHDR(&header, c))
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_CREDENTIALS)
                cred = reinterpret_cast<const ucred*>(CMSG_DATA(c));
        // Without credentials, from another user, short or cut off: not ours to act on.
        if (!cred || (cred->uid != getuid() && cred->uid != 0) || got < 4 || (header.msg_flags & MSG_TRUNC))
            continue;
        TWindowMessage message;
        for (int i = 0; i < 4; ++i)
            message.Msg |= uint32_t(static_cast<unsigned char>(buffer[i])) << (8 * i);
        size_t dataStart = 4;
        // With the flag set, a length and a name follow the number. For "reply.4321.0" the length
        // bytes are 0C 00, the name fills bytes 6 to 17 and the data starts at 18. The sender
        // chose the length, so it is compared with got before the name is read.
        if (message.Msg & kReplyWanted) {
            message.Msg &= ~kReplyWanted;
            if (got < 6) continue;
            const size_t length = size_t(static_cast<unsigned char>(buffer[4])) |
                                  size_t(static_cast<unsigned char>(buffer[5])) << 8;
            if (6 + length > size_t(got)) continue;
            message.ReplyTo.assign(buffer.data() + 6, length);
            if (!ValidWindowClass(message.ReplyTo)) continue;
            dataStart = 6 + length;
        }
        message.Data.assign(buffer.data() + dataStart, size_t(got) - dataStart);
        message.SenderPid = cred->pid;
        message.SenderUid = cred->uid;
        return message;
    }
}

// An endpoint whose class name was refused has no path, and its name is empty.
std::string TMessageEndpoint::Name() const {
    const size_t slash = fPath.rfind('/');
    return slash == std::string::npos ? fPath : fPath.substr(slash + 1);
}

// Lists file names without trying the sockets, so a name may belong to a process that has gone;
// sending to it shows that. The order is that of text: "Edit.4321.10" comes before "Edit.4321.2".
std::vector<std::string> FindClassWindows(const std::string& aWindowClass) {
    std::vector<std::string> windows;
    if (!ValidWindowClass(aWindowClass)) return windows;
    const std::string prefix = aWindowClass + ".";
    DIR* dir = opendir(MessageFolder().c_str());
    if (!dir) return windows;
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.compare(0, prefix.size(), prefix) == 0 && name.size() > prefix.size())
            windows.push_back(name);
    }
    closedir(dir);
    std::sort(windows.begin(), windows.end());
    return windows;
}

// The endpoint for the answer lives only as long as this call, and its file goes on return. The
// top bit of a message number is kept for kReplyWanted, so an aMsg that has it set is refused.
std::optional<std::string> SendMessageTimeout(const std::string& aWindow, uint32_t aMsg,
                                              const std::string& aData, int aTimeoutMs) {
    if (aData.size() > kMaxMessageData || (aMsg & kReplyWanted)) return std::nullopt;
    TMessageEndpoint answers("reply");
    if (!answers.Valid()) return std::nullopt;
    const std::string name = answers.Name();
    std::string packet = MessageNumber(aMsg | kReplyWanted);
    packet += char(name.size() & 0xFF);
    packet += char((name.size() >> 8) & 0xFF);
    packet += name + aData;
    if (!SendPacket(aWindow, packet)) return std::nullopt;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(aTimeoutMs);
    for (;;) {
        // The time left is worked out anew in each round, because messages other than the answer
        // may have used up part of it.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        std::optional<TWindowMessage> answer = answers.Receive(int(left.count()));
        if (!answer) return std::nullopt;
        // A broadcast lands on this endpoint too, so a message with another number is passed over.
        if (answer->Msg == aMsg) return answer->Data;
    }
}

// Receive has cleared kReplyWanted from Msg, so the answer carries the plain number that
// SendMessageTimeout compares with, and does not ask for an answer in its turn.
bool ReplyMessage(const TWindowMessage& aMessage, const std::string& aAnswer) {
    if (aMessage.ReplyTo.empty() || aAnswer.size() > kMaxMessageData) return false;
    return SendPacket(aMessage.ReplyTo, MessageNumber(aMessage.Msg) + aAnswer);
}

// The dot closes the class name in the prefix: "Edit." does not match "Editor.4321.0".
int SendClassMessage(const std::string& aWindowClass, uint32_t aMsg, const std::string& aData) {
    if (!ValidWindowClass(aWindowClass)) return 0;
    return SendToEndpoints(aWindowClass + ".", aMsg, aData);
}

int BroadcastWindowMessage(uint32_t aMsg, const std::string& aData) {
    return SendToEndpoints(std::string(), aMsg, aData);
}

} // namespace platform
