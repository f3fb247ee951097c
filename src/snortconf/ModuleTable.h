#pragma once
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/TextFile.h"

namespace bw {

struct SnortConfig;
struct AppSettings;

// What a module reading rule may look at for one logical line of snort.conf.
struct ModuleLine {
    const std::vector<std::string>& tokens; // the logical line split at every single space
    const std::string& cleaned;             // the cleaned last physical line ("#" not removed)
    const std::string& logical;             // the logical line, leading "#" removed when disabled
    bool enabled;                           // false when the line was commented out
    const std::string& policyDir;           // the policy directory, for files a module reads
    // The first active line of its module: the module's record is reset before it is read, so a
    // commented sample read earlier lends it nothing.
    bool first = false;
};

// The first active line of a module starts from the defaults: what a commented sample before it
// set is not the module's setting.
template <class Record> void ResetOnFirst(Record& record, const ModuleLine& line) {
    if (line.first) record = Record{};
}

using ModuleReadFn = void (*)(SnortConfig& cfg, const ModuleLine& line);

// One row of the reader's dispatch table: the second token of a line, exactly and with case.
struct ModuleReadRow {
    const char* keyword;
    ModuleReadFn read;
    // The module whose record the row fills, when another row's line shares it (stream4 and
    // stream4_reassemble); by default the keyword's own module.
    const char* module = nullptr;
};

// A module keyword as directives are told apart: lower case, without its colon, and one name for
// the spellings that fill one line ("CSV:" and "alert_CSV:", portscan and portscan2 ignore-hosts).
std::string ModuleKey(std::string_view keyword);
// The module a row's lines fill, for telling the first active line of a module.
std::string ModuleOf(const ModuleReadRow& row);

// Rows contributed by each group of modules.
std::span<const ModuleReadRow> PreprocessorReadRows(); // portscan ... bo
std::span<const ModuleReadRow> FlowReadRows();         // flow:, flow-portscan:, sfportscan:
std::span<const ModuleReadRow> OutputReadRows();       // alert_syslog:, CSV:, log_tcpdump:, ... alert_fwsam:

// The second reading step for every line beginning with "output" (database, trap_snmp, idmef,
// alert_smb, alert_prelude). Returns true when the line's module is one the model knows, whether
// it was read here or by a dispatch row, so the reader can keep any other output line verbatim.
bool ReadOutputLine(SnortConfig& cfg, const std::string& logical, bool enabled, const std::string& policyDir);

// What a line builder needs besides the model.
struct WriteContext {
    std::string snortVersion;              // e.g. "2.3.2"
    const AppSettings* settings = nullptr; // enIDMEF and friends; may be null (defaults)
    LineEnding eol = LineEnding::CRLF;
};

using LineBuilderFn = void (*)(const SnortConfig& cfg, const WriteContext& ctx,
                               std::vector<std::string>& out);

// Line builders of each group of modules, appending their lines in layout order.
void AppendPreprocessorLines(const SnortConfig& cfg, const WriteContext& ctx, std::vector<std::string>& out);
void AppendFlowLines(const SnortConfig& cfg, const WriteContext& ctx, std::vector<std::string>& out);
void AppendOutputLines(const SnortConfig& cfg, const WriteContext& ctx, std::vector<std::string>& out);

// Option-list joining shared by the module line builders: appends " keyword[ value]" with a ","
// before every option but the first; Finish removes a trailing ":" when nothing was appended.
class OptionList {
  public:
    explicit OptionList(std::string head) : m_text(std::move(head)) {}
    void add(const std::string& keyword, const std::string& value = {});
    std::string finish() const;

  private:
    std::string m_text;
    bool m_any = false;
};

} // namespace bw
