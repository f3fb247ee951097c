#include "ui/EditorDialogs.h"

namespace bw {

// FIXME(high): the window is not built yet.
void ShowBatchAdd(App&, EditorModel&, QWidget*) {}

} // namespace bw
