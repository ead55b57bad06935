#pragma once

// The pages of the import wizard. Each drives one page of the wizard's form and moves data
// between its widgets and the wizard's import description: enterPage fills the widgets,
// leavePage stores them, _resetMainButtons sets the wizard's Restore, Back and Next buttons.

#include <QObject>

namespace digger {

class DiggerSorcerer;

class SorcererPage : public QObject {
    Q_OBJECT

public:
    SorcererPage(DiggerSorcerer* wizard, int index);

    virtual void enterPage() = 0;
    virtual void leavePage() = 0;
    // Whether the page takes part in moving through the wizard; pages that depend on the data
    // source ask it.
    virtual bool isPageEnabled() { return enabled; }

    bool isEnabledFlag() const { return enabled; }
    void setEnabledFlag(bool on) { enabled = on; }
    bool isCurrent() const { return current; }
    void setCurrent(bool on) { current = on; }
    int index() const { return m_index; }

public slots:
    virtual void _resetMainButtons() {}

protected:
    // Back when an enabled page precedes this one; Next when one follows and the page's own
    // condition holds.
    void resetButtons(bool restore, bool nextCondition);

    DiggerSorcerer* wizard;
    bool enabled = true;
    bool current = false;

private:
    int m_index;
};

// Page 0: the name of a new import, or an existing import to edit or delete.
class PageMakeOrEdit : public SorcererPage {
    Q_OBJECT

public:
    explicit PageMakeOrEdit(DiggerSorcerer* wizard);

    void enterPage() override;
    void leavePage() override;

public slots:
    void _resetMainButtons() override;
    void _makeSelected();
    void _editSelected();
    void _deleteSelected();

private:
    void fillTable();
};

// Page 1: the kind of data and the data source, opened through the wizard's connection.
class PageConnection : public SorcererPage {
    Q_OBJECT

public:
    enum Status { StatusNone, StatusConnected, StatusFailed };

    explicit PageConnection(DiggerSorcerer* wizard);

    void enterPage() override;
    // Brings the description's columns in line with those of the open source.
    void leavePage() override;

public slots:
    void _resetMainButtons() override;
    void _driverSelection(int index);
    void _gatherInformation();
    // The user's word on the first row of a delimited text: names when checked, else a record.
    void _firstRowChosen(bool names);
    // The user's code page for a text that is not UTF-8.
    void _codePageChosen(int index);

private:
    // The rows a table shows of itself on the page.
    static constexpr int kPreviewRows = 3;

    void refresh();
    void showStatus(Status status);
    // The table's first records under its column names; hidden without records.
    void showPreview(const std::vector<std::wstring>& columns, const std::vector<std::vector<std::wstring>>& records);
};

} // namespace digger
