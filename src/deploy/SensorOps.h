#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/AppSettings.h"
#include "deploy/DeployContext.h"
#include "deploy/SecureCopy.h"

namespace bw {

class Prompter;
class Resolver;

// Whether the text is a usable dotted IPv4 address: four parts, each 0-255, the last written
// plainly, and not the broadcast address.
bool IsIPAddress(std::string_view text);
// Dotted address of a name (a valid address comes back unchanged); box and "" on failure.
std::string AddrByName(Resolver& resolver, Prompter& prompter, const std::string& name);
// Host name of a dotted address; box and "" on failure.
std::string NameByAddr(Resolver& resolver, Prompter& prompter, const std::string& addr);
// The "Resolve" button: the replacement text of the address box.
std::string ResolveAddress(Resolver& resolver, Prompter& prompter, const std::string& text);

// Appends one directory separator when missing: "\" for a Windows-looking path, else "/".
std::string FixDirSeparator(const std::string& dir);

// The contents of the sensor dialog, as text, plus the state the dialog keeps.
struct SensorForm {
    bool editing = false; // caption "Edit Sensor"
    size_t position = 0;  // the record being edited
    std::string Name, IP, IDS, Policy, Proto = "scp", Port = "22", User, Pass, PassConfirm, Dir, vcpOptions;
    bool Restart = false;
    std::string RestartApp, RestartScript;
    std::string HostKey;
    std::string KeyFile;       // private key for secure copy and restart; the password is then optional
    bool passEnabled = true;   // false: both password boxes greyed and disabled
    bool vcpEnabled = false;   // the vcp options box
    bool scriptFields = false; // port, user, passwords and directory greyed (still editable)
    bool setupTestWanted = false;
};

// The pick lists of the dialog.
struct SensorFormLists {
    std::vector<std::string> ids, protos, policies;
};
SensorFormLists SensorDialogLists(const App& app);

// "Add Sensor": the dialog's starting contents, or nullopt after the "no policy" box.
std::optional<SensorForm> BeginAddSensor(const App& app);
// "Edit Sensor" of the record at position; nullopt when there is none.
std::optional<SensorForm> BeginEditSensor(const App& app, size_t position);

// A pick in the method box.
void ChooseMethod(SensorForm& form, const AppSettings& settings, const std::string& method);
// Any change of the address text.
void AddressTyped(SensorForm& form, const std::string& newText);

// The boxes every sensor needs, in the order OK checks them.
enum class SensorField { Name, Address, Ids, Policy };
// The box's caption in the dialog.
const char* SensorFieldCaption(SensorField field);
// The first of them that is empty.
std::optional<SensorField> MissingSensorField(const SensorForm& form);

// The first failing check of OK (1-4), or "" when the form passes; normalises the directory (5).
std::string ValidateSensor(const AppSettings& settings, SensorForm& form,
                           bool (*fileExists)(const std::string&));

// The one-time secure-copy test. True when the form may be stored (passed or skipped).
bool SetupTest(const DeployContext& ctx, const AppSettings& settings, SensorForm& form);

// OK: validation, setup test (when checkSetup), store. True when stored and the dialog closes.
bool SubmitSensor(App& app, const DeployContext& ctx, SensorForm& form, bool checkSetup = true);
// Step 7 alone: append or overwrite the record and log it.
void StoreSensor(App& app, const SensorForm& form);

// "Remove Sensor" with its question; true when removed.
bool RemoveSensor(App& app, size_t position);

enum class PasswordScope { Selected, Enabled, All };
std::string PasswordScopeText(PasswordScope scope);
// "Change Password"; false when the window stays open (passwords differ).
bool ChangePassword(App& app, const std::string& pass1, const std::string& pass2, PasswordScope scope,
                    std::optional<size_t> selected);

// "Connect with External App": the program to start for a sensor.
enum class ExternalApp { Putty, SecureCRT, TeraTerm };
std::optional<Command> ExternalAppCommand(const AppSettings& settings, const SensorEntry& sensor,
                                          ExternalApp app);
bool ConnectWithExternalApp(App& app, size_t position, ExternalApp which);

} // namespace bw
