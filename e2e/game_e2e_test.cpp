// The game itself, started as a player would start it, on a private X server.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <tuple>
#include <vector>

#include "e2e/game_screen.h"
#include "e2e/harness.h"
#include "tests/case_name.h"
#include "tests/game_facts.h"
#include "tests/support/scratch_folder.h"

namespace e2e {
namespace {

struct Screen {
    int width, height;
    bool windowManager;
};

std::string Name(const Screen& s) {
    return std::to_string(s.width) + "x" + std::to_string(s.height) +
           (s.windowManager ? "_openbox" : "_bare");
}
void PrintTo(const Screen& s, std::ostream* os) {
    *os << Name(s);
}

class GameOnX : public ::testing::TestWithParam<Screen> {};

bool Has(const Image& i, Rgb8 colour) {
    return std::any_of(i.pixels.begin(), i.pixels.end(),
                       [&](const Rgb8& p) { return p == colour; });
}

// From the start to the name dialog: the menu full screen, slow chosen, the
// start press, level 1 lost on time, a click past the loss screen.
void PlayToTheNameDialog(XServer& server, Process& game, const std::string& tag) {
    const int w = server.Width(), h = server.Height();
    ASSERT_TRUE(PassTheIntro(server, game.Pid(), milliseconds(30000)));
    ASSERT_TRUE(server.WaitForWindow(game.Pid(), milliseconds(10000), "Form1"))
        << "no window; exit status " << game.Wait(milliseconds(0)).value_or(-1);
    const Image menu = server.CaptureUntil(ShowsMenu, milliseconds(5000));
    const std::string shot = ArtifactPath("game_menu_" + tag + ".png");
    menu.SavePng(shot);
    ASSERT_TRUE(ShowsMenu(menu)) << "see " << shot;

    // The board, then the start press; level 1 then runs out of time.
    const int scale = std::min(w / 640, h / 480);
    const int left = (w - 640 * scale) / 2, top = (h - 480 * scale) / 2;
    const Rgb8 pad1 = AsRgb8(facts::PadNumber(1).dim);
    const auto boardShown = [&](const Image& i) {
        return i.At(left + 200 * scale, top + 100 * scale) == pad1;
    };
    const Image board =
        server.HoldKeyUntil(facts::KeyText(facts::kSpeeds[0]), boardShown, milliseconds(5000));
    board.SavePng(ArtifactPath("game_board_" + tag + ".png"));
    ASSERT_TRUE(boardShown(board)) << "no board after the speed key";
    server.MovePointer(left + 600 * scale, top + 440 * scale);
    // Held until the yellow speed label shows that the game took it.
    const Rgb8 yellow{255, 255, 0};
    const Image started = server.HoldButtonUntil(
        1, [&](const Image& i) { return Has(i, yellow); }, milliseconds(5000));
    ASSERT_TRUE(Has(started, yellow)) << "the start press was not taken";
    const auto lossShown = [&](const Image& i) {
        return !boardShown(i) && Has(i, Rgb8{255, 0, 0});
    };
    const Image loss = server.CaptureUntil(lossShown, milliseconds(10000));
    loss.SavePng(ArtifactPath("game_loss_" + tag + ".png"));
    ASSERT_TRUE(lossShown(loss)) << "no loss screen";
    // A click ends the loss screen however late the game looks: it keeps presses.
    server.Click();
    const auto changed = [&](const Image& i) { return i.pixels != loss.pixels; };
    const Image dialog = server.CaptureUntil(changed, milliseconds(5000));
    ASSERT_TRUE(changed(dialog)) << "no name dialog";
    std::this_thread::sleep_for(milliseconds(300));
    dialog.SavePng(ArtifactPath("game_name_dialog_" + tag + ".png"));
}

// After the name dialog: N at the replay prompt ends the game, which has
// saved the table; its first record.
facts::ScoreRecord DeclineAndReadTheBest(XServer& server, Process& game,
                                         const std::filesystem::path& folder) {
    std::this_thread::sleep_for(milliseconds(500));
    server.Key("n", true);
    EXPECT_EQ(game.Wait(milliseconds(10000)), std::optional<int>(0));
    server.Key("n", false);
    std::ifstream in(folder / "hiscores.dat", std::ios::binary);
    const std::vector<unsigned char> file{std::istreambuf_iterator<char>(in), {}};
    EXPECT_EQ(file.size(), facts::kScoreFileBytes);
    if (file.size() != facts::kScoreFileBytes) return {};
    return facts::RecordIn(file, 1);
}

// The menu fills the screen in white on black; a game lost goes on to the
// name and the replay prompt, where N ends it and the score is saved.
TEST_P(GameOnX, ShowsItsMenuFullScreenAndEndsAtTheReplayPrompt) {
    const Screen& s = GetParam();
    const ScratchFolder folder("e2e-game");  // a hiscores.dat of its own
    XServer server({s.width, s.height, s.windowManager});
    auto game = server.Launch({{MORVANE_GAME}, folder.Path().string(), {}, false});
    ASSERT_NO_FATAL_FAILURE(PlayToTheNameDialog(server, *game, Name(s)));
    server.TapKey("Return");  // the name dialog: level 1 beats the empty table
    // The initial blank as the name, slow's tag, level 1, slow's cue delay.
    const facts::Speed& slow = facts::kSpeeds[0];
    EXPECT_EQ(DeclineAndReadTheBest(server, *game, folder.Path()),
              (facts::ScoreRecord{std::string(" ") + slow.tag, 1, slow.cueDelayMs}));
}

// The data folder's disk is full, the table still goes in: the old file's own
// blocks take it in place, with no box; what else the player keeps there is
// left as it was.
TEST(GameOnXFullDisk, TheTableIsSavedInPlace) {
    const ScratchFolder folder("e2e-full-disk");
    const std::filesystem::path disk = folder.Path() / "disk";
    std::filesystem::create_directory(disk);
    if (mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "no tmpfs can be mounted here (" << std::strerror(errno) << ")";
    struct Unmount {
        std::filesystem::path at;
        ~Unmount() { umount2(at.c_str(), MNT_DETACH); }
    } unmount{disk};
    std::ofstream(disk / "hiscores.dat", std::ios::binary) << facts::TableBytes(
        std::vector<facts::ScoreRecord>(facts::kRecords, facts::kDefaultRecord));
    {
        std::ofstream fill(disk / "big.txt", std::ios::binary);
        const std::string line = "the player's own file, filling the disk\n";
        while (fill.write(line.data(), std::streamsize(line.size())) && fill.flush()) {
        }
    }
    const int probe = open((disk / "more").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    const bool room = probe >= 0 && write(probe, "x", 1) == 1;
    if (probe >= 0) close(probe);
    std::filesystem::remove(disk / "more");
    ASSERT_FALSE(room) << "the disk is not full";
    const std::string big = Md5((disk / "big.txt").string());
    ASSERT_FALSE(big.empty());

    XServer server({640, 480, false});
    auto game = server.Launch({{MORVANE_GAME}, disk.string(), {}, false});
    ASSERT_NO_FATAL_FAILURE(PlayToTheNameDialog(server, *game, "full_disk"));
    server.TapKey("Return");
    const facts::Speed& slow = facts::kSpeeds[0];
    EXPECT_EQ(DeclineAndReadTheBest(server, *game, disk),
              (facts::ScoreRecord{std::string(" ") + slow.tag, 1, slow.cueDelayMs}))
        << "no save, or a box that kept the game from ending";
    EXPECT_EQ(Md5((disk / "big.txt").string()), big);
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(disk))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"big.txt", "hiscores.dat"}));
}

