#pragma once

// A check list of the map's layer categories ("/grinder/ordered_categories/category" of a
// document), and the dialog around it. Each item's Qt::UserRole holds the category's numeric id;
// lists of ids are decimal numbers joined by ",".

#include "common/rovenna_export.h"

#include <QDialog>
#include <QListWidget>

#include <string>

namespace beacon {
class Doc;
}

class ROVENNA_EXPORT QExLayerBrowser : public QListWidget {
    Q_OBJECT

public:
    explicit QExLayerBrowser(QWidget* parent = nullptr);

    // Appends one item per category, all checked or all unchecked. A category's id and name are
    // its child elements "num_id" and "name" or else its attributes "id" and "name". A category
    // with neither id ends the fill with the document reader's exception; the items added before
    // it stay.
    void fill(beacon::Doc* document, bool checked);
    // The ids of the items that are not unchecked, or not checked.
    std::string checked() const;
    std::string unchecked() const;
    // Only the listed items change; the others keep their state.
    void setChecked(const std::string& ids);
    void setUnchecked(const std::string& ids);

private:
    std::string idsExcept(Qt::CheckState state) const;
    void setListed(const std::string& ids, Qt::CheckState from, Qt::CheckState to);
};

#include "ui_qex_layer_dialog.h"

class ROVENNA_EXPORT QExLayerSelector : public QDialog, public Ui_QExLayerDialog {
    Q_OBJECT

public:
    explicit QExLayerSelector(QWidget* parent = nullptr, bool modal = true, Qt::WindowFlags flags = {});

    // Every category unchecked but those listed in *ids; Ok writes the checked ids back there.
    void init(beacon::Doc* document, std::string* ids);

protected slots:
    void accept() override;

private:
    std::string* m_pIds = nullptr;
};
