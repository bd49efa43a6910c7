// A Python HTTPS server on 127.0.0.1 for one test, with a self-signed certificate made for the
// test; the script is started with "--cert", "--key" and "--port-file" before its own arguments,
// and ended with the object. Address stays empty when it could not be started.
#pragma once

#include "platform/process.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace app::testing {

class THttpsTestServer {
public:
    THttpsTestServer(const std::filesystem::path& aFolder, const std::string& aScript,
                     const std::vector<std::string>& aArgs) {
        namespace fs = std::filesystem;
        const std::string cert = (aFolder / "cert.pem").string(), key = (aFolder / "key.pem").string();
        int pid = 0, code = -1;
        platform::TSpawnOptions options;
        options.SearchPath = true;
        if (platform::StartProcess("openssl",
                                   {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                                    "-nodes", "-keyout", key, "-out", cert, "-days", "1", "-subj", "/CN=127.0.0.1",
                                    "-addext", "subjectAltName=IP:127.0.0.1"},
                                   pid, options) != 0 ||
            platform::WaitForProcess(pid, 30000, code) != platform::TWaitResult::Exited || code != 0)
            return;
        CAFile = cert;
        const fs::path portFile = aFolder / "port";
        std::vector<std::string> args{aScript, "--cert", cert, "--key", key, "--port-file", portFile.string()};
        args.insert(args.end(), aArgs.begin(), aArgs.end());
        if (platform::StartProcess("/usr/bin/python3", args, fPid) != 0) return;
        for (int i = 0; i < 1000 && !fs::exists(portFile); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!fs::exists(portFile)) return;
        std::ifstream in(portFile);
        std::stringstream port;
        port << in.rdbuf();
        Address = "https://127.0.0.1:" + port.str();
    }
    ~THttpsTestServer() {
        if (fPid <= 0) return;
        int code = 0;
        platform::TerminateProcess(fPid, true);
        platform::WaitForProcess(fPid, 5000, code);
    }
    THttpsTestServer(const THttpsTestServer&) = delete;
    THttpsTestServer& operator=(const THttpsTestServer&) = delete;

    std::string Address, CAFile;

private:
    int fPid = 0;
};

// The lines a test server's script logged, one per request.
inline std::vector<std::string> ServerLogLines(const std::filesystem::path& aLog) {
    std::vector<std::string> lines;
    std::ifstream in(aLog);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

} // namespace app::testing
