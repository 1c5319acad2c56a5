/*
 * Runs the foursets binary as a separate process and checks what its verify command leaves behind:
 * exit status, standard output and standard error. Verify turns a record into a file, a shell
 * command and a Verified value, and one test feeds it four cases built from a single sample
 * journal. The captured output has to be read before its files are removed, and the path inside it
 * is replaced so that fixed strings can be compared.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

#include "protocol/MatchJournal.h"
#include "support/SampleJournal.h"

namespace fs::test {
namespace {

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Verified {
    int status = -1;
    std::string out;
    std::string err;
};

// Writes `record` to a file and runs `foursets verify` on it (`write` false: on a missing file).
Verified Verify(const std::string& name, const std::string& record, bool write = true) {
    // The process id and the case name keep parallel runs and the cases of one run from sharing
    // files.
    std::string base = ::testing::TempDir() + "verify_" + std::to_string(getpid()) + "_" + name;
    std::string file = base + ".json";
    if (write)
        std::ofstream(file, std::ios::binary) << record;
    std::string command = std::string("'") + FOURSETS_BIN + "' verify '" + file + "' >'" + base +
                          ".out' 2>'" + base + ".err'";
    int raw = std::system(command.c_str());
    // WEXITSTATUS has a meaning only after a normal exit; otherwise the status is -1, which no
    // case expects.
    Verified v{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, Slurp(base + ".out"), Slurp(base + ".err")};
    for (const std::string& f : {file, base + ".out", base + ".err"})
        std::remove(f.c_str());
    // The file name is the run's own; the tests compare what follows it.
    for (std::string* text : {&v.out, &v.err}) {
        for (std::size_t at; (at = text->find(file)) != std::string::npos;)
            text->replace(at, file.size(), "FILE");
    }
    return v;
}

TEST(VerifyCommand, AcceptsAGoodRecordAndNamesTheHandThatFails) {
    protocol::MatchJournal good = SampleJournal(3, 0);
    protocol::MatchJournal changed = good;
    // Index 2 is reported as hand 3, because the message counts hands from one.
    std::swap(changed.hands[2].reveal->order[3], changed.hands[2].reveal->order[4]);
    std::string damaged = protocol::WriteMatchJournal(good);
    // Losing its last 40 bytes leaves the JSON text unfinished, so a parse error is expected here
    // and not a failed deal.
    damaged.resize(damaged.size() - 40);
    struct Case {
        const char* name;
        std::string record;
        bool write;
        int status;
        std::string out;
        std::string errStart;
    };
    for (const Case& c : {
             Case{"good", protocol::WriteMatchJournal(good), true, 0,
                  "FILE: match m-1, 3 hands, every deal verified\n", ""},
             Case{"changed", protocol::WriteMatchJournal(changed), true, 1, "",
                  "error: FILE: hand 3: the revealed deal does not match its commitment\n"},
             Case{"damaged", damaged, true, 1, "", "error: FILE: not JSON: "},
             Case{"missing", "", false, 1, "", "error: FILE: cannot be read: "},
         }) {
        Verified v = Verify(c.name, c.record, c.write);
        EXPECT_EQ(v.status, c.status) << c.name;
        EXPECT_EQ(v.out, c.out) << c.name;
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test; the parser's own wording after it stays free.
        EXPECT_EQ(v.err.rfind(c.errStart, 0), 0u) << c.name << ": " << v.err;
        EXPECT_EQ(std::count(v.err.begin(), v.err.end(), '\n'), c.errStart.empty() ? 0 : 1)
            << c.name << ": " << v.err;
    }
}

}  // namespace
}  // namespace fs::test
