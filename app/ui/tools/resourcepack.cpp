// Build-time packer: writes the stored "Data" form of a resource group from files, or of a
// single blob from one file.
//   resourcepack group <output> <name>=<file>...
//   resourcepack blob <output> <file>
#include "app/ui/vqcresourcegroupinline.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

namespace {

// Binary mode keeps the bytes unchanged. An empty file gives an empty string.
std::string ReadFile(const std::string& aPath) {
    std::ifstream in(aPath, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + aPath);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

} // namespace

// Returns 0 on success, 1 when reading, packing or writing fails and 2 for too few arguments, so a
// build step can stop on failure.
int main(int argc, char** argv) {
    try {
        if (argc < 4) {
            std::cerr << "usage: resourcepack group <output> <name>=<file>... | blob <output> <file>\n";
            return 2;
        }
        std::string mode = argv[1], output = argv[2], data;
        if (mode == "blob") {
            app::TvqcResourceInline blob;
            std::string bytes = ReadFile(argv[3]);
            blob.Resource().MemoryStream.WriteBuffer(bytes.data(), int64_t(bytes.size()));
            data = blob.WriteData();
        } else {
            std::vector<app::TResourceGroupEntry> entries;
            for (int i = 3; i < argc; ++i) {
                std::string arg = argv[i];
                // The first "=" separates the two, so a path may contain one but a name cannot:
                // "icon=a=b.png" is the file "a=b.png" under the name "icon".
                auto eq = arg.find('=');
                if (eq == std::string::npos) throw std::runtime_error("expected <name>=<file>: " + arg);
                entries.push_back({arg.substr(0, eq), arg.substr(eq + 1), ReadFile(arg.substr(eq + 1))});
            }
            app::TvqcResourceGroupInline group;
            // The entries are first joined into one block; that block then becomes the stream of a
            // single resource, as the blob's bytes do above.
            std::string block = app::BuildResourceGroupBlock(entries);
            group.Resource().MemoryStream.WriteBuffer(block.data(), int64_t(block.size()));
            data = group.WriteData();
        }
        // Opened only after all input is read and packed, so a missing input file leaves an
        // earlier output untouched.
        std::ofstream out(output, std::ios::binary | std::ios::trunc);
        out.write(data.data(), std::streamsize(data.size()));
        if (!out) throw std::runtime_error("cannot write " + output);
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "resourcepack: " << e.what() << "\n";
        return 1;
    }
}
