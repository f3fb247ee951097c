/*
 * Tests EventLog: how its LogLocal and LogNT levels route an entry to the local list and to a
 * SystemLog, how the type text picks the system log type and syslog priority, the box shown when
 * the system log fails, status-bar-only messages, and saving and reading the CR LF log file. A
 * recording SystemLog and a fixed clock make every result exact.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <syslog.h>

#include "app/AppSettings.h"
#include "app/EventLog.h"
#include "platform/SyslogSystemLog.h"
#include "support/ScriptedPrompter.h"
#include "support/TestEnv.h"

using namespace bw;

namespace {

// Records what reaches the system log; can be told to fail.
class RecordingSystemLog : public SystemLog {
  public:
    // Each call is recorded before it is answered, so failing calls are still counted.
    bool registerSource(const std::string& source, Failure* f) override {
        registered.push_back(source);
        return answer(f);
    }
    bool writeEvent(const std::string& source, SystemLogType type, unsigned eventId, const std::string& text,
                    Failure* f) override {
        events.push_back({source, type, eventId, text});
        return answer(f);
    }
    struct Event {
        std::string source;
        SystemLogType type;
        unsigned id;
        std::string text;
    };
    std::vector<std::string> registered;
    std::vector<Event> events;
    bool fail = false;

  private:
    // A failure fills the fixed Failure fields only when the caller passed somewhere to put them.
    bool answer(Failure* f) {
        if (fail && f) *f = {5, "Access is denied", "EventLog"};
        return !fail;
    }
};

struct LogSetup {
    LogSetup(int local, int nt) {
        settings.LogLocal = local;
        settings.LogNT = nt;
        log.attach(&settings, &sys, &prompter);
        // A fixed date and time, so entries can be compared whole.
        log.clock = [] { return std::pair<std::string, std::string>{"12/15/26", "05:07 PM"}; };
    }
    AppSettings settings;
    RecordingSystemLog sys;
    test::ScriptedPrompter prompter;
    EventLog log;
};

} // namespace

TEST(EventLog, LevelsDecideWhereAnEntryGoes) {
    struct Case {
        int local, nt;
        bool verbose;
        size_t listed, events;
    } cases[] = {
        {0, 0, false, 0, 0}, {1, 0, false, 1, 0}, {1, 0, true, 0, 0},  {2, 0, true, 1, 0},
        {2, 1, true, 1, 0},  {0, 1, false, 0, 1}, {1, 1, false, 1, 1}, {1, 2, false, 1, 0},
    };
    // Read each row as local/nt/verbose: a verbose entry is listed only at local level 2, a plain
    // one at level 1 or 2, and the system log gets an event only in the rows with LogNT 1 and a
    // plain entry; for example, {2, 1, true} lists the entry but writes no event.
    for (const auto& c : cases) {
        LogSetup s(c.local, c.nt);
        s.log.LogEvent("Policy saved", 2, "Information", c.verbose);
        EXPECT_EQ(s.log.entries().size(), c.listed) << c.local << "/" << c.nt << "/" << c.verbose;
        EXPECT_EQ(s.sys.events.size(), c.events) << c.local << "/" << c.nt << "/" << c.verbose;
    }
    LogSetup s(1, 1);
    s.log.LogEvent("Policy saved", 2, "Information");
    // The entry keeps the icon number and type text given, the clock's date and time, and the
    // source "Brackwell".
    EXPECT_EQ(s.log.entries()[0],
              (LogEntry{2, "Information", "12/15/26", "05:07 PM", "Brackwell", "Policy saved"}));
    EXPECT_EQ(s.sys.events[0].source, "Brackwell");
    EXPECT_EQ(s.sys.events[0].id, 0x60000001u);
    EXPECT_EQ(s.sys.events[0].text, "Policy saved");
}

TEST(EventLog, SystemLogTypeComesFromTheExactTypeText) {
    LogSetup s(1, 1);
    const std::pair<std::string, SystemLogType> rows[] = {{"Information", SystemLogType::Information},
                                                          {"Warning", SystemLogType::Warning},
                                                          {"Error", SystemLogType::Error},
                                                          {"Upload", SystemLogType::Success},
                                                          {"ERROR", SystemLogType::Success}};
    // Only the exact texts "Information", "Warning" and "Error" choose their own type; any other
    // text, even "ERROR" in capitals, falls to Success.
    for (const auto& [type, expected] : rows) {
        s.log.LogEvent("x", 1, type);
        EXPECT_EQ(s.sys.events.back().type, expected) << type;
    }
    EXPECT_EQ(SyslogSystemLog::PriorityFor(SystemLogType::Error), LOG_ERR);
    EXPECT_EQ(SyslogSystemLog::PriorityFor(SystemLogType::Warning), LOG_WARNING);
    EXPECT_EQ(SyslogSystemLog::PriorityFor(SystemLogType::Information), LOG_INFO);
    EXPECT_EQ(SyslogSystemLog::PriorityFor(SystemLogType::Success), LOG_NOTICE);

    std::vector<std::pair<int, std::string>> written;
    // The sink takes a writer function, so the test captures the priority and text instead of
    // calling syslog.
    SyslogSystemLog syslogSink([&](int prio, const std::string& text) { written.push_back({prio, text}); });
    EXPECT_TRUE(syslogSink.registerSource("Brackwell", nullptr));
    // The text reaches the writer unchanged, percent signs included, and the priority is the
    // Warning priority combined with LOG_USER.
    EXPECT_TRUE(syslogSink.writeEvent("Brackwell", SystemLogType::Warning, 1, "100% %s done", nullptr));
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0], (std::pair<int, std::string>{LOG_USER | LOG_WARNING, "100% %s done"}));
}

TEST(EventLog, RegistrationAndItsFailureBox) {
    {
        // With LogNT at 0 no source is registered.
        LogSetup s(1, 0);
        s.log.RegisterSource();
        EXPECT_TRUE(s.sys.registered.empty());
    }
    LogSetup s(1, 1);
    s.log.RegisterSource();
    EXPECT_EQ(s.sys.registered, std::vector<std::string>{"Brackwell"});

    s.sys.fail = true;
    // Two scripted OK answers: one box for the failed registration and one for the failed event
    // write.
    s.prompter.answer(MsgAnswer::OK).answer(MsgAnswer::OK);
    s.log.RegisterSource();
    s.log.LogEvent("Upload done", 4, "Upload");
    ASSERT_EQ(s.prompter.prompts.size(), 2u);
    for (const auto& p : s.prompter.prompts) {
        EXPECT_EQ(p.title, "Brackwell");
        // The box text is built from the Failure's number, text and object name.
        EXPECT_EQ(p.text, "Error #5, Access is denied from the object, EventLog");
        EXPECT_EQ(p.icon, MsgIcon::Exclamation);
    }
    // The local list goes on regardless.
    EXPECT_EQ(s.log.entries().size(), 1u);
}

TEST(EventLog, StatusMessagesOnlyReachTheStatusBar) {
    LogSetup s(2, 1);
    std::vector<std::string> shown;
    s.log.onStatus = [&](const std::string& t) { shown.push_back(t); };
    // A description that ends in CR and has an empty type goes only to the status bar, losing that
    // one CR, even at the highest levels; status() likewise drops just one trailing CR from
    // "Done\r\r".
    s.log.LogEvent("Reading web.rules\r", 2, "", false);
    s.log.status("Done\r\r");
    EXPECT_EQ(shown, (std::vector<std::string>{"Reading web.rules", "Done\r"}));
    EXPECT_EQ(s.log.lastStatus(), "Done\r");
    EXPECT_TRUE(s.log.entries().empty());
    EXPECT_TRUE(s.sys.events.empty());
}

TEST(EventLog, DescriptionsWithCommasAndLineBreaksComeBackWhole) {
    test::TempDir dir;
    const std::string path = dir.file("brackwell.log");
    LogSetup s(1, 0);
    const std::vector<std::string> descriptions = {
        "Uploaded snort.conf, web.rules, sid-msg.map",
        "first line\nsecond line",
        "windows\r\nbreak",
        "C:\\snort\\rules\\new.rules stays as it is",
        "\\* starts like an escaped one",
        "trailing backslash and break\\\n",
        "",
    };
    // error() entries carry icon 1 and type Error, as the first saved line shows.
    for (const auto& d : descriptions)
        s.log.error(d);
    ASSERT_TRUE(s.log.SaveLogFile(path));
    const std::string text = test::ReadFile(path);
    EXPECT_EQ(text.substr(0, text.find("\r\n") + 2),
              "1,Error,12/15/26,05:07 PM,Brackwell,Uploaded snort.conf, web.rules, sid-msg.map\r\n");
    // Plain descriptions stand in the file as they are; every entry is one CR LF line.
    EXPECT_NE(text.find(",C:\\snort\\rules\\new.rules stays as it is\r\n"), std::string::npos);
    // A description with a line break is saved with a leading backslash and asterisk, and its
    // break is written as backslash-n, which keeps each entry on one line.
    EXPECT_NE(text.find(",\\*first line\\nsecond line\r\n"), std::string::npos);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), static_cast<long>(descriptions.size()));
    EXPECT_EQ(std::count(text.begin(), text.end(), '\r'), static_cast<long>(descriptions.size()));

    EventLog back;
    ASSERT_TRUE(back.OpenLogFile(path));
    ASSERT_EQ(back.entries().size(), descriptions.size());
    for (size_t i = 0; i < descriptions.size(); ++i)
        EXPECT_EQ(back.entries()[i].Description, descriptions[i]);
    // Reading back restores every field, not only the descriptions, and this includes the plain
    // description that already starts with backslash and asterisk.
    EXPECT_EQ(back.entries(), s.log.entries());
}

TEST(EventLog, OpenLogFileSkipsBlankAndCommaFirstLinesAndStopsAtABadIcon) {
    test::TempDir dir;
    const std::string path = dir.file("brackwell.log");
    // Blank, whitespace-only and comma-first lines are skipped; "3.7,Warning" gives icon 3 with
    // empty later fields; commas after the fifth field stay in the description, and a bare LF
    // still ends a line; the non-numeric icon stops reading, so the last line is never read.
    test::WriteFile(path, "2,Information,01/02/05,09:15 AM,Brackwell,one\r\n"
                          "\r\n"
                          "   \r\n"
                          ",Error,x,y,z,comma first\r\n"
                          " ,Error,x,y,z,blank first\r\n"
                          "3.7,Warning\r\n"
                          "4,Upload,a,b,c,d,e,f\n"
                          "x,Error,bad icon,,,\r\n"
                          "2,Information,after,,,the stop\r\n");
    EventLog log;
    log.info("made before the file was read");
    // The bad icon makes the call fail, yet the entries read up to it are kept.
    EXPECT_FALSE(log.OpenLogFile(path));
    const auto& e = log.entries();
    ASSERT_EQ(e.size(), 4u);
    EXPECT_EQ(e[0], (LogEntry{2, "Information", "01/02/05", "09:15 AM", "Brackwell", "one"}));
    EXPECT_EQ(e[1], (LogEntry{3, "Warning", "", "", "", ""}));
    EXPECT_EQ(e[2].Description, "d,e,f");
    // The entry made before reading stays, and it comes after those from the file.
    EXPECT_EQ(e[3].Description, "made before the file was read");

    // A missing file is created empty; a folder in its place is left alone.
    EventLog fresh;
    EXPECT_TRUE(fresh.OpenLogFile(dir.file("new.log")));
    EXPECT_TRUE(std::filesystem::exists(dir.file("new.log")));
    std::filesystem::create_directory(dir.file("folder.log"));
    EXPECT_FALSE(fresh.OpenLogFile(dir.file("folder.log")));
    EXPECT_TRUE(fresh.entries().empty());
    // Truncated and binary content.
    test::WriteFile(dir.file("cut.log"), std::string("2,Inf\0\xff", 7) + "\r\n4,Upload,a,b,c,d\r");
    // Binary bytes inside a line do not stop reading, and a last line ending in a lone CR still
    // counts, giving description "d".
    EXPECT_TRUE(fresh.OpenLogFile(dir.file("cut.log")));
    ASSERT_EQ(fresh.entries().size(), 2u);
    EXPECT_EQ(fresh.entries()[1].Description, "d");
}

TEST(EventLog, TheClockGivesTheLogsDateAndTimeForms) {
    // LocalClock gives a two-digit month/day/year and a 12-hour time with AM or PM.
    auto [date, time] = EventLog::LocalClock();
    EXPECT_TRUE(std::regex_match(date, std::regex(R"((0[1-9]|1[0-2])/(0[1-9]|[12][0-9]|3[01])/[0-9]{2})")))
        << date;
    EXPECT_TRUE(std::regex_match(time, std::regex(R"((0[1-9]|1[0-2]):[0-5][0-9] (AM|PM))"))) << time;
}
