/*
 * Shows a desktop notification by starting gdbus as a child process that calls the session bus.
 * Show gets its arguments from NotifyArguments, which quotes the texts, and reports only whether
 * the child started.
 */
#include "platform/local/DesktopNotifier.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

// POSIX leaves this declaration to the program. Show passes it on so that the child inherits the
// session bus address.
extern char** environ;

namespace fs {

namespace {
constexpr const char* kGdbus = "/usr/bin/gdbus";
}

bool DesktopNotifier::Available() {
    // A variable that is set but empty counts as no bus. No connection is tried.
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    return bus && *bus && access(kGdbus, X_OK) == 0;
}

// Backslash and single quote get a backslash in front, so a text cannot end its own quotes. A line
// break becomes a backslash and the letter n.
std::string DesktopNotifier::Quote(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\\' || c == '\'')
            out.push_back('\\');
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out.push_back(c);
    }
    out.push_back('\'');
    return out;
}

std::vector<std::string> DesktopNotifier::NotifyArguments(const std::string& appName,
                                                          const std::string& summary,
                                                          const std::string& body) {
    // The values after the method name follow the parameter order of Notify. The empty array and
    // dictionary carry type annotations because their types cannot be inferred from no elements.
    return {kGdbus,
            "call",
            "--session",
            "--dest",
            "org.freedesktop.Notifications",
            "--object-path",
            "/org/freedesktop/Notifications",
            "--method",
            "org.freedesktop.Notifications.Notify",
            Quote(appName),
            "uint32 0",
            "''",
            Quote(summary),
            Quote(body),
            "@as []",
            "@a{sv} {}",
            "int32 8000"};
}

bool DesktopNotifier::Show(const std::string& appName, const std::string& summary,
                           const std::string& body) {
    std::vector<std::string> args = NotifyArguments(appName, summary, body);
    std::vector<char*> argv;
    // argv points into the strings of args, so args must stay alive and unchanged until the spawn.
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // posix_spawn returns the error number itself, so rc is tested and not errno.
    int rc = posix_spawn(&pid, kGdbus, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return false;
    // Reaped in the background: the bus call may take a moment, the game never waits on it.
    std::thread([pid] {
        int status = 0;
        waitpid(pid, &status, 0);
    }).detach();
    return true;
}

}  // namespace fs
