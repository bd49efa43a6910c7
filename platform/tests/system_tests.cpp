/*
 * Tests what the platform layer reports about the machine: memory, distribution, languages,
 * drives, folders and the running program. Where possible, fixed text goes through a parsing
 * function so that exact results can be checked; calls on the live system are held only to
 * relations that are true on any machine. Some tests change environment variables or the language
 * override, which are shared by the whole process, and put them back before they end. One test
 * forks a child that makes real mounts in a namespace of its own.
 */
#include "platform/system.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform;

TEST(MemoryStatus, ParsesMeminfoIntoThePhysicalCommitAndAddressSpaceFigures) {
    const char* memInfo = "MemTotal:       16000000 kB\n"
                          "MemFree:         1000000 kB\n"
                          "MemAvailable:    8000000 kB\n"
                          "CommitLimit:    20000000 kB\n"
                          "Committed_AS:   25000000 kB\n";
    const char* self = "Name:\ttest\nVmSize:\t  1024 kB\n";
    TMemoryStatus s;
    // The kB figures are units of 1024 bytes. The third argument is the address space size, from
    // which VmSize is subtracted: 1024 kB takes 1024 * 1024 bytes off 2^47.
    ASSERT_TRUE(ParseMemoryStatus(memInfo, self, 1ull << 47, s));
    EXPECT_EQ(s.PhysicalTotal, 16000000ull * 1024);
    EXPECT_EQ(s.PhysicalAvailable, 8000000ull * 1024);
    EXPECT_EQ(s.PageTotal, 20000000ull * 1024);
    // 20000000 - 25000000 is negative and would become a huge number in unsigned arithmetic, so it
    // has to be held at zero.
    EXPECT_EQ(s.PageAvailable, 0u) << "overcommitted: nothing left, never a wrapped figure";
    EXPECT_EQ(s.VirtualTotal, 1ull << 47);
    EXPECT_EQ(s.VirtualAvailable, (1ull << 47) - 1024 * 1024);

    EXPECT_FALSE(ParseMemoryStatus("MemFree: 12 kB\n", "", 0, s)) << "no total";
    // The total does not fit into 64 bits (the limit is about 1.8 * 10^19), and such a figure must
    // fail the parse rather than be cut down.
    EXPECT_FALSE(ParseMemoryStatus("MemTotal: 99999999999999999999 kB\nMemFree: 1 kB\n", "", 0, s));

    TMemoryStatus live;
    ASSERT_TRUE(GetMemoryStatus(live));
    EXPECT_GT(live.PhysicalTotal, 0u);
    EXPECT_LE(live.PhysicalAvailable, live.PhysicalTotal);
}

TEST(OSRelease, ReadsQuotedAndPlainValues) {
    // Mixes double quotes, single quotes and no quotes. The comment and the line without an equals
    // sign are passed over without spoiling the lines around them, and a key that is absent, as
    // for Variant, leaves an empty string.
    TOSRelease r = ParseOSRelease(
        "# comment\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\n"
        "VERSION_ID=\"12\"\nVERSION='12 (bookworm)'\nID=debian\nBROKEN LINE\n");
    EXPECT_EQ(r.Name, "Debian GNU/Linux");
    EXPECT_EQ(r.PrettyName, "Debian GNU/Linux 12 (bookworm)");
    EXPECT_EQ(r.Version, "12 (bookworm)");
    EXPECT_EQ(r.VersionId, "12");
    EXPECT_EQ(r.Id, "debian");
    EXPECT_EQ(r.Variant, "");
    EXPECT_TRUE(Is64BitMachine("x86_64"));
    EXPECT_FALSE(Is64BitMachine("i686"));
}

