// The application control message: one registered window message whose two 32-bit parameters say
// whom it addresses and what to do. It travels as the message's eight data bytes, wParam first.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace proxy {

constexpr const char* kAppMessageName = "WM_ORVENDAL_APPLICATION";
// The window class the proxy listens under.
constexpr const char* kPellmorWindowClass = "TPellmorApplication";

constexpr int32_t kAnyProgram = int32_t(0x5050EEEE);
constexpr int32_t kCodeKDXP = 0x5058444B;
constexpr int32_t kCodeRERE = 0x45524552;
constexpr int32_t kCodeCRSH = 0x48535243;
constexpr int32_t kCodeSHTD = 0x44544853;

// The registered id, obtained on first use and kept for the life of the process.
uint32_t AppMessageId();

struct TAppMessageParams {
    int32_t WParam = 0, LParam = 0;
};
std::string EncodeAppMessage(TAppMessageParams aParams);
// None when the data is not eight bytes.
std::optional<TAppMessageParams> DecodeAppMessage(const std::string& aData);

// Sends the control message to every listening program; the number reached.
int BroadcastAppMessage(int32_t aWParam, int32_t aLParam);

} // namespace proxy
