/*
 * Keeps the seat credential and the match records as files in the data directory. Both record
 * calls get their path from RecordPath, where an empty string means the name was refused.
 */
#include "app/DataDirOnlineFiles.h"

#include <cstdio>

#include "platform/engine/DataDir.h"
#include "platform/local/PrivateFile.h"

namespace fs {

namespace {
constexpr const char* kCredentialFile = "seat-credential";
constexpr std::size_t kMaxCredentialBytes = 4096;
// 16777216 bytes, the same limit that `foursets verify` applies to a record.
constexpr std::size_t kMaxRecordBytes = 16 * 1024 * 1024;
}  // namespace

std::optional<std::string> DataDirOnlineFiles::ReadCredential() {
    return ReadSmallFile(DataDir::File(kCredentialFile), kMaxCredentialBytes);
}

bool DataDirOnlineFiles::WriteCredential(const std::string& text) {
    // Mode 0600 lets only the owner read and write the file.
    return WriteFileWhole(DataDir::File(kCredentialFile), text, 0600);
}

void DataDirOnlineFiles::RemoveCredential() {
    // The result is ignored, so a missing file is no error.
    std::remove(DataDir::File(kCredentialFile).c_str());
}

std::string DataDirOnlineFiles::RecordPath(const std::string& name) const {
    return SafeRecordName(name) ? DataDir::File("matches/" + name + ".json") : std::string();
}

bool DataDirOnlineFiles::WriteRecord(const std::string& name, const std::string& text) {
    const std::string path = RecordPath(name);
    return !path.empty() && WriteFileWhole(path, text, 0600);
}

std::optional<std::string> DataDirOnlineFiles::ReadRecord(const std::string& name) {
    const std::string path = RecordPath(name);
    // A refused name looks the same to the caller as an absent value.
    if (path.empty())
        return std::nullopt;
    return ReadSmallFile(path, kMaxRecordBytes);
}

}  // namespace fs
