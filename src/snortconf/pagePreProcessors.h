#pragma once
#include <memory>
#include <vector>

#include "ui/PolicyPage.h"

class QCheckBox;
class QComboBox;
class QTreeWidget;

namespace bw {

class PageBuilder;
struct PreprocessorSettings;

// The "PreProcessors" page: the classic preprocessors of the open policy, one frame each.
class pagePreProcessors : public PolicyPage {
  public:
    pagePreProcessors(App& app, EditorModel& editor, QWidget* parent = nullptr);
    ~pagePreProcessors() override;
    void fill() override;

    // The ignore-hosts list rebuilt from the variables that are on, each as "$" + name; the text
    // in the box stays. Runs when the box gets the focus and on every fill.
    void refreshHostChoices();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    PreprocessorSettings& pre();
    void markChanged();
    void logSwitch(const char* stem, bool on);
    void setPortscan2(bool on);
    void fillHosts();
    void addHost();
    void editHost();
    void deleteHost();

    std::vector<std::unique_ptr<PageBuilder>> m_builders;
    QCheckBox* m_conv = nullptr;
    QComboBox* m_ignoreHosts = nullptr;
    QTreeWidget* m_arpHosts = nullptr;
};

} // namespace bw
