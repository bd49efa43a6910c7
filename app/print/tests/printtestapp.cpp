// The preview and progress windows are widgets: the test program's application object must be a
// QApplication, made before any test asks for a plain GUI application.
#include "app/print/tests/printtestsupport.h"

#include <gtest/gtest.h>

namespace {

class TPrintTestEnvironment : public ::testing::Environment {
public:
    void SetUp() override { app::printtesting::PrintTestApp(); }
};

const auto* gEnvironment = ::testing::AddGlobalTestEnvironment(new TPrintTestEnvironment);

} // namespace
