// Saves in a child process. Killed at random moments: afterwards
// hiscores.dat is whole and holds every entry of the old table that the new
// one keeps. Under a file-size limit: the child lives and the file holds one
// table. The in-place save runs as a player whose folder takes no new file.
// MORVANE_KILL_TRIALS sets the number of kills (scripts/kill_trials.sh).
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "framework/rtl/file_io.h"
#include "highscores/HighScores.h"
#include "tests/game_facts.h"
#include "tests/support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kDefaultTrials = 200;
constexpr uid_t kNobody = 65534;

using Entry = facts::ScoreRecord;
using Table = std::vector<Entry>;

// Ten entries in order, levels 40 down to 31.
Table OldTable() {
    Table t;
    for (int i = 1; i <= 10; ++i) t.push_back({"Old " + std::to_string(i), uint8_t(41 - i), 100});
    return t;
}

// A faster result at entry place's level: it goes in there and moves the rest down.
Table WithNewEntryAt(const Table& old, int place) {
    Table t = old;
    t.insert(t.begin() + (place - 1), {"New", old[size_t(place - 1)].level, 10});
    t.pop_back();
    return t;
}

bool IsRecordIn(const std::string& record, const Table& t) {
    for (const Entry& e : t)
        if (facts::RecordBytes(e) == record) return true;
    return false;
}

// A save in a child process, for what may kill it: the test's kill, a
// file-size limit.
class ChildSaveTest : public ::testing::Test {
protected:
    explicit ChildSaveTest(fs::perms folder) : folder_(folder) {
        // The unprivileged player must reach the folder.
        fs::permissions(scratch_.Path(), fs::perms(0755));
        work_ = scratch_.Path() / "work";
        fs::create_directory(work_);
    }
    ~ChildSaveTest() override { fs::permissions(work_, fs::perms(0755)); }

    fs::path File() const { return work_ / "hiscores.dat"; }
    void PutOldFile() const {
        fs::permissions(work_, fs::perms(0777));
        fs::remove(File());
        std::ofstream(File(), std::ios::binary) << facts::TableBytes(OldTable());
        fs::permissions(File(), fs::perms(0666));
        fs::permissions(work_, folder_);
    }
    std::string ReadFile() const {
        std::ifstream in(File(), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    std::vector<std::string> FolderContents() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(work_)) names.push_back(e.path().filename());
        return names;
    }

    struct Child {
        pid_t pid = -1;
        int said = -1;  // what the save raised, if anything
    };
    // Starts a child that saves table and returns once it is about to; the
    // child runs as nobody when the test is the superuser, under the limit
    // given, ignoring the signal a write past it sends as the program does.
    Child StartSave(const Table& table, rlim_t sizeLimit = RLIM_INFINITY) const {
        int ready[2], said[2];
        if (pipe(ready) != 0) return {};
        if (pipe(said) != 0) return {};
        const pid_t pid = fork();
        if (pid == 0) {
            close(ready[0]);
            close(said[0]);
            if (geteuid() == 0 &&
                (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0))
                _exit(3);
            if (chdir(work_.c_str()) != 0) _exit(3);
            platform::rtl::IgnoreFileSizeSignal();
            const rlimit limit{sizeLimit, sizeLimit};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(3);
            for (int i = 1; i <= 10; ++i) {
                const Entry& e = table[size_t(i - 1)];
                Unit1::scores.ScoreNames[i].Assign(e.name);
                Unit1::scores.ScoreLevels[i] = e.level;
                Unit1::scores.ScoreDelays[i] = e.delayMs;
            }
            // A pause before each write spreads the save out, so that kills
            // land between its writes as often as around them.
            platform::rtl::SetWriteFault([](int, size_t) {
                usleep(100);
                return 0;
            });
            const char go = 1;
            if (write(ready[1], &go, 1) != 1) _exit(3);
            try {
                Unit1::SaveHighScores();
            } catch (const std::exception& e) {
                const std::string what = e.what();
                static_cast<void>(write(said[1], what.data(), what.size()));
                _exit(1);
            }
            _exit(0);
        }
        close(ready[1]);
        close(said[1]);
        char go = 0;
        const bool started = pid > 0 && read(ready[0], &go, 1) == 1;
        close(ready[0]);
        if (!started) close(said[0]);
        return started ? Child{pid, said[0]} : Child{};
    }
    // "saved", "error " and the message, or how the child ended otherwise.
    static std::string Outcome(const Child& child) {
        std::string said;
        char buffer[256];
        ssize_t n;
        while ((n = read(child.said, buffer, sizeof buffer)) > 0) said.append(buffer, size_t(n));
        close(child.said);
        int status = 0;
        waitpid(child.pid, &status, 0);
        if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
        if (WEXITSTATUS(status) == 0) return "saved";
        if (WEXITSTATUS(status) == 1) return "error " + said;
        return "exit " + std::to_string(WEXITSTATUS(status));
    }
    static void Kill(const Child& child) {
        kill(child.pid, SIGKILL);
        Outcome(child);
    }

    ScratchFolder scratch_{"kill"};
    fs::path work_;
    fs::perms folder_;
};

struct KillCase {
    const char* name;
    fs::perms folder;  // 0555: no new file, so the save writes in place
};

void PrintTo(const KillCase& c, std::ostream* os) {
    *os << c.name;
}

class KillTrialTest : public ChildSaveTest, public ::testing::WithParamInterface<KillCase> {
protected:
    KillTrialTest() : ChildSaveTest(GetParam().folder) {}
};

