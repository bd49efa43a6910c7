// The global atom table: names shared by every process of the machine, each with a 16-bit atom and
// a reference count. The table lives in run/ and belongs to the current boot: entries written
// before the machine last started count as absent, as the platform's table empties at a restart.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// The kernel's id of the current boot (/proc/sys/kernel/random/boot_id), or the override.
std::string BootId();
// Tests simulate a restart by giving another boot id; an empty value returns to the kernel's.
void OverrideBootId(std::optional<std::string> aBootId);

// Adds one reference to the atom of aName (case-insensitive), creating it when missing; the atom,
// or 0 when the table cannot be written.
uint16_t GlobalAddAtom(const std::string& aName);
// The atom of aName, or 0 when there is none in this boot's table.
uint16_t GlobalFindAtom(const std::string& aName);
// Drops one reference of the atom; the entry goes with its last one. False for an unknown atom.
bool GlobalDeleteAtom(uint16_t aAtom);

// The id of a registered window message: every process that registers aName gets the same id in
// this boot (0xC000 and up), 0 when the table cannot be written.
uint32_t RegisterWindowMessage(const std::string& aName);

// ---- Window messages ----
// A program that receives window messages listens on an endpoint named after its window class: a
// datagram socket in run/messages/. Sending to a class reaches every live endpoint of that class; a
// broadcast reaches every endpoint. Receivers act only on messages of their own user or root.

constexpr uint32_t WM_FONTCHANGE = 0x001D;
constexpr uint32_t WM_COPYDATA = 0x004A;

struct TWindowMessage {
    uint32_t Msg = 0;
    std::string Data;
    int SenderPid = 0;
    uint32_t SenderUid = 0;
    // Where a message sent with SendMessageTimeout waits for its answer; empty for other messages.
    std::string ReplyTo{};
};

class TMessageEndpoint {
public:
    // Listens for aWindowClass (letters, digits, '_', '-' and '.'); Valid() tells whether it could.
    explicit TMessageEndpoint(const std::string& aWindowClass);
    ~TMessageEndpoint();
    TMessageEndpoint(const TMessageEndpoint&) = delete;
    TMessageEndpoint& operator=(const TMessageEndpoint&) = delete;

    bool Valid() const { return fFd >= 0; }
    // For waiting on together with other descriptors.
    int Fd() const { return fFd; }
    // The next message of an allowed sender, waiting up to aTimeoutMs (-1: for ever); none on time-out.
    std::optional<TWindowMessage> Receive(int aTimeoutMs);
    // The endpoint's own name, as FindClassWindows gives it.
    std::string Name() const;

private:
    int fFd = -1;
    std::string fPath;
};

// Sends to every endpoint of the class; the number of endpoints reached.
int SendClassMessage(const std::string& aWindowClass, uint32_t aMsg, const std::string& aData = {});
// Sends to every endpoint; the number reached.
int BroadcastWindowMessage(uint32_t aMsg, const std::string& aData = {});

// The endpoints of a class, each by its name, in name order.
std::vector<std::string> FindClassWindows(const std::string& aWindowClass);
// Sends to the one endpoint aWindow and waits up to aTimeoutMs for its answer (ReplyMessage); none
// when it could not be sent or no answer came in time.
std::optional<std::string> SendMessageTimeout(const std::string& aWindow, uint32_t aMsg,
                                              const std::string& aData, int aTimeoutMs);
// Answers a message that its sender waits for; false for any other message.
bool ReplyMessage(const TWindowMessage& aMessage, const std::string& aAnswer);

} // namespace platform