// An input tool with a keymap of its own: the key that is Escape by its place
// carries "1", and at the menu it chooses slow, as the symbol says.
TEST(GameOnXKeymap, ASpeedKeyIsReadByTheSymbolTheKeymapGivesIt) {
    const ScratchFolder folder("e2e-keymap");
    XServer server({640, 480, false});
    auto game = server.Launch({{MORVANE_GAME}, folder.Path().string(), {}, false});
    ASSERT_TRUE(PassTheIntro(server, game->Pid(), milliseconds(30000)));
    ASSERT_TRUE(server.WaitForWindow(game->Pid(), milliseconds(10000), "Form1"));
    ASSERT_TRUE(ShowsMenu(server.CaptureUntil(ShowsMenu, milliseconds(5000))));
    server.RemapKey("Escape", "1");
    const Rgb8 pad1 = AsRgb8(facts::PadNumber(1).dim);
    const auto boardShown = [&](const Image& i) { return i.At(200, 100) == pad1; };
    const Image board = server.HoldKeyUntil("1", boardShown, milliseconds(5000));
    board.SavePng(ArtifactPath("game_keymap_board.png"));
    EXPECT_TRUE(boardShown(board)) << "the remapped key did not choose a speed";
}

// The same tool in the name dialog: "W" on the key that is Tab by its place
// (which would move the focus to the buttons) and "2" on Escape's (which
// would cancel the dialog). Typed there, they make the name W2.
TEST(GameOnXKeymap, TheNameDialogTakesTheSymbolsTheKeymapGivesItsKeys) {
    const ScratchFolder folder("e2e-keymap-name");
    XServer server({640, 480, false});
    auto game = server.Launch({{MORVANE_GAME}, folder.Path().string(), {}, false});
    ASSERT_NO_FATAL_FAILURE(PlayToTheNameDialog(server, *game, "keymap"));
    server.RemapKey("Tab", "w");
    server.RemapKey("Escape", "2");
    server.Key("Shift_L", true);
    server.TapKey("w");
    server.Key("Shift_L", false);
    server.TapKey("2");
    std::this_thread::sleep_for(milliseconds(300));
    server.Capture().SavePng(ArtifactPath("game_keymap_name_typed.png"));
    server.TapKey("Return");
    const facts::Speed& slow = facts::kSpeeds[0];
    EXPECT_EQ(DeclineAndReadTheBest(server, *game, folder.Path()),
              (facts::ScoreRecord{std::string("W2") + slow.tag, 1, slow.cueDelayMs}));
}

