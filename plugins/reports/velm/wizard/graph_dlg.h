#pragma once

// The graph page: speed or idling graph, the size of the pictures, how much time one picture
// covers, a speed marked by a coloured line and an input shown (speed graph) or the input
// watched (idling graph).

#include "ui_graph.h"
#include "velm/wizard/a_wizard_page.h"

#include <QColor>

namespace reporter_velm {

class GraphDlg : public AWizardPage, public Ui::GraphUI {
    Q_OBJECT

public:
    GraphDlg(QWidget* parent, ReporterVelm* reporter);

    QString title() const override { return tr("Graphical report settings"); }
    QString problem() const override;

    // The position in the size list of a picture size; the last ("Custom") for any other size.
    static int sizePosition(int width, int height);

public slots:
    void currentChanged(int id) override;
    void savePage(int id) override;
    void graphTypeChanged(int index);
    void graphResChanged(int index);
    void graphResolutionChanged(int index);
    void pickColor();
    void markSpeed(int state);

private:
    void showColour();
    bool markedSpeedValid() const;
    bool pictureSizeValid() const;

    QColor m_colour;
};

} // namespace reporter_velm
