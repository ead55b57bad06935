// The print preview of a report as a user meets it: its pages with the report's picture, zoom,
// margins, orientation and font size, the saved file in ISO-8859-2 with character references for
// the rest, the PDF export read back by poppler's tools, the editor handing its text back, and
// the e-mail handed to a stand-in for the desktop's mail program.

#include "tests/plugins/reports/report_test_support.h"
#include "velm/preview/html_codec.h"
#include "velm/preview/html_preview.h"
#include "velm/preview/preview_view.h"
#include "velm/preview/print_preview.h"
#include "velm/reports/a_report.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextList>
#include <QToolBar>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

using report_test::ReportEnvironment;
using reporter_velm::PrintPreview;

namespace {

// A report whose page the test writes itself: a title with Czech and Greek letters, a picture in
// the report's picture folder and a table long enough for three A4 pages.
class FixtureReport : public reporter_velm::AReport {
public:
    FixtureReport(reporter_velm::ReporterVelm* reporter, const QString& fileName) : AReport(reporter, fileName)
    {
        QImage picture(320, 120, QImage::Format_RGB32);
        picture.fill(QColor(70, 130, 180));
        QPainter painter(&picture);
        painter.fillRect(20, 20, 120, 80, QColor(255, 200, 0));
        painter.end();
        const QString picturePath = imageFilePath(QStringLiteral("fixture_1"));
        picture.save(picturePath);
        QString page =
            QStringLiteral("<!DOCTYPE html><html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
                           "charset=UTF-8\" /><title>Jízdy</title></head><body><h1>Kniha jízd č. 7 – Ω fleet</h1>"
                           "<p><img src=\"./%1/fixture_1.png\" width=\"320\" height=\"120\" /></p>"
                           "<table border=\"1\"><tr><th>Day</th><th>Journeys</th><th>Distance</th></tr>")
                .arg(imagesFolder());
        for (int row = 1; row <= 150; ++row)
            page += QStringLiteral("<tr><td>Day %1</td><td>%2</td><td align=\"right\">%3 km</td></tr>")
                        .arg(row)
                        .arg(row % 7 + 1)
                        .arg(row * 12.5, 0, 'f', 1);
        page += QStringLiteral("</table><p>Total distance 141 187.5 km</p></body></html>");
        QFile file(fileName);
        file.open(QIODevice::WriteOnly);
        file.write(page.toUtf8());
    }

    bool generate(std::vector<reporter::ReportedVehicle>) override { return true; }
};

class Preview : public ::testing::Test {
protected:
    QString path(const std::string& name) const { return QString::fromStdString((dir / name).string()); }
    QToolBar* toolbar(PrintPreview& preview, const QString& title)
    {
        for (QToolBar* bar : preview.findChildren<QToolBar*>())
            if (bar->windowTitle() == title)
                return bar;
        return nullptr;
    }
    QAction* action(PrintPreview& preview, const QString& text)
    {
        for (QAction* a : preview.findChildren<QAction*>())
            if (a->text() == text)
                return a;
        ADD_FAILURE() << "no action " << text.toStdString();
        return nullptr;
    }
    QString pdfTool(const QString& tool, const QString& pdf)
    {
        QProcess process;
        process.start(tool,
                      tool == QStringLiteral("pdfinfo") ? QStringList{pdf} : QStringList{pdf, QStringLiteral("-")});
        process.waitForFinished(30000);
        return QString::fromUtf8(process.readAllStandardOutput());
    }

    ReportEnvironment environment;
    orbisk::test::TempDir dir;
    velm::UnitConvertor units;
    reporter_velm::ReporterVelm reporter{units, nullptr, nullptr, nullptr};
    FixtureReport report{&reporter, path("060625_1800.html")};
};

} // namespace

