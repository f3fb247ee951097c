#include "ui/EditorDialogs.h"

namespace bw {

// FIXME(high): the window is not built yet.
bool ShowReferenceDialog(App&, EditorModel&, std::optional<std::size_t>, QWidget*) {
    return false;
}

} // namespace bw
