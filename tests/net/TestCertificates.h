#pragma once

#include <string>

namespace fs::testing {

// Certificates made for the tests by the `openssl` command, in a directory of their own that
// goes with the process: a private authority, a server certificate it signed for localhost and
// 127.0.0.1, one it signed for another name only, and an authority that signed nothing here.
struct TestCertificates {
    std::string dir;
    std::string caFile;      // the authority of both server certificates
    std::string serverCert;  // localhost, 127.0.0.1
    std::string serverKey;
    std::string elsewhereCert;  // elsewhere.test only
    std::string elsewhereKey;
    std::string strangerCaFile;  // signed neither
    std::string error;           // why they could not be made; empty when they were

    bool ok() const { return error.empty(); }
};

// Made on first use, once per process.
const TestCertificates& Certificates();

}  // namespace fs::testing