// A high-score file cut short is reported in the standard error box at set-up:
// our own box, centred and scaled over the full-screen game, with the
// keyboard; after Return the menu shows whole, with nothing of the box left.
// Shift held, as a player holding it for a capital does, while the speed key
// and then Y are pressed: the menu takes the key, the replay prompt takes Y
// and the next game's menu follows.
TEST(GameOnXShift, AHeldShiftTakesTheSpeedKeyAndY) {
    ScratchFolder work("game");
    XServer server({640, 480, false});
    auto game = server.Launch({{MORVANE_GAME}, work.Path().string(), {}, false});
    ASSERT_TRUE(PassTheIntro(server, game->Pid(), milliseconds(30000)));
    ASSERT_TRUE(ShowsMenu(server.CaptureUntil(ShowsMenu, milliseconds(20000)))) << "no menu";
    server.Key("Shift_L", true);
    const bool prompt = PlayToTheReplayPrompt(server, "");
    if (prompt) server.TapKey("y");
    const bool menu = prompt && ShowsMenu(server.CaptureUntil(ShowsMenu, milliseconds(5000)));
    server.Key("Shift_L", false);
    ASSERT_TRUE(prompt) << "the speed key was not taken with Shift held";
    EXPECT_TRUE(menu) << "Y was not taken with Shift held";
}

TEST_P(GameOnX, AnErrorBoxShowsOverTheGameAndTakesReturn) {
    const Screen& s = GetParam();
    char dirTemplate[] = "/tmp/morvane_box_XXXXXX";
    ASSERT_NE(mkdtemp(dirTemplate), nullptr);
    const std::filesystem::path dir = dirTemplate;
    std::ofstream(dir / "hiscores.dat", std::ios::binary) << std::string(300, 'x');

    XServer server({s.width, s.height, s.windowManager});
    auto game = server.Launch({{MORVANE_GAME}, dir.string(), {}, false});
    ASSERT_TRUE(server.WaitForWindow(game->Pid(), milliseconds(10000)));
    const Rgb8 navy{0, 0, 128}, face{192, 192, 192};
    const auto count = [](const Image& i, Rgb8 c) {
        return size_t(std::count(i.pixels.begin(), i.pixels.end(), c));
    };
    const int scale = std::min(s.width / 640, s.height / 480);
    const Image box = server.CaptureUntil(
        [&](const Image& i) { return count(i, navy) > size_t(1000 * scale * scale); },
        milliseconds(10000));
    const std::string shot = ArtifactPath("game_error_box_" + Name(s) + ".png");
    box.SavePng(shot);
    ASSERT_GT(count(box, navy), size_t(1000 * scale * scale)) << "no box; see " << shot;
    EXPECT_GT(count(box, face), size_t(5000 * scale * scale)) << "see " << shot;
    int left = s.width, right = -1;
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x)
            if (box.At(x, y) == navy) left = std::min(left, x), right = std::max(right, x);
    EXPECT_LE(std::abs(left + right + 1 - s.width), 2 * scale) << "not centred; see " << shot;

    server.TapKey("Return");
    const Rgb8 black{0, 0, 0}, white{255, 255, 255};
    const auto menuOnly = [&](const Image& i) {
        return count(i, white) > 0 && count(i, black) + count(i, white) == i.pixels.size();
    };
    const Image menu = server.CaptureUntil(menuOnly, milliseconds(5000));
    menu.SavePng(ArtifactPath("game_after_box_" + Name(s) + ".png"));
    EXPECT_TRUE(menuOnly(menu)) << "the box stayed or left a mark";
    game->Stop();
    std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Screens, GameOnX,
                         ::testing::Values(Screen{640, 480, false}, Screen{640, 480, true},
                                           Screen{1280, 1024, false}, Screen{1280, 1024, true}),
                         [](const auto& param) { return Name(param.param); });

