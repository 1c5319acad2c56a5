#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "app/CliSupport.h"
#include "app/Commands.h"
#include "protocol/MatchJournal.h"

namespace fs {

namespace {
// A record of a long match is a few hundred KiB; anything much larger is not one.
constexpr std::streamoff kMaxRecordBytes = 16 * 1024 * 1024;
}  // namespace

// `foursets verify FILE`: checks a saved match record offline. Prints one line and exits 0
// when every hand's reveal opens its commitment and agrees with what the device saw; prints
// each failing hand ("hand N: why"), or why the file is no record, and exits 1.
int RunVerify(int argc, char** argv) {
    CLI::App app(
        "Check a saved match record: every deal against its commitment, the own hand "
        "and every played set",
        "foursets verify");
    std::string file;
    app.add_option("FILE", file, "A match record (matches/ in the data directory)")->required();
    if (int rc = ParseArguments(app, argc, argv); rc >= 0)
        return rc;

    std::ifstream in(file, std::ios::binary | std::ios::ate);
    if (!in) {
        PrintError(file + ": cannot be read: " + std::strerror(errno));
        return 1;
    }
    if (in.tellg() > kMaxRecordBytes) {
        PrintError(file + ": not a match record (larger than 16 MiB)");
        return 1;
    }
    in.seekg(0);
    std::stringstream text;
    text << in.rdbuf();
    protocol::ReadJournal read = protocol::ReadMatchJournal(text.str());
    if (!read.journal) {
        PrintError(file + ": " + read.error);
        return 1;
    }
    std::vector<std::string> failures = protocol::VerifyMatchJournal(*read.journal);
    if (!failures.empty()) {
        for (const std::string& failure : failures)
            PrintError(file + ": " + failure);
        return 1;
    }
    std::printf("%s: match %s, %zu hands, every deal verified\n", file.c_str(),
                read.journal->matchId.c_str(), read.journal->hands.size());
    return 0;
}

}  // namespace fs
