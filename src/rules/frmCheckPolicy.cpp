#include "ui/EditorDialogs.h"

namespace bw {

// FIXME(high): the window is not built yet.
void ShowCheckPolicy(App&, EditorModel&, QWidget*) {}

} // namespace bw
