/*
 * Takes one report from its questions to its file: doReport calls the writer's askParameters,
 * outputFile and write in that order, and any refusal on the way ends it before writing starts.
 * Progress does not interrupt the writer; a writer has to call step and look at cancelled()
 * itself, then return Outcome::Cancelled.
 */
#include "writer_frame/report_writer.h"

#include "bss/an_application.h"

#include <QCoreApplication>
#include <QFile>
#include <QMessageBox>
#include <QProgressDialog>

namespace reporter_frame {

// Shown at once instead of after the dialog's usual delay. Being application modal, it keeps the
// other windows from taking input while step lets events through.
Progress::Progress(int maximum)
    : m_pDialog(std::make_unique<QProgressDialog>(QObject::tr("Generating report"), QObject::tr("Cancel"), 0, maximum))
{
    m_pDialog->setWindowModality(Qt::ApplicationModal);
    m_pDialog->setValue(0);
    m_pDialog->show();
}

// Defined here because the header only declares QProgressDialog, and the unique_ptr needs the full
// type to delete it.
Progress::~Progress() = default;

bool Progress::cancelled() const
{
    return m_pDialog->wasCanceled();
}

void Progress::step(int by)
{
    // A waiting click on Cancel is delivered here, so cancelled() can report it right after the
    // step.
    QCoreApplication::processEvents();
    m_pDialog->setValue(m_pDialog->value() + by);
}

void Progress::setValue(int value)
{
    m_pDialog->setValue(value);
}

int Progress::value() const
{
    return m_pDialog->value();
}

ReportWriter::ReportWriter(const velm::UnitConvertor& units, reporter::AddressCallback addressCallback,
                           reporter::VehicleDataCallback vehicleDataCallback, void* context)
    : reporter::AReporter(units, addressCallback, vehicleDataCallback, context)
{
}

ReportWriter::~ReportWriter() = default;

void ReportWriter::doReport(unsigned, std::vector<reporter::ReportedVehicle> vehicles,
                            const vehicles::JourneySeparator& separator, const ReportSettings& settings)
{
    // Stored first, so that the writer's overrides called below can read the settings.
    m_reportSettings = settings;
    if (!askParameters())
        return;
    const QString file = outputFile();
    if (QFile::exists(file)) {
        QMessageBox box(QMessageBox::Question, messageTitle(), QObject::tr("The file already exists. Overwrite?"),
                        QMessageBox::Yes | QMessageBox::No);
        // Enter alone keeps the existing file.
        box.setDefaultButton(QMessageBox::No);
        if (bss::AnApplication::execMessageBox(box) != QMessageBox::Yes)
            return;
    }
    // If the user agreed to overwrite, cancelling removes whatever then stands under that name, so
    // the earlier report does not come back.
    if (write(vehicles, separator) == Outcome::Cancelled)
        QFile::remove(file);
}

std::wstring ReportWriter::positionAddress(const vhl::VhlData& position) const
{
    // The host is asked with a list of one position; an empty answer becomes an empty text.
    const std::vector<std::wstring> found = addresses({position});
    return found.empty() ? std::wstring() : found.front();
}

void ReportWriter::warning(const QString& text) const
{
    QMessageBox box(QMessageBox::Warning, messageTitle(), text, QMessageBox::Ok);
    bss::AnApplication::execMessageBox(box);
}

} // namespace reporter_frame
