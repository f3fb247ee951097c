// The main window's list models kept honest by Qt's own model checker while their rows change.
#include <QAbstractItemModelTester>

#include <gtest/gtest.h>

#include "GuiSupport.h"
#include "ui/ListModels.h"

using namespace bw;
using namespace bw::test;

namespace {

// In Fatal mode the checker aborts at the first model rule it sees broken instead of only warning,
// so any bad signal sequence fails the test outright.
constexpr auto kFatal = QAbstractItemModelTester::FailureReportingMode::Fatal;

// Fills in only name, enabled flag, address and protocol.
SensorEntry Sensor(const std::string& name, bool enabled) {
    SensorEntry s;
    s.Name = name;
    s.Enable = enabled;
    s.IP = "127.0.0.1";
    s.Proto = "FTP";
    return s;
}

} // namespace

TEST(ListModels, RowsComeAndGoUnderTheModelChecker) {
    GuiFixture f;
    SensorListModel sensors(f.app);
    PolicyListModel policies(f.app);
    LogListModel log(f.app);
    // The testers are attached before any rows change, so each refill, setData and entriesAdded
    // below is checked as it emits its signals.
    QAbstractItemModelTester t1(&sensors, kFatal), t2(&policies, kFatal), t3(&log, kFatal);

    f.app.sensors = {Sensor("a", true), Sensor("b", false)};
    sensors.refill();
    ASSERT_EQ(sensors.rowCount(), 2);
    // Row 1 is the second record, which starts disabled; ticking it must write through to the
    // record itself.
    EXPECT_TRUE(sensors.setData(sensors.index(1, 0), Qt::Checked, Qt::CheckStateRole));
    EXPECT_TRUE(f.app.sensors[1].Enable);
    f.app.sensors.pop_back();
    sensors.refill();
    EXPECT_EQ(sensors.rowCount(), 1);

    PolicyEntry p;
    p.Name = "Official";
    p.Dir = "/x/snort.conf";
    f.app.policies = {p, p};
    policies.refill();
    EXPECT_EQ(policies.rowCount(), 2);
    f.app.policies.clear();
    policies.refill();
    EXPECT_EQ(policies.rowCount(), 0);

    // The log may already hold entries from the fixture's start-up, so the count is taken relative
    // to what was there.
    const int before = log.rowCount();
    f.app.log.entries().push_back({2, "Information", "12/15/26", "11:00 PM", "Brackwell", "one"});
    f.app.log.entries().push_back({1, "Error", "12/15/26", "11:01 PM", "Brackwell", "two"});
    log.entriesAdded();
    EXPECT_EQ(log.rowCount(), before + 2);
    f.app.log.entries().clear();
    log.refill();
    EXPECT_EQ(log.rowCount(), 0);
}
