/*
 * Starts programs on a private X server, drives them with synthetic input and reads back what they
 * draw. XServer starts Xvfb and perhaps a window manager as Process objects, then keeps one Xlib
 * connection through which its methods send input, look up windows and take captures. Programs
 * started with Launch are Process objects too, owned by the caller, so they should be gone before
 * the server is. The free functions near the middle combine these methods into steps of a test,
 * such as answering a message box. Waits poll against a steady-clock deadline. ClipboardOwner
 * stands apart, with a connection and a thread of its own.
 */
#include "e2e/harness.h"
// Before Xlib, whose macros (None, ...) would rename the machine's names.
#include "tests/support/png_writer.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xrandr.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;

// Takes its reason from errno, so it has to be called straight after the failing system call,
// before anything else can change errno.
[[noreturn]] void Fail(const std::string& what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

void Pause(milliseconds ms) {
    std::this_thread::sleep_for(ms);
}

// Windows vanish while we walk the tree; those errors are expected.
int IgnoreXErrors(Display*, XErrorEvent*) {
    // Returning is enough to carry on: Xlib then lets the failed request report failure through
    // its return value, which the callers check. Xlib's default handler would end the test process
    // instead.
    return 0;
}

}  // namespace

// ---- images ----

size_t Image::CountOther(Rgb8 c) const {
    // Adds the comparison's bool, 0 or 1, for each pixel, so an empty image counts 0.
    size_t n = 0;
    for (const Rgb8& p : pixels) n += p != c;
    return n;
}

void Image::SavePng(const std::string& path) const {
    std::vector<uint8_t> rgb;
    rgb.reserve(3 * pixels.size());
    // Flattens the pixels to the byte order r, g, b, row after row, which is why three bytes per
    // pixel are reserved above.
    for (const Rgb8& p : pixels) rgb.insert(rgb.end(), {p.r, p.g, p.b});
    testpng::WriteFile(path, testpng::EncodeRgb(width, height, rgb));
}

std::string ArtifactPath(const std::string& name) {
#ifdef MORVANE_E2E_ARTIFACTS
    return std::string(MORVANE_E2E_ARTIFACTS) + "/" + name;
#else
    // Without the macro the bare name is used, so the file lands in the current directory.
    return name;
#endif
}

// Runs md5sum in a child and reads its output through a pipe. Any failure, from the pipe to a
// non-zero exit, gives an empty string rather than an exception, so callers must not take two
// empty results for equal files.
std::string Md5(const std::string& path) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        // The copy made by dup2 does not carry close-on-exec, so md5sum keeps its standard output
        // while both original pipe ends close at exec.
        dup2(out[1], 1);
        // The "--" keeps a path that begins with a dash from being read as an option.
        execlp("md5sum", "md5sum", "--", path.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // The parent's write end must go before the read loop: while it is open, read would never
    // report end of file. This also covers a failed fork, where the loop then ends at once and the
    // pid check below returns empty.
    close(out[1]);
    std::string printed;
    char buffer[256];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
        printed.append(buffer, size_t(n));
    close(out[0]);
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return {};
    // md5sum prints the sum, a space and then more, so the text up to the first space is the sum
    // alone.
    return printed.substr(0, printed.find(' '));
}

std::string CopyForAnyUser(const std::string& program, const std::string& folder) {
    namespace fs = std::filesystem;
    fs::create_directories(folder);
    // Set explicitly because the umask may have narrowed the mode at creation. Only the last
    // folder of the path gets it; parents made on the way keep what the umask left, and another
    // user needs to get through those as well.
    fs::permissions(folder, fs::perms(0755));
    const fs::path from(program);
    // Files that are not beside the program are skipped silently, so a build without one of them
    // still copies.
    for (const char* beside : {"demo.avi", "morvane-decoder", "libmorvane_synth.so"})
        if (fs::exists(from.parent_path() / beside))
            fs::copy_file(from.parent_path() / beside, fs::path(folder) / beside,
                          fs::copy_options::overwrite_existing);
    const fs::path to = fs::path(folder) / from.filename();
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    fs::permissions(to, fs::perms(0755));
    return to.string();
}

// ---- processes ----

