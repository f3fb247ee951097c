#include "platform/Re2PatternSet.h"

#include <re2/re2.h>
#include <re2/set.h>

#include <algorithm>

namespace bw {

namespace {

RE2::Options SetOptions() {
    RE2::Options o;
    o.set_log_errors(false);
    // Hundreds of patterns make a large automaton; RE2's default budget would give up on them.
    o.set_max_mem(int64_t{512} << 20);
    return o;
}

class Re2PatternSet : public PatternSet {
  public:
    Re2PatternSet() : m_set(SetOptions(), RE2::UNANCHORED) {}

    int add(std::string_view pattern, std::string* error) override {
        std::string reason;
        const int index = m_set.Add(re2::StringPiece(pattern.data(), pattern.size()), &reason);
        if (index < 0 && error) *error = reason;
        return index;
    }

    bool compile(std::string* error) override {
        m_compiled = m_set.Compile();
        if (!m_compiled && error) *error = "the patterns need more memory than allowed";
        return m_compiled;
    }

    void match(std::string_view text, std::vector<int>& hits) const override {
        hits.clear();
        if (!m_compiled) return;
        m_set.Match(re2::StringPiece(text.data(), text.size()), &hits);
        std::sort(hits.begin(), hits.end());
    }

  private:
    RE2::Set m_set;
    bool m_compiled = false;
};

} // namespace

std::unique_ptr<PatternSet> MakeRe2PatternSet() {
    return std::make_unique<Re2PatternSet>();
}

} // namespace bw
