// Mounted folders under real use by host programs: an entry's FAT short name is another name of it for
// every call, never the name of nothing or of a third file; a file closed and at once renamed or deleted
// is never busy, also under parallel processes; a file deleted or replaced while a host program holds it
// open goes at once and lives on for its descriptors, while one a device program holds stays busy; fsync of a
// file or a folder reaches the container file on disk; a server killed during writes leaves a container that
// the next mount heals, so that fsck.fat finds it clean; a mount command killed outright holds nothing, and
// the device tool says why a mount fails.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <thread>

#include "DriverBlockDevice.h"
#include "FatVolumeAdapter.h"
#include "FolderExport.h"
#include "MemoryDevice.h"
#include "StorageTestSupport.h"
#include "devices/StorageManager.h"
#include "fat/Format.h"
#include "kernel/Mapping.h"

extern char** environ;

namespace storagetest {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kMiB = 1024 * 1024;
constexpr char16_t kPath[] = u"\\My Documents\\use.fvc";
constexpr char kPassword[] = "in real use";

// A program of the host, its standard output read through a pipe as it comes.
class HostProgram {
public:
    explicit HostProgram(std::vector<std::string> argv) {
        int pipes[2];
        if (::pipe2(pipes, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, pipes[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, pipes[1], STDERR_FILENO);
        std::vector<char*> args;
        for (std::string& arg : argv)
            args.push_back(arg.data());
        args.push_back(nullptr);
        if (posix_spawn(&m_pid, args[0], &actions, nullptr, args.data(), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipes[1]);
        m_output = pipes[0];
    }
    ~HostProgram() {
        Kill();
        Reap();
        if (m_output >= 0)
            ::close(m_output);
    }
    HostProgram(const HostProgram&) = delete;
    HostProgram& operator=(const HostProgram&) = delete;

    // Reads until the output holds text or the program ends; false when it did not come in time.
    bool WaitFor(const std::string& text, std::chrono::seconds timeout = std::chrono::seconds(60)) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (m_said.find(text) == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !ReadSome(static_cast<int>(left.count())))
                return false;
        }
        return true;
    }
    // Everything the program says until it ends, and its exit code (-1 when killed).
    int Finish() {
        while (ReadSome(120000)) {
        }
        return Reap();
    }
    void Kill() {
        if (m_pid > 0 && !m_reaped)
            ::kill(m_pid, SIGKILL);
    }
    // Waits until the program has ended, leaving it unreaped: a zombie.
    void AwaitDeath() {
        siginfo_t info{};
        if (m_pid > 0 && !m_reaped)
            ::waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOWAIT);
    }
    int Reap() {
        if (m_pid > 0 && !m_reaped) {
            int status = 0;
            ::waitpid(m_pid, &status, 0);
            m_reaped = true;
            m_exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        return m_exit;
    }
    bool Started() const { return m_pid > 0; }
    const std::string& Said() const { return m_said; }

private:
    bool ReadSome(int timeoutMs) {
        pollfd ready{m_output, POLLIN, 0};
        if (m_output < 0 || ::poll(&ready, 1, timeoutMs) <= 0)
            return false;
        char buffer[4096];
        const ssize_t got = ::read(m_output, buffer, sizeof buffer);
        if (got <= 0)
            return false;
        m_said.append(buffer, static_cast<size_t>(got));
        return true;
    }

    pid_t m_pid = -1;
    int m_output = -1;
    bool m_reaped = false;
    int m_exit = -1;
    std::string m_said;
};

// The device tool on this test's device root.
std::vector<std::string> Tool(const fs::path& root, std::vector<std::string> args) {
    args.insert(args.begin(), {DEVICE_TOOL, "--root", root.string()});
    return args;
}

// A container of this test's device root, with the file calls of this process; FUSE is on for the test.
class ContainerUse : public StorageTest {
public:
    // The container at kPath, made as the main program makes it.
    void MakeContainer() { CreateContainer(kPath, U16(kPassword), u"Encrypted", 1 * kMiB); }
    // Makes it and mounts it in this process, which holds its file without sharing until the case ends.
    void HoldContainer() {
        ASSERT_NO_FATAL_FAILURE(MakeContainer());
        Open(kPath, U16(kPassword));
    }

protected:
    void SetUp() override {
        StorageTest::SetUp();
        kernel::UseVirtualClock();
    }
    void TearDown() override {
        StorageTest::TearDown();
        kernel::UseRealClock();
    }

    ToolResult RunDeviceTool(const std::vector<std::string>& args) {
        HostProgram tool(Tool(m_root.Path(), args));
        const int exit = tool.Finish();
        return ToolResult{exit, tool.Said()};
    }

    // fsck.fat on the decrypted volume of a container that is not mounted.
    static ToolResult CheckContainer(const std::u16string& path) {
        const DataKey key = KeyOf(U16(kPassword));
        TempDir dir;
        DecryptContainer(Host(path), key, dir / "plain.img");
        return CheckVolume(dir / "plain.img", GeometryOf(Host(path), key).location);
    }

