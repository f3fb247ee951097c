#include "ui/EditorDialogs.h"

namespace bw {

// FIXME(high): the window is not built yet.
void ShowMergeReport(App&, QWidget*) {}

} // namespace bw