TEST(Languages, LocaleNamesMapToLanguageIds) {
    // An id holds the language in its low 10 bits and the region above: 0x0809 is language 9
    // (English) with region 2. Encoding and modifier suffixes do not count, and "-" works like
    // "_". A region without an id of its own falls back to the language's usual one, as de_LU does
    // to 0x0407, while an unknown language gives 0.
    struct Case {
        const char* locale;
        uint16_t id;
    } cases[] = {
        {"en_US.UTF-8", 0x0409},
        {"en_GB", 0x0809},
        {"de_DE.UTF-8@euro", 0x0407},
        {"de", 0x0407},
        {"de_LU", 0x0407},
        {"fr-CA", 0x0C0C},
        {"C", 0x0409},
        {"POSIX", 0x0409},
        {"C.UTF-8", 0x0409},
        {"", 0x0409},
        {"xx_YY", 0},
        {"ja_JP.eucJP", 0x0411},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LanguageIdFromLocale(c.locale), c.id) << c.locale;
    EXPECT_EQ(LanguageEnglishName(0x0409), "English");
    EXPECT_EQ(LanguageEnglishName(0x0407), "German");
    EXPECT_EQ(LanguageEnglishName(0x7777), "");

    OverrideSystemDefaultLanguageId(0x0411);
    EXPECT_EQ(SystemDefaultLanguageId(), 0x0411);
    // Drops the override, which would otherwise outlast this test.
    OverrideSystemDefaultLanguageId(std::nullopt);
    const char* old = std::getenv("LC_ALL");
    // Copied because the pointer from getenv may no longer be valid after the setenv below.
    const std::string saved = old ? old : "";
    // LC_ALL takes precedence over the other locale variables, so the result does not depend on
    // how the machine is set up.
    setenv("LC_ALL", "fr_FR.UTF-8", 1);
    EXPECT_EQ(UserDefaultLanguageId(), 0x040C);
    if (old)
        setenv("LC_ALL", saved.c_str(), 1);
    else
        unsetenv("LC_ALL");
}

TEST(Drives, MountTableDecidesTheDriveType) {
    const std::vector<TMountEntry> mounts = ParseMounts("/dev/sda1 / ext4 rw 0 0\n"
                                                        "tmpfs /tmp tmpfs rw 0 0\n"
                                                        "//nas/fonts /mnt/my\\040fonts cifs rw 0 0\n"
                                                        "server:/export /mnt/nfs nfs4 rw 0 0\n"
                                                        "/dev/sr0 /media/cdrom iso9660 ro 0 0\n"
                                                        "/dev/sdb1 /media/usb vfat rw 0 0\n"
                                                        "garbage\n");
    // Seven lines but six entries: the last one lacks the fields of a mount and is dropped. The
    // table writes a space as the octal escape \040, which has to be decoded before paths are
    // compared.
    ASSERT_EQ(mounts.size(), 6u);
    EXPECT_EQ(mounts[2].MountPoint, "/mnt/my fonts");
    // Stands in for asking the system about a device, so the USB row works without such hardware.
    auto removable = [](const std::string& aDevice) { return aDevice == "/dev/sdb1"; };
    // The mount that contains the path decides, with "/" catching what no deeper one claims. A
    // path starting with "//" is matched against the share's device name instead, so a share that
    // is not mounted has no root rather than falling to "/".
    struct Case {
        const char* path;
        int type;
    } cases[] = {
        {"", dtUnknown},
        {"   ", dtUnknown},
        {"/home/user/fonts", dtFixed},
        {"/tmp/x", dtRamDisk},
        {"/tmpfile", dtFixed}, // a prefix of a mount point is not inside it
        {"/mnt/my fonts/a.ttf", dtRemote},
        {"/mnt/nfs", dtRemote},
        {"/media/cdrom/a", dtCDRom},
        {"/media/usb/a", dtRemovable},
        {"//nas/fonts/sub/a.ttf", dtRemote},
        {"//nas/other/a.ttf", dtNoRootDir},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DriveTypeFromMounts(mounts, c.path, removable), c.type) << c.path;
    EXPECT_EQ(DriveTypeFromMounts({}, "/x", nullptr), dtNoRootDir);
    EXPECT_EQ(DriveType(""), dtUnknown);
    EXPECT_NE(DriveType("/"), dtUnknown);
}