Process::Process(const Options& options, const std::string& stderrFile) {
    if (options.argv.empty()) throw std::runtime_error("no program to start");
    std::map<std::string, std::string> env;
    for (char** e = environ; *e; ++e) {
        const char* eq = std::strchr(*e, '=');
        // Splits at the first '=', so a value may itself contain one: "A=b=c" gives the key "A"
        // and the value "b=c".
        if (eq) env[std::string(*e, size_t(eq - *e))] = eq + 1;
    }
    // Applied in order over the inherited variables, so the last entry for a key wins. Launch
    // relies on this to let a caller's setting replace its defaults.
    for (const auto& [k, v] : options.env) env[k] = v;
    std::vector<std::string> envStrings;
    for (const auto& [k, v] : env) envStrings.push_back(k + "=" + v);
    std::vector<char*> envp, argv;
    // Pointers are taken only once envStrings is complete: a later push_back could move the
    // strings and leave the pointers dangling. The same holds for args below, a copy made because
    // exec wants writable char pointers.
    for (auto& s : envStrings) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = options.argv;
    for (auto& s : args) argv.push_back(s.data());
    argv.push_back(nullptr);

    int toChild[2] = {-1, -1}, fromChild[2] = {-1, -1};
    // Close-on-exec keeps these ends out of other children. A stray copy of a write end in another
    // process would keep the reader from seeing end of file.
    if (options.pipeStdio && (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0)) {
        Fail("pipe");
    }
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ < 0) Fail("fork");
    if (pid_ == 0) {
        // Dies with the test, whatever way the test ends.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent died between fork and prctl, the death signal was set too late to be sent.
        // A changed parent pid shows that case, and the child leaves by itself. The signal follows
        // the thread that forked, not the whole process, so a Process should be made on a thread
        // that outlives it.
        if (getppid() != parent) _exit(127);
        setpgid(0, 0);
        if (options.pipeStdio) {
            dup2(toChild[0], 0);
            dup2(fromChild[1], 1);
        }
        if (!stderrFile.empty()) {
            // Opened before the chdir below, so a relative stderrFile is found from the test's
            // directory and not from workdir.
            const int err =
                open(stderrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            if (err < 0 || dup2(err, 2) < 0) _exit(127);
        }
        if (!options.workdir.empty() && chdir(options.workdir.c_str()) != 0) _exit(127);
        // The PATH searched is the test's own, not one given in options.env. A relative program
        // path with a slash in it is resolved after the chdir, so from workdir.
        execvpe(argv[0], argv.data(), envp.data());
        // Reached only when exec failed. Standard error is already redirected, so the reason lands
        // in stderrFile if one was given, and Wait reports 127.
        dprintf(2, "cannot run %s: %s\n", argv[0], std::strerror(errno));
        _exit(127);
    }
    setpgid(pid_, pid_);  // either side may win the race; both set the same group
    if (options.pipeStdio) {
        // The child's ends are closed here so that ReadLine sees end of file once the child and
        // whatever inherited its output are gone.
        close(toChild[0]);
        close(fromChild[1]);
        in_ = toChild[1];
        out_ = fromChild[0];
    }
}

Process::~Process() {
    // Stopping comes before closing the pipes, so the child is not cut off from its input and
    // output while it shuts down. With the grace given here and the wait inside Stop, this can
    // take about six seconds.
    Stop(milliseconds(1000));
    if (in_ >= 0) close(in_);
    if (out_ >= 0) close(out_);
}

// Polls with WNOHANG every 5 ms, at least once even for a timeout of 0, which is how Running uses
// it. The status is kept in status_ because a child can be reaped only once; later calls return
// the stored value at once.
std::optional<int> Process::Wait(milliseconds timeout) {
    const auto end = Clock::now() + timeout;
    while (!status_) {
        int st = 0;
        const pid_t r = waitpid(pid_, &st, WNOHANG);
        if (r == pid_) {
            // A normal exit gives its own code; a child killed by SIGKILL, signal 9, gives 128 + 9
            // = 137.
            status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
            // Anything it left behind in its group goes too.
            kill(-pid_, SIGKILL);
            break;
        }
        // Any error but an interrupted call means there is no such child to wait for, so polling
        // on would be pointless. The result is then nullopt, the same as for a child still
        // running.
        if (r < 0 && errno != EINTR) break;
        if (Clock::now() >= end) break;
        Pause(milliseconds(5));
    }
    return status_;
}

bool Process::Running() {
    return !Wait(milliseconds(0));
}

void Process::Stop(milliseconds grace) {
    // Both checks guard the kills below. With pid_ at -1, kill(pid_) would signal every process
    // this user may signal, and after the child has been reaped its number may belong to another
    // process.
    if (pid_ <= 0 || status_) return;
    kill(-pid_, SIGTERM);
    // Sent to the child by itself as well, which reaches it even if it has moved to another
    // process group.
    kill(pid_, SIGTERM);
    if (Wait(grace)) return;
    kill(-pid_, SIGKILL);
    kill(pid_, SIGKILL);
    // SIGKILL cannot be ignored, but the child must still be reaped and its status stored, so this
    // waits again.
    Wait(milliseconds(5000));
}

void Process::WriteLine(const std::string& line) {
    if (in_ < 0) throw std::runtime_error("process has no input pipe");
    const std::string data = line + "\n";
    size_t done = 0;
    while (done < data.size()) {
        // A pipe may take only part of the data, so the loop goes on from the first byte not yet
        // written.
        const ssize_t n = write(in_, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) Fail("write to child");
        done += size_t(n);
    }
}