    SharingSwitchedOn m_sharing;
};

// Cases that need folders shared through FUSE; skipped where it cannot work.
class SharedUse : public ContainerUse {
protected:
    void SetUp() override {
        ContainerUse::SetUp();
        if (std::string reason = devices::ExportUnavailableReason(); !reason.empty())
            GTEST_SKIP() << "no folder can be shared here: " << reason;
    }
};

// The shared folder of a container this process has mounted.
class MountedFolder : public SharedUse {
protected:
    void SetUp() override {
        SharedUse::SetUp();
        if (IsSkipped())
            return;
        ASSERT_NO_FATAL_FAILURE(CreateContainer(kPath, U16(kPassword), u"Encrypted", 4 * kMiB));
        m_opened = Open(kPath, U16(kPassword));
        auto device = kernel::FindHandleAs<devices::Device>(m_opened.device);
        std::optional<devices::MountInfo> mount = device ? devices::MountOf(*device) : std::nullopt;
        ASSERT_TRUE(mount);
        ASSERT_EQ(mount->sharing, devices::MountSharing::Shared) << mount->sharingNote;
        m_host = mount->hostFolder;
    }

    // A shell command with $D standing for the host folder.
    ToolResult OnHost(const std::string& command) const { return OnHostFolder(m_host, command); }

