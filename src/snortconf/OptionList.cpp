/*
 * Joins module options into one line for the line builders, reduces module keywords to one key per
 * module, and provides the small text helpers (modtext) that the module readers share.
 */
#include "app/TextFile.h"
#include "snortconf/ModuleTable.h"
#include "snortconf/Preprocessors.h"

namespace bw {

// A comma goes in only when an option was already added and the text does not already end in ":"
// or ",". For example, head "preprocessor flow:" with add("memcap","1000") and then
// add("rows","4") gives "preprocessor flow: memcap 1000, rows 4".
void OptionList::add(const std::string& keyword, const std::string& value) {
    std::string trimmed = TrimSpaces(m_text);
    if (m_any && !trimmed.empty() && trimmed.back() != ':' && trimmed.back() != ',') m_text += ',';
    m_text += ' ';
    m_text += keyword;
    if (!value.empty()) {
        m_text += ' ';
        m_text += value;
    }
    m_any = true;
}

std::string OptionList::finish() const {
    // With no options, the dangling colon is dropped, so "preprocessor bo:" is written as
    // "preprocessor bo".
    if (!m_any && !m_text.empty() && m_text.back() == ':') return m_text.substr(0, m_text.size() - 1);
    return m_text;
}

// Every trailing colon is stripped after lowering case, so "CSV:" and "alert_CSV:" both become
// "alert_csv".
std::string ModuleKey(std::string_view keyword) {
    std::string key = ToLowerAscii(keyword);
    while (!key.empty() && key.back() == ':')
        key.pop_back();
    if (key == "portscan2-ignorehosts") return "portscan-ignorehosts";
    if (key == "csv") return "alert_csv";
    return key;
}

std::string ModuleOf(const ModuleReadRow& row) {
    return ModuleKey(row.module ? row.module : row.keyword);
}

namespace modtext {

std::string AfterFirstColon(std::string_view line) {
    size_t colon = line.find(':');
    return colon == std::string_view::npos ? std::string() : std::string(line.substr(colon + 1));
}

// The index is 1-based: n = 1 is the first token, and 0 or anything past the end gives null.
const std::string* TokenAt(const std::vector<std::string>& tokens, size_t n) {
    return n >= 1 && n <= tokens.size() ? &tokens[n - 1] : nullptr;
}

// Stores the list's own spelling, so "ONCE" becomes "once". A value not in the list leaves the
// field untouched and returns false.
bool SetChoice(std::string& field, std::string_view value, std::span<const std::string_view> choices) {
    for (std::string_view c : choices) {
        if (EqualsNoCase(c, value)) {
            field = std::string(c);
            return true;
        }
    }
    return false;
}

std::string OptionText(const ModuleLine& line) {
    return AfterFirstColon(line.logical);
}

// True when the module is already active and this line is commented out; readers return early on
// it, so a later commented sample cannot overwrite active settings.
bool KeepsActive(const ModuleLine& line, bool active) {
    return active && !line.enabled;
}

// Only spaces count, and an empty string is blank.
bool IsBlank(std::string_view s) {
    return s.find_first_not_of(' ') == std::string_view::npos;
}

} // namespace modtext
} // namespace bw
