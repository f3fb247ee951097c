/*
 * Builds the IDMEF output page from four constant row tables, each row bound to a field of the
 * policy's IdmefSettings record (OutputSettings::Idmef). The constructor opens four frames in turn
 * and hands each its table through OutputPage::addRows. The bindings reach the record through
 * out() at the moment they run, so the page copies no settings. A factory function creates the
 * page.
 */
#include "snortconf/pageLogging.h"

namespace bw {

namespace {

// Every row here marks the policy changed, since none is a QuietTextRow. The switch also logs
// "Module IDMEF Enabled" or "Module IDMEF Disabled" when toggled.
constexpr OutputRow<IdmefSettings> kIdmefRows[] = {
    CheckRow("chkIDMEF", "IDMEF", &IdmefSettings::Enabled, "Module IDMEF"),
    TextRow("txtidmefNet", "Network to protect:", &IdmefSettings::Network),
    TextRow("txtlogto", "logto directory:", &IdmefSettings::LogTo),
    TextRow("txtdtd", "dtd file location:", &IdmefSettings::Dtd),
};
constexpr OutputRow<IdmefSettings> kAnalyserRows[] = {
    TextRow("txtAnID", "Name/ID:", &IdmefSettings::AnalyzerId),
    SuggestRow("cmbIdmefAnType", "Domain Type:", &IdmefSettings::Category, kIdmefDomainSuggestions),
    TextRow("txtIdmefAnFQDN", "FQDN of IDS:", &IdmefSettings::Name),
    TextRow("txtIdmefAnLoc", "Physical Location:", &IdmefSettings::Location),
    TextRow("txtIdmefAnIP", "Network Address:", &IdmefSettings::Address),
    TextRow("txtIdmefAnMask", "NetMask:", &IdmefSettings::Netmask),
    SuggestRow("cmbIdmefAnCat", "Address Category:", &IdmefSettings::AddressCat, kIdmefAddressCatSuggestions),
};
// The location row passes no items, so its combo offers nothing and only takes typed text.
constexpr OutputRow<IdmefSettings> kHomeNetRows[] = {
    SuggestRow("cmbIdmefHNType", "Domain Type:", &IdmefSettings::HomenetCat, kIdmefDomainSuggestions),
    SuggestRow("cmbIdmefHNLoc", "Physical Location:", &IdmefSettings::HomenetLoc),
};
// The three alert combos share one suggestion list, and each keeps whatever text is typed.
constexpr OutputRow<IdmefSettings> kAlertRows[] = {
    SuggestRow("cmbIdmefAlertDef", "Default:", &IdmefSettings::Default, kIdmefAlertSuggestions),
    SuggestRow("cmbIdmefAlertWeb", "Web:", &IdmefSettings::Web, kIdmefAlertSuggestions),
    SuggestRow("cmbIdmefAlertOF", "OverFlow:", &IdmefSettings::Overflow, kIdmefAlertSuggestions),
    TextRow("txtAlertID", "Alert ID:", &IdmefSettings::AlertId),
    CheckRow("chkIdmefAlertIdent", "Ident XML Messages:", &IdmefSettings::Indent,
             "Module IDMEF Ident XML Messages"),
};

// The IDMEF output module: its switch and files, the analyser, the home network and the alerts.
class pageIDMEF : public OutputPage {
  public:
    pageIDMEF(App& app, EditorModel& editor, QWidget* parent) : OutputPage(app, editor, parent) {
        PageBuilder& b = m_builder;
        b.frame("fraIDMEF", "IDMEF", 1);
        addRows(b, &OutputSettings::Idmef, kIdmefRows);
        b.frame("fraIdmefAnalyser", "Analyser", 2);
        addRows(b, &OutputSettings::Idmef, kAnalyserRows);
        b.frame("fraIdmefHomeNet", "Home Network", 2);
        addRows(b, &OutputSettings::Idmef, kHomeNetRows);
        b.frame("fraIdmefAlerts", "Alerts", 2);
        addRows(b, &OutputSettings::Idmef, kAlertRows);
        // Closing the Alerts frame before finishLayout lets the stretch row go below every frame,
        // which keeps them at the top of the pane.
        b.endFrame();
        finishLayout();
    }
};

} // namespace

// Returns a new page built over the given parent.
PolicyPage* MakeIdmefPage(App& app, EditorModel& editor, QWidget* parent) {
    return new pageIDMEF(app, editor, parent);
}

} // namespace bw
