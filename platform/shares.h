// Network locations "//host/share/rest" and the local folders they are reached through: a cifs,
// smb3 or nfs mount whose source is that share, or an entry of the machine's share table in the
// registry (which tests point at a temporary folder). A location that maps to nothing is
// unreachable, as an absent share would be.
#pragma once

#include <optional>
#include <string>

namespace platform {

// The registry key of the share table (machine hive): one string value per "host/share", naming
// the local folder.
inline constexpr const char* kShareTableKey = "\\System\\Network\\Shares";

// Adds or replaces the table's entry of //aHost/aShare.
bool SetShareMapping(const std::string& aHost, const std::string& aShare, const std::string& aFolder);
bool RemoveShareMapping(const std::string& aHost, const std::string& aShare);

// The local path of a network location, or none when its share maps to nothing or the path climbs
// out of the share ("." or ".." components). A path that is not a network location is returned as
// it stands.
std::optional<std::string> LocalPathOf(const std::string& aPath);

} // namespace platform
