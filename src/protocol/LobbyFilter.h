#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "protocol/Types.h"

namespace fs::protocol {

// A room-list filter, parsed into an expression tree and evaluated against the lobby-listed
// properties of each room. The language:
//
//     expr       := term { OR term }
//     term       := factor { AND factor }
//     factor     := NOT factor | '(' expr ')' | comparison
//     comparison := NAME op literal      op: = <> < > <= >=
//     literal    := 'text' ('' inside stands for one quote) | whole number
//
// Keywords are case-insensitive. Nothing else is accepted. A comparison with a missing
// property, or between a text and a number, is unknown; unknown rows do not match (NOT
// unknown is unknown), as in three-valued logic.
class LobbyFilter {
  public:
    enum class Op { Eq, Ne, Lt, Gt, Le, Ge };
    struct Node;
    using NodePtr = std::unique_ptr<Node>;
    struct Comparison {
        std::string property;
        Op op;
        std::variant<std::string, std::int64_t> literal;
    };
    struct Not {
        NodePtr operand;
    };
    struct And {
        NodePtr left, right;
    };
    struct Or {
        NodePtr left, right;
    };
    struct Node {
        std::variant<Comparison, Not, And, Or> kind;
    };

    struct Parsed;
    // Parses `text`; an empty (or all-space) text matches every room. Longer texts than
    // `maxLength` and deeper nesting than `maxDepth` are refused.
    static Parsed Parse(std::string_view text, std::size_t maxLength = 1024, int maxDepth = 32);

    // Whether a room with these listed properties matches.
    bool Matches(const Properties& props) const;

    const Node* root() const { return m_root.get(); }

  private:
    NodePtr m_root;  // nullptr matches everything
};

struct LobbyFilter::Parsed {
    std::shared_ptr<const LobbyFilter> filter;  // set on success
    std::string error;                          // why the text was refused
    bool ok() const { return filter != nullptr; }
};

}  // namespace fs::protocol
