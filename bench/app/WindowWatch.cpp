// Watches Lunaveil's top-level window on an X display from the moment it first maps: every 50 ms for 5 s it
// prints the ids of the display's top-level windows of class "lunaveil" and the map state of each, and it
// takes screenshots of the screen at 0.2 s, 0.5 s and 1 s (ImageMagick's import). A window that keeps its
// native window shows one id, viewable in every line; a window destroyed and made again shows a gap, then a
// new id that maps. The engine's own window may show briefly as unmapped before it is embedded. Run it under
// xvfb-run; it starts the program itself and ends it after the last sample. Exits 0 when the first id stayed
// viewable in every sample.
//
//   xvfb-run -a -s "-screen 0 1024x768x24" lunaveil-window-watch build/bin/lunaveil shots/

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <spawn.h>
#include <strings.h>
#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

struct TopLevel {
    Window id;
    int mapState; // IsUnmapped, IsUnviewable, IsViewable, or -1 once gone
};

int ignoreErrors(Display*, XErrorEvent*) {
    return 0;
}

std::vector<TopLevel> programWindows(Display* display) {
    std::vector<TopLevel> found;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return found;
    for (unsigned i = 0; i < count; ++i) {
        XClassHint hint{};
        if (!XGetClassHint(display, children[i], &hint))
            continue;
        const bool ours = hint.res_name && strcasecmp(hint.res_name, "lunaveil") == 0;
        XFree(hint.res_name);
        XFree(hint.res_class);
        if (!ours)
            continue;
        XWindowAttributes attributes{};
        const int state = XGetWindowAttributes(display, children[i], &attributes) ? attributes.map_state : -1;
        found.push_back({children[i], state});
    }
    if (children)
        XFree(children);
    return found;
}

const char* stateName(int state) {
    switch (state) {
    case IsViewable:
        return "viewable";
    case IsUnmapped:
        return "unmapped";
    case IsUnviewable:
        return "unviewable";
    default:
        return "gone";
    }
}

pid_t spawn(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    return posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0 ? pid : -1;
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <program> <screenshot folder>\n", argv[0]);
        return 64;
    }
    XSetErrorHandler(ignoreErrors);
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "lunaveil-window-watch: no X display (run it under xvfb-run)\n");
        return 1;
    }
    const std::string folder = argv[2];
    const pid_t program = spawn({argv[1]});
    if (program < 0) {
        std::fprintf(stderr, "lunaveil-window-watch: cannot start %s\n", argv[1]);
        return 1;
    }

    Window first = 0;
    for (const auto deadline = Clock::now() + std::chrono::seconds(60); !first && Clock::now() < deadline;) {
        for (const TopLevel& window : programWindows(display))
            if (window.mapState == IsViewable)
                first = window.id;
        if (!first)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (!first) {
        std::fprintf(stderr, "lunaveil-window-watch: no window mapped within 60 s\n");
        kill(program, SIGTERM);
        waitpid(program, nullptr, 0);
        return 1;
    }

    const auto mapped = Clock::now();
    const double shotsAt[] = {0.2, 0.5, 1.0};
    std::vector<pid_t> shots;
    std::size_t nextShot = 0;
    bool stayed = true;
    std::printf("   ms  top-level windows of class lunaveil (first mapped: 0x%lx)\n", first);
    for (int sample = 0; sample <= 100; ++sample) {
        std::this_thread::sleep_until(mapped + std::chrono::milliseconds(50 * sample));
        const double seconds = std::chrono::duration<double>(Clock::now() - mapped).count();
        while (nextShot < std::size(shotsAt) && seconds >= shotsAt[nextShot]) {
            char name[32];
            std::snprintf(name, sizeof name, "/screen-%.1fs.png", shotsAt[nextShot++]);
            shots.push_back(spawn({"import", "-window", "root", folder + name}));
        }
        bool firstViewable = false;
        std::printf("%5.0f ", seconds * 1000);
        for (const TopLevel& window : programWindows(display)) {
            std::printf(" 0x%lx:%s", window.id, stateName(window.mapState));
            firstViewable = firstViewable || (window.id == first && window.mapState == IsViewable);
        }
        std::printf("\n");
        stayed = stayed && firstViewable;
    }
    std::printf("%s\n", stayed ? "one native window, viewable in every sample"
                               : "the first native window was not viewable in every sample");
    for (pid_t shot : shots)
        if (shot > 0)
            waitpid(shot, nullptr, 0);
    kill(program, SIGTERM);
    waitpid(program, nullptr, 0);
    XCloseDisplay(display);
    return stayed ? 0 : 1;
}