std::optional<std::string> Process::ReadLine(milliseconds timeout) {
    if (out_ < 0) throw std::runtime_error("process has no output pipe");
    const auto end = Clock::now() + timeout;
    for (;;) {
        // Looks in the buffer before the clock, so a line that came with an earlier read is
        // returned even with a timeout of 0. After a read of "ok\nne" the call returns "ok" and
        // "ne" stays for the next one. With no full line buffered, a timeout of 0 returns without
        // reading the pipe.
        if (const size_t nl = buffered_.find('\n'); nl != std::string::npos) {
            std::string line = buffered_.substr(0, nl);
            buffered_.erase(0, nl + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<milliseconds>(end - Clock::now()).count();
        if (left <= 0) return std::nullopt;
        pollfd p{out_, POLLIN, 0};
        const int r = poll(&p, 1, int(left));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return std::nullopt;
        char buf[4096];
        const ssize_t n = read(out_, buf, sizeof buf);
        if (n <= 0) return std::nullopt;  // closed: the child is gone
        // May still hold no newline, so the loop checks again with the time that is left. Text
        // that never gets its newline stays in the buffer and is not returned.
        buffered_.append(buf, size_t(n));
    }
}

// ---- the X server ----

namespace {

// What an X server that did not start said of it: its fatal error, else its
// last line.
std::string WhyNoServer(const std::string& path) {
    std::ifstream in(path);
    std::string log{std::istreambuf_iterator<char>(in), {}};
    const size_t fatal = log.find("Fatal server error:");
    // 19 is the length of "Fatal server error:", so what remains starts just after it. From "Fatal
    // server error:" followed by the line "(EE) no screens found" the result is "no screens
    // found".
    if (fatal != std::string::npos) log = log.substr(fatal + 19);
    for (size_t at; (at = log.find("(EE)")) != std::string::npos;) log.replace(at, 4, " ");
    std::string last, line;
    std::istringstream lines(log);
    while (std::getline(lines, line)) {
        const size_t b = line.find_first_not_of(" \t"), e = line.find_last_not_of(" \t");
        if (b == std::string::npos) continue;
        last = line.substr(b, e - b + 1);
        // After a fatal error the first line with text is the reason; without one the loop runs
        // on, so that the last such line is kept.
        if (fatal != std::string::npos) break;
    }
    return last;
}

}  // namespace

XServer::XServer(const Options& options) : options_(options) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) Fail("pipe");
    // -displayfd hands the child a descriptor that survives exec.
    const int childFd = fcntl(fds[1], F_DUPFD, 10);
    if (childFd < 0) Fail("dup");
    const std::string screen = std::to_string(options.width) + "x" +
                               std::to_string(options.height) + "x" + std::to_string(options.depth);
    char log[] = "/tmp/morvane-xvfb-XXXXXX";
    const int logFd = mkstemp(log);
    if (logFd < 0) Fail("mkstemp");
    close(logFd);
    // Removes the log on every way out of the constructor, exceptions included. A running Xvfb
    // keeps its open descriptor and can go on writing to the unlinked file.
    struct Unlink {
        const char* path;
        ~Unlink() { unlink(path); }
    } unlinkLog{log};
    try {
        server_ = std::make_unique<Process>(
            Process::Options{{"Xvfb", "-displayfd", std::to_string(childFd), "-screen", "0", screen,
                              "-nolisten", "tcp", "-noreset"},
                             {},
                             {},
                             false},
            log);
    } catch (...) {
        close(fds[0]);
        close(fds[1]);
        close(childFd);
        throw;
    }
    // With both write ends closed here, the read below sees end of file as soon as Xvfb dies, so a
    // failed start does not cost the whole ten seconds.
    close(childFd);
    close(fds[1]);
    std::string number;
    const auto end = Clock::now() + milliseconds(10000);
    // The number is complete only with its newline, since it may arrive in pieces. Polling in
    // steps of 100 ms keeps the deadline checked.
    while (number.find('\n') == std::string::npos && Clock::now() < end) {
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, 100) > 0) {
            char buf[32];
            const ssize_t n = read(fds[0], buf, sizeof buf);
            if (n <= 0) break;
            number.append(buf, size_t(n));
        }
    }
    close(fds[0]);
    if (number.find('\n') == std::string::npos) {
        // Asked before Stop, after which the server would have ended in either case and the two
        // messages could not be told apart.
        const bool running = server_->Running();
        server_->Stop();
        const std::string why = WhyNoServer(log);
        throw std::runtime_error("Xvfb did not start: " +
                                 (!why.empty() ? why
                                  : running    ? "it gave no display number within 10 s"
                                               : "it ended without a word"));
    }
    // "99" and a newline from the server become the display name ":99".
    name_ = ":" + number.substr(0, number.find('\n'));
    // The handler is global to the process, so it also covers the connection of a ClipboardOwner.
    XSetErrorHandler(IgnoreXErrors);
    display_ = XOpenDisplay(name_.c_str());
    if (!display_) throw std::runtime_error("cannot connect to Xvfb at " + name_);
    auto* dpy = static_cast<Display*>(display_);
    const Window root = DefaultRootWindow(dpy);
    const Rgb8 c = options.background;
    // Packs the colour as 0xRRGGBB, so the default {0x30, 0x60, 0x90} becomes 0x306090. Setting
    // the background paints nothing by itself; the clear after it does.
    XSetWindowBackground(dpy, root, uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b);
    XClearWindow(dpy, root);
    XSync(dpy, False);
    if (options.windowManager) {
        windowManager_ = std::make_unique<Process>(
            Process::Options{options.windowManagerCommand, {}, {{"DISPLAY", name_}}, false});
        WaitForWindowManager();
    }
}