// The mount table is kept between lookups: a mount and an unmount after the first lookup must still
// change what a path on them is. Needs a mount namespace of its own, so root.
TEST(Drives, AMountAfterTheFirstLookupIsSeenAndItsUnmountToo) {
    if (geteuid() != 0) GTEST_SKIP() << "mounting needs root";
    namespace fs = std::filesystem;
    // The process id keeps parallel runs from sharing a folder.
    const fs::path folder = fs::temp_directory_path() / ("mounttable-" + std::to_string(getpid()));
    fs::create_directories(folder);
    EXPECT_NE(DriveType(folder.string()), dtRamDisk); // the parent's table, read before the fork
    const pid_t child = fork();
    // The child ends through _exit on each path, so it never returns into the test framework.
    // Making the mounts private keeps them from spreading to the parent's namespace, and whatever
    // is still mounted after a failed step goes away with the child.
    if (child == 0) {
        // 2: no namespace (the sandbox forbids it); the parent skips. Otherwise the failed step.
        if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) _exit(2);
        const std::string path = folder.string();
        if (DriveType(path) == dtRamDisk) _exit(3);
        if (mount("tmpfs", path.c_str(), "tmpfs", 0, "size=1m") != 0) _exit(2);
        if (DriveType(path + "/a.ttf") != dtRamDisk) _exit(4);
        if (umount(path.c_str()) != 0) _exit(5);
        // The file never existed; only the mount table can change the answer here.
        if (DriveType(path + "/a.ttf") == dtRamDisk) _exit(6);
        _exit(0);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The tmpfs was mounted only in the child's namespace, so the folder is empty here and a plain
    // remove is enough.
    fs::remove(folder);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "no mount namespace of its own here";
    // 3: the table before the mount; 4: the mount not seen; 5: unmount failed; 6: the unmount not seen.
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(ShellFolders, LiveUnderTheMachineRoot) {
    const char* old = std::getenv("CORVANE_ROOT");
    std::string saved = old ? old : "";
    setenv("CORVANE_ROOT", "/tmp/root-for-test", 1);
    const std::string user = CurrentUserName();
    // The expected paths end in a slash, so callers can append a file name directly.
    EXPECT_EQ(ShellFolderPath(TShellFolder::CommonAppData), "/tmp/root-for-test/programdata/");
    EXPECT_EQ(ShellFolderPath(TShellFolder::Fonts), "/tmp/root-for-test/fonts/");
    EXPECT_EQ(ShellFolderPath(TShellFolder::Documents), "/tmp/root-for-test/users/" + user + "/documents/");
    EXPECT_EQ(ShellFolderPath(TShellFolder::AppData), "/tmp/root-for-test/users/" + user + "/appdata/");
    EXPECT_EQ(ShellFolderPath(TShellFolder::LocalAppData), "/tmp/root-for-test/users/" + user + "/local/");
    if (old)
        setenv("CORVANE_ROOT", saved.c_str(), 1);
    else
        unsetenv("CORVANE_ROOT");
    EXPECT_EQ(TempFolder().back(), '/');
}

TEST(RunningProgram, KnowsItsFileArgumentsClockAndDisk) {
    const std::string program = ProgramFilePath();
    ASSERT_FALSE(program.empty());
    // Looks up the module that contains a function's address. The two paths agree because the
    // platform code is linked into the test program itself.
    EXPECT_EQ(ModuleFilePath(reinterpret_cast<const void*>(&ProgramFilePath)), program);
    const std::vector<std::string> args = ProgramArguments();
    ASSERT_FALSE(args.empty());
    EXPECT_TRUE(FileModifiedTime(program).has_value());
    EXPECT_FALSE(FileModifiedTime("/no/such/file").has_value());
    uint64_t a = TickCount64(), b = TickCount64();
    // Two readings may fall on the same tick, so equality is allowed.
    EXPECT_LE(a, b);
    TDiskSpace space;
    ASSERT_TRUE(GetDiskSpace("/", space));
    EXPECT_GT(space.Total, 0u);
    EXPECT_LE(space.Available, space.Total);
    EXPECT_FALSE(GetDiskSpace("/no/such/folder", space));
}