// Window managers that reparent, tile or composite, each with its own timing
// between a window's map and its frame's. Under one of them the server once
// refused the keyboard focus to the intro, whose frame was not yet mapped,
// and the game ended at start; any of them may do it on one start in a few.
struct Manager {
    std::string what;
    std::vector<std::string> command;  // after the HOME of its own
};
void PrintTo(const Manager& m, std::ostream* os) {
    *os << m.what;
}

class GameUnderWindowManager : public ::testing::TestWithParam<Manager> {};

TEST_P(GameUnderWindowManager, StartsEveryTime) {
    const Manager& m = GetParam();
    const ScratchFolder home("e2e-wm-home"), folder("e2e-wm");
    std::vector<std::string> command{"env", "HOME=" + home.Path().string()};
    command.insert(command.end(), m.command.begin(), m.command.end());
    XServer::Options options{1280, 1024, true};
    options.windowManagerCommand = command;
    XServer server(options);
    constexpr int kStarts = 5;
    for (int start = 1; start <= kStarts; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        auto game = server.Launch({{MORVANE_GAME}, folder.Path().string(), {}, false});
        // The intro is the first window, the display the second: each is
        // mapped, raised and given the keyboard.
        const auto intro = server.WaitForWindow(game->Pid(), milliseconds(20000), "Video Intro");
        ASSERT_TRUE(intro) << "no intro; exit status " << game->Wait(milliseconds(0)).value_or(-1);
        server.RequestClose(*intro);
        const auto main = server.WaitForWindow(game->Pid(), milliseconds(20000), "Form1");
        ASSERT_TRUE(main) << "no main window; exit status "
                          << game->Wait(milliseconds(0)).value_or(-1);
        // What the game drew in its window: mutter's compositing under Xvfb
        // now and then leaves the screen black over a window it shows.
        const Image menu = server.CaptureWindowUntil(*main, ShowsMenu, milliseconds(10000));
        const std::string shot = ArtifactPath("game_start_" + CaseName(m.what) + ".png");
        menu.SavePng(shot);
        ASSERT_TRUE(ShowsMenu(menu)) << "see " << shot;
        ASSERT_TRUE(game->Running()) << "exit status " << game->Wait(milliseconds(0)).value_or(-1);
        game->Stop();
    }
}

// The managers' own start-up, without their sessions: xfwm4 and mutter take
// their settings from the session bus.
INSTANTIATE_TEST_SUITE_P(
    Managers, GameUnderWindowManager,
    ::testing::Values(Manager{"openbox", {"openbox", "--sm-disable"}},
                      Manager{"xfwm4", {"dbus-run-session", "xfwm4", "--sm-client-disable"}},
                      Manager{"i3", {"i3", "-c", "/dev/null"}}, Manager{"fluxbox", {"fluxbox"}},
                      Manager{"icewm", {"icewm"}},
                      Manager{"mutter x11", {"dbus-run-session", "mutter", "--x11"}}),
    ByWhat{});