XServer::~XServer() {
    if (windowManager_) windowManager_->Stop();
    // Closed while the server still runs. Xlib ends the whole process when a connection it is
    // using breaks, so stopping the server first would put the test at risk.
    if (display_) XCloseDisplay(static_cast<Display*>(display_));
    if (server_) server_->Stop();
}

// A window manager that follows the EWMH convention sets _NET_SUPPORTING_WM_CHECK on the root
// window, so its presence shows that one is up. Without this wait a program could map its window
// before there is anyone to frame it.
void XServer::WaitForWindowManager() {
    auto* dpy = static_cast<Display*>(display_);
    const Atom check = XInternAtom(dpy, "_NET_SUPPORTING_WM_CHECK", False);
    const auto end = Clock::now() + milliseconds(10000);
    while (Clock::now() < end) {
        Atom type;
        int format;
        unsigned long count, after;
        unsigned char* data = nullptr;
        // A property not yet set still counts as Success but gives null data, hence both tests
        // here and the count inside.
        if (XGetWindowProperty(dpy, DefaultRootWindow(dpy), check, 0, 1, False, XA_WINDOW, &type,
                               &format, &count, &after, &data) == Success &&
            data) {
            XFree(data);
            if (count == 1) return;
        }
        // Gives up at once when the window manager has ended, instead of waiting out the deadline.
        if (!windowManager_->Running()) break;
        Pause(milliseconds(20));
    }
    std::string command;
    for (const std::string& word : options_.windowManagerCommand) command += word + " ";
    throw std::runtime_error(command + "did not come up on " + name_);
}

std::unique_ptr<Process> XServer::Launch(Process::Options options, const std::string& stderrFile) {
    // No Wayland desktop the tests run on: the game would go there.
    std::vector<std::pair<std::string, std::string>> env{
        {"DISPLAY", name_}, {"WAYLAND_DISPLAY", ""}, {"SDL_AUDIODRIVER", "dummy"}};
    // The caller's variables come last, so they win over all three defaults, DISPLAY among them.
    env.insert(env.end(), options.env.begin(), options.env.end());
    options.env = std::move(env);
    return std::make_unique<Process>(options, stderrFile);
}

void XServer::Kill() {
    // Our own connection goes first, so that its breaking cannot end this process.
    if (display_) XCloseDisplay(static_cast<Display*>(std::exchange(display_, nullptr)));
    if (!server_) return;
    kill(server_->Pid(), SIGKILL);
    server_->Wait(milliseconds(5000));
}

std::string XServer::WindowTitle(unsigned long window) {
    auto* dpy = static_cast<Display*>(display_);
    XTextProperty name{};
    if (!XGetWMName(dpy, window, &name) || !name.value) return {};
    std::string title(reinterpret_cast<const char*>(name.value), name.nitems);
    XFree(name.value);
    return title;
}

// Walks the whole window tree, not just the root's children, because a window manager puts the
// program's window inside a frame. One full pass is made even with a timeout of 0, which makes it
// a plain check for presence.
std::optional<unsigned long> XServer::WaitForWindow(pid_t pid, milliseconds timeout,
                                                    const std::string& title) {
    auto* dpy = static_cast<Display*>(display_);
    const Atom pidAtom = XInternAtom(dpy, "_NET_WM_PID", False);
    auto ofProcess = [&](Window w) {
        Atom type;
        int format;
        unsigned long count, after;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(dpy, w, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count,
                               &after, &data) != Success ||
            !data)
            return false;
        // Xlib hands out 32-bit property items as longs, whatever the size of a long, so the data
        // must be read through a long pointer.
        const bool match = count == 1 && pid_t(*reinterpret_cast<long*>(data)) == pid;
        XFree(data);
        return match;
    };
    const auto end = Clock::now() + timeout;
    for (;;) {
        std::vector<Window> stack{DefaultRootWindow(dpy)};
        while (!stack.empty()) {
            const Window w = stack.back();
            stack.pop_back();
            // With neither pid nor title nothing matches, rather than any window at all.
            const bool named = title.empty() ? pid != 0 : WindowTitle(w) == title;
            if (named && (pid == 0 || ofProcess(w))) {
                XWindowAttributes attrs{};
                if (XGetWindowAttributes(dpy, w, &attrs) && attrs.map_state == IsViewable) return w;
            }
            Window root, parent, *children = nullptr;
            unsigned int n = 0;
            if (XQueryTree(dpy, w, &root, &parent, &children, &n)) {
                // XQueryTree lists children from bottom to top and the stack pops the last one
                // first, so among several matching siblings the topmost is found.
                stack.insert(stack.end(), children, children + n);
                if (children) XFree(children);
            }
        }
        if (Clock::now() >= end) return std::nullopt;
        Pause(milliseconds(20));
    }
}