    Activation m_opened;
    fs::path m_host;
};

// --- Short names ---------------------------------------------------------------------------------------

// A host command on a folder that holds "Quarterly Report.txt" (short name QUARTE~1.TXT), "Annual
// Budget.xls" (ANNUAL~1.XLS), "incoming.tmp" and the folder "Long folder name" (LONGFO~1), and the
// entries it must leave: every name's content, "/" ending a folder.
struct AliasCase {
    const char* name;
    std::string command;
    std::map<std::u16string, std::string> after;
};

const std::map<std::u16string, std::string> kBefore = {{u"Quarterly Report.txt", "important\n"},
                                                       {u"Annual Budget.xls", "budget\n"},
                                                       {u"incoming.tmp", "incoming\n"},
                                                       {u"Long folder name", "/"}};

std::map<std::u16string, std::string> Changed(std::map<std::u16string, std::string> entries,
                                              const std::map<std::u16string, std::string>& changes) {
    for (const auto& [name, content] : changes) {
        if (content.empty())
            entries.erase(name);
        else
            entries[name] = content;
    }
    return entries;
}

std::vector<AliasCase> AliasCases() {
    return {
        {"StatAndReadFindTheFile",
         "test \"$(stat -c %s $D/QUARTE~1.TXT)\" = 10 && test \"$(cat $D/quarte~1.txt)\" = important",
         kBefore},
        {"WritingTruncatesAndWritesTheFile", "echo x > $D/QUARTE~1.TXT",
         Changed(kBefore, {{u"Quarterly Report.txt", "x\n"}})},
        {"AppendingAppendsToTheFile", "echo more >> $D/QUARTE~1.TXT",
         Changed(kBefore, {{u"Quarterly Report.txt", "important\nmore\n"}})},
        {"AnExclusiveCreateOrAFolderFindTheNameTaken",
         "set -C; ! echo y > $D/QUARTE~1.TXT && ! mkdir $D/QUARTE~1.TXT && test -f $D/QUARTE~1.TXT", kBefore},
        {"DeletingDeletesTheFile", "rm $D/QUARTE~1.TXT", Changed(kBefore, {{u"Quarterly Report.txt", ""}})},
        {"RenamingRenamesTheFile", "mv $D/QUARTE~1.TXT $D/renamed.txt",
         Changed(kBefore, {{u"Quarterly Report.txt", ""}, {u"renamed.txt", "important\n"}})},
        // The target exists, so mv -n keeps it; a plain mv replaces it, as it replaces any file.
        {"MovingOntoTheNameReplacesTheFileItNames",
         "test \"$(stat -c %s $D/ANNUAL~1.XLS)\" = 7 && mv $D/incoming.tmp $D/ANNUAL~1.XLS",
         Changed(kBefore,
                 {{u"Annual Budget.xls", ""}, {u"incoming.tmp", ""}, {u"ANNUAL~1.XLS", "incoming\n"}})},
        {"AFolderIsReachedThroughItsShortName",
         "echo in > $D/LONGFO~1/inner.txt && ls $D/LONGFO~1 >/dev/null",
         Changed(kBefore, {{u"Long folder name\\inner.txt", "in\n"}})},
    };
}

void PrintTo(const AliasCase& test, std::ostream* out) {
    *out << test.name;
}

// Every entry below the mount folder: files with their content, folders as "/".
void ReadEntries(const std::u16string& below, std::map<std::u16string, std::string>& entries) {
    for (const WIN32_FIND_DATAW& data : Find(u"\\Encrypted\\" + below + u"*")) {
        const std::u16string name = below + data.cFileName;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            entries[name] = "/";
            ReadEntries(name + u"\\", entries);
        } else {
            std::vector<uint8_t> content = ReadFileBytes(u"\\Encrypted\\" + name).value_or(TextBytes("?"));
            entries[name] = std::string(content.begin(), content.end());
        }
    }
}

class ShortNames : public MountedFolder, public ::testing::WithParamInterface<AliasCase> {};

TEST_P(ShortNames, NameTheirEntryForEveryCall) {
    for (const auto& [name, content] : kBefore) {
        if (content == "/")
            ASSERT_TRUE(CreateDirectoryW((u"\\Encrypted\\" + name).c_str(), nullptr));
        else
            ASSERT_TRUE(WriteFileBytes(u"\\Encrypted\\" + name, TextBytes(content)));
    }
    const ToolResult result = OnHost(GetParam().command);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    std::map<std::u16string, std::string> entries;
    ReadEntries(u"", entries);
    EXPECT_EQ(entries, GetParam().after);
}

INSTANTIATE_TEST_SUITE_P(Cases, ShortNames, ::testing::ValuesIn(AliasCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Releases after a close -------------------------------------------------------------------------------

TEST_F(MountedFolder, FilesClosedAndAtOnceRenamedOrDeletedAreNeverBusy) {
    // Each round of a worker is two sequences: close then rename, close then delete. The sanitizer's build
    // serves the folder at a fraction of the speed; it runs a tenth of them.
#if defined(__SANITIZE_ADDRESS__)
    constexpr long kSequences = 10000;
#else
    constexpr long kSequences = 100000;
#endif
    constexpr int kWorkers = 6;
    std::vector<std::unique_ptr<HostProgram>> workers;
    for (int worker = 0; worker < kWorkers; ++worker)
        workers.push_back(std::make_unique<HostProgram>(
            std::vector<std::string>{FOLDER_CHURN, "rename", m_host.string(), std::to_string(worker),
                                     std::to_string(kSequences / 2 / kWorkers)}));
    for (auto& worker : workers) {
        ASSERT_TRUE(worker->Started());
        EXPECT_EQ(worker->Finish(), 0) << worker->Said();
        EXPECT_EQ(worker->Said(), "ok " + std::to_string(kSequences / kWorkers / 2 * 2) + "\n");
    }
    EXPECT_EQ(Names(u"\\Encrypted\\*"), std::vector<std::u16string>{});
}

// --- Files removed while open ---------------------------------------------------------------------------

// Host programs that delete, or rename over, files they hold open, as on Linux: the name goes at once, the
// descriptors go on with the data, and the last close frees its clusters. Each command checks what it
// sees, and removes what it left.
struct RemovedCase {
    const char* name;
    std::string command;
};

void PrintTo(const RemovedCase& test, std::ostream* out) {
    *out << test.name;
}

std::vector<RemovedCase> RemovedCases() {
    return {
        // Made, opened and deleted at once; it grows, shrinks and is stated and synced afterwards.
        {"PythonsTemporaryFile", R"(python3 -c '
import os, sys, tempfile
folder = sys.argv[1]
with tempfile.TemporaryFile(dir=folder) as f:
    assert os.listdir(folder) == [], os.listdir(folder)
    f.write(b"x" * 300000)
    f.flush()
    assert os.fstat(f.fileno()).st_size == 300000
    f.seek(0)
    assert f.read() == b"x" * 300000
    f.truncate(1000)
    os.fsync(f.fileno())
    assert os.fstat(f.fileno()).st_size == 1000
' $D)"},
        // Written through one descriptor and read through another, after the delete.
        {"DeletedWhileOpenForReadingAndWriting",
         "printf 'first\n' > $D/f && exec 3<>$D/f 4<$D/f && rm $D/f && test ! -e $D/f && "
         "printf 'second\n' >&3 && head -c 200000 /dev/zero >&3 && "
         "test \"$(stat -L -c %s /dev/fd/3)\" = 200007 && test \"$(head -n 1 <&4)\" = second && "
         "exec 3>&- 4<&- && test -z \"$(ls -A $D)\""},
        // The replaced file lives on for its descriptor; the renamed one takes its descriptor along.
        {"RenamedOverAndRenamedWhileOpen",
         "printf 'old\n' > $D/target && printf 'new\n' > $D/source && exec 3<$D/target && "
         "mv $D/source $D/target && test \"$(cat $D/target)\" = new && test \"$(cat <&3)\" = old && "
         "exec 4<$D/target && mv $D/target $D/moved && test \"$(cat <&4)\" = new && "
         "test \"$(cat $D/moved)\" = new && rm $D/moved"},
        // Its last connection deletes the shared-memory file that it still holds.
        {"SqliteInWalMode",
         "sqlite3 $D/db.sqlite 'PRAGMA journal_mode=WAL; CREATE TABLE t(x); INSERT INTO t VALUES (1),(2);' "
         ">/dev/null && test \"$(sqlite3 $D/db.sqlite 'SELECT count(*) FROM t;')\" = 2 && "
         "test ! -e $D/db.sqlite-shm && test ! -e $D/db.sqlite-wal && rm $D/db.sqlite"},
    };
}

class RemovedWhileOpen : public MountedFolder, public ::testing::WithParamInterface<RemovedCase> {
protected:
    static ULONGLONG FreeBytes() {
        ULARGE_INTEGER free{};
        EXPECT_TRUE(GetDiskFreeSpaceExW(u"\\Encrypted", &free, nullptr, nullptr));
        return free.QuadPart;
    }
};

TEST_P(RemovedWhileOpen, GoesAtOnceAndFreesItsClustersWithTheLastClose) {
    const ULONGLONG before = FreeBytes();
    const ToolResult result = OnHost(GetParam().command);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(Names(u"\\Encrypted\\*"), std::vector<std::u16string>{});
    // The kernel sends the releases of the closed files after the program has ended.
    for (int wait = 0; wait < 6000 && FreeBytes() != before; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(FreeBytes(), before);
    ASSERT_TRUE(Deactivate(m_opened));
    const ToolResult fsck = CheckContainer(kPath);
    EXPECT_EQ(fsck.exitCode, 0) << fsck.output;
}

INSTANTIATE_TEST_SUITE_P(Programs, RemovedWhileOpen, ::testing::ValuesIn(RemovedCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// A file that a program of the device holds open keeps the platform's sharing rules: the host cannot
// delete or rename it either.
TEST_F(MountedFolder, AFileTheDeviceHoldsOpenIsBusyForTheHost) {
    ASSERT_TRUE(WriteFileBytes(u"\\Encrypted\\held.txt", TextBytes("held")));
    HANDLE held = CreateFileW(u"\\Encrypted\\held.txt", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const ToolResult removed = OnHost("rm $D/held.txt");
    const ToolResult renamed = OnHost("mv $D/held.txt $D/other.txt");
    CloseHandle(held);
    EXPECT_NE(removed.output.find("busy"), std::string::npos) << removed.output;
    EXPECT_NE(renamed.output.find("busy"), std::string::npos) << renamed.output;
    EXPECT_EQ(ReadFileBytes(u"\\Encrypted\\held.txt"), TextBytes("held"));
}

// --- Read-only files ------------------------------------------------------------------------------------

// The read-only attribute keeps an entry from the device's own calls; on the host, as on a host's FAT
// mount, the folder's permission governs removal and replacement.
struct ReadOnlyCase {
    const char* name;
    std::string command;
    std::map<std::u16string, std::string> after;
};

void PrintTo(const ReadOnlyCase& test, std::ostream* out) {
    *out << test.name;
}

class ReadOnlyEntries : public MountedFolder, public ::testing::WithParamInterface<ReadOnlyCase> {};

TEST_P(ReadOnlyEntries, AreRemovedAndReplacedFromTheHost) {
    ASSERT_TRUE(WriteFileBytes(u"\\Encrypted\\kept.txt", TextBytes("kept\n")));
    ASSERT_TRUE(WriteFileBytes(u"\\Encrypted\\new.txt", TextBytes("new\n")));
    ASSERT_TRUE(CreateDirectoryW(u"\\Encrypted\\folder", nullptr));
    ASSERT_TRUE(SetFileAttributesW(u"\\Encrypted\\folder", FILE_ATTRIBUTE_READONLY));
    const ToolResult result = OnHost("chmod 444 $D/kept.txt && " + GetParam().command);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    std::map<std::u16string, std::string> entries;
    ReadEntries(u"", entries);
    EXPECT_EQ(entries, GetParam().after);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadOnlyEntries,
    ::testing::Values(
        ReadOnlyCase{"Deleted", "rm -f $D/kept.txt", {{u"new.txt", "new\n"}, {u"folder", "/"}}},
        ReadOnlyCase{
            "ReplacedByARename", "mv $D/new.txt $D/kept.txt", {{u"kept.txt", "new\n"}, {u"folder", "/"}}},
        ReadOnlyCase{"AFolderRemoved", "rmdir $D/folder", {{u"kept.txt", "kept\n"}, {u"new.txt", "new\n"}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MountedFolder, AReadOnlyFileStaysUndeletableByTheDevicesOwnCalls) {
    ASSERT_EQ(OnHost("echo kept > $D/kept.txt && chmod 444 $D/kept.txt").exitCode, 0);
    EXPECT_FALSE(DeleteFileW(u"\\Encrypted\\kept.txt"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(ReadFileBytes(u"\\Encrypted\\kept.txt"), TextBytes("kept\n"));
}

// git makes its packs read-only; a second gc replaces the first one's pack.
TEST_F(MountedFolder, GitGcTwiceLeavesOnePack) {
    const std::string git =
        "git -C $D/repo -c user.name=t -c user.email=t@example.org -c gc.autoDetach=false ";
    const ToolResult result = OnHost(
        "git init -q $D/repo && echo one > $D/repo/a.txt && " + git + "add a.txt && " + git +
        "commit -qm one && " + git + "gc -q && echo two > $D/repo/b.txt && " + git + "add b.txt && " + git +
        "commit -qm two && " + git + "gc -q && ls $D/repo/.git/objects/pack/ | grep -c '\\.pack$' && " + git +
        "fsck --full --strict");
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(result.output, "1\n");
}

// --- Folder times ------------------------------------------------------------------------------------------

// rsync -a sets a folder's times after filling it; FAT keeps them in the folder's entry.
TEST_F(MountedFolder, RsyncKeepsFolderTimesAlsoAfterARemount) {
    TempDir source;
    const std::string times = "TZ=UTC touch -d '2001-02-03 04:05:06' $S/tree/a/b/file.txt $S/tree/a/b && "
                              "TZ=UTC touch -d '2002-03-04 05:06:08' $S/tree/a $S/tree";
    std::string prepare = "mkdir -p $S/tree/a/b && echo data > $S/tree/a/b/file.txt && " + times;
    for (size_t at = prepare.find("$S"); at != std::string::npos; at = prepare.find("$S", at))
        prepare.replace(at, 2, Quote(source.Path()));
    ASSERT_EQ(RunTool(prepare).exitCode, 0);
    const std::string stamps = "cd $D/tree && TZ=UTC stat -c '%n %y' . a a/b a/b/file.txt";
    const std::string expected = ". 2002-03-04 05:06:08.000000000 +0000\n"
                                 "a 2002-03-04 05:06:08.000000000 +0000\n"
                                 "a/b 2001-02-03 04:05:06.000000000 +0000\n"
                                 "a/b/file.txt 2001-02-03 04:05:06.000000000 +0000\n";
    const ToolResult copied = OnHost("rsync -a " + Quote(source.Path() / "tree") + " $D/ && " + stamps);
    EXPECT_EQ(copied.exitCode, 0) << copied.output;
    EXPECT_EQ(copied.output, expected);

    ASSERT_TRUE(Deactivate(m_opened));
    m_opened = Open(kPath, U16(kPassword));
    const ToolResult remounted = OnHost(stamps);
    EXPECT_EQ(remounted.exitCode, 0) << remounted.output;
    EXPECT_EQ(remounted.output, expected);
}

// The mount folder has no entry to keep times in: as on a host's FAT mount, it keeps them while mounted.
TEST_F(MountedFolder, TheMountFolderKeepsItsTimesWhileMounted) {
    const ToolResult result = OnHost("TZ=UTC touch -d '2003-04-05 06:07:08' $D && TZ=UTC stat -c %y $D");
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(result.output, "2003-04-05 06:07:08.000000000 +0000\n");
}

// --- A full volume ---------------------------------------------------------------------------------------

// dd fills the volume: every byte it reports written is in the file, and the write that finds no room
// fails with ENOSPC, also when the writes bypass the page cache.
class FullVolume : public MountedFolder, public ::testing::WithParamInterface<const char*> {};

TEST_P(FullVolume, TellsTheWriterNoSpaceAndKeepsWhatWasWritten) {
    ASSERT_TRUE(WriteFileBytes(u"\\Encrypted\\before.bin", PatternBytes(100000, 3)));
    const ToolResult result = OnHost(std::string("dd if=/dev/zero of=$D/fill.bin bs=1M ") + GetParam() +
                                     " 2>&1; echo \"exit $?\"; stat -c 'size %s' $D/fill.bin");
    EXPECT_NE(result.output.find("No space left on device"), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("Input/output error"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("exit 1\n"), std::string::npos) << result.output;
    // "N bytes (...) copied" from dd, then the file's size.
    const size_t copied = result.output.find(" bytes");
    const size_t size = result.output.find("size ");
    ASSERT_NE(copied, std::string::npos) << result.output;
    ASSERT_NE(size, std::string::npos) << result.output;
    const size_t lineStart = result.output.rfind('\n', copied) + 1;
    const std::string reported = result.output.substr(lineStart, copied - lineStart);
    EXPECT_EQ(result.output.substr(size + 5), reported + "\n");
    EXPECT_GT(std::stoul(reported), 3000000u);
    EXPECT_EQ(ReadFileBytes(u"\\Encrypted\\fill.bin"), std::vector<uint8_t>(std::stoul(reported), 0));
    EXPECT_EQ(ReadFileBytes(u"\\Encrypted\\before.bin"), PatternBytes(100000, 3));
    ASSERT_TRUE(Deactivate(m_opened));
    const ToolResult fsck = CheckContainer(kPath);
    EXPECT_EQ(fsck.exitCode, 0) << fsck.output;
}

INSTANTIATE_TEST_SUITE_P(Writes, FullVolume, ::testing::Values("oflag=direct", ""), [](const auto& info) {
    return std::string(info.index == 0 ? "Direct" : "Buffered");
});

// --- A failing disk ------------------------------------------------------------------------------------

// A transfer that the driver under a shared volume fails reaches the host program with the errno of its
// cause: the driver's refusal of the sectors (as of a write that would reach a container's trailer)
// EACCES, no room on the storage under the container ENOSPC, a container file cut short or any other
// failure EIO.
struct DiskFailureCase {
    const char* name;
    DWORD code;
    DWORD error;
    const char* command;
    const char* said;
};

const char kOverwrite[] = "dd if=/dev/zero of=$D/file.bin bs=64k count=1 conv=notrunc oflag=direct 2>&1";
const char kReadBack[] = "dd if=$D/file.bin of=/dev/null bs=64k iflag=direct 2>&1";

class FailingDisk : public SharedUse, public ::testing::WithParamInterface<DiskFailureCase> {};

TEST_P(FailingDisk, TellsTheHostProgramTheCause) {
    constexpr uint32_t kSectors = 8192;
    auto device = std::make_shared<devices::test::MemoryDevice>(kSectors);
    auto disk = std::make_unique<devices::DriverBlockDevice>(device);
    ASSERT_TRUE(disk->Open());
    const fat::VolumeLocation where{0, kSectors};
    ASSERT_EQ(fat::FormatVolume(*disk, where, devices::KernelLocalTime), fat::FatResult::Ok);
    auto volume = std::make_shared<devices::FatVolumeAdapter>(std::move(disk), devices::KernelLocalTime);
    ASSERT_EQ(volume->Mount(where), fat::FatResult::Ok);
    TempDir dir;
    std::string whyNot;
    std::unique_ptr<devices::FolderExport> share =
        devices::FolderExport::Start(dir / "shared", u"\\Failing", volume, false, &whyNot);
    ASSERT_TRUE(share) << whyNot;
    const ToolResult written = OnHostFolder(dir / "shared", "head -c 65536 /dev/urandom > $D/file.bin");
    ASSERT_EQ(written.exitCode, 0) << written.output;

    const DiskFailureCase& c = GetParam();
    device->failing = {c.code, c.error};
    const ToolResult result = OnHostFolder(dir / "shared", c.command);
    EXPECT_NE(result.exitCode, 0);
    EXPECT_NE(result.output.find(c.said), std::string::npos) << result.output;
    device->failing = {};
    EXPECT_EQ(share->Stop(5000), devices::ExportStop::Stopped);
}

INSTANTIATE_TEST_SUITE_P(
    Causes, FailingDisk,
    ::testing::Values(DiskFailureCase{"RefusedWrite", IOCTL_DISK_WRITE, ERROR_ACCESS_DENIED, kOverwrite,
                                      "Permission denied"},
                      DiskFailureCase{"NoRoomForAWrite", IOCTL_DISK_WRITE, ERROR_DISK_FULL, kOverwrite,
                                      "No space left on device"},
                      DiskFailureCase{"FailedWrite", IOCTL_DISK_WRITE, ERROR_GEN_FAILURE, kOverwrite,
                                      "Input/output error"},
                      DiskFailureCase{"ReadOfAFileCutShort", IOCTL_DISK_READ, ERROR_FILE_INVALID, kReadBack,
                                      "Input/output error"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Long names ------------------------------------------------------------------------------------------

// FAT allows 255 UTF-16 units to a name, the host 255 bytes: a longer name is listed as its short name,
// through which it is read, renamed and deleted like any other.
TEST_F(MountedFolder, NamesBeyondTheHostsLimitAreReachedThroughTheirShortNames) {
    const std::u16string accents(130, u'\u00e9'); // 260 bytes in UTF-8
    const std::u16string han(88, u'\u4e2d');      // 264 bytes
    ASSERT_TRUE(WriteFileBytes(u"\\Encrypted\\" + accents, TextBytes("accents")));
    ASSERT_TRUE(CreateDirectoryW(u"\\Encrypted\\folder", nullptr));
    ASSERT_TRUE(WriteFileBytes(u"\\Encrypted\\folder\\" + han, TextBytes("han")));
    const ToolResult result = OnHost("cd $D && export LC_ALL=C && for f in * folder/*; do "
                                     "test \"$f\" = folder && continue; "
                                     "test -f \"$f\" && printf '%s;' \"$(cat \"$f\")\" || exit 1; done && "
                                     "mv -- \"$(ls | grep -v '^folder$')\" renamed.txt && rm -- folder/*");
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(result.output, "accents;han;");
    EXPECT_EQ(Names(u"\\Encrypted\\*"), (std::vector<std::u16string>{u"folder", u"renamed.txt"}));
    EXPECT_EQ(ReadFileBytes(u"\\Encrypted\\renamed.txt"), TextBytes("accents"));
    EXPECT_EQ(Names(u"\\Encrypted\\folder\\*"), std::vector<std::u16string>{});
}

// --- Extended attributes -------------------------------------------------------------------------------

// The platform's attributes are there; access lists, security labels and trusted attributes are not kept,
// which ls -l learns from the first file it asks about, not from every file.
TEST_F(MountedFolder, OnlyThePlatformsExtendedAttributesAreKept) {
    ASSERT_TRUE(WriteFileBytes(u"\\Encrypted\\hidden.txt", TextBytes("h")));
    ASSERT_TRUE(SetFileAttributesW(u"\\Encrypted\\hidden.txt", FILE_ATTRIBUTE_HIDDEN));
    const std::string file = (m_host / "hidden.txt").string();
    uint32_t attributes = 0;
    EXPECT_EQ(::getxattr(file.c_str(), "user.ferrovane.attributes", &attributes, sizeof attributes), 4);
    EXPECT_EQ(attributes, static_cast<uint32_t>(FILE_ATTRIBUTE_HIDDEN));
    errno = 0;
    EXPECT_EQ(::getxattr(file.c_str(), "user.other", nullptr, 0), -1);
    EXPECT_EQ(errno, ENODATA);
    for (const char* name :
         {"system.posix_acl_access", "security.selinux", "security.capability", "trusted.x"}) {
        errno = 0;
        EXPECT_EQ(::getxattr(file.c_str(), name, nullptr, 0), -1) << name;
        EXPECT_EQ(errno, ENOTSUP) << name;
    }
}

// --- fsync -------------------------------------------------------------------------------------------------

TEST_F(MountedFolder, FsyncOfAFileOrAFolderWritesTheContainerFileToDisk) {
    // The page cache shows the mapped container to every reader without a flush, so the flushes that the
    // driver makes of its view and of the file are what tells.
    size_t views = kernel::ViewFlushCount();
    size_t files = kernel::HostFileFlushCount();
    ASSERT_EQ(OnHost("printf data > $D/plain.txt && mkdir $D/folder").exitCode, 0);
    EXPECT_EQ(kernel::ViewFlushCount(), views);
    EXPECT_EQ(kernel::HostFileFlushCount(), files);

    ASSERT_EQ(OnHost("dd if=/dev/zero of=$D/synced.bin bs=4096 count=4 conv=fsync status=none").exitCode, 0);
    EXPECT_GT(kernel::ViewFlushCount(), views);
    EXPECT_GT(kernel::HostFileFlushCount(), files);

    views = kernel::ViewFlushCount();
    files = kernel::HostFileFlushCount();
    ASSERT_EQ(OnHost("mv $D/plain.txt $D/folder/moved.txt && sync $D/folder").exitCode, 0);
    EXPECT_GT(kernel::ViewFlushCount(), views);
    EXPECT_GT(kernel::HostFileFlushCount(), files);
}

// --- A killed server ------------------------------------------------------------------------------------

struct KillCase {
    const char* name;
    uint32_t size; // of the container, which decides the FAT type
};

void PrintTo(const KillCase& test, std::ostream* out) {
    *out << test.name;
}

class KilledServer : public SharedUse, public ::testing::WithParamInterface<KillCase> {};

TEST_P(KilledServer, LeavesAContainerThatTheNextMountHeals) {
    ASSERT_NO_FATAL_FAILURE(CreateContainer(kPath, U16(kPassword), u"Encrypted", GetParam().size));
    const fs::path host = m_root.Store() / "Encrypted";
    constexpr int kWriters = 3;
    // Killed once each writer has finished this many rounds; the kill lands somewhere in the next ones.
    for (int rounds : {2, 5, 9, 14, 20, 27}) {
        SCOPED_TRACE("killed after " + std::to_string(rounds) + " rounds of each writer");
        HostProgram server(Tool(m_root.Path(), {"mount", "--open", U8(kPath), "--password", kPassword}));
        ASSERT_TRUE(server.WaitFor("mounted")) << server.Said();
        ASSERT_EQ(server.Said().find("only this process"), std::string::npos) << server.Said();
        std::vector<std::unique_ptr<HostProgram>> writers;
        for (int writer = 0; writer < kWriters; ++writer)
            writers.push_back(std::make_unique<HostProgram>(std::vector<std::string>{
                FOLDER_CHURN, "write", host.string(), std::to_string(writer), "1000"}));
        for (auto& writer : writers)
            ASSERT_TRUE(writer->WaitFor("done " + std::to_string(rounds - 1) + "\n")) << writer->Said();
        server.Kill();
        for (auto& writer : writers)
            writer->Finish(); // each fails once the folder's server is gone
        server.Reap();

        Activation opened = Open(kPath, U16(kPassword));
        ASSERT_EQ(opened.folder, u"\\Encrypted");
        EXPECT_FALSE(Names(u"\\Encrypted\\*").empty());
        ASSERT_TRUE(Deactivate(opened));
        const ToolResult fsck = CheckContainer(kPath);
        EXPECT_EQ(fsck.exitCode, 0) << fsck.output;
    }
}

INSTANTIATE_TEST_SUITE_P(Types, KilledServer,
                         ::testing::Values(KillCase{"Fat12", 2 * kMiB}, KillCase{"Fat16", 32 * kMiB}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- The device tool --------------------------------------------------------------------------------------

struct HolderCase {
    const char* name;
    bool reaped; // else the killed command stays a zombie until the end of the case
};

void PrintTo(const HolderCase& test, std::ostream* out) {
    *out << test.name;
}

class GoneHolder : public SharedUse, public ::testing::WithParamInterface<HolderCase> {};

TEST_P(GoneHolder, HoldsNothingAndItsFolderIsCleared) {
    ASSERT_NO_FATAL_FAILURE(CreateContainer(kPath, U16(kPassword), u"Encrypted", 1 * kMiB));
    const fs::path host = m_root.Store() / "Encrypted";
    HostProgram holder(Tool(m_root.Path(), {"mount", "--open", U8(kPath), "--password", kPassword}));
    ASSERT_TRUE(holder.WaitFor("mounted")) << holder.Said();
    holder.Kill();
    if (GetParam().reaped)
        holder.Reap();
    else
        holder.AwaitDeath();
    struct stat st {};
    ASSERT_NE(::lstat(host.c_str(), &st), 0);
    ASSERT_EQ(errno, ENOTCONN);

    const ToolResult mounts = RunDeviceTool({"mounts"});
    EXPECT_EQ(mounts.exitCode, 0) << mounts.output;
    EXPECT_EQ(mounts.output, "");
    const ToolResult unmount = RunDeviceTool({"unmount", "Encrypted"});
    EXPECT_EQ(unmount.exitCode, 0) << unmount.output;
    EXPECT_EQ(unmount.output, "unmounted \\Encrypted: its mount command had ended\n");
    EXPECT_FALSE(fs::exists(host));
    EXPECT_EQ(RunTool("grep -c " + Quote(host) + " /proc/mounts").output, "0\n");
    // The container is free for the next mount.
    Activation opened = Open(kPath, U16(kPassword));
    EXPECT_EQ(opened.folder, u"\\Encrypted");
}

INSTANTIATE_TEST_SUITE_P(Holders, GoneHolder,
                         ::testing::Values(HolderCase{"Zombie", false}, HolderCase{"Reaped", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A mount command that fails, and what it says.
struct RefusedMount {
    const char* name;
    std::function<void(ContainerUse&)> prepare;
    std::vector<std::string> args;  // after "mount"
    std::string says;               // a part of its message
    const char* leftFile = nullptr; // a host file of the store that must not exist afterwards
};

void PrintTo(const RefusedMount& test, std::ostream* out) {
    *out << test.name;
}

class MountMessages : public ContainerUse, public ::testing::WithParamInterface<RefusedMount> {};

std::vector<RefusedMount> RefusedMounts() {
    const std::string path = U8(kPath);
    const std::vector<std::string> open = {"--open", path, "--password", kPassword};
    auto with = [](std::vector<std::string> args, std::vector<std::string> more) {
        args.insert(args.end(), more.begin(), more.end());
        return args;
    };
    auto create = [](const char* folder) {
        return std::vector<std::string>{"--create", "1M",       "\\new.fvc", "--password",
                                        kPassword,  "--folder", folder};
    };
    auto container = [](ContainerUse& test) { test.MakeContainer(); };
    return {
        {"NoSuchFile", {}, open, "the container file does not exist"},
        {"NoSuchFileWithAFolder", {}, with(open, {"--folder", "F"}), "the container file does not exist"},
        {"InUse", [](ContainerUse& test) { test.HoldContainer(); }, open, "the container file is in use"},
        {"InUseWithAFolder", [](ContainerUse& test) { test.HoldContainer(); }, with(open, {"--folder", "F"}),
         "the container file is in use"},
        {"TooShort", [](ContainerUse&) { WriteHostFile(Host(kPath), TextBytes("short")); }, open,
         "no container: it is too short"},
        {"WrongPassword",
         container,
         {"--open", path, "--password", "not the password"},
         "the file is no container, or the password is wrong"},
        {"ParentFolder", {}, create(".."), "the folder name \"..\" cannot be a folder", "new.fvc"},
        {"Slash",
         {},
         create("a/b"),
         "the folder name \"a/b\" cannot be a folder: '/' is not allowed",
         "new.fvc"},
        {"Colon", {}, create(":"), "the folder name \":\" cannot be a folder: ':' is not allowed", "new.fvc"},
        {"ControlCharacter",
         {},
         create("a\tb"),
         "cannot be a folder: it holds a control character",
         "new.fvc"},
        {"FolderFromTheContainer",
         [](ContainerUse& test) {
             test.MakeContainer();
             WriteNewTrailer(Host(kPath), U16(kPassword), u"a:b");
         },
         open, "the folder name \"a:b\" cannot be a folder: ':' is not allowed"},
        {"DamagedVolume",
         [](ContainerUse& test) {
             test.MakeContainer();
             const DataKey key = KeyOf(U16(kPassword));
             const VolumeGeometry geometry = GeometryOf(Host(kPath), key);
             // Not alike in every block, which would be a sector never written, and formatted anew.
             WritePlain(Host(kPath), key, uint64_t{geometry.location.firstSector} * 512,
                        PatternBytes(512, 7));
         },
         open, "the container's volume is damaged"},
    };
}

TEST_P(MountMessages, SayWhatIsWrong) {
    const RefusedMount& test = GetParam();
    if (test.prepare) {
        ASSERT_NO_FATAL_FAILURE(test.prepare(*this));
    }
    std::vector<std::string> args = {"mount"};
    args.insert(args.end(), test.args.begin(), test.args.end());
    const ToolResult result = RunDeviceTool(args);
    EXPECT_EQ(result.exitCode, 1) << result.output;
    EXPECT_NE(result.output.find(test.says), std::string::npos) << result.output;
    if (test.leftFile != nullptr) {
        EXPECT_FALSE(fs::exists(m_root.Store() / test.leftFile)) << "a container was made all the same";
    }
}

INSTANTIATE_TEST_SUITE_P(Refusals, MountMessages, ::testing::ValuesIn(RefusedMounts()),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace storagetest
