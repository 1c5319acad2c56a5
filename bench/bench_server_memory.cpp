// The room server's memory under three attacks, each on a fresh server process:
//   lists     20 rooms listing 5 values of 32000 bytes (what both old and new limits take),
//             and four listers asking for ten room lists each
//   lists31   the same with 31 values a room (the new limits refuse the room's properties)
//   buffered  one member sending buffered calls of 32000 zeros at the allowed rate, then a
//             newcomer joining, then everyone leaving
//   nohello   2000 upgraded connections that never send hello, eight seconds later
// Prints the server's peak and resident memory (VmHWM, VmRSS, in MiB) after each attack and
// once its clients have gone.
// Usage: bench_server_memory SERVER [lists|lists31|buffered|nohello]...
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <dirent.h>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "protocol/Codec.h"

// Each load function starts its own Server child, drives it with blocking Clients over real
// WebSocket connections, and has Report read the child's memory from /proc at fixed points. main
// runs the chosen loads one after another, so the growth of one never shows in the figures of the
// next. Within a load the Server is declared before its clients, so they disconnect before the
// process is killed. A Client that fails goes quiet instead of throwing on socket errors, so a
// load whose clients are dropped still prints its figures.
extern char** environ;

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace p = fs::protocol;
using tcp = asio::ip::tcp;

// The server under test, on a free port of 127.0.0.1.
struct Server {
    pid_t pid = -1;
    int port = 0;

    // Blocks until the child has printed its first line, which ends in the port it chose, so a
    // caller can connect as soon as the object exists.
    explicit Server(const std::string& path) {
        int out[2];
        if (pipe(out) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        std::vector<std::string> args = {path, "--port", "0", "--threads", "4"};
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        // posix_spawn needs the null at the end; the other pointers reach into `args`, which must
        // not change before the call.
        argv.push_back(nullptr);
        posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        // With the parent's write end still open, the read below would never see end of file if
        // the child died before printing a newline.
        close(out[1]);
        std::string line;
        char c;
        while (read(out[0], &c, 1) == 1 && c != '\n')
            line += c;
        close(out[0]);
        // A line ending in ":40123" gives 40123. Without a colon, npos + 1 wraps to 0 and the
        // whole line is parsed; an empty line gives port 0.
        port = std::atoi(line.substr(line.rfind(':') + 1).c_str());
    }
    ~Server() {
        // The pid is still -1 when no pipe could be made, and kill(-1) would signal every process
        // this user may signal.
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    // A line of /proc/PID/status in MiB.
    double Mib(const char* key) const {
        std::ifstream in("/proc/" + std::to_string(pid) + "/status");
        std::string line;
        while (std::getline(in, line)) {
            // The key carries its colon, and the kernel gives the value in kB: "VmRSS:" followed
            // by 20480 kB returns 20.0. A key that isn't found returns 0.
            if (line.rfind(key, 0) == 0)
                return std::atof(line.c_str() + std::strlen(key) + 1) / 1024.0;
        }
        return 0;
    }
    int Descriptors() const {
        int n = 0;
        if (DIR* d = opendir(("/proc/" + std::to_string(pid) + "/fd").c_str())) {
            while (readdir(d))
                ++n;
            closedir(d);
        }
        // The directory entries "." and ".." are not descriptors.
        return n - 2;
    }
};

// A blocking client; every failure just ends what it does.
class Client {
  public:
    Client(int port, const std::string& from, bool greet = true) : m_ws(m_io) {
        beast::error_code ec;
        auto& s = m_ws.next_layer();
        s.open(tcp::v4(), ec);
        // Binding to a chosen loopback address makes clients come from different source addresses;
        // port 0 lets the kernel pick the port.
        s.bind(tcp::endpoint(asio::ip::make_address(from), 0), ec);
        s.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), ec);
        if (!ec)
            m_ws.handshake("127.0.0.1", "/", ec);
        m_ok = !ec;
        // The comma puts both calls under the `if`: the read takes one message after the hello, so
        // it isn't left for the first ReadUntil.
        if (m_ok && greet)
            Send(p::Hello{"foursets", "1", p::kProtocolVersion}), Read();
    }
    bool ok() const { return m_ok; }
    void Send(const p::ClientMessage& m) {
        beast::error_code ec;
        if (m_ok)
            m_ws.write(asio::buffer(m_codec->Encode(m)), ec);
        m_ok = m_ok && !ec;
    }
    // The next message's type tag ("" once the connection ended).
    std::string Read() {
        beast::error_code ec;
        beast::flat_buffer buffer;
        if (m_ok)
            m_ws.read(buffer, ec);
        m_ok = m_ok && !ec;
        if (!m_ok)
            return "";
        auto d = m_codec->DecodeServer(beast::buffers_to_string(buffer.data()));
        if (!d.ok())
            return "?";
        return std::visit(
            [](const auto& x) -> std::string {
                using T = std::decay_t<decltype(x)>;
                if constexpr (std::is_same_v<T, p::RoomList>)
                    return "room_list";
                if constexpr (std::is_same_v<T, p::JoinedRoom>)
                    return "joined_room";
                // The text after "error:" keeps an error from equalling a plain tag, so ReadUntil
                // passes over it and goes on waiting.
                if constexpr (std::is_same_v<T, p::Error>)
                    return "error:" + x.code + ":" + x.message;
                return "other";
            },
            *d.message);
    }
    // Returns on the tag or on a lost connection; callers tell the two apart with ok().
    void ReadUntil(const std::string& tag) {
        while (m_ok && Read() != tag) {
        }
    }

