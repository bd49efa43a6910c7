// The units that register themselves, as the program links them: every module, connector, node and
// locator provider of the service must be found, though nothing calls into most of their objects.
#include "foundation/initializer.h"
#include "service/host/corvanemain.h"
#include "service/host/pipeserver.h"
#include "service/indexing/fontlocator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace service;

namespace {

template <class TList, class TName> std::vector<std::string> Names(TList& aList, TName aName) {
    std::vector<std::string> names;
    foundation::TLockGuard guard(aList);
    for (int i = 0; i < aList.Count(); ++i)
        names.push_back(aName(aList.Items(i)));
    std::sort(names.begin(), names.end());
    return names;
}

using Names_t = std::vector<std::string>;

} // namespace

TEST(CorvaneUnits, TheProgramsLinkRegistersEveryModuleConnectorNodeAndProvider) {
    foundation::TUnitInitializer::RegisterDone();
    foundation::TUnitInitializer::Initialize();

    EXPECT_EQ(Names(ModuleClassList(), [](const TCorvaneModuleClass& c) { return std::string(c.Name); }),
              (Names_t{"TChangeNotifier",      "TCycleManager",
                       "TFontIndexer",         "TFontLocator",
                       "TFontOperator",        "TFontPreIndexer",
                       "TFontReIndexer",       "TFontStatusMonitor",
                       "TGroupManager",        "TIgnoredFontsModule",
                       "TLibraryManager",      "TPluginManager",
                       "TPreviewGenerator",    "TPruner",
                       "TRegistryFixerModule", "TResourceGrabber",
                       "TResourceManager",     "TResourceVault",
                       "TServiceSettings",     "TStatisticsModule",
                       "TSummaryGenerator",    "TUserdataManager",
                       "TViewGenerator"}));
    EXPECT_EQ(
        Names(ConnectorClassList(), [](const TCorvaneConnectorClass& c) { return std::string(c.Name); }),
        (Names_t{"TPipeServerConnector"}));
    EXPECT_EQ(
        Names(PipeServerNodeClassList(), [](const TPipeServerNodeClass& c) { return c.GetNodeInfo().Name; }),
        (Names_t{"ChangeNotifier", "CycleManager", "FontOperator", "FontStatusMonitor", "GroupManager",
                 "IgnoredFonts", "LibraryManager", "PluginManager", "PreviewGenerator", "RegistryFixer",
                 "Settings", "SummaryGenerator", "UNCLocator", "UserdataManager", "ViewGenerator"}));
    Names_t providers;
    for (const auto& p : TFontLocator::ProviderClassList())
        providers.push_back(p.Name);
    std::sort(providers.begin(), providers.end());
    EXPECT_EQ(providers, (Names_t{"TFileSystemProvider", "TNetworkLocatorProvider"}));

    foundation::TUnitInitializer::Finalize();
}
