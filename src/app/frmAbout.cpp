/*
 * Shows the About dialog: title, version text, a build date derived from the compiler's __DATE__,
 * and the maker's web address and contact from MakerSite. BuildDateText turns the compiler's date
 * into the ordinal form that the dialog shows.
 */
#include "app/frmAbout.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/Version.h"
#include "app/VersionCheck.h"
#include "ui/UiUtil.h"

namespace bw {

// Any input that is not 11 characters long is returned unchanged; the characters are not checked
// for digits.
std::string BuildDateText(std::string_view compilerDate) {
    // "Mmm dd yyyy", the day padded with a space.
    if (compilerDate.size() != 11) return std::string(compilerDate);
    const std::string_view month = compilerDate.substr(0, 3);
    const std::string_view year = compilerDate.substr(7, 4);
    // The compiler pads a one-digit day with a space, so "Mar  2 2005" gives day 0*10+2 = 2 and
    // then "Mar 2nd, 2005".
    const int day = (compilerDate[4] == ' ' ? 0 : compilerDate[4] - '0') * 10 + (compilerDate[5] - '0');
    const char* suffix = "th";
    // 11, 12 and 13 take "th" although they end in 1, 2 and 3; 21 gives "21st" and 12 gives
    // "12th".
    if (day % 10 == 1 && day != 11)
        suffix = "st";
    else if (day % 10 == 2 && day != 12)
        suffix = "nd";
    else if (day % 10 == 3 && day != 13)
        suffix = "rd";
    return std::string(month) + " " + std::to_string(day) + suffix + ", " + std::string(year);
}

frmAbout::frmAbout(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("About Brackwell"));
    setModal(true);
    // A dialog with a parent has no task-bar entry of its own.
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // A default MakerSite supplies the address and contact shown below.
    const MakerSite site;
    auto* lay = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("Brackwell"), this);
    title->setObjectName(QStringLiteral("lblTitle"));
    QFont f = title->font();
    // The title is bold, at twice the label's default point size.
    f.setPointSize(f.pointSize() * 2);
    f.setBold(true);
    title->setFont(f);
    lay->addWidget(title);
    auto* version = new QLabel(QString::fromLatin1(kVersionText), this);
    version->setObjectName(QStringLiteral("lblVersion"));
    version->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lay->addWidget(version);
    // __DATE__ is the date this file was compiled.
    auto* compiled = new QLabel(QStringLiteral("Compiled on ") + Q(BuildDateText(__DATE__)), this);
    compiled->setObjectName(QStringLiteral("Label2"));
    lay->addWidget(compiled);
    auto* desc = new QLabel(QStringLiteral("For Question or Comments Contact:\n\nWeb: %1\nEmail: %2")
                                .arg(Q(site.website), Q(site.contact)),
                            this);
    desc->setObjectName(QStringLiteral("lblDescription"));
    desc->setAlignment(Qt::AlignCenter);
    // The text can be selected so the address can be copied; the label's stretch factor of 1 takes
    // up the spare height.
    desc->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lay->addWidget(desc, 1);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("cmdOK"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* row = ButtonBox(this, ok, nullptr);
    lay->addWidget(row);
    resize(Twips(5700), Twips(3800));
    CenterOnScreen(this);
}

} // namespace bw
