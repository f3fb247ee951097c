/*
 * Builds form pages into grid layouts and binds each control to a settings field. Each logical
 * column takes two grid columns, a caption and its control, and cells are counted row by row.
 * frame() adds a group box with its own grid as a second level until endFrame() or the next frame.
 * Each control type registers a filler (field to control) and a storer (control to field). It also
 * connects its change signal so a user edit writes the field while live() holds, then calls the
 * changed callback. fill() runs the fillers in the order they were registered, and store() runs
 * the storers until one fails.
 */
#include "ui/PageBuilder.h"

#include <charconv>
#include <optional>

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

#include "ui/UiUtil.h"

namespace bw {

namespace {
QGridLayout* GridOf(QWidget* w) {
    // Reusing a grid already on the parent lets several builders add rows to one page.
    if (auto* g = qobject_cast<QGridLayout*>(w->layout())) return g;
    return new QGridLayout(w);
}
// The caption of a row; none for an empty caption, whose control then takes the whole row.
QLabel* Label(const QString& caption, QWidget* buddy) {
    if (caption.isEmpty()) return nullptr;
    auto* label = new QLabel(caption);
    label->setBuddy(buddy);
    return label;
}
std::optional<int> WholeNumber(const QString& text) {
    // Spaces are trimmed and one leading '+' is skipped because from_chars does not take it. The
    // whole text must parse: " 42 " gives 42 and "+7" gives 7, while "", "4x" and values beyond
    // int give nullopt.
    const std::string t = TrimSpacesQ(text);
    const char* b = t.data();
    const char* e = t.data() + t.size();
    if (b != e && *b == '+') ++b;
    int n = 0;
    const auto [end, ec] = std::from_chars(b, e, n);
    if (t.empty() || ec != std::errc() || end != e) return std::nullopt;
    return n;
}
} // namespace

// The cell count starts after the grid's last row: a grid holding 3 rows in 2 columns starts at
// cell 6, row 3. count() is tested because an empty QGridLayout may still report a row.
PageBuilder::PageBuilder(QWidget* parent, int columns, Binding binding) : m_binding(binding) {
    QGridLayout* grid = GridOf(parent);
    // Rows go below whatever the grid already holds.
    m_levels.push_back({grid, columns, grid->count() ? grid->rowCount() * columns : 0});
}

QGridLayout* PageBuilder::grid() const {
    return m_levels.back().grid;
}

void PageBuilder::place(QWidget* label, QWidget* control) {
    Level& l = m_levels.back();
    // Cell to position: with 2 columns, cell 5 lands in row 2, caption in grid column 2 and
    // control in grid column 3.
    const int row = l.cell / l.columns;
    const int col = (l.cell % l.columns) * 2;
    if (label) {
        l.grid->addWidget(label, row, col);
        l.grid->addWidget(control, row, col + 1);
    } else {
        // A row without a caption spans both grid columns of its cell.
        l.grid->addWidget(control, row, col, 1, 2);
    }
    ++l.cell;
}

QGroupBox* PageBuilder::frame(const char* name, const QString& caption, int columns) {
    // Opening a frame closes any open one, so there are never more than two levels and frames
    // never nest.
    if (m_levels.size() > 1) endFrame();
    auto* box = Named(new QGroupBox(caption), name);
    Level& outer = m_levels.back();
    // A frame takes a whole row of the outer grid.
    if (outer.cell % outer.columns) outer.cell += outer.columns - outer.cell % outer.columns;
    // With 2 outer columns and cell 3, the cell is rounded up to 4. The box goes to row 2 across 4
    // grid columns, and the next outer cell is 6.
    outer.grid->addWidget(box, outer.cell / outer.columns, 0, 1, outer.columns * 2);
    outer.cell += outer.columns;
    // The new level starts counting cells at 0 in the box's own grid.
    m_levels.push_back({new QGridLayout(box), columns});
    return box;
}

void PageBuilder::endFrame() {
    if (m_levels.size() > 1) m_levels.pop_back();
}

QLineEdit* PageBuilder::text(const char* name, const QString& caption, Field<std::string> field,
                             Changed changed) {
    auto* edit = Named(new QLineEdit, name);
    place(Label(caption, edit), edit);
    return bind(edit, std::move(field), std::move(changed));
}

QLineEdit* PageBuilder::bind(QLineEdit* edit, Field<std::string> field, Changed changed) {
    // A user edit writes the field only while live() holds, and the changed callback runs after
    // the write.
    QObject::connect(edit, &QLineEdit::textChanged, edit, [this, field, changed](const QString& t) {
        if (!live()) return;
        field() = S(t);
        if (changed) changed();
    });
    // The filler and storer hold copies of the field accessor and the raw control pointer, so the
    // control must outlive any later fill() or store().
    m_fillers.push_back([edit, field] { edit->setText(Q(field())); });
    m_storers.push_back([edit, field] {
        field() = S(edit->text());
        return true;
    });
    return edit;
}

QCheckBox* PageBuilder::check(const char* name, const QString& caption, Field<bool> field, Changed changed) {
    auto* box = Named(new QCheckBox(caption), name);
    place(nullptr, box);
    QObject::connect(box, &QCheckBox::toggled, box, [this, field, changed](bool on) {
        if (!live()) return;
        field() = on;
        if (changed) changed();
    });
    m_fillers.push_back([box, field] { box->setChecked(field()); });
    m_storers.push_back([box, field] {
        field() = box->isChecked();
        return true;
    });
    return box;
}

// This overload goes through a getter and setter instead of a field reference. The setter serves
// both live edits and store(), and there is no changed callback.
QCheckBox* PageBuilder::check(const char* name, const QString& caption, std::function<bool()> get,
                              std::function<void(bool)> set) {
    auto* box = Named(new QCheckBox(caption), name);
    place(nullptr, box);
    QObject::connect(box, &QCheckBox::toggled, box, [this, set](bool on) {
        if (live()) set(on);
    });
    m_fillers.push_back([box, get] { box->setChecked(get()); });
    m_storers.push_back([box, set] {
        set(box->isChecked());
        return true;
    });
    return box;
}

QComboBox* PageBuilder::choice(const char* name, const QString& caption, const QStringList& items,
                               Field<std::string> field, Changed changed, bool editable) {
    auto* combo = Named(new QComboBox, name);
    combo->setEditable(editable);
    combo->addItems(items);
    place(Label(caption, combo), combo);
    QObject::connect(combo, &QComboBox::currentTextChanged, combo, [this, field, changed](const QString& t) {
        if (!live()) return;
        field() = S(t);
        if (changed) changed();
    });
    m_fillers.push_back([combo, field] {
        const QString v = Q(field());
        const int i = combo->findText(v);
        // An editable combo shows the value even when it is not in the list, so the found index is
        // unused there.
        if (combo->isEditable())
            combo->setEditText(v);
        else
            combo->setCurrentIndex(i); // -1 shows nothing for a value outside the list
    });
    m_storers.push_back([combo, field] {
        field() = S(combo->currentText());
        return true;
    });
    return combo;
}

QComboBox* PageBuilder::pick(const char* name, const QString& caption, const QStringList& items,
                             Field<std::string> field, Changed changed) {
    QComboBox* combo = choice(name, caption, items, field, changed, false);
    // Runs after the filler choice() made: an empty value shows nothing, any other is made an item.
    m_fillers.push_back([combo, field] {
        const QString v = Q(field());
        if (v.isEmpty() || combo->findText(v) >= 0) return;
        combo->addItem(v);
        combo->setCurrentIndex(combo->count() - 1);
    });
    return combo;
}

QComboBox* PageBuilder::choiceIndex(const char* name, const QString& caption, const QStringList& items,
                                    Field<int> field, Changed changed) {
    auto* combo = Named(new QComboBox, name);
    combo->addItems(items);
    place(Label(caption, combo), combo);
    // Stores the item position, not its text, so the field depends on the order of items.
    QObject::connect(combo, &QComboBox::currentIndexChanged, combo, [this, field, changed](int i) {
        if (!live()) return;
        field() = i;
        if (changed) changed();
    });
    m_fillers.push_back([combo, field] {
        const int i = field();
        // An out-of-range index, e.g. 5 with 3 items, shows no selection.
        combo->setCurrentIndex(i >= 0 && i < combo->count() ? i : -1);
    });
    m_storers.push_back([combo, field] {
        field() = combo->currentIndex();
        return true;
    });
    return combo;
}

QLineEdit* PageBuilder::integer(const char* name, const QString& caption, Field<int> field, Changed changed) {
    auto* edit = Named(new QLineEdit, name);
    place(Label(caption, edit), edit);
    QObject::connect(edit, &QLineEdit::textChanged, edit, [this, field, changed](const QString& t) {
        if (!live()) return;
        const auto n = WholeNumber(t);
        // Text that is not a whole number leaves the field at its last good value.
        if (!n) return;
        field() = *n;
        if (changed) changed();
    });
    m_fillers.push_back([edit, field] { edit->setText(QString::number(field())); });
    m_storers.push_back([edit, field] {
        const auto n = WholeNumber(edit->text());
        if (n) field() = *n;
        // A false result makes store() stop before the storers that follow.
        return n.has_value();
    });
    return edit;
}

QSpinBox* PageBuilder::spin(const char* name, const QString& caption, Field<int> field, int lo, int hi,
                            Changed changed) {
    auto* box = Named(new QSpinBox, name);
    // The range is set before any fill, so QSpinBox clamps a stored value outside lo..hi. store()
    // would then write the clamped value back.
    box->setRange(lo, hi);
    place(Label(caption, box), box);
    QObject::connect(box, &QSpinBox::valueChanged, box, [this, field, changed](int v) {
        if (!live()) return;
        field() = v;
        if (changed) changed();
    });
    m_fillers.push_back([box, field] { box->setValue(field()); });
    m_storers.push_back([box, field] {
        field() = box->value();
        return true;
    });
    return box;
}

QLabel* PageBuilder::note(const QString& text) {
    auto* label = new QLabel(text);
    place(nullptr, label);
    return label;
}

void PageBuilder::addRow(QWidget* control, const QString& caption, bool stretch) {
    place(Label(caption, control), control);
    if (stretch) {
        const Level& l = m_levels.back();
        // (cell - 1) / columns is the row of the control just placed, so that row takes the spare
        // height.
        l.grid->setRowStretch((l.cell - 1) / l.columns, 1);
    }
}

void PageBuilder::stretch() {
    Level& l = m_levels.back();
    // A row of its own below the last one placed, empty but for the spare height.
    const int row = (l.cell + l.columns - 1) / l.columns;
    l.grid->setRowStretch(row, 1);
    l.cell = (row + 1) * l.columns;
}

void PageBuilder::onFill(std::function<void()> f) {
    m_fillers.push_back(std::move(f));
}

// The enabled state follows the box both on each toggle and on fill(). On fill it is correct only
// if the box's own filler was registered earlier.
void PageBuilder::enableWith(QCheckBox* sw, std::vector<QWidget*> controls) {
    auto apply = [sw, controls] {
        for (QWidget* w : controls)
            w->setEnabled(sw->isChecked());
    };
    QObject::connect(sw, &QCheckBox::toggled, sw, apply);
    m_fillers.push_back(apply);
}

void PageBuilder::fill() {
    // m_filling stays raised while fillers push field values into the controls.
    m_filling = true;
    for (const auto& f : m_fillers)
        f();
    m_filling = false;
}

bool PageBuilder::store() {
    // Stops at the first storer that fails. The earlier ones have already written their fields,
    // and the later ones do not run.
    for (const auto& s : m_storers)
        if (!s()) return false;
    return true;
}

} // namespace bw
