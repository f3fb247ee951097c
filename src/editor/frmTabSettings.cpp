#include "ui/PolicyPage.h"

namespace bw {

// FIXME(high): the page is not built yet; its node shows an empty pane.
PolicyPage* MakeTabSettingsPage(App&, EditorModel&, QWidget*) {
    return nullptr;
}

} // namespace bw
