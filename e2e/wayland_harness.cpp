/*
 * Runs a private headless desktop for a test, sway or KWin with XWayland, and drives it from
 * outside. The constructor makes a temporary folder, starts the compositor and polls until its
 * socket and display name show up there. Those values go into the environment that AsUser and
 * Launch put in front of later programs, so the input client and the screenshot tools can only
 * start afterwards. Pointer and key calls become text lines which the input client must answer one
 * by one, while screenshots are parsed from a tool's output. The destructor stops the compositor,
 * keeps its log and deletes the folder.
 */
#include "e2e/wayland_harness.h"

#include <X11/Xlib.h>
#include <grp.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace e2e {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The superuser's tests run the desktop as this user.
constexpr const char* kUser = "nobody";

// Makes one shell word of any text. Inside single quotes only the quote itself is special, so each
// one closes the quoting, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string Quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// A file that does not exist yet reads as an empty string, which the startup loops rely on while
// they wait for the compositor's child to write it.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The size test comes first because the subtraction would wrap around for a name shorter than the
// suffix. An empty suffix matches every name.
bool EndsWith(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() &&
           s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The first entry of the folder whose name starts and ends so (and not with
// the other ending); empty when none.
std::string Find(const std::string& folder, const std::string& prefix, const std::string& suffix,
                 const std::string& notSuffix = "\n") {
    // With the error code, a folder that cannot be opened gives an empty loop instead of an
    // exception.
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) {
        const std::string name = e.path().filename().string();
        // For the Wayland socket the suffix is empty and notSuffix is ".lock", since wayland-1
        // lies beside wayland-1.lock and the folder may list either first.
        if (name.rfind(prefix, 0) == 0 && EndsWith(name, suffix) && !EndsWith(name, notSuffix))
            return e.path().string();
    }
    return {};
}

// A binary PPM (P6, maxval 255), as grim writes it.
Image ReadPpm(const std::string& data) {
    size_t pos = 0;
    // Skips blanks and # comments, then returns the next word and leaves pos on the blank behind
    // it. A header "P6\n640 480\n255\n" gives P6, 640, 480 and 255 in four calls; at the end of
    // the data the word is empty.
    auto field = [&] {
        while (pos < data.size()) {
            if (data[pos] == '#') {
                while (pos < data.size() && data[pos] != '\n') ++pos;
            } else if (std::isspace(static_cast<unsigned char>(data[pos]))) {
                ++pos;
            } else {
                break;
            }
        }
        const size_t start = pos;
        while (pos < data.size() && !std::isspace(static_cast<unsigned char>(data[pos]))) ++pos;
        return data.substr(start, pos - start);
    };
    if (field() != "P6") throw std::runtime_error("grim gave no PPM picture");
    Image image;
    image.width = std::stoi(field());
    image.height = std::stoi(field());
    if (field() != "255") throw std::runtime_error("grim gave an unexpected PPM depth");
    // Exactly one blank parts the header from the pixels. Skipping blanks as field does would
    // swallow leading pixel bytes that happen to have the value of a space or newline.
    ++pos;
    const size_t n = size_t(image.width) * size_t(image.height);
    if (data.size() < pos + 3 * n) throw std::runtime_error("grim gave a short picture");
    image.pixels.resize(n);
    // Three bytes a pixel, row after row from the top, so the pixel at x, y ends up at index y *
    // width + x.
    for (size_t i = 0; i < n; ++i) {
        const auto* p = reinterpret_cast<const uint8_t*>(data.data() + pos + 3 * i);
        image.pixels[i] = {p[0], p[1], p[2]};
    }
    return image;
}

}  // namespace

