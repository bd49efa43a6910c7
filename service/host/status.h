// The 26 states of the service instance, each with the text logged when it is entered.
#pragma once

#include <cstdint>

namespace service {

enum TCorvaneStatus : uint8_t {
    cvsCreating = 0,
    cvsCreated = 1,
    cvsStartingCONObjects = 2,
    cvsCreatingSVCObjects = 3,
    cvsCreatedSVCObjects = 4,
    cvsLoadingSVCObjects = 5,
    cvsLoadedSVCObjects = 6,
    cvsStartingSVCObjects = 7,
    cvsStartedSVCObjects = 8,
    cvsStartingService = 9,
    cvsStartedService = 10,
    cvsStarting = 11,
    cvsStarted = 12,
    cvsStopping = 13,
    cvsStopped = 14,
    cvsStoppingService = 15,
    cvsStoppedService = 16,
    cvsStoppingSVCObjects = 17,
    cvsStoppedSVCObjects = 18,
    cvsUnloadingSVCObjects = 19,
    cvsUnloadedSVCObjects = 20,
    cvsDestroyingSVCObjects = 21,
    cvsDestroyedSVCObjects = 22,
    cvsDestroying = 23,
    cvsDestroyed = 24,
    cvsFatalError = 25,
};

// The state's text; nullptr for a value outside 0 to 25.
const char* CorvaneStatusText(uint8_t aStatus);

} // namespace service
