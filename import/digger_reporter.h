#pragma once

// The progress reporter of the wizard's run page: moves the page's progress bar, appends one
// line per report to its report text (rich text: headings bold, outside text escaped) and lets
// the event loop run now and then, so that the window stays alive while the import works in
// the GUI thread.

#include "import/progress_callback.h"

class QProgressBar;
class QString;
class QTextEdit;

namespace digger {

class DiggerReporter : public import::ProgressCallback {
public:
    // The longest line before it is cut and "..." appended.
    static constexpr int kLineLength = 246;

    // Neither is owned; both outlive the reporter, so the report stays visible after the run.
    DiggerReporter(QProgressBar* bar, QTextEdit* text);

    void reset(int n) override;
    // Always true.
    bool progress() override;
    void wrongCoordinates(int record) override;
    void wrongIcon(int record) override;
    void longText(int record, const char* fieldName) override;

protected:
    void report(int level, const std::wstring& text) override;

private:
    void append(const QString& line);

    QProgressBar* m_bar;
    QTextEdit* m_text;
};

} // namespace digger
