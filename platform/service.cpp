#include "platform/service.h"

#include "platform/registry.h"
#include "platform/system.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

// A service name becomes a file name: letters, digits and a few marks only.
bool ValidServiceName(const std::string& aName) {
    if (aName.empty() || aName.size() > 200 || aName[0] == '.') return false;
    for (char c : aName) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                  c == '-' || c == '.';
        if (!ok) return false;
    }
    return true;
}

std::string ServicesFolder() {
    return MachineRoot() + "/services";
}

std::string StatusPath(const std::string& aName) {
    return ServicesFolder() + "/" + aName + ".status";
}

bool WriteAll(int aFd, const std::string& aText) {
    size_t done = 0;
    while (done < aText.size()) {
        ssize_t n = write(aFd, aText.data() + done, aText.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

// The process's state letter and start time (clock ticks after boot) from /proc; false when it has
// gone. The start time tells a process from a later one that was given the same id.
bool ReadProcessStat(int aPid, char& aState, unsigned long long& aStartTime) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", aPid);
    FILE* f = std::fopen(path, "re");
    if (!f) return false;
    char buffer[1024];
    size_t n = std::fread(buffer, 1, sizeof buffer - 1, f);
    std::fclose(f);
    buffer[n] = 0;
    // The command name in parentheses may hold spaces and parentheses: the fields follow the last ')'.
    const char* rest = std::strrchr(buffer, ')');
    if (!rest) return false;
    unsigned long long fields[20] = {};
    char state = 0;
    int got =
        std::sscanf(rest + 1,
                    " %c %llu %llu %llu %llu %llu %llu %llu %llu %llu %llu %llu %llu %llu %llu %llu %llu "
                    "%llu %llu",
                    &state, &fields[0], &fields[1], &fields[2], &fields[3], &fields[4], &fields[5],
                    &fields[6], &fields[7], &fields[8], &fields[9], &fields[10], &fields[11], &fields[12],
                    &fields[13], &fields[14], &fields[15], &fields[16], &fields[17]);
    if (got != 19) return false;
    aState = state;
    aStartTime = fields[17]; // field 22 of the line
    return true;
}

unsigned long long ProcessStartTime(int aPid) {
    char state = 0;
    unsigned long long start = 0;
    return ReadProcessStat(aPid, state, start) ? start : 0;
}

// A process that has ended but is not yet reaped is gone too. With aStartTime (non-zero) it must
// be the process that started then, not a later one that took its id.
bool ProcessAlive(int aPid, unsigned long long aStartTime) {
    if (aPid <= 0) return false;
    char state = 0;
    unsigned long long start = 0;
    if (ReadProcessStat(aPid, state, start))
        return state != 'Z' && state != 'X' && (aStartTime == 0 || start == aStartTime);
    // Without /proc: the signal test alone.
    if (kill(aPid, 0) == 0) return true;
    return errno == EPERM;
}

// Replaces the status file in one step: a reader sees the old report or the new one, never a part.
bool WriteStatusFile(const std::string& aName, TServiceState aState, int aPid) {
    std::string path = StatusPath(aName);
    std::string temp = path + "." + std::to_string(getpid()) + ".tmp";
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool ok = WriteAll(fd, std::to_string(int(aState)) + " " + std::to_string(aPid) + " " +
                               std::to_string(ProcessStartTime(aPid)) + "\n");
    close(fd);
    if (ok) ok = rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) unlink(temp.c_str());
    return ok;
}

} // namespace

std::string ServiceKey(const std::string& aName) {
    return "\\SYSTEM\\CurrentControlSet\\Services\\" + aName;
}

bool InstallService(const TServiceRecord& aRecord, std::string& aError) {
    if (!ValidServiceName(aRecord.Name)) {
        aError = "The name is not a valid service name.";
        return false;
    }
    TRegistry reg(TRegHive::LocalMachine);
    std::string key = ServiceKey(aRecord.Name);
    if (reg.KeyExists(key)) {
        aError = "The specified service already exists.";
        return false;
    }
    bool ok = reg.OpenKey(key, true) && reg.WriteString("DisplayName", aRecord.DisplayName) &&
              reg.WriteString("ImagePath", aRecord.ImagePath) &&
              reg.WriteInteger("Start", aRecord.StartType) && reg.WriteInteger("Type", 0x10) &&
              reg.WriteInteger("ErrorControl", 1);
    if (!ok) {
        aError = reg.LastError();
        reg.CloseKey();
        reg.DeleteKey(key);
    }
    return ok;
}

