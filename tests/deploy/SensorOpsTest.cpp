/*
 * Exercises the sensor operations: address checks and lookups through a Resolver, folder
 * normalising, what picking a transfer method does to a SensorForm, and form validation. It also
 * covers adding, editing, removing and re-passwording sensors in the App held by DeployFixture.
 * Answers are queued on the fixture's prompter before a call, and each prompt takes one. The
 * recorded prompts and log lines are compared afterwards.
 */
#include <gtest/gtest.h>

#include "DeployServers.h"
#include "deploy/SensorOps.h"
#include "platform/Resolver.h"
#include "platform/SystemResolver.h"

namespace bw {
namespace {

using test::DeployFixture;

TEST(SensorOps, IsIPAddress) {
    struct Case {
        const char* text;
        bool ok;
    } cases[] = {
        {"10.0.0.1", true},        {"010.0.0.1", true},
        {" 10. 0 .0.1", true},     {"0.0.0.0", true},
        {"255.255.255.254", true}, {"10.0.0.01", false},
        {"10.0.0", false},         {"10.0.0.1.5", false},
        {"10.0.0.256", false},     {"255.255.255.255", false},
        {"10.0.0. 1", false},      {"10.0.0.+1", false},
        {"a.b.c.d", false},        {"", false},
        {"10..0.1", false},        {"10.0.0.1 ", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsIPAddress(c.text), c.ok) << c.text;
}

// A path holding a backslash gets a backslash appended and any other path gets a slash. A path
// that already ends in its separator, or is empty, is returned unchanged.
TEST(SensorOps, DirectorySeparator) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {{"snort", "snort/"},
                 {"C:\\snort", "C:\\snort\\"},
                 {"/var/snort/", "/var/snort/"},
                 {"\\share\\x", "\\share\\x\\"},
                 {"", ""},
                 {"d:\\", "d:\\"},
                 {"/etc/snort", "/etc/snort/"}};
    for (const auto& c : cases)
        EXPECT_EQ(FixDirSeparator(c.in), c.out) << c.in;
}

// The reverse answer carries an embedded NUL and trailing bytes, and the expected "sensor1" shows
// ResolveAddress cuts at the first NUL. lastReverse keeps the last address passed in.
struct FakeResolver : Resolver {
    std::string addrByName(const std::string& h) override { return h == "sensor1" ? "192.0.2.7" : ""; }
    std::string nameByAddr(const std::string& a) override {
        lastReverse = a;
        return a == "192.0.2.7" ? std::string("sensor1\0junk", 12) : "";
    }
    std::string lastReverse;
};

TEST(SensorOps, ResolveBothWaysWithTheirMessages) {
    DeployFixture f;
    FakeResolver r;
    EXPECT_EQ(ResolveAddress(r, f.prompter, "sensor1"), "192.0.2.7");
    EXPECT_EQ(ResolveAddress(r, f.prompter, "192.0.2.7"), "sensor1");
    // Leading zeros and blanks of the first parts are not the resolver's business.
    EXPECT_EQ(ResolveAddress(r, f.prompter, "192.00.2.7"), "sensor1");
    EXPECT_EQ(r.lastReverse, "192.0.2.7");
    f.prompter.answer(MsgAnswer::OK).answer(MsgAnswer::OK).answer(MsgAnswer::OK);
    // Three failing calls, each taking one of the queued OKs: an unresolvable name, a valid
    // address with no name, and a non-address given to NameByAddr. Each returns an empty string.
    EXPECT_EQ(ResolveAddress(r, f.prompter, "no-such-host"), "");
    EXPECT_EQ(ResolveAddress(r, f.prompter, "192.0.2.8"), "");
    EXPECT_EQ(NameByAddr(r, f.prompter, "sensor1"), "");
    ASSERT_EQ(f.prompter.prompts.size(), 3u);
    EXPECT_EQ(f.prompter.prompts[0].text, "Can't resolve hostname");
    EXPECT_EQ(f.prompter.prompts[1].text, "Host name Not found");
    EXPECT_EQ(f.prompter.prompts[2].text, "Invalid IP address");
    for (const auto& p : f.prompter.prompts)
        EXPECT_EQ(p.title, "Error");
}

// Uses the host's own resolver, so it depends on localhost mapping to 127.0.0.1.
TEST(SensorOps, SystemResolverLoopback) {
    SystemResolver r;
    EXPECT_EQ(r.addrByName("localhost"), "127.0.0.1");
    EXPECT_FALSE(r.nameByAddr("127.0.0.1").empty());
}

TEST(SensorOps, MethodChoiceEffects) {
    AppSettings s;
    s.VcpOptions = "-q -C";
    SensorForm f;
    f.User = "admin";
    f.Pass = f.PassConfirm = "pw";
    f.Dir = "/etc/snort/";
    // "FTP" here and "ftp" later both give port 21, so the method name is matched regardless of
    // case.
    ChooseMethod(f, s, "FTP");
    EXPECT_EQ(f.Port, "21");
    EXPECT_FALSE(f.setupTestWanted);
    ChooseMethod(f, s, "vcp");
    EXPECT_EQ(f.Port, "22");
    EXPECT_TRUE(f.vcpEnabled);
    EXPECT_EQ(f.vcpOptions, "-q -C");
    EXPECT_TRUE(f.setupTestWanted);
    // Any other name is treated as an upload script: vcp goes off, and the port, user, both
    // passwords and folder are cleared.
    ChooseMethod(f, s, "MyScript");
    EXPECT_FALSE(f.vcpEnabled);
    EXPECT_TRUE(f.scriptFields);
    EXPECT_EQ(f.Port + f.User + f.Pass + f.PassConfirm + f.Dir, "");
    ChooseMethod(f, s, "scp");
    EXPECT_FALSE(f.scriptFields);
}

TEST(SensorOps, ValidationMessagesInOrder) {
    AppSettings s;
    s.VcpCLI = "/nonexistent/vcp";
    // base() returns a form that passes every check; each case below breaks one or two fields to
    // show which message comes first.
    auto base = [] {
        SensorForm f;
        f.Name = "s1";
        f.IP = "127.0.0.1";
        f.IDS = "Snort 2.3.2";
        f.Policy = "P";
        f.User = "u";
        f.Pass = f.PassConfirm = "x";
        f.Dir = "snort";
        return f;
    };
    // Reports every path as absent, so the vcp program check fails whenever the method is vcp.
    auto noFile = [](const std::string&) { return false; };
    SensorForm f = base();
    f.Proto = "vcp";
    f.Name.clear(); // the vcp check comes first
    EXPECT_EQ(ValidateSensor(s, f, noFile),
              "/nonexistent/vcp does not exist\nPlease configure this in the Settings Window.");
    f = base();
    // With Policy empty and the passwords also differing, the empty-field message wins.
    f.Policy.clear();
    f.PassConfirm = "y";
    EXPECT_EQ(ValidateSensor(s, f, noFile), "You must complete the form: Policy is empty.");
    f = base();
    // A password mismatch is reported before an empty user.
    f.PassConfirm = "y";
    f.User.clear();
    EXPECT_EQ(ValidateSensor(s, f, noFile), "Passwords do not match");
    f = base();
    f.User.clear();
    EXPECT_EQ(ValidateSensor(s, f, noFile), "You must enter a Username.");
    f = base();
    f.Port = "2a";
    EXPECT_EQ(ValidateSensor(s, f, noFile), "The port must be a number from 1 to 65535.");
    f = base();
    // A passing form is normalised in place, so Dir gains its trailing separator.
    EXPECT_EQ(ValidateSensor(s, f, noFile), "");
    EXPECT_EQ(f.Dir, "snort/");
    // An upload script greys the user box, so an empty user passes.
    ChooseMethod(f, s, "MyScript");
    EXPECT_EQ(ValidateSensor(s, f, noFile), "");
}

TEST(SensorOps, AddEditRemoveAndLog) {
    DeployFixture f;
    f.prompter.answer(MsgAnswer::OK);
    // With no policy, BeginAddSensor shows one error and returns no form.
    EXPECT_FALSE(BeginAddSensor(f.app));
    EXPECT_EQ(f.prompter.prompts.back().text,
              "You must first create a Policy before you \ncan add a sensor.");
    EXPECT_EQ(f.prompter.prompts.back().title, "Error Adding Sensor");

    f.addPolicy("P", f.work.file("snort.conf"));
    f.app.settings.FTP = 0;
    f.app.settings.User = "admin";
    f.app.settings.Port = 0;
    // With settings.FTP and Port both 0, the form opens on port 22 with the password box off, the
    // user from settings and no setup test.
    auto form = BeginAddSensor(f.app);
    ASSERT_TRUE(form);
    EXPECT_FALSE(form->passEnabled);
    EXPECT_EQ(form->Port, "22");
    EXPECT_EQ(form->User, "admin");
    EXPECT_EQ(form->IDS, "Snort 2.3.2");
    EXPECT_FALSE(form->setupTestWanted);
    ChooseMethod(*form, f.app.settings, "ftp");
    // Each sensor is added from a copy of one form. Storing appends the folder's slash, turns the
    // port into a number, sets status Updated and leaves the password empty.
    for (const char* name : {"a", "b", "c"}) {
        SensorForm g = *form;
        g.Name = name;
        AddressTyped(g, "10.0.0.1");
        g.Policy = "P";
        g.Dir = "/snort";
        ASSERT_TRUE(SubmitSensor(f.app, f.ctx(), g));
    }
    ASSERT_EQ(f.app.sensors.size(), 3u);
    EXPECT_EQ(f.app.sensors[0].Dir, "/snort/");
    EXPECT_EQ(f.app.sensors[0].Port, 21);
    EXPECT_EQ(f.app.sensors[0].Status, "Updated");
    EXPECT_EQ(f.app.sensors[0].Pass, "");

    f.app.sensors[1].Enable = true;
    f.app.sensors[1].Info = "kept";
    f.app.sensors[1].Status = "Current";
    // Submitting an edit keeps Enable and Info but sets the status back to Updated.
    auto edit = BeginEditSensor(f.app, 1);
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->Port, "21"); // filling does not count as a method pick
    edit->Name = "b2";
    ASSERT_TRUE(SubmitSensor(f.app, f.ctx(), *edit));
    EXPECT_EQ(f.app.sensors[1].Name, "b2");
    EXPECT_TRUE(f.app.sensors[1].Enable);
    EXPECT_EQ(f.app.sensors[1].Info, "kept");
    EXPECT_EQ(f.app.sensors[1].Status, "Updated");

