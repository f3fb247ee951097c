#include "ui/EditorDialogs.h"

namespace bw {

// FIXME(high): the window is not built yet.
bool ShowMergeRules(App&, EditorModel&, QWidget*) {
    return false;
}

} // namespace bw