bool UninstallService(const std::string& aName, std::string& aError) {
    if (!ValidServiceName(aName)) {
        aError = "The name is not a valid service name.";
        return false;
    }
    TRegistry reg(TRegHive::LocalMachine);
    std::string key = ServiceKey(aName);
    if (!reg.KeyExists(key)) {
        aError = "The specified service does not exist as an installed service.";
        return false;
    }
    if (!reg.DeleteKey(key)) {
        aError = reg.LastError();
        return false;
    }
    unlink(StatusPath(aName).c_str());
    return true;
}

bool ServiceInstalled(const std::string& aName) {
    if (!ValidServiceName(aName)) return false;
    TRegistry reg(TRegHive::LocalMachine);
    return reg.KeyExists(ServiceKey(aName));
}

bool ReadServiceRecord(const std::string& aName, TServiceRecord& aRecord) {
    if (!ValidServiceName(aName)) return false;
    TRegistry reg(TRegHive::LocalMachine);
    if (!reg.OpenKeyReadOnly(ServiceKey(aName))) return false;
    aRecord.Name = aName;
    aRecord.DisplayName = reg.ReadString("DisplayName").value_or("");
    aRecord.ImagePath = reg.ReadString("ImagePath").value_or("");
    aRecord.StartType = reg.ReadInteger("Start").value_or(sstAutomatic);
    return true;
}

bool ReportServiceStatus(const std::string& aName, TServiceState aState) {
    if (!ValidServiceName(aName)) return false;
    // Other users' tools may read the state; only the service's account writes it.
    if (!ForceFolder(ServicesFolder(), 0755)) return false;
    return WriteStatusFile(aName, aState, getpid());
}

TServiceState QueryServiceState(const std::string& aName, int* aPid) {
    if (aPid) *aPid = 0;
    if (!ValidServiceName(aName)) return svsStopped;
    FILE* f = std::fopen(StatusPath(aName).c_str(), "re");
    if (!f) return svsStopped;
    int state = 0, pid = 0;
    unsigned long long started = 0;
    // A report without the start time (an older one) is checked by its process id alone.
    const int fields = std::fscanf(f, "%d %d %llu", &state, &pid, &started);
    std::fclose(f);
    if (fields < 2 || state < svsStopped || state > svsRunning || state == svsStopped) return svsStopped;
    if (fields < 3) started = 0;
    // A service that died without reporting is stopped, even when another process has its id now.
    if (!ProcessAlive(pid, started)) return svsStopped;
    if (aPid) *aPid = pid;
    return TServiceState(state);
}

