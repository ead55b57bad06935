#pragma once

// The report wizard: a modal dialog that walks through the settings pages the report type needs
// (the period, the basic settings and the type's own pages), back and forth, saves and loads the
// settings as a configuration file (loading one rebuilds the pages for its report type), and ends
// with Finish, after which the report is made, or Cancel. A page fills its controls when it is
// shown and stores them when it is left; Finish waits until every page holds values that can make
// a report.

#include "ui_wizard.h"

#include <QDialog>
#include <QStringList>

#include <vector>

namespace reporter_velm {

class AWizardPage;
class ReporterVelm;

class Wizard : public QDialog, public Ui::WizardUI {
    Q_OBJECT

public:
    explicit Wizard(ReporterVelm* reporter);
    ~Wizard() override;

    // Runs the dialog; true when it ended with Finish.
    bool run();
    // The titles of the pages of the current sequence, in order.
    QStringList pageTitles() const;
    AWizardPage* page(int position) const;
    int position() const { return m_position; }

signals:
    void savePage(int id);
    void currentChanged(int id);

public slots:
    void onBack();
    void onNext();
    void onFinish();
    void onCancel();
    void onLoad();
    void onSave();

private:
    void createPages();
    void removePages();
    void addPage(AWizardPage* page);
    void showPosition(int position);
    void updateButtons();

    ReporterVelm* m_pReporter;
    std::vector<int> m_pages;
    int m_position = 0;
    bool m_finished = false;
};

} // namespace reporter_velm