// Climbs until the parent is the root. A window without a frame is its own top-level ancestor, so
// its result equals WindowGeometry.
XServer::Geometry XServer::FrameGeometry(unsigned long window) {
    auto* dpy = static_cast<Display*>(display_);
    Window w = window;
    for (;;) {
        Window root, parent, *children = nullptr;
        unsigned int n = 0;
        if (!XQueryTree(dpy, w, &root, &parent, &children, &n)) break;
        if (children) XFree(children);
        if (parent == root) break;
        w = parent;
    }
    return WindowGeometry(w);
}

bool XServer::WaitForFocus(unsigned long window, milliseconds timeout) {
    auto* dpy = static_cast<Display*>(display_);
    const auto end = Clock::now() + timeout;
    for (;;) {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(dpy, &focus, &revert);
        if (focus == window) return true;
        if (Clock::now() >= end) return false;
        Pause(milliseconds(10));
    }
}

void PressAltF4(XServer& server) {
    // Alt stays down around the whole tap of F4, as the combination needs, and is released last so
    // that later keys are not modified.
    server.Key("Alt_L", true);
    server.TapKey("F4");
    server.Key("Alt_L", false);
}

bool ShowsMenu(const Image& image) {
    const Rgb8 black{0, 0, 0}, white{255, 255, 255};
    size_t whites = 0;
    for (const Rgb8& p : image.pixels) {
        if (p == white)
            ++whites;
        else if (!(p == black))
            return false;
    }
    // A wholly black screen, or an empty image, is not a menu: at least one white pixel is needed.
    return whites > 0;
}

bool AnswerBox(XServer& server, const std::string& caption, milliseconds timeout) {
    // Pid 0 accepts the box from any process, so the caption alone decides.
    const auto box = server.WaitForWindow(0, timeout, caption);
    if (!box) return false;
    server.WaitForFocus(*box, milliseconds(2000));
    server.TapKey("Return");
    return true;
}

BoxSeen LookAtBox(XServer& server, unsigned long box, const std::string& shot) {
    BoxSeen seen;
    seen.client = server.WindowGeometry(box);
    seen.frame = server.FrameGeometry(box);
    const XServer::Geometry& g = seen.client;
    const Rgb8 navy{0, 0, 128};
    // Waits for navy in the middle of the caption bar, 10 pixels down. For a box at (100, 50) that
    // is 200 wide, the point is (200, 60) and the face below is read at (110, 90). These points
    // must lie on the screen, as At does not check. On timeout the last capture is used all the
    // same, so the caller sees the colour that was there.
    const Image image = server.CaptureUntil(
        [&](const Image& i) { return i.At(g.x + g.width / 2, g.y + 10) == navy; },
        milliseconds(3000));
    image.SavePng(shot);
    seen.caption = image.At(g.x + g.width / 2, g.y + 10);
    seen.face = image.At(g.x + 10, g.y + 40);
    return seen;
}

bool PassTheIntro(XServer& server, pid_t game, milliseconds timeout) {
    const auto end = Clock::now() + timeout;
    bool introSeen = false;
    // Each round looks once, without waiting, for the main window, the intro and the box, since
    // any of them may come first. An intro seen in an earlier round and now gone counts as passed,
    // even if the main window is not up yet.
    while (Clock::now() < end) {
        if (server.WaitForWindow(game, milliseconds(0), "Form1")) return true;
        const bool introShown =
            server.WaitForWindow(game, milliseconds(0), "Video Intro").has_value();
        if (introSeen && !introShown) return true;
        introSeen = introSeen || introShown;
        if (AnswerBox(server, "Pelnorx", milliseconds(0))) {
            // The close is only a request, so the loop goes on until a later round finds the intro
            // gone or the main window there.
            if (const auto intro = server.WaitForWindow(game, milliseconds(5000), "Video Intro"))
                server.RequestClose(*intro);
        }
        Pause(milliseconds(20));
    }
    return false;
}