TEST_F(Preview, ShowsTheReportOnPagesWithoutMovingTheWorkingDirectory)
{
    const QString workingDirectory = QDir::currentPath();
    PrintPreview preview(nullptr, &report, QStringLiteral("Fleet logbook"));
    ASSERT_TRUE(preview.document());
    EXPECT_EQ(QDir::currentPath(), workingDirectory);
    EXPECT_EQ(preview.windowTitle(), "Print Preview [Fleet logbook]");
    EXPECT_EQ(preview.document()->pageCount(), 3);
    // The picture resolves against the report's folder.
    const QVariant picture = preview.document()->resource(
        QTextDocument::ImageResource, QUrl(QStringLiteral("./%1/fixture_1.png").arg(report.imagesFolder())));
    EXPECT_TRUE(picture.isValid());
    EXPECT_EQ(preview.margin(), 5);
    EXPECT_EQ(preview.fontSize(), 8);
    EXPECT_EQ(preview.marginPixels(), 19);

    preview.show();
    QCoreApplication::sendPostedEvents();
    preview.grab().save(QStringLiteral(ORBISK_REPORTS_FAILURES_DIR "/preview.png"));

    // Zoom: the pages and the scroll range grow; zooming out stops at a fifth.
    reporter_velm::PreviewView* view = preview.view();
    const int range = view->verticalScrollBar()->maximum();
    action(preview, "Zoom In")->trigger();
    EXPECT_DOUBLE_EQ(view->scale(), 1.2);
    EXPECT_GT(view->verticalScrollBar()->maximum(), range);
    for (int i = 0; i < 10; ++i)
        action(preview, "Zoom Out")->trigger();
    EXPECT_DOUBLE_EQ(view->scale(), reporter_velm::PreviewView::kMinimumScale);

    // The last margin is 4 cm; the smallest font 4 points; unchecking an orientation changes nothing.
    auto* margins = preview.findChild<QComboBox*>(QStringLiteral("marginCombo"));
    ASSERT_TRUE(margins);
    margins->setCurrentIndex(6);
    emit margins->activated(6);
    EXPECT_EQ(preview.margin(), 40);
    for (int i = 0; i < 6; ++i)
        action(preview, "Decrease font size")->trigger();
    EXPECT_EQ(preview.fontSize(), 4);
    QAction* portrait = action(preview, "Page format portrait");
    QAction* landscape = action(preview, "Page format landscape");
    portrait->trigger();
    EXPECT_FALSE(portrait->isChecked());
    EXPECT_FALSE(landscape->isChecked());
    EXPECT_EQ(preview.printer().pageLayout().orientation(), QPageLayout::Portrait);
    landscape->trigger();
    EXPECT_EQ(preview.printer().pageLayout().orientation(), QPageLayout::Landscape);
    EXPECT_GT(preview.document()->pageSize().width(), preview.document()->pageSize().height());
}

TEST_F(Preview, ExportsAPdfOfItsPages)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty())
        GTEST_SKIP() << "poppler-utils is not installed";
    PrintPreview preview(nullptr, &report, QStringLiteral("Fleet logbook"));
    ASSERT_TRUE(preview.document());
    // A name without a suffix gets ".pdf"; another suffix is kept.
    ReportEnvironment::answerFileName(path("logbook"));
    action(preview, "&Export PDF...")->trigger();
    ASSERT_TRUE(QFile::exists(path("logbook.pdf")));
    const QString info = pdfTool(QStringLiteral("pdfinfo"), path("logbook.pdf"));
    EXPECT_TRUE(
        info.contains(QRegularExpression(QStringLiteral("Pages:\\s+%1\\n").arg(preview.document()->pageCount()))))
        << info.toStdString();
    const QString text = pdfTool(QStringLiteral("pdftotext"), path("logbook.pdf"));
    EXPECT_TRUE(text.contains(QStringLiteral("Kniha jízd č. 7"))) << text.left(200).toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Total distance 141 187.5 km")));

    ReportEnvironment::answerFileName(path("logbook.PDF"));
    action(preview, "&Export PDF...")->trigger();
    EXPECT_TRUE(QFile::exists(path("logbook.PDF")));
    EXPECT_FALSE(QFile::exists(path("logbook.PDF.pdf")));
}