  private:
    // Declared before the stream, which is built on it and must be destroyed first.
    asio::io_context m_io;
    websocket::stream<tcp::socket> m_ws;
    std::unique_ptr<p::Codec> m_codec = p::MakeJsonCodec();
    bool m_ok = false;
};

std::string From(int i) {
    return "127.0." + std::to_string(1 + i / 200) + "." + std::to_string(1 + i % 200);
}

// VmHWM is a peak and doesn't fall when memory is released, so only VmRSS can show what was given
// back.
void Report(const char* what, const Server& s, const char* when) {
    std::printf("%-9s %-14s VmHWM %8.1f MiB  VmRSS %8.1f MiB  descriptors %d\n", what, when,
                s.Mib("VmHWM:"), s.Mib("VmRSS:"), s.Descriptors());
    std::fflush(stdout);
}

void Lists(const std::string& path, int perRoom) {
    const char* name = perRoom > 5 ? "lists31" : "lists";
    Server s(path);
    Report(name, s, "at start");
    std::vector<std::unique_ptr<Client>> owners;
    for (int r = 0; r < 20; ++r) {
        auto c = std::make_unique<Client>(s.port, From(r));
        p::CreateRoom create;
        create.room = "big" + std::to_string(r);
        create.lobby = "myLobby";
        create.options.props["C0"] = std::string("ONLINE");
        create.options.lobbyProps.push_back("C0");
        for (int i = 0; i < perRoom; ++i)
            create.options.lobbyProps.push_back("L" + std::to_string(i));
        c->Send(create);
        c->ReadUntil("joined_room");
        // With 5 values a room holds 160000 bytes, so a list of all 20 carries 3.2 MB of values
        // and the 40 lists asked for below 128 MB.
        for (int i = 0; i < perRoom; ++i)
            c->Send(
                p::SetRoomProps{{{"L" + std::to_string(i), p::Value{std::string(32000, 'x')}}}});
        owners.push_back(std::move(c));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    int kept = 0;
    for (auto& c : owners) {
        // The request serves as a round trip: its answer shows that the owner outlived its
        // property messages.
        c->Send(p::ListRooms{"nowhere", ""});
        c->ReadUntil("room_list");
        kept += c->ok() ? 1 : 0;
    }
    std::printf("%-9s %d of %zu room owners still connected\n", name, kept, owners.size());
    std::vector<std::thread> listers;
    for (int l = 0; l < 4; ++l) {
        listers.emplace_back([&, l] {
            Client c(s.port, From(100 + l));
            // All ten requests go out before the first answer is read, so answers can pile up on
            // the server.
            for (int k = 0; k < 10; ++k)
                c.Send(p::ListRooms{"myLobby", "C0 = 'ONLINE'"});
            for (int k = 0; k < 10 && c.ok(); ++k)
                c.ReadUntil("room_list");
        });
    }
    for (auto& t : listers)
        t.join();
    Report(name, s, "after listers");
    owners.clear();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    Report(name, s, "rooms gone");
}

void Buffered(const std::string& path) {
    Server s(path);
    Report("buffered", s, "at start");
    Client owner(s.port, From(0));
    p::CreateRoom create;
    create.room = "calls";
    owner.Send(create);
    owner.ReadUntil("joined_room");
    {
        Client caller(s.port, From(1));
        caller.Send(p::JoinRoom{"calls", "", {}});
        caller.ReadUntil("joined_room");
        const p::Call zeros{"Z", std::vector<p::Value>(32000, p::Value{std::int64_t{0}}),
                            p::Target::AllBuffered, 0};
        // The burst at once, then the sustained rate of 50 a second.
        for (int i = 0; i < 300 && caller.ok(); ++i) {
            caller.Send(zeros);
            // The 210 calls from the 91st on wait 21 ms each, which keeps them under 48 a second.
            if (i >= 90)
                std::this_thread::sleep_for(std::chrono::milliseconds(21));
        }
        Report("buffered", s, "after calls");
        Client newcomer(s.port, From(2));
        newcomer.Send(p::JoinRoom{"calls", "", {}});
        newcomer.ReadUntil("joined_room");
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        Report("buffered", s, "after joiner");
    }
    // The inner block has closed the caller and the newcomer, so the owner is the last to leave.
    owner.Send(p::LeaveRoom{});
    std::this_thread::sleep_for(std::chrono::seconds(2));
    Report("buffered", s, "rooms gone");
}

void NoHello(const std::string& path) {
    Server s(path);
    Report("nohello", s, "at start");
    std::vector<std::unique_ptr<Client>> silent;
    // Sixteen connections share an address, so 2000 use 125 of them; `false` stops each client
    // after the upgrade.
    for (int i = 0; i < 2000; ++i)
        silent.push_back(std::make_unique<Client>(s.port, From(i / 16), false));
    Report("nohello", s, "connected");
    std::this_thread::sleep_for(std::chrono::seconds(8));
    Report("nohello", s, "after 8 s");
    silent.clear();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    Report("nohello", s, "clients gone");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s SERVER [lists|lists31|buffered|nohello]...\n", argv[0]);
        return 2;
    }
    rlimit rl{};
    if (getrlimit(RLIMIT_NOFILE, &rl) == 0) {
        // Every Client holds a socket and an io_context of its own, and the spawned server
        // inherits the raised limit too.
        rl.rlim_cur = rl.rlim_max;
        setrlimit(RLIMIT_NOFILE, &rl);
    }
    // An ignored signal stays ignored in the spawned server, whose stdout pipe is closed after its
    // first line.
    signal(SIGPIPE, SIG_IGN);
    std::vector<std::string> which(argv + 2, argv + argc);
    if (which.empty())
        which = {"lists", "lists31", "buffered", "nohello"};
    for (const std::string& w : which) {
        if (w == "lists")
            Lists(argv[1], 5);
        else if (w == "lists31")
            Lists(argv[1], 31);
        else if (w == "buffered")
            Buffered(argv[1]);
        else if (w == "nohello")
            NoHello(argv[1]);
    }
    return 0;
}