Compositor::Compositor(const Options& options) : options_(options) {
    // The right and bottom edges of all outputs together, which MovePointer sends along with each
    // position: two 1920x1080 outputs at x 0 and x 1920 give 3840 by 1080.
    for (const Output& o : options.outputs) {
        width_ = std::max(width_, o.x + o.width);
        height_ = std::max(height_, o.y + o.height);
    }
    char pattern[] = "/tmp/morvane-sway-XXXXXX";
    if (!mkdtemp(pattern)) throw std::runtime_error("cannot make the desktop's folder");
    base_ = pattern;
    // mkdtemp makes the folder with mode 0700. When root made it, kUser could not pass through to
    // the home, the sockets or the configuration.
    chmod(base_.c_str(), 0755);
    runtime_ = base_ + "/runtime";
    home_ = base_ + "/home";
    for (const std::string& folder : {runtime_, home_}) {
        if (mkdir(folder.c_str(), 0700) != 0) throw std::runtime_error("cannot make " + folder);
        // Under root the compositor runs as kUser, who has to own these 0700 folders to create
        // sockets and logs in them. Otherwise the test's own user owns them already.
        if (geteuid() == 0) {
            const passwd* user = getpwnam(kUser);
            if (!user || chown(folder.c_str(), user->pw_uid, user->pw_gid) != 0)
                throw std::runtime_error(std::string("cannot hand a folder to the user ") + kUser);
        }
    }

    if (options.kind == Kind::KWin)
        StartKWin();
    else
        StartSway();
    // Comes after the compositor's start because AsUser adds WAYLAND_DISPLAY only once
    // waylandSocket_ has been found.
    input_ = std::make_unique<Process>(Process::Options{
        AsUser({CopyForAnyUser(MORVANE_WAYLAND_INPUT, base_ + "/bin")}), home_, {}, true});
    // A known starting point: the middle of the focused output. The index counts from 0 but sway's
    // names from 1, so focused 0 means HEADLESS-1.
    const Output& start = OutputAt(options.focused);
    MovePointer(start.x + start.width / 2, start.y + start.height / 2);
    if (options.kind == Kind::Sway)
        Command("focus output HEADLESS-" + std::to_string(options.focused + 1));
}

