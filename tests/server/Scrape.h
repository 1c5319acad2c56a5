#pragma once

#include <string>

#include "net/ChildServer.h"

namespace fs::testing {

struct HttpAnswer {
    int status = 0;
    std::string body;
};

// One GET of `target` from the HTTP port `port` on the loopback address.
HttpAnswer Get(int port, const std::string& target);
// The value of an unlabelled or labelled sample line of a scrape; -1 when absent.
double Sample(const std::string& scrape, const std::string& series);
// The metrics port a server started with --metrics-port 0 announces (its next line); 0 when it
// announced none.
int MetricsPort(ChildServer& server);

}  // namespace fs::testing
