// A program that links a self-registering library through corvane_link_libraries finds every unit
// of it, though it calls into none of them.
#include "selfregistration/registry.h"

#include "foundation/initializer.h"

#include <gtest/gtest.h>

#include <algorithm>

TEST(SelfRegistration, AProgramFindsEveryUnitOfAWholeLinkedLibrary) {
    foundation::TUnitInitializer::RegisterDone();
    foundation::TUnitInitializer::Initialize();
    auto registered = selfregistration::Registered();
    std::sort(registered.begin(), registered.end());
    EXPECT_EQ(registered, (std::vector<std::string>{"unita", "unitb", "unitc"}));
    foundation::TUnitInitializer::Finalize();
}
