#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/TextFile.h"

namespace bw {

struct RuleReference {
    std::string System; // lower case
    std::string Id;     // as written: a URL path or a CVE id keeps its case
    bool operator==(const RuleReference&) const = default;
};

// One rule. An entry with an empty Msg is a blank entry (skipped by tree, listing, writer and sid map).
struct RuleEntry {
    std::string Action;
    std::string Protocol;
    std::string SrcAddr;
    std::string SrcPort;
    std::string Direction;
    std::string DstAddr;
    std::string DstPort;
    std::string Msg;
    std::string Classtype;
    std::string Priority;
    std::int32_t Sid = 0;
    std::int32_t Rev = 0;
    // The generator: a rule is known by Gid:Sid (decoder and preprocessor rules reuse sids under
    // their own gids). Read from the gid option, which stays in Options as written; 1 without one.
    std::int32_t Gid = 1;
    std::string Idmef;
    std::vector<RuleReference> References;
    std::string Options;
    // The lines of the file above the rule that are not rules (comments, blank lines, lines the
    // program cannot read as a rule), verbatim, each ending in "\n". Written back as they are.
    std::string Comment;
    bool Enabled = false;
    bool Bold = false;
    bool operator==(const RuleEntry&) const = default;
};

// One rules file of the policy.
struct RuleGroup {
    std::string Name;
    std::string BaseDir;
    bool Included = false;
    std::string Modified;
    std::vector<RuleEntry> Rules;
    // The lines after the last rule (or all of them in a file without rules), as Comment holds them.
    std::string TrailingComment;
    // The line ending the file was read with; it is written back with the same one. Unset for a
    // group that came from no file (the policy's setting applies).
    std::optional<LineEnding> Eol;
    bool operator==(const RuleGroup&) const = default;
};

} // namespace bw
