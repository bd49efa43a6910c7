// Who signed a program file: the signature embedded in a PE file's certificate table, verified
// over the file's image digest and chained to a trusted root before its signer is named.
#pragma once

#include <optional>
#include <string>

namespace platform {

// The certificates (PEM) to trust as roots; empty uses the system's trust store.
void SetSigningTrustFile(const std::string& aPemFile);
std::string SigningTrustFile();

// The simple display name of the certificate that signed aPath (the common name, else the
// organisation, the unit or the e-mail address), in UTF-8. Empty when the file is unreadable,
// not a PE file, unsigned, altered since it was signed, or its signer does not chain to a
// trusted root.
std::optional<std::string> FileSignerName(const std::string& aPath);

// The same over the bytes of a file, with the roots of aPemFile (empty: the system's store).
std::optional<std::string> SignerNameOfImage(const std::string& aImage, const std::string& aPemFile);

} // namespace platform
