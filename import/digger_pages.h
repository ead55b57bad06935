#pragma once

// The wizard's pages after the data source: the coordinates, the icons, the columns, the summary
// and the run.

#include "import/sorcerer_page.h"

#include <QItemDelegate>
#include <QStringList>

#include <memory>

class QTimer;

namespace digger {

// Page 2: how records get their positions: coordinate columns in a chosen coordinate system, a
// postcode column and a country, or only the coordinate system of the source's own geometry.
class PageCoordinate : public SorcererPage {
    Q_OBJECT

public:
    enum InputKind { InputGeometry, InputPostcode, InputCoordinates };

    explicit PageCoordinate(DiggerSorcerer* wizard);

    void enterPage() override;
    void leavePage() override;
    // Only for an open source that does not bring its own coordinate system.
    bool isPageEnabled() override;
    InputKind inputKind() const { return m_inputKind; }

    // The meanings of the two coordinates of an input format: "[easting]%f|[northing]%f" gives
    // "easting" and "northing".
    static QStringList splitMeanings(const QString& format);

public slots:
    void _resetMainButtons() override;
    void _projectionSelected(int row, int column);

private:
    void fillCountries();
    QString sample(const QString& column, const QString& label) const;

    InputKind m_inputKind = InputGeometry;
};

class PageIconStyles;

// The icon table's editors: the value as a line, the scales as scale choosers; pictures and files
// are chosen with the file dialog.
class IconTableEditor : public QItemDelegate {
    Q_OBJECT

public:
    explicit IconTableEditor(PageIconStyles* page);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

private:
    PageIconStyles* m_page;
};

// Page 3: one icon for all records, or one per value of a column or per style of the source,
// each with its scale range.
class PageIconStyles : public SorcererPage {
    Q_OBJECT

public:
    explicit PageIconStyles(DiggerSorcerer* wizard);

    void enterPage() override;
    void leavePage() override;
    bool isPageEnabled() override;
    bool multiple() const { return m_multiple; }

public slots:
    void _resetMainButtons() override;
    void _singleSelected();
    void _multiFixSelected();
    void _multiColSelected();
    void _iconTableEdit(int row, int column);
    void _iconTableEdit(int row);
    void _iconTableEdit();
    void _iconBrowseSingle();
    void _iconTableAddRow();
    void _iconTableDelRow();
    void _fillColumnStyles(const QString& column);

private:
    // The chosen picture file, or current when the user cancels.
    QString browse(const QString& current);
    void showGroups();
    void showSingle(const QString& file);
    void appendRow(const QString& value, const QString& file, int minScale, int maxScale);
    // The icon folder's pictures: its ".ico" files, then its ".png" files.
    QStringList folderImages() const;

    IconTableEditor* m_editor = nullptr;
    bool m_multiple = false;
};

// Page 4: the kind of data, and per column whether it goes into the table and shows on the map,
// in the order the user drags the rows into.
class PageVisibility : public SorcererPage {
    Q_OBJECT

public:
    explicit PageVisibility(DiggerSorcerer* wizard);

    void enterPage() override;
    void leavePage() override;

public slots:
    void _resetMainButtons() override;
    void _importSelected();
    void _cameraSelected();
};

// Page 5: a read-only summary of the import.
class PageShowDigest : public SorcererPage {
    Q_OBJECT

public:
    explicit PageShowDigest(DiggerSorcerer* wizard);

    void enterPage() override;
    void leavePage() override;

public slots:
    void _resetMainButtons() override;
};

// Page 6: runs the import with its progress and report; a scheduled run starts by itself and
// closes the wizard after a countdown.
class PageCreateData : public SorcererPage {
    Q_OBJECT

public:
    explicit PageCreateData(DiggerSorcerer* wizard);
    ~PageCreateData() override;

    void enterPage() override;
    void leavePage() override;

    // The countdown of a scheduled run before the wizard closes: 15 steps of a second.
    void setCountdown(int seconds, int intervalMs);
    bool running() const { return m_running; }
    int runs() const { return m_runs; }
    bool succeeded() const { return m_succeeded; }

public slots:
    void _resetMainButtons() override;
    void _decreaseTime();
    void _runImport();

private:
    std::unique_ptr<QTimer> m_timer;
    int m_countdown = 0;
    int m_countdownStart = 15;
    int m_countdownInterval = 1000;
    bool m_running = false;
    bool m_succeeded = false;
    int m_runs = 0;
};

} // namespace digger
