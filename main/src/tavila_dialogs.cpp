/*
 * Implements two small dialogs: one asks whether to start with the last or the default settings,
 * the other shows version, build and licence details. The first reports its answer through a flag
 * next to the usual accepted or rejected result. The second fills its labels once in the
 * constructor and takes its credits from a static HTML text.
 */
#include "main/tavila_dialogs.h"

#include <QApplication>
#include <QIcon>

namespace tavila {

TavilaStartModeDlg::TavilaStartModeDlg() : QDialog(nullptr)
{
    setupUi(this);
    setWindowIcon(QApplication::windowIcon());
    // Both settings buttons accept the dialog, so the result code alone does not tell them apart;
    // m_bDefaultSettings does. Cancel leaves the flag as it was, so it has a meaning only after
    // acceptance.
    connect(m_pLastSettingsPushButton, &QPushButton::clicked, this, &TavilaStartModeDlg::acceptWithLastSettings);
    connect(m_pDefaultSettingsPushButton, &QPushButton::clicked, this, &TavilaStartModeDlg::acceptWithDefaultSettings);
    connect(m_pCancelPushButton, &QPushButton::clicked, this, &QDialog::reject);
}

void TavilaStartModeDlg::acceptWithLastSettings()
{
    // Set before accept(), because code that reacts to the acceptance may read the flag at once.
    m_bDefaultSettings = false;
    accept();
}

void TavilaStartModeDlg::acceptWithDefaultSettings()
{
    m_bDefaultSettings = true;
    accept();
}

TavilaAboutDlg::TavilaAboutDlg(QWidget* parent, const QString& version) : QDialog(parent)
{
    setupUi(this);
    setWindowIcon(QApplication::windowIcon());
    // The version is added to the text the form gives the label, so this must run only once after
    // setupUi().
    m_pProductLabel->setText(m_pProductLabel->text() + QLatin1Char(' ') + version);
    // __DATE__ is the day this source file was compiled; rebuilding other files alone does not
    // move it.
    m_pBuildLabel->setText(QDialog::tr("Build date") + QStringLiteral(": ") + QStringLiteral(__DATE__) +
                           QStringLiteral(", ") + QDialog::tr("ver.") + QStringLiteral(": ") + version);
    // qVersion() names the Qt library loaded at run time, so the number can change without a
    // rebuild.
    m_pQtVersionLabel->setText(QDialog::tr("Built on Qt ver.") + QLatin1Char(' ') + QString::fromLatin1(qVersion()) +
                               QLatin1Char(' ') + QDialog::tr("libraries"));
    // The fallback picture comes from the Qt resources, which have to be registered before the
    // dialog is built.
    const QIcon logo = QApplication::windowIcon().isNull() ? QIcon(QStringLiteral(":/pics/orbisk.png"))
                                                           : QApplication::windowIcon();
    m_pLogoLabel->setPixmap(logo.pixmap(64, 64));
    m_pCreditsBrowser->setHtml(creditsText());
    connect(m_pClosePushButton, &QPushButton::clicked, this, &QDialog::close);
}

QString TavilaAboutDlg::creditsText()
{
    // The name goes to %1 and the text to %2. The two-argument arg() fills both in one pass, so a
    // percent mark inside a name is not taken for a place to fill.
    const QString entry = QStringLiteral("<p><b>%1</b><br>%2</p>");
    // The pieces are inserted as HTML without escaping, which is what makes the &copy; entities
    // and the link work. Translations therefore have to stay valid HTML, and a plain "&" or "<" in
    // a new entry must be written as an entity. Library names are left untranslated, while their
    // descriptions go through tr().
    return QStringLiteral("<p>%1</p>").arg(tr("Copyright &copy; 2026 the Orbisk developers.")) +
           QStringLiteral("<h4>%1</h4>").arg(tr("Map data")) +
           entry.arg(QStringLiteral("OpenStreetMap"),
                     tr("Map data &copy; OpenStreetMap contributors, ODbL 1.0. The sample map and the atlases "
                        "built from OpenStreetMap extracts are available under the Open Database License: "
                        "<a href=\"https://www.openstreetmap.org/copyright\">openstreetmap.org/copyright</a>.")) +
           QStringLiteral("<h4>%1</h4>").arg(tr("Libraries shipped with the program")) +
           entry.arg(QStringLiteral("Qt %1").arg(QString::fromLatin1(qVersion())),
                     tr("The Qt Company Ltd., under the GNU Lesser General Public License version 3.")) +
           entry.arg(QStringLiteral("FreeType"), tr("Portions of this software are copyright &copy; The FreeType "
                                                    "Project (www.freetype.org). All rights reserved. Under the "
                                                    "FreeType License.")) +
           entry.arg(QStringLiteral("fontconfig"),
                     tr("&copy; Keith Packard and others, under the fontconfig license (MIT style); it finds the "
                        "installed faces that hold the letters a map's faces lack.")) +
           entry.arg(QStringLiteral("zlib"), tr("&copy; Jean-loup Gailly and Mark Adler, under the zlib license.")) +
           entry.arg(QStringLiteral("shapelib"), tr("&copy; Frank Warmerdam, under the MIT license.")) +
           entry.arg(QStringLiteral("libosmium"),
                     tr("&copy; Jochen Topf and others, under the Boost Software License 1.0 (the atlas builder "
                        "reads OpenStreetMap extracts with it).")) +
           QStringLiteral("<h4>%1</h4>").arg(tr("Faces the text is drawn in")) +
           entry.arg(QStringLiteral("DejaVu"),
                     tr("Bitstream Vera faces &copy; 2003 Bitstream, Inc., under the Bitstream Vera license; the "
                        "DejaVu changes are in the public domain. The map's labels are drawn in them.")) +
           entry.arg(QStringLiteral("WenQuanYi Micro Hei"),
                     tr("&copy; The WenQuanYi Project Board of Trustees and others, based on the Droid faces "
                        "&copy; Google, under the Apache License 2.0 or the GNU General Public License version 3 "
                        "with the font exception. Names in Chinese, Japanese or Korean script on the map."));
}

} // namespace tavila
