/*
 * Clears the leftovers of broken-off installs out of the fonts folder. ReconcileInstalledFolder
 * starts from the files that no LocalMachine font value names and deletes one on either of two
 * proofs: its name has the shape of a partial write, or its bytes equal a vault copy.
 * CollectionsNamedLike limits the byte comparison to collections that share the file's name, so
 * that the whole vault need not be loaded. A catalogue lookup or file read that fails counts as no
 * proof and leaves the file in place.
 */
#include "service/fontops/installedfolder.h"

#include "service/db/db.h"
#include "service/db/registry.h"
#include "service/fontops/registrycache.h"
#include "service/fontops/workqueue.h"
#include "service/vault/fontoperator.h"
#include "service/vault/resourcemanager.h"

#include "foundation/shellfolders.h"
#include "platform/registry.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>

namespace fs = std::filesystem;

namespace service {

namespace {

// The temporary name a vault copy is written under before it takes its own (resourcevault.cpp).
bool IsPartialWrite(const std::string& aName) {
    // The dot and ".part" take 6 characters, so something must stand between them: ".a.part" (7)
    // passes, "..part" (6) does not.
    return aName.size() > 6 && aName[0] == '.' && aName.compare(aName.size() - 5, 5, ".part") == 0;
}

// Subkey and value names are both fetched before the recursion, because the recursive calls close
// aReg and open other keys on it. Depths 0 to 8 are read; deeper keys are ignored.
void AddTTFValues(platform::TRegistry& aReg, const std::string& aKey, std::set<std::string>& aPaths,
                  int aDepth) {
    aReg.CloseKey();
    if (aDepth > 8 || !aReg.OpenKeyReadOnly("\\" + aKey)) return;
    std::vector<std::string> subKeys, names;
    aReg.GetKeyNames(subKeys);
    aReg.GetValueNames(names);
    for (const std::string& name : names) {
        platform::TRegDataType type;
        std::string data;
        // The folder is added so that a bare file name can be compared, as a string, with the
        // paths of the directory listing.
        if (aReg.ReadData(name, type, data) && type == platform::rdString && !data.empty())
            aPaths.insert(foundation::TShellFolders::IncludeFontsFolder(data));
    }
    for (const std::string& sub : subKeys)
        AddTTFValues(aReg, aKey + "\\" + sub, aPaths, aDepth + 1);
}

void AddType1Values(platform::TRegistry& aReg, std::set<std::string>& aPaths) {
    aReg.CloseKey();
    if (!aReg.OpenKeyReadOnly(std::string("\\") + kType1RegKey)) return;
    std::vector<std::string> names;
    aReg.GetValueNames(names);
    for (const std::string& name : names) {
        std::vector<std::string> lines;
        // The first line is not taken as a file, so a value needs at least two lines to name one.
        if (ReadMultiString(aReg, name, &lines) < 2) continue;
        for (size_t i = 1; i < lines.size(); ++i)
            if (!lines[i].empty()) aPaths.insert(foundation::TShellFolders::IncludeFontsFolder(lines[i]));
    }
}

// Sizes are compared first, which spares reading a file that cannot match. The content then goes
// in blocks of 65536 bytes: 150000 bytes are read as 65536, 65536 and 18928.
bool SameBytes(const std::string& aPath, const void* aData, uint32_t aSize) {
    std::error_code ec;
    if (!aData || fs::file_size(aPath, ec) != aSize || ec) return false;
    std::ifstream in(aPath, std::ios::binary);
    std::vector<char> buffer(1 << 16);
    const char* expected = static_cast<const char*>(aData);
    for (uint32_t done = 0; done < aSize;) {
        const uint32_t want = std::min<uint32_t>(uint32_t(buffer.size()), aSize - done);
        if (!in.read(buffer.data(), want)) return false;
        if (std::memcmp(buffer.data(), expected + done, want) != 0) return false;
        done += want;
    }
    return true;
}

} // namespace

std::vector<std::string> UnregisteredInstalledFiles(const std::string& aFontsFolder) {
    std::set<std::string> named;
    platform::TRegistry machine(platform::TRegHive::LocalMachine);
    AddTTFValues(machine, kFontsRegKey, named, 0);
    AddType1Values(machine, named);
    std::vector<std::string> files;
    std::error_code ec;
    // With ec passed, a folder that cannot be opened gives an empty loop instead of an exception.
    for (const auto& entry : fs::directory_iterator(aFontsFolder, ec)) {
        if (!entry.is_regular_file(ec)) continue;
        const std::string path = entry.path().string();
        if (!named.count(path)) files.push_back(path);
    }
    std::sort(files.begin(), files.end());
    return files;
}

// "Sample Sans(2).ttf" loses its extension, then "(2)", and is looked up as "Sample Sans". Empty
// brackets or brackets with anything but digits, as in "Sample(Bold)", stay part of the name. A
// failed query gives an empty list.
std::vector<int32_t> CollectionsNamedLike(const std::string& aFileName, TDBConnection& aConn) {
    std::string name = aFileName.substr(0, aFileName.find_last_of('.'));
    // "(n)" that the unique name added
    if (size_t open = name.find_last_of('(');
        open != std::string::npos && name.back() == ')' && open + 2 < name.size() &&
        name.find_first_not_of("0123456789", open + 1) == name.size() - 1)
        name.erase(open);
    std::vector<int32_t> collections;
    if (name.empty()) return collections;
    std::unique_ptr<TDBQuery> query(aConn.NewQuery());
    if (!query->Prepare(
            std::string_view("SELECT DISTINCT F.collection_id FROM fonts_data D JOIN fonts F ON F.id = "
                             "D.font_id WHERE D.fullfontname = ?")))
        return collections;
    query->BindText(std::string_view(name));
    std::unique_ptr<TDBResultSet> res = aConn.NewResultSet();
    if (!query->Execute(res.get())) return collections;
    TDBRow* row = nullptr;
    while (res->FetchRow(row))
        collections.push_back(FieldAsInt32(row->GetFieldByIndex(0)));
    return collections;
}

bool IsVaultCopyOf(const std::string& aPath, TDBConnection& aConn, TResourceManager& aResources,
                   int32_t aCollectionId) {
    void *buffer1 = nullptr, *buffer2 = nullptr;
    uint32_t size1 = 0, size2 = 0;
    if (!aResources.GetResInMemByCollectionId(aConn, aCollectionId, buffer1, buffer2, size1, size2))
        return false;
    const bool same = SameBytes(aPath, buffer1, size1) || (buffer2 && SameBytes(aPath, buffer2, size2));
    FreeResourceBlock(buffer1);
    FreeResourceBlock(buffer2);
    return same;
}

std::vector<std::string> ReconcileInstalledFolder(const std::string& aFontsFolder, TDBConnection& aConn,
                                                  TResourceManager& aResources) {
    std::vector<std::string> removed;
    for (const std::string& path : UnregisteredInstalledFiles(aFontsFolder)) {
        const std::string name = path.substr(path.find_last_of('/') + 1);
        // A partial write may lack the end of its data, so its name decides and no bytes are
        // compared.
        bool copy = IsPartialWrite(name);
        if (!copy)
            for (int32_t collection : CollectionsNamedLike(name, aConn))
                if (IsVaultCopyOf(path, aConn, aResources, collection)) {
                    copy = true;
                    break;
                }
        if (!copy) continue;
        std::error_code ec;
        // remove gives false on an error and also when the file is already gone; the path is then
        // not reported and the loop goes on.
        if (fs::remove(path, ec)) removed.push_back(path);
    }
    return removed;
}

} // namespace service