    // The No leaves the list alone; the Yes removes b2, and c moves up to index 1.
    f.prompter.answer(MsgAnswer::No).answer(MsgAnswer::Yes);
    EXPECT_FALSE(RemoveSensor(f.app, 1));
    EXPECT_TRUE(RemoveSensor(f.app, 1));
    EXPECT_EQ(f.prompter.prompts.back().text, "Are you sure you want to             \nremove sensor : b2 ?");
    EXPECT_EQ(f.prompter.prompts.back().title, "Remove Sensor");
    ASSERT_EQ(f.app.sensors.size(), 2u);
    EXPECT_EQ(f.app.sensors[0].Name, "a");
    EXPECT_EQ(f.app.sensors[1].Name, "c");
    EXPECT_EQ(f.logTexts(), (std::vector<std::string>{
                                "Information: Added New Sensor: a", "Information: Added New Sensor: b",
                                "Information: Added New Sensor: c", "Information: Modified Sensor: b2",
                                "Information: Removed Sensor: b2"}));
}

TEST(SensorOps, EditingAnScpSensorOffersTheSetupTest) {
    DeployFixture f;
    f.addPolicy("P", f.work.file("snort.conf"));
    SensorEntry s;
    s.Name = "s";
    s.IP = "127.0.0.1";
    s.IDS = "x";
    s.Policy = "P";
    s.Proto = "scp";
    s.User = "u";
    s.Port = 22;
    f.addSensor(s);
    auto edit = BeginEditSensor(f.app, 0);
    ASSERT_TRUE(edit);
    EXPECT_TRUE(edit->setupTestWanted);
    // Cancelling the setup prompt still stores the sensor, and the fixture's runner records no
    // command.
    f.prompter.answer(MsgAnswer::Cancel); // skip the test: stored without one
    EXPECT_TRUE(SubmitSensor(f.app, f.ctx(), *edit));
    EXPECT_EQ(f.prompter.prompts.back().text, "You will need to setup SCP now. Press OK to Continue");
    EXPECT_EQ(f.prompter.prompts.back().title, "Setup SCP");
    EXPECT_TRUE(f.runner.calls.empty());
}

TEST(SensorOps, EditingAScriptSensorKeepsItsEmptyPortAndUser) {
    DeployFixture f;
    f.addPolicy("P", f.work.file("snort.conf"));
    f.app.settings.Scripts.push_back({"MyScript", "/bin/true"});
    SensorEntry s;
    s.Name = "s";
    s.IP = "10.0.0.9";
    s.IDS = "x";
    s.Policy = "P";
    s.Proto = "MyScript"; // stored with port 0 and no user
    f.addSensor(s);
    // The stored port 0 shows as an empty box. Submitting asks nothing and keeps 0 and the script
    // name.
    auto edit = BeginEditSensor(f.app, 0);
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->Port, "");
    EXPECT_TRUE(SubmitSensor(f.app, f.ctx(), *edit));
    EXPECT_TRUE(f.prompter.prompts.empty());
    EXPECT_EQ(f.app.sensors[0].Port, 0);
    EXPECT_EQ(f.app.sensors[0].Proto, "MyScript");
}

