// A catalogue in a temporary service host and its view as the service's own view generator
// serialises it: the font data grid and the info rows, byte for byte as they cross the pipe.
#pragma once

#include "service/generators/tests/catalogue.h"
#include "service/generators/viewgenerator.h"
#include "service/generators/viewgeneratorrequest.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

namespace app::testing {

struct TViewBytes {
    std::string FontData;
    std::string FontInfo;
};

class TViewFixture {
public:
    TViewFixture() {
        fHost.AddModule<service::TViewGenerator>();
        std::string error;
        if (!fHost.CreateDatabases(&error)) throw std::runtime_error(error);
    }
    service::testing::TTestServiceHost& Host() { return fHost; }
    int Add(const service::testing::TFixtureFont& aFont) { return service::testing::AddFixtureFont(fHost, aFont); }
    void Exec(const std::string& aSQL) { fHost.Exec(aSQL); }

    // Starts the service on first use and asks the generator for a compiled view of every font.
    TViewBytes View(const std::string& aDefinition = "[fields]\n") {
        std::string error;
        if (!fHost.Running() && !fHost.Start(&error)) throw std::runtime_error(error);
        std::mutex lock;
        std::condition_variable cond;
        bool done = false;
        TViewBytes bytes;
        auto* request = new service::TViewGeneratorRequest([&](service::TViewGeneratorRequest* aRequest) {
            std::lock_guard<std::mutex> guard(lock);
            bytes.FontData = aRequest->StaticGrid().Joined();
            bytes.FontInfo = aRequest->DynamicGrid().Joined();
            done = true;
            cond.notify_all();
        });
        request->SetWantGrids(true);
        fHost.Module<service::TViewGenerator>().GetCompileView(request, aDefinition);
        request->_Release();
        std::unique_lock<std::mutex> wait(lock);
        if (!cond.wait_for(wait, std::chrono::minutes(5), [&] { return done; }))
            throw std::runtime_error("the view generator did not answer");
        return bytes;
    }

private:
    service::testing::TTestServiceHost fHost;
};

} // namespace app::testing
