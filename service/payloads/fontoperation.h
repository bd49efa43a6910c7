// The numbers of font operations, request item kinds, per-font results and work steps. They travel
// in requests, in the work lists sent to user sessions and in feedback rows, so they are fixed.
#pragma once

#include <cstdint>

namespace service {

enum TFontOperation : uint32_t {
    foInstall = 0,
    foInstallSmart = 1,
    foLoad = 2,
    foLoadTemp = 3,
    foUninstall = 4,
    foIgnoreFromLX = 5,
    foDeleteFromFS = 6,
    foDeleteFromLX = 7,
    foDeleteFromAll = 8,
    foDeleteSelRes = 9,
    foDeleteSelResRec = 10,
    foRegistryFix = 11,
    foRemoveErrRes = 12,
    foMoveFonts = 13,
    foMoveFontsRec = 14,
    foCopyFonts = 15,
    foRemoveFromGroup = 16,
    foRemoveFromGroupRec = 17,
};

enum TFontOperatorItemType : uint8_t {
    itFontIds = 0,
    itFontNames = 1,
    itGroupIds = 2,
    itGroupNames = 3,
    itRegIssueIds = 4,
    itResErrIds = 5,
    itCollectionIds = 6,
    itGroupAndFonts = 7,
    itGroupsAndFonts = 8,
};

enum TWorkItemStatus : int32_t {
    ifsProcessing = 0,
    ifsSucceeded = 1,
    ifsInstallFailed = 2,
    ifsUninstallFailed = 3,
    ifsLoadFailed = 4,
    ifsUnloadFailed = 5,
    ifsSysProtected = 6,
    ifsUserProtected = 7,
    ifsAlreadyExists = 8,
    ifsNotAvailable = 9,
    ifsNotFound = 10,
    ifsSimilarInstalled = 11,
    ifsDeleteAccessDenied = 12,
    ifsDeleteStillActive = 13,
    ifsDeleteUnknown = 14,
    ifsSimilarLoaded = 15,
    ifsIgnoreSameCollection = 16,
    ifsMoveUnknown = 19,
    ifsCopyUnknown = 20,
    ifsNoClientAvailable = 21,
};

// The enumerator's name, "Unknown" for a value with none.
const char* WorkItemStatusName(int32_t aStatus);

enum TFontOperationFlag : uint16_t {
    fifAddToRegistry = 1u << 0,
    fifResFromVault = 1u << 1,
    fifResAddedToDb = 1u << 2,
    fifDelFromRegistryByName = 1u << 3,
    fifDelFromRegistryByFile = 1u << 4,
    fifLoad = 1u << 5,
    fifUnload = 1u << 6,
    fifAddToCache = 1u << 7,
    fifDelFromCache = 1u << 8,
    fifAddToIgnoreList = 1u << 9,
    fifDeleteCollectionFromDB = 1u << 10,
    fifDeleteFromDisk = 1u << 11,
    fifDeleteFromDiskUser = 1u << 12,
    fifDeleteResourceFromDB = 1u << 13,
    fifSaveResource = 1u << 14,
    fifDeleteFromDiskIfInstallFails = 1u << 15,
};

// A set of TFontOperationFlag bits.
using TFontOperationFlags = uint16_t;

} // namespace service