bool StartServiceProcess(const std::string& aName, std::string& aError, int* aPid) {
    if (aPid) *aPid = 0;
    TServiceRecord record;
    if (!ReadServiceRecord(aName, record)) {
        aError = "The specified service does not exist as an installed service.";
        return false;
    }
    if (record.StartType == sstDisabled) {
        aError = "The service cannot be started because it is disabled.";
        return false;
    }
    if (QueryServiceState(aName) != svsStopped) {
        aError = "An instance of the service is already running.";
        return false;
    }
    if (record.ImagePath.empty() || access(record.ImagePath.c_str(), X_OK) != 0) {
        aError = "The service program cannot be run: " + record.ImagePath;
        return false;
    }
    if (!ForceFolder(ServicesFolder(), 0755)) {
        aError = "Cannot create " + ServicesFolder();
        return false;
    }

    // Everything the children need is made before fork: after it only async-signal-safe calls.
    std::string image = record.ImagePath;
    std::string flag = kServiceManagerFlag;
    std::vector<char*> argv{image.data(), flag.data(), nullptr};
    int pidPipe[2], errPipe[2], goPipe[2];
    if (pipe2(pidPipe, O_CLOEXEC) != 0) {
        aError = std::strerror(errno);
        return false;
    }
    if (pipe2(errPipe, O_CLOEXEC) != 0) {
        aError = std::strerror(errno);
        close(pidPipe[0]);
        close(pidPipe[1]);
        return false;
    }
    if (pipe2(goPipe, O_CLOEXEC) != 0) {
        aError = std::strerror(errno);
        for (int fd : {pidPipe[0], pidPipe[1], errPipe[0], errPipe[1]})
            close(fd);
        return false;
    }
    int devNull = open("/dev/null", O_RDWR | O_CLOEXEC);
    sigset_t none;
    sigemptyset(&none);

    pid_t child = fork();
    if (child == 0) {
        setsid();
        pid_t service = fork();
        if (service != 0) {
            // The middle process only passes the service's id on, so the caller never owns it.
            if (service > 0) (void)!write(pidPipe[1], &service, sizeof service);
            _exit(service > 0 ? 0 : 1);
        }
        // Waits until the caller has recorded the start, so the program's own reports come later.
        close(goPipe[1]);
        char go;
        while (read(goPipe[0], &go, 1) < 0 && errno == EINTR) {
        }
        if (devNull >= 0) {
            dup2(devNull, 0);
            dup2(devNull, 1);
            dup2(devNull, 2);
        }
        if (chdir("/") != 0) {
        }
        for (int sig : {SIGTERM, SIGINT, SIGPIPE, SIGHUP})
            signal(sig, SIG_DFL);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        execv(image.c_str(), argv.data());
        int error = errno;
        (void)!write(errPipe[1], &error, sizeof error);
        _exit(127);
    }
    close(pidPipe[1]);
    close(errPipe[1]);
    close(goPipe[0]);
    if (devNull >= 0) close(devNull);
    if (child < 0) {
        aError = std::strerror(errno);
        close(pidPipe[0]);
        close(errPipe[0]);
        close(goPipe[1]);
        return false;
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    pid_t service = 0;
    ssize_t n;
    while ((n = read(pidPipe[0], &service, sizeof service)) < 0 && errno == EINTR) {
    }
    close(pidPipe[0]);
    if (n == ssize_t(sizeof service) && service > 0) {
        // Until the program reports for itself, it is starting.
        WriteStatusFile(aName, svsStartPending, int(service));
    }
    close(goPipe[1]);
    int execError = 0;
    ssize_t e;
    while ((e = read(errPipe[0], &execError, sizeof execError)) < 0 && errno == EINTR) {
    }
    close(errPipe[0]);
    if (n != ssize_t(sizeof service) || service <= 0) {
        aError = "The service program could not be started.";
        return false;
    }
    if (e == ssize_t(sizeof execError)) {
        aError = std::string("The service program could not be started: ") + std::strerror(execError);
        return false;
    }
    if (aPid) *aPid = service;
    return true;
}

bool ControlServiceProcess(const std::string& aName, bool aShutdown, std::string& aError) {
    int pid = 0;
    if (QueryServiceState(aName, &pid) == svsStopped) {
        aError = "The service has not been started.";
        return false;
    }
    if (kill(pid, aShutdown ? SIGINT : SIGTERM) != 0) {
        aError = std::strerror(errno);
        return false;
    }
    return true;
}

namespace {
sigset_t ControlSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    return set;
}
} // namespace

void BlockServiceControlSignals() {
    sigset_t set = ControlSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

TServiceControl WaitForServiceControl() {
    sigset_t set = ControlSignals();
    for (;;) {
        int sig = 0;
        if (sigwait(&set, &sig) != 0) continue;
        if (sig == SIGTERM) return TServiceControl::Stop;
        if (sig == SIGINT) return TServiceControl::Shutdown;
    }
}

std::string ServiceEventLogPath(const std::string& aName) {
    return ServicesFolder() + "/" + aName + ".log";
}

bool ReportServiceEvent(const std::string& aName, TServiceEventType aType, const std::string& aText) {
    if (!ValidServiceName(aName) || !ForceFolder(ServicesFolder(), 0755)) return false;
    const char* type = "INFORMATION";
    switch (aType) {
    case setSuccess:
        type = "SUCCESS";
        break;
    case setError:
        type = "ERROR";
        break;
    case setWarning:
        type = "WARNING";
        break;
    case setInformation:
        type = "INFORMATION";
        break;
    }
    char stamp[32] = {};
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    // One line per entry: line breaks inside the text must not forge further entries.
    std::string text = aText;
    for (char& c : text)
        if (c == '\n' || c == '\r') c = ' ';
    std::string line = std::string(stamp) + " " + type + " " + text + "\n";
    int fd = open(ServiceEventLogPath(aName).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool ok = WriteAll(fd, line);
    close(fd);
    return ok;
}

} // namespace platform
