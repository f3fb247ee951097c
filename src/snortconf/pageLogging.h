#pragma once
#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QStringList>

#include "snortconf/OutputModules.h"
#include "ui/PageBuilder.h"
#include "ui/PolicyPage.h"

class QVBoxLayout;

namespace bw {

// One control of an output page, bound to a field of the module record R.
enum class OutputControl { Text, Check, Fixed, Suggest };

template <typename R> struct OutputRow {
    OutputControl kind;
    const char* name;
    const char* caption;
    std::string R::*text = nullptr;
    bool R::*flag = nullptr;
    std::span<const std::string_view> items = {};
    const char* logStem = nullptr; // a switch logs "<stem> Enabled" / "<stem> Disabled"
    bool marksChanged = true;
};

template <typename R>
constexpr OutputRow<R> TextRow(const char* name, const char* caption, std::string R::*f) {
    return {OutputControl::Text, name, caption, f};
}
// A text whose edits are kept in the model without marking the policy changed.
template <typename R>
constexpr OutputRow<R> QuietTextRow(const char* name, const char* caption, std::string R::*f) {
    return {OutputControl::Text, name, caption, f, nullptr, {}, nullptr, false};
}
template <typename R>
constexpr OutputRow<R> CheckRow(const char* name, const char* caption, bool R::*f,
                                const char* logStem = nullptr) {
    return {OutputControl::Check, name, caption, nullptr, f, {}, logStem};
}
// A choice that stores only one of its items.
template <typename R>
constexpr OutputRow<R> FixedRow(const char* name, const char* caption, std::string R::*f,
                                std::span<const std::string_view> items) {
    return {OutputControl::Fixed, name, caption, f, nullptr, items};
}
// A choice that offers its items but takes any text.
template <typename R>
constexpr OutputRow<R> SuggestRow(const char* name, const char* caption, std::string R::*f,
                                  std::span<const std::string_view> items = {}) {
    return {OutputControl::Suggest, name, caption, f, nullptr, items};
}

// What the Logging, Alerting and IDMEF pages share: a scrolling pane of frames built by a
// PageBuilder, every control bound to a field of the open policy's output records.
class OutputPage : public PolicyPage {
  public:
    OutputPage(App& app, EditorModel& editor, QWidget* parent);
    void fill() override;

  protected:
    OutputSettings& out();
    void markChanged();
    // The verbose Information entry of a switch.
    void logSwitch(const char* stem, bool on);

    // Adds rows bound to the record member `record` of the output settings (nullptr: the output
    // settings themselves), into the builder's current grid.
    template <typename R, std::size_t N>
    void addRows(PageBuilder& b, R OutputSettings::*record, const OutputRow<R> (&rows)[N]) {
        for (const OutputRow<R>& row : rows)
            addRow(b, record, row);
    }
    template <typename R> QWidget* addRow(PageBuilder& b, R OutputSettings::*record, const OutputRow<R>& row);

    // A second builder over a widget of the page (a frame inside a frame); filled with the page.
    PageBuilder& nested(QWidget* parent, int columns = 1);
    // A frame taking the next whole row of b's grid; give it rows with nested().
    QGroupBox* innerFrame(PageBuilder& b, const char* name, const QString& caption);
    // Runs f at the end of every fill(), after all bound controls are shown.
    void afterFill(std::function<void()> f);
    // Keeps the frames at the top of the pane.
    void finishLayout();
    template <typename W> W* control(const char* name) const {
        return m_content->findChild<W*>(QString::fromLatin1(name));
    }

    QWidget* m_content = nullptr; // inside the scroll area
    PageBuilder m_builder;

  private:
    std::vector<std::unique_ptr<PageBuilder>> m_nested;
    std::vector<std::function<void()>> m_afterFill;
};

template <typename R>
QWidget* OutputPage::addRow(PageBuilder& b, R OutputSettings::*record, const OutputRow<R>& row) {
    auto rec = [this, record]() -> R& {
        if constexpr (std::is_same_v<R, OutputSettings>)
            return out();
        else
            return out().*record;
    };
    const bool marks = row.marksChanged;
    switch (row.kind) {
    case OutputControl::Check: {
        const char* stem = row.logStem;
        auto f = row.flag;
        return b.check(
            row.name, QString::fromUtf8(row.caption), [rec, f]() -> bool& { return rec().*f; },
            [this, rec, f, stem, marks] {
                if (marks) markChanged();
                if (stem) logSwitch(stem, rec().*f);
            });
    }
    case OutputControl::Text:
    case OutputControl::Fixed:
    case OutputControl::Suggest: {
        auto f = row.text;
        auto field = [rec, f]() -> std::string& { return rec().*f; };
        auto changed = [this, marks] {
            if (marks) markChanged();
        };
        if (row.kind == OutputControl::Text)
            return b.text(row.name, QString::fromUtf8(row.caption), field, changed);
        QStringList items;
        for (std::string_view i : row.items)
            items << QString::fromUtf8(i.data(), static_cast<qsizetype>(i.size()));
        QComboBox* combo = b.choice(row.name, QString::fromUtf8(row.caption), items, field, changed,
                                    row.kind == OutputControl::Suggest);
        // As wide as the text boxes beside it, whatever it holds.
        combo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        return combo;
    }
    }
    return nullptr;
}

} // namespace bw
