#include "ui/PageBuilder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

#include "ui/UiUtil.h"

namespace bw {

namespace {
QGridLayout* GridOf(QWidget* w) {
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
} // namespace

PageBuilder::PageBuilder(QWidget* parent, int columns) {
    QGridLayout* grid = GridOf(parent);
    // Rows go below whatever the grid already holds.
    m_levels.push_back({grid, columns, grid->count() ? grid->rowCount() * columns : 0});
}

QGridLayout* PageBuilder::grid() const {
    return m_levels.back().grid;
}

void PageBuilder::place(QWidget* label, QWidget* control) {
    Level& l = m_levels.back();
    const int row = l.cell / l.columns;
    const int col = (l.cell % l.columns) * 2;
    if (label) {
        l.grid->addWidget(label, row, col);
        l.grid->addWidget(control, row, col + 1);
    } else {
        l.grid->addWidget(control, row, col, 1, 2);
    }
    ++l.cell;
}

QGroupBox* PageBuilder::frame(const char* name, const QString& caption, int columns) {
    if (m_levels.size() > 1) endFrame();
    auto* box = Named(new QGroupBox(caption), name);
    Level& outer = m_levels.back();
    // A frame takes a whole row of the outer grid.
    if (outer.cell % outer.columns) outer.cell += outer.columns - outer.cell % outer.columns;
    outer.grid->addWidget(box, outer.cell / outer.columns, 0, 1, outer.columns * 2);
    outer.cell += outer.columns;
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
    QObject::connect(edit, &QLineEdit::textChanged, edit, [this, field, changed](const QString& t) {
        if (m_filling) return;
        field() = S(t);
        if (changed) changed();
    });
    m_fillers.push_back([edit, field] { edit->setText(Q(field())); });
    return edit;
}

QCheckBox* PageBuilder::check(const char* name, const QString& caption, Field<bool> field, Changed changed) {
    auto* box = Named(new QCheckBox(caption), name);
    place(nullptr, box);
    QObject::connect(box, &QCheckBox::toggled, box, [this, field, changed](bool on) {
        if (m_filling) return;
        field() = on;
        if (changed) changed();
    });
    m_fillers.push_back([box, field] { box->setChecked(field()); });
    return box;
}

QCheckBox* PageBuilder::check(const char* name, const QString& caption, std::function<bool()> get,
                              std::function<void(bool)> set) {
    auto* box = Named(new QCheckBox(caption), name);
    place(nullptr, box);
    QObject::connect(box, &QCheckBox::toggled, box, [this, set](bool on) {
        if (!m_filling) set(on);
    });
    m_fillers.push_back([box, get] { box->setChecked(get()); });
    return box;
}

QComboBox* PageBuilder::choice(const char* name, const QString& caption, const QStringList& items,
                               Field<std::string> field, Changed changed, bool editable) {
    auto* combo = Named(new QComboBox, name);
    combo->setEditable(editable);
    combo->addItems(items);
    place(Label(caption, combo), combo);
    QObject::connect(combo, &QComboBox::currentTextChanged, combo, [this, field, changed](const QString& t) {
        if (m_filling) return;
        field() = S(t);
        if (changed) changed();
    });
    m_fillers.push_back([combo, field] {
        const QString v = Q(field());
        const int i = combo->findText(v);
        if (combo->isEditable())
            combo->setEditText(v);
        else
            combo->setCurrentIndex(i); // -1 shows nothing for a value outside the list
    });
    return combo;
}

QLabel* PageBuilder::note(const QString& text) {
    auto* label = new QLabel(text);
    place(nullptr, label);
    return label;
}

void PageBuilder::onFill(std::function<void()> f) {
    m_fillers.push_back(std::move(f));
}

void PageBuilder::enableWith(QCheckBox* sw, std::vector<QWidget*> controls) {
    auto apply = [sw, controls] {
        for (QWidget* w : controls)
            w->setEnabled(sw->isChecked());
    };
    QObject::connect(sw, &QCheckBox::toggled, sw, apply);
    m_fillers.push_back(apply);
}

void PageBuilder::fill() {
    m_filling = true;
    for (const auto& f : m_fillers)
        f();
    m_filling = false;
}

} // namespace bw