TEST_F(Preview, SavesInLatin2WithReferencesForTheRest)
{
    const QString target = path("saved/logbook.html");
    QDir().mkpath(path("saved"));
    {
        PrintPreview preview(nullptr, &report, QStringLiteral("Fleet logbook"));
        ASSERT_TRUE(preview.document());
        // Never saved: closing asks, even unchanged; Cancel keeps the window.
        ReportEnvironment::pressButton(QStringLiteral("Cancel"));
        EXPECT_FALSE(preview.close());
        EXPECT_EQ(ReportEnvironment::boxTexts().size(), 1);
        // A cancelled name dialog saves nothing and still counts as never saved.
        ReportEnvironment::answerFileName(QString());
        action(preview, "&Save")->trigger();
        EXPECT_FALSE(preview.saved());
        EXPECT_EQ(report.files().value(0), path("060625_1800.html"));

        ReportEnvironment::answerFileName(target);
        ReportEnvironment::pressButton(QString());
        action(preview, "&Save")->trigger();
        EXPECT_TRUE(preview.saved());
        EXPECT_EQ(report.files().value(0), target);
        // Saved and unchanged: no question.
        const qsizetype asked = ReportEnvironment::boxTexts().size();
        EXPECT_TRUE(preview.close());
        EXPECT_EQ(ReportEnvironment::boxTexts().size(), asked);
    }
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.contains("charset=ISO-8859-2"));
    // Strict HTML parsers refuse Qt's HTML 4 document type.
    EXPECT_TRUE(bytes.startsWith("<!DOCTYPE html>")) << bytes.left(200).toStdString();
    EXPECT_EQ(bytes.count("<!DOCTYPE"), 1);
    if (const auto problems = report_test::htmlProblems(target.toStdString()))
        EXPECT_EQ(*problems, "");
    // "č" is 0xE8 in ISO-8859-2, "í" 0xED; "Ω" and "–" are not in it.
    EXPECT_TRUE(bytes.contains("Kniha j\xEDzd \xE8. 7 &#8211; &#937; fleet")) << bytes.left(600).toStdString();
    EXPECT_EQ(reporter_velm::decodeHtml(bytes).charset, reporter_velm::HtmlCharset::Latin2);
    // The picture went along into the new folder.
    EXPECT_TRUE(QFile::exists(path("saved/") + report.imagesFolder() + QStringLiteral("/fixture_1.png")));

    // The saved file opens again with its letters.
    PrintPreview again(nullptr, &report, QStringLiteral("Fleet logbook"));
    ASSERT_TRUE(again.document());
    EXPECT_TRUE(again.document()->toPlainText().contains(QStringLiteral("Kniha jízd č. 7 – Ω fleet")));

    // A save that cannot write says so and keeps the window and its edits.
    ReportEnvironment::answerFileName(target);
    action(again, "&Save")->trigger();
    ASSERT_TRUE(again.saved());
    again.document()->setModified(true);
    QFile::remove(target);
    QDir().mkpath(target);
    ReportEnvironment::pressButton(QStringLiteral("Save"));
    EXPECT_FALSE(again.close());
    EXPECT_TRUE(ReportEnvironment::boxTexts().last().startsWith("The report could not be written"));
    EXPECT_TRUE(again.document()->isModified());
    ReportEnvironment::pressButton(QStringLiteral("Discard"));
    EXPECT_TRUE(again.close());
}

TEST_F(Preview, AMissingReportGivesABareWindow)
{
    QFile::remove(report.fileName());
    PrintPreview preview(nullptr, &report, QStringLiteral("Fleet logbook"));
    EXPECT_FALSE(preview.document());
    EXPECT_TRUE(preview.findChildren<QToolBar*>().isEmpty());
    EXPECT_TRUE(preview.close());
}

