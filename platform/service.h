// The service control manager: service records in the registry, starting a service program
// detached, stopping it through its control handler (SIGTERM for stop, SIGINT for shutdown), the
// state a running service reports (a status file in services/), and the service event log.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// The argument with which the manager starts a service program: without it the program was
// started by hand.
inline constexpr const char* kServiceManagerFlag = "--service-manager";

enum TServiceStartType : int32_t { sstAutomatic = 2, sstDemand = 3, sstDisabled = 4 };

struct TServiceRecord {
    std::string Name;
    std::string DisplayName;
    std::string ImagePath; // the program the manager starts
    int32_t StartType = sstAutomatic;
};

// The registry key of a service record, from the machine hive's root.
std::string ServiceKey(const std::string& aName);

// Writes the record; false with the reason when one of that name exists or the registry fails.
bool InstallService(const TServiceRecord& aRecord, std::string& aError);
// Removes the record and the service's status file; false when there is no such record.
bool UninstallService(const std::string& aName, std::string& aError);
bool ServiceInstalled(const std::string& aName);
bool ReadServiceRecord(const std::string& aName, TServiceRecord& aRecord);

enum TServiceState : int32_t { svsStopped = 1, svsStartPending = 2, svsStopPending = 3, svsRunning = 4 };

// Called by the service program itself: records its state and process id.
bool ReportServiceStatus(const std::string& aName, TServiceState aState);
// The state the service last reported, or stopped when its process has gone; aPid receives the
// process id of a service that is not stopped (0 otherwise).
TServiceState QueryServiceState(const std::string& aName, int* aPid = nullptr);

// Starts the installed service's program in a session of its own, with kServiceManagerFlag; the
// program is not a child of the caller. False with the reason when it is not installed, already
// runs or cannot be started.
bool StartServiceProcess(const std::string& aName, std::string& aError, int* aPid = nullptr);
// Sends the stop (or, with aShutdown, the shutdown) control to the running service.
bool ControlServiceProcess(const std::string& aName, bool aShutdown, std::string& aError);

// ---- The service program's control handler ----
enum class TServiceControl { Stop, Shutdown };
// Keeps the control signals for WaitForServiceControl; call before the program starts any thread.
void BlockServiceControlSignals();
// Blocks until the next control arrives.
TServiceControl WaitForServiceControl();

// ---- Event log (services/<name>.log) ----
enum TServiceEventType : int { setSuccess = 0, setError = 1, setWarning = 2, setInformation = 4 };
bool ReportServiceEvent(const std::string& aName, TServiceEventType aType, const std::string& aText);
std::string ServiceEventLogPath(const std::string& aName);

} // namespace platform
