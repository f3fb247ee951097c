#pragma once
#include <memory>
#include <vector>

#include "ui/PolicyPage.h"

namespace bw {

class PageBuilder;
struct FlowSettings;

// The "Flow PreProcessors" page: sfportscan, flow and flow-portscan of the open policy.
// flow and flow-portscan changes mark the policy changed; sfportscan changes only their fields.
class pageFlowPreProcessors : public PolicyPage {
  public:
    pageFlowPreProcessors(App& app, EditorModel& editor, QWidget* parent = nullptr);
    ~pageFlowPreProcessors() override;
    void fill() override;

  private:
    FlowSettings& flow();
    std::vector<std::unique_ptr<PageBuilder>> m_builders;
};

} // namespace bw
