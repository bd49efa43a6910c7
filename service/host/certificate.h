// Who signed a file: the name a plug-in installer's signature must carry before the service runs it.
#pragma once

#include <string>

namespace service {

// The simple display name of the certificate that signed aPath, followed by one zero character
// (callers compare it with an expected name that ends the same way), or the empty string when the
// file carries no signature that verifies over its contents and chains to a trusted root.
std::string GetSignerName(const std::string& aPath);

} // namespace service
