#pragma once
#include <functional>
#include <string>
#include <vector>

#include <QString>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QWidget;

namespace bw {

// Lays out rows of labelled controls bound to model fields and keeps them in step with them.
// Fields are reached through accessors, not stored pointers, because the open policy behind a page
// can be replaced while the page lives. Each control writes its field on every user change and
// then calls its change callback; fill() shows every field again without calling any callback.
// A dialog that copies its fields back only on OK binds them OnStore instead: user changes stay in
// the controls until store() writes them all.
class PageBuilder {
  public:
    template <typename T> using Field = std::function<T&()>;
    using Changed = std::function<void()>;
    enum class Binding { Live, OnStore };

    // Rows go into parent's grid layout (made if it has none), in `columns` label/control pairs.
    explicit PageBuilder(QWidget* parent, int columns = 1, Binding binding = Binding::Live);

    // A titled frame added to the current grid as one full-width row; later rows go inside it
    // (in `columns` pairs) until the next frame() or endFrame().
    QGroupBox* frame(const char* name, const QString& caption, int columns = 1);
    // Back to the grid that held the current frame.
    void endFrame();
    // The grid rows are going into now (to add a control of one's own).
    QGridLayout* grid() const;

    // An empty caption gives a control without label, taking the whole row.
    QLineEdit* text(const char* name, const QString& caption, Field<std::string> field, Changed changed = {});
    QCheckBox* check(const char* name, const QString& caption, Field<bool> field, Changed changed = {});
    // A check box whose change goes through set (for a switch that moves other fields with it).
    QCheckBox* check(const char* name, const QString& caption, std::function<bool()> get,
                     std::function<void(bool)> set);
    // An editable choice list offers items but takes any typed text; a fixed one stores the item.
    QComboBox* choice(const char* name, const QString& caption, const QStringList& items,
                      Field<std::string> field, Changed changed = {}, bool editable = true);
    // A fixed list that shows a value outside it as one more item, so that such a value is kept.
    QComboBox* pick(const char* name, const QString& caption, const QStringList& items,
                    Field<std::string> field, Changed changed = {});
    // A fixed list whose field is the position of the chosen item (-1: none).
    QComboBox* choiceIndex(const char* name, const QString& caption, const QStringList& items,
                           Field<int> field, Changed changed = {});
    // A text box for a whole number (spaces around it and a leading "+" allowed). Text that is no
    // such number leaves the field as it is, and store() stops there.
    QLineEdit* integer(const char* name, const QString& caption, Field<int> field, Changed changed = {});
    QSpinBox* spin(const char* name, const QString& caption, Field<int> field, int lo, int hi,
                   Changed changed = {});
    // Binds a text box laid out by the caller (beside a button of its own, say).
    QLineEdit* bind(QLineEdit* edit, Field<std::string> field, Changed changed = {});
    // A free label taking one cell pair (for a note or a caption without control).
    QLabel* note(const QString& text);
    // Any other control as a row: labelled, or taking the whole row for an empty caption. A
    // stretching row takes the page's spare height.
    template <typename W> W* add(W* control, const QString& caption = {}, bool stretch = false) {
        addRow(control, caption, stretch);
        return control;
    }
    // The spare height goes below the rows placed so far.
    void stretch();

    // Shows every bound field again; no change callback runs meanwhile.
    void fill();
    // Writes every bound control into its field, in the order the controls were made, without
    // change callbacks. Stops at a control whose text is no value for its field and gives false;
    // the fields of the later controls keep their values.
    bool store();
    // True while fill() runs: a page's own handlers use it to ignore their own updates.
    bool filling() const { return m_filling; }
    // Runs f as part of fill(), after the bound controls are shown (for lists, enabled states).
    void onFill(std::function<void()> f);

    // Makes `controls` follow sw: enabled only while it is checked (updated on fill and on toggle).
    void enableWith(QCheckBox* sw, std::vector<QWidget*> controls);

  private:
    void place(QWidget* label, QWidget* control);
    void addRow(QWidget* control, const QString& caption, bool stretch);
    // False while fill() runs and for controls bound OnStore.
    bool live() const { return !m_filling && m_binding == Binding::Live; }
    struct Level {
        QGridLayout* grid;
        int columns;
        int cell = 0; // label/control pairs placed so far
    };
    std::vector<Level> m_levels;
    std::vector<std::function<void()>> m_fillers;
    std::vector<std::function<bool()>> m_storers;
    Binding m_binding;
    bool m_filling = false;
};

} // namespace bw