void Compositor::StartSway() {
    // One line for each output, for example "output HEADLESS-1 mode 1280x720 position 0 0". A
    // refreshHz of 0 leaves the rate out.
    std::string config;
    for (size_t i = 0; i < options_.outputs.size(); ++i) {
        const Output& o = options_.outputs[i];
        const std::string rate = o.refreshHz ? "@" + std::to_string(o.refreshHz) + "Hz" : "";
        config += "output HEADLESS-" + std::to_string(i + 1) + " mode " + std::to_string(o.width) +
                  "x" + std::to_string(o.height) + rate + " position " + std::to_string(o.x) + " " +
                  std::to_string(o.y) + "\n";
    }
    config += "xwayland enable\n";
    // Without any seat's settings sway 1.7 grants no pointer constraint at all.
    config += "seat * pointer_constraint enable\n";
    // Where the compositor's own children find XWayland is where the tests do.
    config += "exec sh -c 'echo \"$DISPLAY\" > " + home_ + "/x-display'\n";
    const std::string configPath = base_ + "/sway.conf";
    // The temporary stream closes at the end of this statement, so the file is complete before
    // sway reads it.
    std::ofstream(configPath) << config;
    chmod(configPath.c_str(), 0644);

    const std::string debug = options_.answerTimeoutMs
                                  ? " -D txn-timeout=" + std::to_string(options_.answerTimeoutMs)
                                  : "";
    // exec puts sway in the shell's place, so no shell stays between it and compositor_.
    // WLR_HEADLESS_OUTPUTS has to equal the number of outputs in the configuration, which refers
    // to them by name; pixman draws without a GPU.
    compositor_ = std::make_unique<Process>(Process::Options{
        AsUser(
            {"sh", "-c", "exec sway" + debug + " -c " + configPath + " 2> " + home_ + "/sway.log"}),
        home_,
        {{"WLR_BACKENDS", "headless"},
         {"WLR_LIBINPUT_NO_DEVICES", "1"},
         {"WLR_RENDERER", "pixman"},
         {"WLR_HEADLESS_OUTPUTS", std::to_string(options_.outputs.size())}},
        false});
    const auto end = Clock::now() + std::chrono::seconds(15);
    // Ends early when sway dies, so a bad start is reported with its log at once and not after the
    // full 15 seconds.
    while (Clock::now() < end && compositor_->Running()) {
        waylandSocket_ = Find(runtime_, "wayland-", "", ".lock");
        ipcSocket_ = Find(runtime_, "sway-ipc.", ".sock");
        xDisplay_ = ReadAll(home_ + "/x-display");
        // The redirection creates the file before echo fills it, so only the closing newline shows
        // that the name is complete.
        if (!xDisplay_.empty() && xDisplay_.back() == '\n') {
            xDisplay_.pop_back();
            if (!waylandSocket_.empty() && !ipcSocket_.empty()) break;
        }
        // Reached when something is still missing. Dropping the name keeps a half-written one from
        // passing the check after the loop.
        xDisplay_.clear();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (waylandSocket_.empty() || ipcSocket_.empty() || xDisplay_.empty()) {
        throw std::runtime_error("sway did not start: " + ReadAll(home_ + "/sway.log"));
    }
}

void Compositor::StartKWin() {
    if (options_.outputs.size() != 1) throw std::runtime_error("KWin runs on one output here");
    const Output& o = options_.outputs.front();
    // kwin_wayland's file capability (to raise its own limits) keeps it from
    // starting in a container that may not grant it; a copy has none. Its
    // name stays: KWin's platform plugin loads only into kwin_wayland.
    const std::string bin = base_ + "/kwin";
    fs::create_directories(bin);
    fs::copy_file("/usr/bin/kwin_wayland", bin + "/kwin_wayland");
    // The umask may have narrowed both modes, and kUser has to enter the folder and execute the
    // copy.
    chmod(bin.c_str(), 0755);
    chmod((bin + "/kwin_wayland").c_str(), 0755);
    shot_ = CopyForAnyUser(MORVANE_KWIN_SHOT, base_ + "/bin");
    // Its first child tells where XWayland and the session bus are, and
    // ends: KWin starts it in a session of its own, out of our reach.
    const std::string tell = "sh -c 'echo $DBUS_SESSION_BUS_ADDRESS > " + home_ +
                             "/bus; echo $DISPLAY > " + home_ + "/x-display'";
    // A session bus that starts no service: the portals a real session
    // offers (the game's SDL asks for them) would mount the runtime folder's
    // document store through a helper no signal of ours reaches.
    const std::string bus = base_ + "/session.conf";
    std::ofstream(bus) << "<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen>"
                          "<auth>EXTERNAL</auth><policy context=\"default\">"
                          "<allow send_destination=\"*\" eavesdrop=\"true\"/>"
                          "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
    chmod(bus.c_str(), 0644);
    // The text in tell holds single quotes of its own, so Quoted carries it through the outer
    // shell as one argument for KWin. dbus-run-session opens the bus and runs KWin inside it,
    // which is how KWin's child comes to know the bus address.
    compositor_ = std::make_unique<Process>(Process::Options{
        AsUser({"sh", "-c",
                "exec dbus-run-session --config-file=" + bus + " -- " + bin +
                    "/kwin_wayland --virtual --xwayland --socket wayland-morvane --width " +
                    std::to_string(o.width) + " --height " + std::to_string(o.height) + " " +
                    Quoted(tell) + " 2> " + home_ + "/kwin.log"}),
        home_,
        // Our input client and screenshots are no desktop files KWin knows.
        {{"KWIN_WAYLAND_NO_PERMISSION_CHECKS", "1"}, {"KWIN_SCREENSHOT_NO_PERMISSION_CHECKS", "1"}},
        false});
    const auto end = Clock::now() + std::chrono::seconds(30);
    while (Clock::now() < end && compositor_->Running()) {
        waylandSocket_ = Find(runtime_, "wayland-", "", ".lock");
        xDisplay_ = ReadAll(home_ + "/x-display");
        bus_ = ReadAll(home_ + "/bus");
        // Both files must end in a newline to count as complete. A lone newline, from an unset
        // variable, has size 1 and keeps the loop waiting.
        if (!waylandSocket_.empty() && xDisplay_.size() > 1 && xDisplay_.back() == '\n' &&
            bus_.size() > 1 && bus_.back() == '\n') {
            xDisplay_.pop_back();
            bus_.pop_back();
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    xDisplay_.clear();
    bus_.clear();
    throw std::runtime_error("KWin did not start: " + ReadAll(home_ + "/kwin.log"));
}

Compositor::~Compositor() {
    // The input client goes first, while the compositor it talks to still runs.
    input_.reset();
    if (compositor_) compositor_->Stop();
    std::error_code ignored;
    // The compositor's complaints, for whoever looks into a failure.
    const std::string log = options_.kind == Kind::Sway ? "sway.log" : "kwin.log";
    // The log lies inside base_, so it must be copied before the folder is removed. The error code
    // keeps a failed copy from throwing out of the destructor.
    fs::copy_file(home_ + "/" + log, ArtifactPath(options_.name + log),
                  fs::copy_options::overwrite_existing, ignored);
    fs::remove_all(base_, ignored);
}

// Builds "setpriv ... env -u ... NAME=value ... program arguments", with the setpriv part only
// under root. The program's words come last, and since env takes leading NAME=value words as
// settings, a caller may start argv with more of them. Before startup has found the sockets and
// the bus their settings are left out, as for the compositor itself.
std::vector<std::string> Compositor::AsUser(std::vector<std::string> argv) const {
    std::vector<std::string> prefix;
    if (geteuid() == 0)
        prefix = {"setpriv", std::string("--reuid=") + kUser, "--regid=nogroup", "--clear-groups"};
    // Nothing of the test's own desktop leaks in.
    prefix.insert(prefix.end(), {"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "HOME=" + home_,
                                 "XDG_RUNTIME_DIR=" + runtime_});
    // The bare name is enough: Wayland clients look it up in XDG_RUNTIME_DIR.
    if (!waylandSocket_.empty())
        prefix.push_back("WAYLAND_DISPLAY=" + fs::path(waylandSocket_).filename().string());
    if (!ipcSocket_.empty()) prefix.push_back("SWAYSOCK=" + ipcSocket_);
    if (!bus_.empty()) prefix.push_back("DBUS_SESSION_BUS_ADDRESS=" + bus_);
    argv.insert(argv.begin(), prefix.begin(), prefix.end());
    return argv;
}

std::unique_ptr<Process> Compositor::Launch(Process::Options options, bool native,
                                            const std::string& stderrFile) {
    // Both displays, as on a desktop session: natively the program's own
    // choice, through XWayland a player's who asks for X11.
    std::vector<std::string> env{"SDL_AUDIODRIVER=dummy", "DISPLAY=" + xDisplay_};
    if (!native) env.push_back("SDL_VIDEODRIVER=x11");
    // The caller's settings follow the defaults, and env lets the last one win, so a test can
    // replace the audio driver or DISPLAY. As words after env they also take effect after its -u
    // removals.
    for (const auto& [k, v] : options.env) env.push_back(k + "=" + v);
    options.env.clear();
    options.argv.insert(options.argv.begin(), env.begin(), env.end());
    options.argv = AsUser(options.argv);
    return std::make_unique<Process>(options, stderrFile);
}

// Returns the tool's whole standard output, or throws on any status but 0. timeout stops a hung
// tool after 10 seconds with such a status. Each word is quoted, so a sway command with spaces
// stays one argument.
std::string Compositor::Run(const std::vector<std::string>& argv) {
    std::string line = "timeout 10";
    for (const std::string& a : AsUser(argv)) line += " " + Quoted(a);
    FILE* pipe = popen(line.c_str(), "r");
    if (!pipe) throw std::runtime_error("cannot run " + argv.front());
    std::string out;
    char buf[65536];
    // Reads to the end before pclose waits: a 1920x1080 picture has over 6 MB, far more than a
    // pipe holds, and the tool would block on writing the rest. Appending by count keeps zero
    // bytes.
    for (size_t n; (n = fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
    if (pclose(pipe) != 0) throw std::runtime_error(argv.front() + " failed: " + out);
    return out;
}

// swaymsg finds its compositor through the SWAYSOCK that AsUser adds, which is set only for sway.
// A command sway rejects makes swaymsg fail, and so Run throws.
std::string Compositor::Command(const std::string& command) {
    return Run({"swaymsg", command});
}

std::string Compositor::Tree() {
    return Run({"swaymsg", "-r", "-t", "get_tree"});
}

Image Compositor::Capture(const Output& area) {
    // grim wants "x,y WxH" as one argument: an area of 1280x720 at 1920, 0 gives "1920,0
    // 1280x720".
    const std::string geometry = std::to_string(area.x) + "," + std::to_string(area.y) + " " +
                                 std::to_string(area.width) + "x" + std::to_string(area.height);
    if (options_.kind == Kind::KWin)
        return ReadPpm(Run({shot_, std::to_string(area.x), std::to_string(area.y),
                            std::to_string(area.width), std::to_string(area.height)}));
    return ReadPpm(Run({"grim", "-c", "-t", "ppm", "-g", geometry, "-"}));
}

std::pair<int, int> Compositor::XPointer() {
    // XWayland lets in only the desktop's user: a child asks as that user.
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe");
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        const passwd* user = geteuid() == 0 ? getpwnam(kUser) : nullptr;
        // The groups have to go before the user id, because after setuid the child may no longer
        // change them. Without root, user is null and the child stays who it is.
        if (user &&
            (setgroups(0, nullptr) != 0 || setgid(user->pw_gid) != 0 || setuid(user->pw_uid) != 0))
            _exit(1);
        Display* d = XOpenDisplay(xDisplay_.c_str());
        if (!d) _exit(1);
        Window root = 0, under = 0;
        int xy[2] = {0, 0}, wx = 0, wy = 0;
        unsigned mask = 0;
        XQueryPointer(d, DefaultRootWindow(d), &root, &under, &xy[0], &xy[1], &wx, &wy, &mask);
        // _exit ends the child without running the test's exit handlers or flushing its copied
        // output buffers a second time.
        _exit(write(fds[1], xy, sizeof xy) == ssize_t(sizeof xy) ? 0 : 1);
    }
    // Unless the parent closes its own writing end, a child that dies without an answer would
    // leave the read below waiting forever.
    close(fds[1]);
    int xy[2] = {0, 0};
    // A failed fork gives -1, which skips both the read and the wait and ends in the exception
    // below.
    const bool read = child > 0 && ::read(fds[0], xy, sizeof xy) == ssize_t(sizeof xy);
    close(fds[0]);
    if (child > 0) waitpid(child, nullptr, 0);
    if (!read) throw std::runtime_error("cannot reach XWayland at " + xDisplay_);
    return {xy[0], xy[1]};
}

// Sends one line and waits up to 5 seconds for its "ok", so no command goes out before the one
// ahead of it is answered. A missing answer compares unequal to "ok" and throws too.
void Compositor::Input(const std::string& line) {
    input_->WriteLine(line);
    const auto answer = input_->ReadLine(std::chrono::milliseconds(5000));
    if (answer != "ok")
        throw std::runtime_error("virtual input refused '" + line +
                                 "': " + answer.value_or("no answer"));
}

// Positions count across the whole desktop, not within one output: the middle of the second of two
// 1920x1080 outputs side by side is sent as "abs 2880 540 3840 1080".
void Compositor::MovePointer(int x, int y) {
    Input("abs " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(width_) +
          " " + std::to_string(height_));
}

void Compositor::MovePointerBy(int dx, int dy) {
    Input("rel " + std::to_string(dx) + " " + std::to_string(dy));
}

void Compositor::Button(int button, bool down) {
    Input("button " + std::to_string(button) + (down ? " 1" : " 0"));
}

void Compositor::Click(int button) {
    Button(button, true);
    // As long as a finger holds it, so that the game's polls see it down.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    Button(button, false);
}

void Compositor::Key(const std::string& keysym, bool down) {
    Input("key " + keysym + (down ? " 1" : " 0"));
}

// Unlike Click it holds nothing: the release goes out as soon as the press is answered, "key
// Return 1" and then "key Return 0" for Return.
void Compositor::TapKey(const std::string& keysym) {
    Key(keysym, true);
    Key(keysym, false);
}

}  // namespace e2e
