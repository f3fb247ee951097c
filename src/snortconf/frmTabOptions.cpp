/*
 * Builds the options page as a scrolled form whose controls a PageBuilder binds to fields of the
 * open policy's configuration options, so each edit is written straight into the model. The
 * constructor walks the option table twice. The first pass adds value and search-method rows and
 * remembers the rule-order and checksum rows. The second pass adds the switches, and the
 * remembered rows then get frames of their own. The rule-order and reference lists are not bound
 * by the builder: fillRuleOrder and fillRefs rebuild them from the policy after each edit and on
 * each fill, keeping the selected row by index.
 */
#include "snortconf/frmTabOptions.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/frmCustomScript.h"
#include "rules/Policy.h"
#include "snortconf/OptionsEdits.h"
#include "ui/UiUtil.h"

namespace bw {

namespace {

using Kind = ConfigOptionRow::Kind;

QTreeWidget* MakeList(QWidget* parent, const char* name, const QStringList& columns) {
    auto* lv = Named(new QTreeWidget(parent), name);
    lv->setHeaderLabels(columns);
    lv->setRootIsDecorated(false);
    lv->setUniformRowHeights(true);
    return lv;
}

// Index of the current top-level item, or -1 when nothing is current; callers treat -1 as "no
// row".
int Selected(const QTreeWidget* lv) {
    return lv->currentItem() ? lv->indexOfTopLevelItem(lv->currentItem()) : -1;
}

// The row is clamped to the last item, so reselecting after deleting the last row picks the new
// last one: with 3 items, row 3 becomes 2. On an empty list the clamp gives -1, and a negative row
// also leaves nothing selected.
void Select(QTreeWidget* lv, int row) {
    if (row >= lv->topLevelItemCount()) row = lv->topLevelItemCount() - 1;
    if (row >= 0) lv->setCurrentItem(lv->topLevelItem(row));
}

// The list with a column of buttons beside it, as one full-width row of the current frame.
void ListRow(PageBuilder& form, QWidget* owner, QTreeWidget* lv, const std::vector<QPushButton*>& buttons) {
    auto* row = new QWidget(owner);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(lv, 1);
    auto* col = new QVBoxLayout;
    for (QPushButton* b : buttons)
        col->addWidget(b);
    col->addStretch(1);
    h->addLayout(col);
    QGridLayout* g = form.grid();
    // The row goes under the grid's last row and spans all of its columns, or two columns while
    // the grid has none yet.
    g->addWidget(row, g->rowCount(), 0, 1, g->columnCount() > 0 ? g->columnCount() : 2);
}

QPushButton* Arrow(QWidget* parent, const char* name, bool up) {
    auto* b = Named(new QPushButton(parent), name);
    b->setIcon(parent->style()->standardIcon(up ? QStyle::SP_ArrowUp : QStyle::SP_ArrowDown));
    b->setToolTip(up ? QStringLiteral("Move up") : QStringLiteral("Move down"));
    return b;
}

} // namespace

frmTabOptions::frmTabOptions(App& app, EditorModel& editor, QWidget* parent)
    : PolicyPage(app, editor, parent) {
    setObjectName(QStringLiteral("frmTabOptions"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto* content = new QWidget(scroll);
    scroll->setWidget(content);
    // Kept as a member so fill() can reach the same builder later.
    m_form = std::make_unique<PageBuilder>(content, 1);
    PageBuilder& f = *m_form;
    // Used by the text and choice controls; flag controls go through SetOptionFlag instead.
    auto changed = [this] { policy().PolicyChanged = true; };
    // Each binding calls policy() again when it runs rather than holding a reference taken at
    // construction.
    auto options = [this]() -> ConfigOptions& { return policy().Config.Options; };

    // Values first, then switches, each in the table's order; the rule order and checksum rows
    // have frames of their own.
    f.frame("fraValues", QStringLiteral("Command Line Options"), 2);
    const ConfigOptionRow* orderRow = nullptr;
    const ConfigOptionRow* checksumRow = nullptr;
    for (const ConfigOptionRow& row : ConfigOptionRows()) {
        // value is a pointer to a string member of ConfigOptions; the getters apply it to whatever
        // options() returns at the time.
        const auto value = row.value;
        switch (row.kind) {
        case Kind::Value:
        case Kind::Memcap:
            f.text(
                row.control, QString::fromLatin1(row.caption),
                [options, value]() -> std::string& { return options().*value; }, changed);
            break;
        case Kind::SearchMethod: {
            // The list starts with an empty item, so an empty value has an entry to show.
            QStringList items{QString()};
            for (const char* m : kSearchMethods)
                items << QString::fromLatin1(m);
            // Editable, so that a method read from the file that is not offered is kept as read.
            f.choice(
                row.control, QString::fromLatin1(row.caption), items,
                [options, value]() -> std::string& { return options().*value; }, changed, true);
            break;
        }
        // Order and Checksum rows are only remembered here; their check boxes are built later in
        // their own frames. If the table held several such rows, the last one would win.
        case Kind::Order:
            orderRow = &row;
            break;
        case Kind::Checksum:
            checksumRow = &row;
            break;
        case Kind::Flag:
            break;
        }
    }
    f.frame("fraFlags", QStringLiteral("Switches"), 2);
    for (const ConfigOptionRow& row : ConfigOptionRows()) {
        if (row.kind != Kind::Flag) continue;
        // Reads the flag through the row's member pointer but writes through SetOptionFlag, not
        // through a reference as the text rows do.
        f.check(
            row.control, QString::fromLatin1(row.caption), [options, &row] { return options().*row.flag; },
            [this, &row](bool on) { SetOptionFlag(policy(), row, on); });
    }

    f.frame("fraRuleOrder", QString(), 1);
    // Without an Order row the frame holds only the list and its arrows.
    if (orderRow) {
        const ConfigOptionRow& row = *orderRow;
        f.check(
            row.control, QString::fromLatin1(row.caption), [options, &row] { return options().*row.flag; },
            [this, &row](bool on) { SetOptionFlag(policy(), row, on); });
    }
    m_lvRuleOrder = MakeList(this, "lvRuleOrder", {QStringLiteral("Rule Name")});
    m_lvRuleOrder->setMinimumHeight(Twips(1500));
    auto* up = Arrow(this, "cmdVarUp", true);
    auto* down = Arrow(this, "cmdVarDown", false);
    ListRow(f, content, m_lvRuleOrder, {up, down});
    // The RuleOrderUp or RuleOrderDown result is passed to fillRuleOrder, so the list is rebuilt
    // with that index selected.
    auto move = [this](bool toTop) {
        const int row = Selected(m_lvRuleOrder);
        if (row < 0) return;
        const auto at = static_cast<std::size_t>(row);
        fillRuleOrder(static_cast<int>(toTop ? RuleOrderUp(policy(), at) : RuleOrderDown(policy(), at)));
    };
    connect(up, &QPushButton::clicked, this, [move] { move(true); });
    connect(down, &QPushButton::clicked, this, [move] { move(false); });

    f.frame("fraChecksum", QString(), 5);
    if (checksumRow) {
        const ConfigOptionRow& row = *checksumRow;
        f.check(
            row.control, QString::fromLatin1(row.caption), [options, &row] { return options().*row.flag; },
            [this, &row](bool on) { SetOptionFlag(policy(), row, on); });
    }
    // Each pair gives a control name and an exclusion name; the name is also the caption.
    const std::pair<const char*, const char*> exclusions[] = {{"chkChecksumNOICMP", "noicmp"},
                                                              {"chkChecksumNOIP", "noip"},
                                                              {"chkChecksumNOTCP", "notcp"},
                                                              {"chkChecksumNOUDP", "noudp"}};
    for (const auto& [control, name] : exclusions) {
        // Copied into a std::string so each lambda owns its own copy of the name.
        const std::string n = name;
        f.check(
            control, QString::fromLatin1(name), [options, n] { return ChecksumExclusion(options(), n); },
            [this, n](bool on) { SetChecksumExclusion(policy(), n, on); });
    }

    f.frame("fraReferences", QStringLiteral("References"), 1);
    f.text(
        "txtRefDir", QStringLiteral("Directory on Sensor:"),
        [this]() -> std::string& { return policy().Config.Side.ReferenceDir; }, changed);
    m_lvRef = MakeList(this, "lvRef", {QStringLiteral("Type"), QStringLiteral("Base URL")});
    m_lvRef->setColumnWidth(0, Twips(1800));
    m_lvRef->setMinimumHeight(Twips(2000));
    auto* add = Named(new QPushButton(QStringLiteral("Add"), this), "cmdRefAdd");
    auto* edit = Named(new QPushButton(QStringLiteral("Edit"), this), "cmdRefEdit");
    auto* del = Named(new QPushButton(QStringLiteral("Delete"), this), "cmdRefDelete");
    // FIXME(low): "Reset" has no action in this release; it is shown for its place on the page.
    auto* reset = Named(new QPushButton(QStringLiteral("Reset"), this), "cmdRefReset");
    ListRow(f, content, m_lvRef, {add, edit, del, reset});
    f.endFrame();
    connect(add, &QPushButton::clicked, this, [this] { refDialog(false); });
    connect(edit, &QPushButton::clicked, this, [this] { refDialog(true); });
    connect(m_lvRef, &QTreeWidget::itemDoubleClicked, this, [this] { refDialog(true); });
    connect(del, &QPushButton::clicked, this, [this] {
        const int row = Selected(m_lvRef);
        // The list is refilled only when DeletePolicyReference reports success. The same index is
        // reselected, and Select clamps it when the deleted row was the last.
        if (row >= 0 && DeletePolicyReference(policy(), static_cast<std::size_t>(row))) fillRefs(row);
    });
    // Both lists are rebuilt on every fill, keeping whatever row index was selected.
    f.onFill([this] {
        fillRuleOrder(Selected(m_lvRuleOrder));
        fillRefs(Selected(m_lvRef));
    });
    // Lets the content widget take its layout's full size, so the scroll area scrolls instead of
    // squeezing the frames.
    content->layout()->setSizeConstraint(QLayout::SetMinAndMaxSize);
    resize(Twips(9000), Twips(7000));
}

frmTabOptions::~frmTabOptions() = default;

void frmTabOptions::fill() {
    m_form->fill();
}

// Clears the list and adds one item per rule-order name, then selects the given row (clamped by
// Select).
void frmTabOptions::fillRuleOrder(int select) {
    m_lvRuleOrder->clear();
    for (const auto& name : policy().Config.Options.RuleOrder)
        new QTreeWidgetItem(m_lvRuleOrder, {Q(name)});
    Select(m_lvRuleOrder, select);
}

void frmTabOptions::fillRefs(int select) {
    m_lvRef->clear();
    for (const ReferenceType& r : policy().Config.Side.ReferenceTypes)
        new QTreeWidgetItem(m_lvRef, {Q(r.Type), Q(r.URL)});
    Select(m_lvRef, select);
}

// Adding needs no selection, but editing returns early without one. On accept, an edit replaces
// the selected row and an add appends a new one.
void frmTabOptions::refDialog(bool edit) {
    const int row = Selected(m_lvRef);
    if (edit && row < 0) return;
    // The name-and-value dialog checks its two boxes; the page puts the row into the model.
    const ReferenceType* r =
        edit ? &policy().Config.Side.ReferenceTypes[static_cast<std::size_t>(row)] : nullptr;
    frmCustomScript dlg(edit ? QStringLiteral("Edit Alert Reference") : QStringLiteral("Add Alert Reference"),
                        QStringLiteral("Base URL"), this, r ? Q(r->Type) : QString(),
                        r ? Q(r->URL) : QString());
    if (dlg.exec() != QDialog::Accepted) return;
    const std::string type = S(dlg.name()), url = S(dlg.value());
    if (edit) {
        EditPolicyReference(policy(), static_cast<std::size_t>(row), type, url);
        fillRefs(row);
    } else {
        AddPolicyReference(policy(), type, url);
        // An added reference is last, so the new size minus one selects it.
        fillRefs(static_cast<int>(policy().Config.Side.ReferenceTypes.size()) - 1);
    }
}

PolicyPage* MakeOptionsPage(App& app, EditorModel& editor, QWidget* parent) {
    return new frmTabOptions(app, editor, parent);
}

} // namespace bw