TEST_P(KillTrialTest, NoKillLosesAnEntryTheNewTableKeeps) {
    const char* env = std::getenv("MORVANE_KILL_TRIALS");
    const int trials = env ? std::atoi(env) : kDefaultTrials;
    const Table old = OldTable();

    // Kills spread over as long as a whole save usually takes here.
    std::vector<Clock::duration> saves;
    for (int k = 0; k < 5; ++k) {
        PutOldFile();
        const Child child = StartSave(WithNewEntryAt(old, 1));
        ASSERT_GT(child.pid, 0);
        const auto start = Clock::now();
        const std::string outcome = Outcome(child);
        saves.push_back(Clock::now() - start);
        ASSERT_EQ(outcome, "saved") << "a save fails unkilled";
        ASSERT_EQ(ReadFile(), facts::TableBytes(WithNewEntryAt(old, 1)));
    }
    std::sort(saves.begin(), saves.end());
    const Clock::duration window = saves[saves.size() / 2];

    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    int midway = 0, lost = 0;
    for (int t = 0; t < trials; ++t) {
        const int place = std::uniform_int_distribution<int>(1, 10)(random);
        const Table fresh = WithNewEntryAt(old, place);
        PutOldFile();
        const auto delay = std::chrono::duration_cast<Clock::duration>(
            window * std::uniform_real_distribution<double>(0, 1)(random));
        const Child child = StartSave(fresh);
        ASSERT_GT(child.pid, 0);
        const auto until = Clock::now() + delay;
        while (Clock::now() < until) {
        }
        Kill(child);

        const std::string file = ReadFile();
        if (file != facts::TableBytes(old) && file != facts::TableBytes(fresh)) ++midway;
        // Entries 1 to 9 of the old table are what the new one keeps.
        bool whole = file.size() == facts::kScoreFileBytes;
        for (int i = 0; whole && i < 9; ++i)
            whole = file.find(facts::RecordBytes(old[size_t(i)])) != std::string::npos;
        // And no record torn: each is one of either table.
        for (size_t at = 0; whole && at < file.size(); at += facts::kRecordBytes) {
            const std::string record = file.substr(at, facts::kRecordBytes);
            whole = IsRecordIn(record, old) || IsRecordIn(record, fresh);
        }
        if (!whole) ++lost;
        EXPECT_TRUE(whole) << "kill " << t << " after " << delay.count() << " ns, new entry "
                           << place << ", seed " << seed;
    }
    std::printf(
        "%s: %d kills within %.2f ms of a save's start, %d caught between the old "
        "and the new table, %d tables lost\n",
        GetParam().name, trials, std::chrono::duration<double, std::milli>(window).count(), midway,
        lost);
}

INSTANTIATE_TEST_SUITE_P(KillTrials, KillTrialTest,
                         ::testing::Values(KillCase{"NewFileRenamed", fs::perms(0777)},
                                           KillCase{"InPlace", fs::perms(0555)}),
                         [](const auto& param) { return std::string(param.param.name); });

// Under a file-size limit the save is refused whole or done whole: the
// process lives, says why, and the file holds one table, old or new.
struct LimitCase {
    const char* name;
    fs::perms folder;  // 0555: in place
    rlim_t limit;      // bytes
    const char* outcome;
};

void PrintTo(const LimitCase& c, std::ostream* os) {
    *os << c.name;
}

class FileSizeLimitTest : public ChildSaveTest, public ::testing::WithParamInterface<LimitCase> {
protected:
    FileSizeLimitTest() : ChildSaveTest(GetParam().folder) {}
};

TEST_P(FileSizeLimitTest, RefusesTheSaveWholeOrDoesItWhole) {
    const Table old = OldTable(), fresh = WithNewEntryAt(old, 3);
    PutOldFile();
    const Child child = StartSave(fresh, GetParam().limit);
    ASSERT_GT(child.pid, 0);
    const std::string outcome = Outcome(child);
    EXPECT_EQ(outcome, GetParam().outcome);
    const std::string file = ReadFile();
    const char* holds = file == facts::TableBytes(old)     ? "old"
                        : file == facts::TableBytes(fresh) ? "new"
                                                           : "neither table";
    EXPECT_STREQ(holds, outcome == "saved" ? "new" : "old");
    EXPECT_EQ(FolderContents(), std::vector<std::string>{"hiscores.dat"}) << "no temporary left";
}

const fs::perms kNewFile = fs::perms(0777), kInPlace = fs::perms(0555);
const char* const kTooBig = "error I/O error 27";

INSTANTIATE_TEST_SUITE_P(Limits, FileSizeLimitTest,
                         ::testing::Values(LimitCase{"NewFile0Bytes", kNewFile, 0, kTooBig},
                                           LimitCase{"NewFile2400Bytes", kNewFile, 2400, kTooBig},
                                           LimitCase{"NewFile2609Bytes", kNewFile, 2609, kTooBig},
                                           LimitCase{"NewFile2610Bytes", kNewFile, 2610, "saved"},
                                           LimitCase{"InPlace0Bytes", kInPlace, 0, kTooBig},
                                           LimitCase{"InPlace2400Bytes", kInPlace, 2400, kTooBig},
                                           LimitCase{"InPlace2609Bytes", kInPlace, 2609, kTooBig},
                                           LimitCase{"InPlace2610Bytes", kInPlace, 2610, "saved"}),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