TEST(SensorOps, ChangePasswordScopes) {
    DeployFixture f;
    for (int i = 0; i < 3; ++i) {
        SensorEntry s;
        s.Pass = "old";
        s.Enable = i != 1;
        f.addSensor(s);
    }
    f.prompter.answer(MsgAnswer::OK);
    EXPECT_FALSE(ChangePassword(f.app, "a", "b", PasswordScope::All, 0));
    EXPECT_EQ(f.prompter.prompts.back().text, "Passwords to not match");
    f.prompter.answer(MsgAnswer::Yes);
    EXPECT_TRUE(ChangePassword(f.app, "n", "n", PasswordScope::Enabled, 0));
    EXPECT_EQ(f.prompter.prompts.back().text,
              "Are you sure you want to change the password\nOn: Enabled Sensors?");
    EXPECT_EQ(f.prompter.prompts.back().title, "Confirm Change password");
    EXPECT_EQ(f.app.sensors[0].Pass + f.app.sensors[1].Pass + f.app.sensors[2].Pass, "noldn");
    // Only sensor 1 is disabled, so Enabled gave "noldn". The answers then go in order: Selected 1
    // takes Yes and sets s, Selected with no index takes Yes but changes nothing, and All takes No
    // and changes nothing, giving "nsn". Only a mismatch returns false.
    f.prompter.answer(MsgAnswer::Yes).answer(MsgAnswer::Yes).answer(MsgAnswer::No);
    EXPECT_TRUE(ChangePassword(f.app, "s", "s", PasswordScope::Selected, 1));
    EXPECT_TRUE(ChangePassword(f.app, "z", "z", PasswordScope::Selected, std::nullopt));
    EXPECT_TRUE(ChangePassword(f.app, "a", "a", PasswordScope::All, 0));
    EXPECT_EQ(f.app.sensors[0].Pass + f.app.sensors[1].Pass + f.app.sensors[2].Pass, "nsn");
}

TEST(SensorOps, ExternalAppCommands) {
    AppSettings s;
    SensorEntry e;
    e.IP = "127.0.0.1";
    e.Port = 2222;
    auto putty = ExternalAppCommand(s, e, ExternalApp::Putty);
    ASSERT_TRUE(putty);
    // The first client gets -ssh and the address alone, dropping port 2222, while the second joins
    // address and port with a colon.
    EXPECT_EQ(putty->argv, (std::vector<std::string>{"putty", "-ssh", "127.0.0.1"}));
    auto tt = ExternalAppCommand(s, e, ExternalApp::TeraTerm);
    ASSERT_TRUE(tt);
    EXPECT_EQ(tt->argv, (std::vector<std::string>{"ttssh", "/ssh", "127.0.0.1:2222"}));
    EXPECT_EQ(ExternalAppCommand(s, e, ExternalApp::SecureCRT)->argv,
              (std::vector<std::string>{"SecureCRT", "127.0.0.1"}));
    // An address that the client would take for an option starts nothing.
    e.IP = "-oProxyCommand=touch /tmp/x";
    EXPECT_FALSE(ExternalAppCommand(s, e, ExternalApp::Putty));
}

} // namespace
} // namespace bw