void XServer::RequestClose(unsigned long window) {
    auto* dpy = static_cast<Display*>(display_);
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = window;
    ev.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = long(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the event to the client that created the
    // window. That client decides what to do, so the window may still exist when this returns.
    XSendEvent(dpy, window, False, NoEventMask, &ev);
    XSync(dpy, False);
}

XServer::Geometry XServer::WindowGeometry(unsigned long window) {
    auto* dpy = static_cast<Display*>(display_);
    XWindowAttributes attrs{};
    Geometry g;
    if (!XGetWindowAttributes(dpy, window, &attrs)) return g;
    Window child;
    // The attributes give a position relative to the parent, which under a window manager is the
    // frame. Translating the window's own (0, 0) to the root gives the place on the screen. A
    // window already gone has returned zeros above.
    XTranslateCoordinates(dpy, window, DefaultRootWindow(dpy), 0, 0, &g.x, &g.y, &child);
    g.width = attrs.width;
    g.height = attrs.height;
    return g;
}

std::pair<std::string, std::string> XServer::WindowClass(unsigned long window) {
    auto* dpy = static_cast<Display*>(display_);
    XClassHint hint{};
    if (!XGetClassHint(dpy, window, &hint)) return {};
    std::pair<std::string, std::string> names{hint.res_name ? hint.res_name : "",
                                              hint.res_class ? hint.res_class : ""};
    XFree(hint.res_name);
    XFree(hint.res_class);
    return names;
}

Image XServer::WindowIcon(unsigned long window) {
    auto* dpy = static_cast<Display*>(display_);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    Image image;
    // Width, height, then width * height ARGB words, each in a long.
    if (XGetWindowProperty(dpy, window, XInternAtom(dpy, "_NET_WM_ICON", False), 0, 1 << 20, False,
                           XA_CARDINAL, &type, &format, &count, &after, &data) != Success)
        return image;
    const auto* words = reinterpret_cast<const unsigned long*>(data);
    // Makes sure that all the pixels are there before reading: a 16 by 16 icon needs 2 + 256 = 258
    // words. More is fine, since further sizes may follow the first picture.
    if (data && format == 32 && count >= 2 && count - 2 >= words[0] * words[1]) {
        image.width = int(words[0]);
        image.height = int(words[1]);
        for (unsigned long i = 0; i < words[0] * words[1]; ++i) {
            const unsigned long argb = words[2 + i];
            // Drops the alpha byte: 0xFF204060 becomes {0x20, 0x40, 0x60}.
            image.pixels.push_back({uint8_t(argb >> 16), uint8_t(argb >> 8), uint8_t(argb)});
        }
    }
    if (data) XFree(data);
    return image;
}

void XServer::SetResources(const std::string& text) {
    auto* dpy = static_cast<Display*>(display_);
    // Replaces the whole property, so earlier resources are lost. Xlib reads it when a client
    // connects, so it should be set before the program is launched.
    XChangeProperty(dpy, DefaultRootWindow(dpy), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(text.data()),
                    static_cast<int>(text.size()));
    XSync(dpy, False);
}

void XServer::SetMonitors(const std::vector<Geometry>& monitors) {
    auto* dpy = static_cast<Display*>(display_);
    for (size_t i = 0; i < monitors.size(); ++i) {
        XRRMonitorInfo* m = XRRAllocateMonitor(dpy, 0);
        const Geometry& g = monitors[i];
        m->name = XInternAtom(dpy, ("MONITOR-" + std::to_string(i + 1)).c_str(), False);
        // The first monitor in the list becomes the primary one.
        m->primary = i == 0;
        m->x = g.x, m->y = g.y, m->width = g.width, m->height = g.height;
        // A width of 1920 pixels is thus reported as 480 mm.
        m->mwidth = g.width / 4, m->mheight = g.height / 4;  // 0.25 mm pixels
        XRRSetMonitor(dpy, DefaultRootWindow(dpy), m);
        XRRFreeMonitors(m);
    }
    XSync(dpy, False);
}

Image XServer::Capture() {
    return Capture(0, 0, options_.width, options_.height);
}

Image XServer::Capture(int left, int top, int width, int height) {
    return CaptureOf(DefaultRootWindow(static_cast<Display*>(display_)), left, top, width, height);
}

Image XServer::CaptureWindow(unsigned long window) {
    // Starts at (0, 0) of the window, so At on the result takes window coordinates and not screen
    // ones.
    const Geometry g = WindowGeometry(window);
    return CaptureOf(window, 0, 0, g.width, g.height);
}

Image XServer::CaptureOf(unsigned long drawable, int left, int top, int width, int height) {
    auto* dpy = static_cast<Display*>(display_);
    XSync(dpy, False);
    Image image;
    image.left = left;
    image.top = top;
    image.width = width;
    image.height = height;
    XImage* x = XGetImage(dpy, drawable, left, top, unsigned(image.width), unsigned(image.height),
                          AllPlanes, ZPixmap);
    // XGetImage gives null when the rectangle reaches outside the screen or the window has gone,
    // and that ends here as an exception.
    if (!x) throw std::runtime_error("cannot read the screen of " + name_);
    image.pixels.resize(size_t(image.width) * image.height);
    // Each channel's shift and range worked out once: a large screen has
    // millions of pixels, and a cue is lit for only 150 ms.
    struct Channel {
        unsigned long mask = 0;
        int shift = 0;
        unsigned long max = 1;
        uint8_t Of(unsigned long pixel) const {
            return mask ? uint8_t(((pixel & mask) >> shift) * 255 / max) : 0;
        }
    };
    const auto channel = [](unsigned long mask) {
        Channel c;
        c.mask = mask;
        // A zero mask has no lowest set bit, so the search below would never end; Of then gives 0
        // for the channel.
        if (!mask) return c;
        while (!((mask >> c.shift) & 1)) ++c.shift;
        // The mask 0xFF0000 gives shift 16 and max 255, which leaves values as they are. A 5-bit
        // mask 0xF800 gives shift 11 and max 31, so 31 is scaled to 255 and 16 to 131.
        c.max = mask >> c.shift;
        return c;
    };
    const Channel red = channel(x->red_mask), green = channel(x->green_mask),
                  blue = channel(x->blue_mask);
    for (int y = 0; y < image.height; ++y) {
        const auto* row =
            reinterpret_cast<const uint32_t*>(x->data + ptrdiff_t(y) * x->bytes_per_line);
        for (int x0 = 0; x0 < image.width; ++x0) {
            // 32-bit pixels are read straight from the row for speed, which relies on the server
            // having this machine's byte order. Other sizes go through the slower XGetPixel.
            const unsigned long p = x->bits_per_pixel == 32 ? row[x0] : XGetPixel(x, x0, y);
            image.pixels[size_t(y) * image.width + x0] = {red.Of(p), green.Of(p), blue.Of(p)};
        }
    }
    XDestroyImage(x);
    return image;
}

void XServer::Cover(int x, int y, int width, int height, uint32_t rgb) {
    auto* dpy = static_cast<Display*>(display_);
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;  // no window manager's frame: just this rectangle
    attributes.background_pixel = rgb;
    const Window cover = XCreateWindow(
        dpy, DefaultRootWindow(dpy), x, y, unsigned(width), unsigned(height), 0, CopyFromParent,
        InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
    XMapRaised(dpy, cover);
    XSync(dpy, False);
    // Waits until the rectangle's top left pixel shows the colour, so the cover has really been on
    // the screen before it is destroyed. That corner must lie on the screen.
    CaptureUntil(
        [&](const Image& i) {
            return i.At(x, y) == Rgb8{uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb)};
        },
        milliseconds(2000));
    XDestroyWindow(dpy, cover);
    XSync(dpy, False);
}

void XServer::MovePointer(int x, int y) {
    auto* dpy = static_cast<Display*>(display_);
    // The last argument of the XTest calls is a delay in milliseconds; CurrentTime is 0, so the
    // event happens at once. The XSync after it makes sure the server has handled the event before
    // the method returns.
    XTestFakeMotionEvent(dpy, DefaultScreen(dpy), x, y, CurrentTime);
    XSync(dpy, False);
}

void XServer::MovePointerBy(int dx, int dy) {
    auto* dpy = static_cast<Display*>(display_);
    XTestFakeRelativeMotionEvent(dpy, dx, dy, CurrentTime);
    XSync(dpy, False);
}

std::pair<int, int> XServer::PointerPosition() {
    auto* dpy = static_cast<Display*>(display_);
    Window root, child;
    int rx = 0, ry = 0, wx, wy;
    unsigned int mask;
    XQueryPointer(dpy, DefaultRootWindow(dpy), &root, &child, &rx, &ry, &wx, &wy, &mask);
    return {rx, ry};
}

void XServer::Button(int button, bool down) {
    auto* dpy = static_cast<Display*>(display_);
    XTestFakeButtonEvent(dpy, unsigned(button), down, CurrentTime);
    XSync(dpy, False);
}

void XServer::Click(int button, milliseconds hold) {
    auto* dpy = static_cast<Display*>(display_);
    XTestFakeButtonEvent(dpy, unsigned(button), True, CurrentTime);
    if (hold > milliseconds(0)) {
        // Sends the press before the pause; otherwise it could sit in Xlib's buffer and reach the
        // server together with the release.
        XSync(dpy, False);
        Pause(hold);
    }
    XTestFakeButtonEvent(dpy, unsigned(button), False, CurrentTime);
    XSync(dpy, False);
}

namespace {

// Finds the key that carries a symbol but not the modifiers it needs, so a capital letter also
// takes a Shift held by the caller. An unknown name and a symbol on no key both throw.
KeyCode CodeOf(Display* dpy, const std::string& keysym) {
    const KeySym sym = XStringToKeysym(keysym.c_str());
    const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(dpy, sym);
    if (!code) throw std::runtime_error("no key for keysym " + keysym);
    return code;
}

}  // namespace

void XServer::Key(const std::string& keysym, bool down) {
    auto* dpy = static_cast<Display*>(display_);
    XTestFakeKeyEvent(dpy, CodeOf(dpy, keysym), down, CurrentTime);
    XSync(dpy, False);
}

void XServer::TapKey(const std::string& keysym, milliseconds hold) {
    auto* dpy = static_cast<Display*>(display_);
    // Looked up once, so that the press and the release are sure to use the same key.
    const KeyCode code = CodeOf(dpy, keysym);
    XTestFakeKeyEvent(dpy, code, True, CurrentTime);
    if (hold > milliseconds(0)) {
        XSync(dpy, False);
        Pause(hold);
    }
    XTestFakeKeyEvent(dpy, code, False, CurrentTime);
    XSync(dpy, False);
}

void XServer::RemapKey(const std::string& from, const std::string& to) {
    auto* dpy = static_cast<Display*>(display_);
    const KeyCode code = CodeOf(dpy, from);
    KeySym sym = XStringToKeysym(to.c_str());
    if (sym == NoSymbol) throw std::runtime_error("no keysym " + to);
    // Gives the key this one symbol in place of all it had, shifted ones included.
    XChangeKeyboardMapping(dpy, code, 1, &sym, 1);
    XSync(dpy, False);
    // The lookup returns a single key. If another one carrying the symbol came first, TapKey(to)
    // would press that one, so this case throws.
    if (CodeOf(dpy, to) != code) throw std::runtime_error(to + " is not first on the remapped key");
}

void XServer::Sync() {
    XSync(static_cast<Display*>(display_), False);
}

// ---- the clipboard ----

ClipboardOwner::ClipboardOwner(const XServer& server, std::string utf8) : text_(std::move(utf8)) {
    Display* d = XOpenDisplay(server.DisplayName().c_str());
    if (!d) throw std::runtime_error("cannot connect to " + server.DisplayName());
    display_ = d;
    window_ = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(d, XInternAtom(d, "CLIPBOARD", False), window_, CurrentTime);
    // The claim on the clipboard must have reached the server before the constructor returns, or a
    // program asked to paste right away might find no owner.
    XSync(d, False);
    // Started last: from here on the thread alone uses this connection, which therefore needs no
    // locking.
    thread_ = std::thread(&ClipboardOwner::Serve, this);
}

ClipboardOwner::~ClipboardOwner() {
    stop_ = true;
    // The thread must have ended before its connection is closed. The server then drops the
    // window, and the clipboard's ownership with it.
    thread_.join();
    XCloseDisplay(static_cast<Display*>(display_));
}

void ClipboardOwner::Serve() {
    auto* d = static_cast<Display*>(display_);
    const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    const Atom targets = XInternAtom(d, "TARGETS", False);
    while (!stop_) {
        // Polls instead of blocking in XNextEvent, so that stop_ is noticed within about 5 ms even
        // when no one asks for the clipboard.
        if (!XPending(d)) {
            Pause(milliseconds(5));
            continue;
        }
        XEvent e;
        XNextEvent(d, &e);
        if (e.type != SelectionRequest) continue;
        const XSelectionRequestEvent& r = e.xselectionrequest;
        XSelectionEvent reply{};
        reply.type = SelectionNotify;
        reply.requestor = r.requestor;
        reply.selection = r.selection;
        reply.target = r.target;
        reply.time = r.time;
        // Older clients may name no property; by the ICCCM the target's name then serves as one.
        reply.property = r.property ? r.property : r.target;
        // A client usually asks for TARGETS first, to learn which forms it can get, and then asks
        // for one of them.
        if (r.target == targets) {
            const Atom offered[2] = {targets, utf8};
            XChangeProperty(d, r.requestor, reply.property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(offered), 2);
        } else if (r.target == utf8 || r.target == XA_STRING) {
            // STRING requests are given the same UTF-8 bytes, although only UTF8_STRING is offered
            // above.
            XChangeProperty(d, r.requestor, reply.property, r.target, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(text_.data()),
                            int(text_.size()));
        } else {
            reply.property = 0;  // None: not a form we have
        }
        // Sent after the property is written, because the requestor reads it as soon as this
        // notice arrives. A refusal is sent too, so that the requestor does not wait for an
        // answer.
        XSendEvent(d, r.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
        XFlush(d);
    }
}

}  // namespace e2e