TEST_F(Preview, EditedTextComesBackOnSave)
{
    PrintPreview preview(nullptr, &report, QStringLiteral("Fleet logbook"));
    ASSERT_TRUE(preview.document());
    action(preview, "Edit report...")->trigger();
    reporter_velm::HtmlPreview* editor = preview.editor();
    ASSERT_TRUE(editor);
    EXPECT_TRUE(preview.printer().fullPage());
    EXPECT_FALSE(action(preview, "Enlarge font size")->isEnabled());

    // Typed and undone: nothing to ask.
    QTextEdit* edit = editor->textEdit();
    edit->moveCursor(QTextCursor::Start);
    edit->insertPlainText(QStringLiteral("Checked by the dispatcher. "));
    edit->undo();
    EXPECT_FALSE(editor->document()->isModified());

    // A list made of the first paragraph, then its style changed within the list.
    edit->insertPlainText(QStringLiteral("Checked by the dispatcher. "));
    auto* styles = editor->findChildren<QComboBox*>().value(0);
    ASSERT_TRUE(styles);
    emit styles->activated(1);
    ASSERT_TRUE(edit->textCursor().currentList());
    const int indent = edit->textCursor().currentList()->format().indent();
    emit styles->activated(4);
    EXPECT_EQ(edit->textCursor().currentList()->format().style(), QTextListFormat::ListDecimal);
    EXPECT_EQ(edit->textCursor().currentList()->format().indent(), indent);
    emit styles->activated(0);
    EXPECT_FALSE(edit->textCursor().currentList());

    editor->show();
    QCoreApplication::sendPostedEvents();
    editor->grab().save(QStringLiteral(ORBISK_REPORTS_FAILURES_DIR "/preview_editor.png"));
    ReportEnvironment::pressButton(QStringLiteral("Save"));
    EXPECT_TRUE(editor->close());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(preview.editor());
    EXPECT_TRUE(preview.document()->toPlainText().startsWith(QStringLiteral("Checked by the dispatcher. ")));
}

TEST_F(Preview, EmailsTheReportWithItsPicturesThroughTheMailProgram)
{
    // A stand-in for xdg-email that records its arguments and the attachments' first lines.
    const std::filesystem::path bin = dir / "bin";
    std::filesystem::create_directories(bin);
    const std::filesystem::path log = dir / "mail.log";
    {
        std::ofstream stub(bin / "xdg-email");
        stub << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" << log.string() << "'; done\n"
             << "while [ $# -gt 0 ]; do if [ \"$1\" = --attach ]; then cp \"$2\" '" << (dir / "attached").string()
             << "'_$(basename \"$2\"); fi; shift; done\nexit \"${STUB_EXIT:-0}\"\n";
    }
    std::filesystem::permissions(bin / "xdg-email", std::filesystem::perms::owner_all);
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", QByteArray(bin.c_str()) + ':' + oldPath);

    QString copy;
    {
        PrintPreview preview(nullptr, &report, QStringLiteral("Fleet logbook č. 7"));
        ASSERT_TRUE(preview.document());
        action(preview, "&Email report")->trigger();
        QFile logFile(QString::fromStdString(log.string()));
        ASSERT_TRUE(logFile.open(QIODevice::ReadOnly));
        const QStringList args = QString::fromUtf8(logFile.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        ASSERT_EQ(args.size(), 9) << args.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(args.mid(0, 5), QStringList({"--utf8", "--subject", "Fleet logbook č. 7", "--body",
                                               "Emailing Fleet logbook č. 7 generated 06.06.2025, 18:00 by Orbisk"}));
        EXPECT_EQ(args[5], "--attach");
        copy = args[6];
        EXPECT_EQ(QFileInfo(copy).fileName(), "060625_1800.html");
        EXPECT_NE(QFileInfo(copy).absolutePath(), QFileInfo(report.fileName()).absolutePath());
        EXPECT_EQ(args.mid(7), QStringList({"--attach", report.files().value(1)}));
        // The copy names the picture by its bare name, the name it travels under.
        QFile attached(QString::fromStdString((dir / "attached_060625_1800.html").string()));
        ASSERT_TRUE(attached.open(QIODevice::ReadOnly));
        const QByteArray html = attached.readAll();
        EXPECT_TRUE(html.contains("<img src=\"fixture_1.png\""));
        EXPECT_FALSE(html.contains(report.imagesFolder().toUtf8()));
        // The mail program may read the copy after xdg-email returned: it stays while the preview is open.
        EXPECT_TRUE(QFile::exists(copy));
        EXPECT_TRUE(ReportEnvironment::boxTexts().isEmpty());

        // A mail program that refuses the message.
        qputenv("STUB_EXIT", "3");
        action(preview, "&Email report")->trigger();
        qunsetenv("STUB_EXIT");
        EXPECT_EQ(ReportEnvironment::boxTexts().value(0), "Error occured while sending an email.");
    }
    qputenv("PATH", oldPath);
    // Nothing of the e-mail outlives the preview.
    EXPECT_FALSE(QFile::exists(copy));
    EXPECT_FALSE(QDir(QFileInfo(copy).absolutePath()).exists());
}
