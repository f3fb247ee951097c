/*
 * Gives the policy editor's settings pages a base class and picks a page from its tree node's
 * text. Pages reach the open policy through the editor model on each call instead of keeping their
 * own reference. scrolledContent wraps the page in a scroll area and returns the inner widget for
 * the page to lay out.
 */
#include "ui/PolicyPage.h"

#include <QScrollArea>
#include <QVBoxLayout>

#include "editor/EditorModel.h"
#include "rules/Policy.h"

namespace bw {

PolicyPage::PolicyPage(App& app, EditorModel& editor, QWidget* parent)
    : QWidget(parent), m_app(app), m_editor(editor) {}

Policy& PolicyPage::policy() {
    return m_editor.policy();
}

QWidget* PolicyPage::scrolledContent() {
    // Sets this page's layout, so a page calls this once and gives itself no other layout.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea;
    // A resizable scroll area stretches the content to the viewport's width, so the page scrolls
    // only when it is taller than the pane.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto* content = new QWidget;
    scroll->setWidget(content);
    return content;
}

PolicyPage* MakePolicyPage(const std::string& nodeText, App& app, EditorModel& editor, QWidget* parent) {
    using Maker = PolicyPage* (*)(App&, EditorModel&, QWidget*);
    static const struct {
        const char* text;
        Maker make;
    } kPages[] = {
        {"Settings", MakeTabSettingsPage},
        {"Alerting", MakeAlertingPage},
        {"Logging", MakeLoggingPage},
        {"PreProcessors", MakePreProcessorsPage},
        {"Flow PreProcessors", MakeFlowPreProcessorsPage},
        {"Thresholding", MakeThresholdingPage},
        {"Options", MakeOptionsPage},
        {"Custom Actions", MakeCustomActionsPage},
        {"IDMEF", MakeIdmefPage},
    };
    // An exact, case-sensitive match of the node text; text that is not in the table gives
    // nullptr.
    for (const auto& p : kPages)
        if (nodeText == p.text) return p.make(app, editor, parent);
    return nullptr;
}

} // namespace bw