// Docks match the window to the desktop entry by its class and show its icon.
TEST(GameWindow, CarriesTheDesktopEntrysClassAndTheIcon) {
    const ScratchFolder folder("e2e-window");
    XServer server({640, 480, true});
    auto game = server.Launch({{MORVANE_GAME}, folder.Path().string(), {}, false});
    ASSERT_TRUE(PassTheIntro(server, game->Pid(), milliseconds(30000)));
    const auto window = server.WaitForWindow(game->Pid(), milliseconds(10000), "Form1");
    ASSERT_TRUE(window);
    EXPECT_EQ(server.WindowClass(*window),
              (std::pair<std::string, std::string>{"morvane", "morvane"}));
    const Image icon = server.WindowIcon(*window);
    ASSERT_EQ(icon.width, 32);
    ASSERT_EQ(icon.height, 32);
    EXPECT_EQ(icon.At(0, 0), (Rgb8{255, 255, 255}));
    EXPECT_EQ(icon.At(1, 1), (Rgb8{0, 0, 0}));
    EXPECT_EQ(icon.At(2, 2), (Rgb8{0, 0, 255}));
    EXPECT_EQ(icon.At(29, 2), (Rgb8{0, 255, 0}));
    EXPECT_EQ(icon.At(2, 29), (Rgb8{0, 255, 255}));
    EXPECT_EQ(icon.At(29, 29), (Rgb8{255, 0, 255}));
    game->Stop();
}

// Started as the menu starts it, in a data folder that cannot be made (a file
// stands where a folder should): the game's own error box, and after its OK
// the program ends, before any intro or game.
TEST(DataFolderOnX, AFolderThatCannotBeMadeGivesTheBoxAndTheProgramEndsAfterOK) {
    const ScratchFolder folder("e2e-data-folder");
    std::ofstream(folder.Path() / "file") << "not a folder";
    XServer server({640, 480, false});
    auto game = server.Launch({{MORVANE_GAME, "--data-folder"},
                               folder.Path().string(),
                               {{"XDG_DATA_HOME", (folder.Path() / "file").string()}},
                               false});
    ASSERT_TRUE(AnswerBox(server, "morvane", milliseconds(10000)))
        << "no box; exit status " << game->Wait(milliseconds(0)).value_or(-1);
    EXPECT_EQ(game->Wait(milliseconds(5000)), std::optional<int>(1));
    EXPECT_FALSE(server.WaitForWindow(0, milliseconds(0), "Video Intro"));
}

// A home folder of 5,000 characters: the data-folder box names it cut in the
// middle, and the box with its OK stays on the screen.
TEST(DataFolderOnX, ABoxOfAVeryLongFolderFitsTheScreen) {
    const ScratchFolder folder("e2e-long-home");
    XServer server({640, 480, false});
    auto game = server.Launch({{MORVANE_GAME, "--data-folder"},
                               folder.Path().string(),
                               {{"XDG_DATA_HOME", ""}, {"HOME", "/tmp/" + std::string(5000, 'h')}},
                               false});
    const auto box = server.WaitForWindow(0, milliseconds(10000), "morvane");
    ASSERT_TRUE(box) << "no box; exit status " << game->Wait(milliseconds(0)).value_or(-1);
    const XServer::Geometry g = server.WindowGeometry(*box);
    server.Capture().SavePng(ArtifactPath("data_folder_long_home.png"));
    EXPECT_GE(g.x, 0);
    EXPECT_GE(g.y, 0);
    EXPECT_LE(g.x + g.width, server.Width()) << "see data_folder_long_home.png";
    EXPECT_LE(g.y + g.height, server.Height()) << "see data_folder_long_home.png";
    ASSERT_TRUE(AnswerBox(server, "morvane", milliseconds(1000)));
    EXPECT_EQ(game->Wait(milliseconds(5000)), std::optional<int>(1));
}

