#include "foundation/pathinfo.h"

#include "foundation/strings.h"

namespace foundation {

namespace {

std::string ExtractFileName(const std::string& aPath) {
    size_t slash = aPath.find_last_of('/');
    return slash == std::string::npos ? aPath : aPath.substr(slash + 1);
}

std::string ExtractFileExt(const std::string& aName) {
    size_t dot = aName.find_last_of('.');
    if (dot == std::string::npos || aName.find('/', dot) != std::string::npos) return std::string();
    return aName.substr(dot);
}

std::string RightTrim(const std::string& aText) {
    size_t end = aText.size();
    while (end > 0 && static_cast<unsigned char>(aText[end - 1]) <= ' ')
        --end;
    return aText.substr(0, end);
}

} // namespace

void TPathInfo::FromPath(const std::string& aPath) {
    std::string path = RightTrim(aPath);
    size_t slash = path.find_last_of('/');
    Path = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    FullName = ExtractFileName(path);
    Extension = ExtractFileExt(FullName);
    Name = FullName.substr(0, FullName.size() - Extension.size());
}

void TPathInfo::FromPath(const std::string& aPath, const std::string& aFileName) {
    Path = aPath;
    FullName = RightTrim(aFileName);
    Extension = ExtractFileExt(FullName);
    Name = FullName.substr(0, FullName.size() - Extension.size());
}

std::string TPathInfo::FullNameUpperCase() const {
    return AnsiUpperCase(FullName);
}

} // namespace foundation
