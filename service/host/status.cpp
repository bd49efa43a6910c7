/*
 * Turns a state number into its log text by position in a table, so the texts must stay in the
 * order of the TCorvaneStatus values.
 */
#include "service/host/status.h"

namespace service {

const char* CorvaneStatusText(uint8_t aStatus) {
    static const char* const kTexts[] = {
        "-- Creating TCorvaneInstance",
        "-- Created TCorvaneInstance",
        "-- Starting connector objects",
        "-- Creating service objects",
        "-- Created service objects",
        "-- Loading service objects",
        "-- Loaded service objects",
        "-- Starting service objects",
        "-- Started service objects",
        "-- Starting service",
        "-- Started service",
        "-- Starting",
        "----- RUNNING -----",
        "-- Stopping",
        "-- Stopped",
        "-- Stopping service",
        "-- Stopped service",
        "-- Stopping service objects",
        "-- Stopped service objects",
        "-- Unloading service objects",
        "-- Unloaded service objects",
        "-- Destroying service objects",
        "-- Destroyed service objects",
        "-- Destroying TCorvaneInstance",
        "-- Destroyed TCorvaneInstance",
        "-- FATAL ERROR",
    };
    // The limit follows the table's size: with 26 texts, 25 gives the fatal error text and 26
    // gives nullptr. The parameter is unsigned, so no lower check is needed.
    return aStatus < sizeof kTexts / sizeof kTexts[0] ? kTexts[aStatus] : nullptr;
}

} // namespace service
