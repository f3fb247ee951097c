#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace bw {

// Many regular expressions matched against one text at a time, in a single pass where the
// implementation can: the tuning lists hold hundreds of "re:" entries over tens of thousands of
// rules, too many to try one after the other.
class PatternSet {
  public:
    virtual ~PatternSet() = default;
    // Adds a pattern (found anywhere in the text, case-sensitive); returns its index, counted from
    // 0 in the order added, or -1 with the reason in error when it does not compile.
    virtual int add(std::string_view pattern, std::string* error) = 0;
    // Ends adding. False with a reason when the set as a whole cannot be built.
    virtual bool compile(std::string* error) = 0;
    // Replaces hits with the indices of the patterns found in text, ascending.
    virtual void match(std::string_view text, std::vector<int>& hits) const = 0;
};

using PatternSetFactory = std::unique_ptr<PatternSet> (*)();

} // namespace bw
