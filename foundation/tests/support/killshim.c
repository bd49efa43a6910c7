/* Loaded into a program under test (LD_PRELOAD): counts the calls that change files and kills the
 * process with SIGKILL just before call number $CORVANE_KILL_AT, so that a test can stop it at
 * every step of its work in turn. With $CORVANE_KILL_RENAME_INTO set, only the renames whose target
 * contains that text count, and the kill comes just after one: a program of many threads is then
 * stopped at the same step of one piece of work every time. $CORVANE_CALL_COUNT names a file that
 * receives the count when the program ends by itself. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

static atomic_long gCalls;
static long gKillAt = -1;
static const char* gRenameInto = NULL;

__attribute__((constructor)) static void Setup(void) {
    const char* at = getenv("CORVANE_KILL_AT");
    if (at && *at) gKillAt = atol(at);
    const char* into = getenv("CORVANE_KILL_RENAME_INTO");
    if (into && *into) gRenameInto = into;
}

static void Step(void) {
    if (gRenameInto) return;
    long call = atomic_fetch_add(&gCalls, 1) + 1;
    if (call == gKillAt) raise(SIGKILL);
}

#define NEXT(name) ((__typeof__(&name))dlsym(RTLD_NEXT, #name))

__attribute__((destructor)) static void Report(void) {
    const char* path = getenv("CORVANE_CALL_COUNT");
    if (!path || !*path) return;
    static ssize_t (*next_write)(int, const void*, size_t);
    next_write = NEXT(write);
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) return;
    char text[32];
    int n = snprintf(text, sizeof text, "%ld\n", atomic_load(&gCalls));
    if (n > 0) next_write(fd, text, (size_t)n);
    close(fd);
}

ssize_t write(int fd, const void* buffer, size_t count) {
    if (fd > 2) Step();
    return NEXT(write)(fd, buffer, count);
}
ssize_t pwrite(int fd, const void* buffer, size_t count, off_t offset) {
    Step();
    return NEXT(pwrite)(fd, buffer, count, offset);
}
ssize_t pwrite64(int fd, const void* buffer, size_t count, off_t offset) {
    Step();
    return NEXT(pwrite64)(fd, buffer, count, offset);
}
int rename(const char* from, const char* to) {
    Step();
    int result = NEXT(rename)(from, to);
    if (gRenameInto && result == 0 && strstr(to, gRenameInto) && atomic_fetch_add(&gCalls, 1) + 1 == gKillAt)
        raise(SIGKILL);
    return result;
}
int unlink(const char* path) {
    Step();
    return NEXT(unlink)(path);
}
int fsync(int fd) {
    Step();
    return NEXT(fsync)(fd);
}
int ftruncate(int fd, off_t length) {
    Step();
    return NEXT(ftruncate)(fd, length);
}
