#pragma once
#include <string>

#include <QWidget>

namespace bw {

struct App;
struct Policy;
class EditorModel;

// A page of the policy editor's "Settings" branch. Each control writes its change straight into
// the open policy's model (marking the policy changed where the page's rules say so); fill()
// shows the model's current values again and is called every time the page is shown.
class PolicyPage : public QWidget {
  public:
    PolicyPage(App& app, EditorModel& editor, QWidget* parent = nullptr);
    virtual void fill() = 0;

  protected:
    Policy& policy();
    // Puts a frameless scroll area over the whole page and returns the widget inside it, for
    // pages taller than the editor's pane.
    QWidget* scrolledContent();
    App& m_app;
    EditorModel& m_editor;
};

// The page of one node under "Settings", by the node's text ("Settings", "Alerting", "Logging",
// "PreProcessors", "Flow PreProcessors", "Thresholding", "Options", "Custom Actions", "IDMEF");
// nullptr for a page that is not there. The caller owns the page.
PolicyPage* MakePolicyPage(const std::string& nodeText, App& app, EditorModel& editor, QWidget* parent);

// One maker per page, each defined in the file of its page.
PolicyPage* MakeTabSettingsPage(App& app, EditorModel& editor, QWidget* parent); // editor/frmTabSettings.cpp
PolicyPage* MakeAlertingPage(App& app, EditorModel& editor, QWidget* parent);    // snortconf/pageAlerting.cpp
PolicyPage* MakeLoggingPage(App& app, EditorModel& editor, QWidget* parent);     // snortconf/pageLogging.cpp
PolicyPage* MakePreProcessorsPage(App& app, EditorModel& editor,
                                  QWidget* parent); // snortconf/pagePreProcessors.cpp
PolicyPage* MakeFlowPreProcessorsPage(App& app, EditorModel& editor,
                                      QWidget* parent); // snortconf/pageFlowPreProcessors.cpp
PolicyPage* MakeThresholdingPage(App& app, EditorModel& editor,
                                 QWidget* parent);                           // editor/frmThresholding.cpp
PolicyPage* MakeOptionsPage(App& app, EditorModel& editor, QWidget* parent); // snortconf/frmTabOptions.cpp
PolicyPage* MakeCustomActionsPage(App& app, EditorModel& editor,
                                  QWidget* parent);                        // snortconf/frmTabCustom.cpp
PolicyPage* MakeIdmefPage(App& app, EditorModel& editor, QWidget* parent); // snortconf/pageIDMEF.cpp

} // namespace bw
