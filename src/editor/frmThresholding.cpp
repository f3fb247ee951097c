#include "ui/PolicyPage.h"

namespace bw {

// FIXME(high): the page is not built yet; its node shows an empty pane.
PolicyPage* MakeThresholdingPage(App&, EditorModel&, QWidget*) {
    return nullptr;
}

} // namespace bw
