/*
 * Makes throwaway certificates with the openssl command and hands out their paths. On first use,
 * Certificates calls Make, which creates a temporary directory, writes the configuration and has
 * Maker create two authorities and two server certificates signed by the first. The result,
 * success or failure, is kept for the whole process, and the directory is deleted when the static
 * holder is destroyed.
 */
#include "net/TestCertificates.h"

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace fs::testing {

namespace {

// The section names matter: Authority uses [authority], and Leaf passes its certificate's name as
// the section to take extensions from.
constexpr const char* kConfig = R"([req]
distinguished_name = dn
prompt = no
[dn]
CN = foursets test
[authority]
basicConstraints = critical,CA:TRUE
keyUsage = critical,keyCertSign,cRLSign
subjectKeyIdentifier = hash
[local]
basicConstraints = CA:FALSE
keyUsage = critical,digitalSignature,keyEncipherment
extendedKeyUsage = serverAuth
subjectAltName = DNS:localhost,IP:127.0.0.1
[elsewhere]
basicConstraints = CA:FALSE
keyUsage = critical,digitalSignature,keyEncipherment
extendedKeyUsage = serverAuth
subjectAltName = DNS:elsewhere.test
)";

class Maker {
  public:
    explicit Maker(std::string dir) : m_dir(std::move(dir)) {}

    std::string Path(const std::string& name) const { return m_dir + "/" + name; }

    // Runs one openssl command line in the directory; false when it fails.
    bool Run(const std::string& args) {
        // The cd happens in the shell that system starts, so this process keeps its own working
        // directory. Output is appended, so the log covers all commands so far.
        const std::string command = "cd '" + m_dir + "' && openssl " + args + " >>openssl.log 2>&1";
        return std::system(command.c_str()) == 0;
    }

    // The key is written unencrypted (-nodes), so no command or server has to ask for a
    // passphrase.
    bool Authority(const std::string& name) {
        return Run(
            "req -x509 -config openssl.cnf -extensions authority -newkey ec -pkeyopt "
            "ec_paramgen_curve:prime256v1 -nodes -days 2 -subj '/CN=" +
            name + " test authority' -keyout " + name + ".key -out " + name + ".pem");
    }

    // Makes a key and a signing request, then signs it only if that worked. `authority` must
    // already exist, and `name` must be a section of kConfig.
    bool Leaf(const std::string& name, const std::string& authority) {
        return Run("req -new -config openssl.cnf -newkey ec -pkeyopt "
                   "ec_paramgen_curve:prime256v1 -nodes -subj '/CN=" +
                   name + "' -keyout " + name + ".key -out " + name + ".csr") &&
               Run("x509 -req -days 2 -set_serial " + std::to_string(++m_serial) + " -in " + name +
                   ".csr -CA " + authority + ".pem -CAkey " + authority +
                   ".key -extfile openssl.cnf -extensions " + name + " -out " + name + ".pem");
    }

  private:
    std::string m_dir;
    int m_serial = 1;
};

struct Owned {
    TestCertificates certs;
    ~Owned() {
        // With an error code, a failed removal does not throw out of the destructor.
        std::error_code ec;
        if (!certs.dir.empty())
            std::filesystem::remove_all(certs.dir, ec);
    }
};

TestCertificates Make() {
    TestCertificates c;
    std::string pattern = (std::filesystem::temp_directory_path() / "foursets-tls-XXXXXX").string();
    // mkdtemp writes the final name over the X's, so it needs a writable, null-terminated copy.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data())) {
        c.error = "cannot make a directory for the test certificates";
        return c;
    }
    // Set before openssl runs, so the directory is removed even when a later step fails.
    c.dir = buffer.data();
    // The temporary stream closes at the end of this statement, so the file is complete before
    // openssl reads it.
    std::ofstream(c.dir + "/openssl.cnf") << kConfig;
    Maker make(c.dir);
    if (!make.Authority("ca") || !make.Authority("stranger") || !make.Leaf("local", "ca") ||
        !make.Leaf("elsewhere", "ca")) {
        std::ifstream log(make.Path("openssl.log"));
        c.error = "openssl failed: " + std::string(std::istreambuf_iterator<char>(log), {});
        return c;
    }
    c.caFile = make.Path("ca.pem");
    c.strangerCaFile = make.Path("stranger.pem");
    c.serverCert = make.Path("local.pem");
    c.serverKey = make.Path("local.key");
    c.elsewhereCert = make.Path("elsewhere.pem");
    c.elsewhereKey = make.Path("elsewhere.key");
    return c;
}

}  // namespace

const TestCertificates& Certificates() {
    // The result is built directly inside the static object, so no temporary Owned is destroyed
    // and deletes the directory early.
    static Owned owned{Make()};
    return owned.certs;
}

}  // namespace fs::testing