// With a fontconfig that finds no font, after the intro the player is told
// which face is missing and which package brings it, on standard error and
// in SDL's own box, which needs no font of ours; after its OK the program
// ends, before any window of the game and leaving the table as it was.
TEST(NoFontsOnX, TheMissingFaceIsToldAndTheProgramEnds) {
    const ScratchFolder folder("e2e-no-fonts");
    const std::filesystem::path conf = folder.Path() / "fonts.conf";
    std::ofstream(conf) << "<?xml version=\"1.0\"?>\n"
                           "<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n"
                           "<fontconfig><cachedir>"
                        << (folder.Path() / "cache").string() << "</cachedir></fontconfig>\n";
    std::ofstream(folder.Path() / "hiscores.dat", std::ios::binary) << facts::TableBytes(
        std::vector<facts::ScoreRecord>(facts::kRecords, facts::kDefaultRecord));
    const std::string table = Md5((folder.Path() / "hiscores.dat").string());
    const std::string errors = (folder.Path() / "stderr.txt").string();

    XServer server({640, 480, false});
    auto game = server.Launch(
        {{MORVANE_GAME}, folder.Path().string(), {{"FONTCONFIG_FILE", conf.string()}}, false},
        errors);
    ASSERT_TRUE(PassTheIntro(server, game->Pid(), milliseconds(30000)));
    // SDL's box names no process: the only window of that title.
    const auto box = server.WaitForWindow(0, milliseconds(10000), "morvane");
    ASSERT_TRUE(box) << "no box; exit status " << game->Wait(milliseconds(0)).value_or(-1);
    const XServer::Geometry g = server.WindowGeometry(*box);
    server.Capture().SavePng(ArtifactPath("no_fonts_box.png"));
    EXPECT_GE(g.x, 0);
    EXPECT_LE(g.x + g.width, server.Width()) << "see no_fonts_box.png";
    EXPECT_FALSE(server.WaitForWindow(game->Pid(), milliseconds(0), "Form1"));
    // Its OK, centred near its bottom.
    server.MovePointer(g.x + g.width / 2, g.y + g.height - 25);
    server.Click();
    EXPECT_EQ(game->Wait(milliseconds(5000)), std::optional<int>(1));
    std::ifstream in(errors);
    const std::string said{std::istreambuf_iterator<char>(in), {}};
    EXPECT_NE(said.find("Can't find the font Liberation Sans"), std::string::npos) << said;
    EXPECT_NE(said.find("the Debian package fonts-liberation."), std::string::npos) << said;
    EXPECT_EQ(Md5((folder.Path() / "hiscores.dat").string()), table);
}

// A data folder that another user may change is refused before anything is
// made, entered or written there: the box, and after its OK the program
// ends; the player's file that a link there names is unchanged.
struct SharedFolderCase {
    const char* name;
    // The owners of data and of data/morvane, and morvane's mode.
    uid_t dataOwner, morvaneOwner;
    mode_t morvaneMode;
};
void PrintTo(const SharedFolderCase& c, std::ostream* os) {
    *os << c.name;
}

class SharedDataFolderOnX : public ::testing::TestWithParam<SharedFolderCase> {};

TEST_P(SharedDataFolderOnX, IsRefusedWithTheBoxAndNothingIsWritten) {
    if (geteuid() != 0) GTEST_SKIP() << "only the superuser makes another user's folder";
    const SharedFolderCase& c = GetParam();
    const ScratchFolder folder("e2e-shared-data-folder");
    const std::filesystem::path data = folder.Path() / "data", morvane = data / "morvane";
    std::filesystem::permissions(folder.Path(), std::filesystem::perms(0755));
    std::ofstream(folder.Path() / "big.txt") << "the player's own file\n";
    const std::tuple<std::filesystem::path, uid_t, mode_t> made[] = {
        {data, c.dataOwner, 0755}, {morvane, c.morvaneOwner, c.morvaneMode}};
    for (const auto& [path, owner, mode] : made) {
        ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
        ASSERT_EQ(chown(path.c_str(), owner, owner), 0);
        ASSERT_EQ(chmod(path.c_str(), mode), 0);
    }
    std::filesystem::create_symlink(folder.Path() / "big.txt", morvane / "hiscores.dat");
    const std::string big = Md5((folder.Path() / "big.txt").string());
    ASSERT_FALSE(big.empty());

    XServer server({640, 480, false});
    auto game = server.Launch({{MORVANE_GAME, "--data-folder"},
                               folder.Path().string(),
                               {{"XDG_DATA_HOME", data.string()}},
                               false});
    ASSERT_TRUE(AnswerBox(server, "morvane", milliseconds(10000)))
        << "no box; exit status " << game->Wait(milliseconds(0)).value_or(-1);
    EXPECT_EQ(game->Wait(milliseconds(5000)), std::optional<int>(1));
    EXPECT_FALSE(server.WaitForWindow(0, milliseconds(0), "Video Intro"));
    EXPECT_EQ(Md5((folder.Path() / "big.txt").string()), big);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(morvane), {}), 1)
        << "only the link";
}

INSTANTIATE_TEST_SUITE_P(
    Folders, SharedDataFolderOnX,
    ::testing::Values(SharedFolderCase{"AnotherUsersOpenFolder", 0, 65534, 0777},
                      SharedFolderCase{"UnderAnotherUsersFolder", 65534, 0, 0700}),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace e2e
