/*
 * Supplies the default behaviour of a tracking hardware and the route by which its reports reach
 * the host. The host installs function and context pairs; a derived class calls the protected
 * report functions, which turn narrow or raw text into wide text and forward to the matching pair.
 * The virtual defaults claim no geofence, connection kind or extra property and answer true to the
 * action checks, so a derived class overrides what its unit does differently. The definitions that
 * its constructor fills in feed both the filtered list and the lookup by id. Install the callbacks
 * before reporting starts, as no lock guards the pairs.
 */
#include "tracking_hardware/a_tracking_hardware.h"

#include "common/transcoder.h"
#include "tracking_hardware/vehicle_property.h"

#include <new>

namespace thd {

ATrackingHardwareSettings::~ATrackingHardwareSettings() = default;

bool ATrackingHardwareSettings::setGeofenceParameters(const TmPoint<int>&, unsigned)
{
    return false;
}

bool ATrackingHardwareSettings::removeGeofenceParameters()
{
    return false;
}

// Leaves centre and radius untouched, so a caller must look at the result before using either.
bool ATrackingHardwareSettings::geofenceParameters(TmPoint<int>&, unsigned&)
{
    return false;
}

ATrackingHardware::ATrackingHardware() = default;

// Copied member by member, so both objects report to the same contexts, which must stay alive
// while either one reports.
ATrackingHardware::ATrackingHardware(const ATrackingHardware& other) = default;

ATrackingHardware& ATrackingHardware::operator=(const ATrackingHardware& other) = default;

ATrackingHardware::~ATrackingHardware() = default;

ATrackingHardwareSettings* ATrackingHardware::createHardwareSettings() const
{
    return nullptr;
}

bool ATrackingHardware::isVirtualHardware() const
{
    return false;
}

bool ATrackingHardware::supportsCOMConnection() const
{
    return false;
}

bool ATrackingHardware::supportsModemConnection() const
{
    return false;
}

bool ATrackingHardware::supportsTcpIpConnection() const
{
    return false;
}

std::list<vehicles::VehiclePropertyDefinition> ATrackingHardware::hardwareVehiclePropertiesDefinitions() const
{
    return {};
}

bool ATrackingHardware::devicePostConnect(device::ADevice&, device::ADevice::DeviceIoParams*)
{
    return true;
}

void ATrackingHardware::deviceStayOnline(device::ADevice&) {}

// False would cancel the whole batch, so the default accepts. The vector comes by value: an
// override that reorders it changes its own copy, but the actions it points to are the caller's.
bool ATrackingHardware::actionsPrepare(std::vector<VehicleAction*>)
{
    return true;
}

const TrackingHardwareActionDefinition* ATrackingHardware::actionFinalize(VehicleAction&)
{
    return nullptr;
}

bool ATrackingHardware::actionPreExecute(VehicleAction&, device::ADevice&)
{
    return true;
}

void ATrackingHardware::actionPostExecute(VehicleAction&, device::ADevice&) {}

bool ATrackingHardware::readAndProcessData(device::ADevice&, const VehicleActions&)
{
    return false;
}

void ATrackingHardware::setLanguage(const std::string& language)
{
    m_language = language;
}

std::string ATrackingHardware::language() const
{
    return m_language;
}

// Function and context are replaced together, so a function never receives the context of an
// earlier one. A null function switches the report off again. The context is stored and handed
// back, not owned. The other setters work the same way.
void ATrackingHardware::setConnectionTerminalMessageFn(ConnectionTerminalMessageFn fn, void* context)
{
    m_connectionTerminalMessage = {fn, context};
}

void ATrackingHardware::setConnectionTerminalErrorFn(ConnectionTerminalErrorFn fn, void* context)
{
    m_connectionTerminalError = {fn, context};
}

void ATrackingHardware::setMessageFn(MessageFn fn, void* context)
{
    m_message = {fn, context};
}

void ATrackingHardware::setQuestionUserFn(QuestionUserFn fn, void* context)
{
    m_questionUser = {fn, context};
}

void ATrackingHardware::setNewVhlDataFn(NewVhlDataFn fn, void* context)
{
    m_newVhlData = {fn, context};
}

void ATrackingHardware::setNewVhlDataManyVehiclesFn(NewVhlDataManyVehiclesFn fn, void* context)
{
    m_newVhlDataManyVehicles = {fn, context};
}

void ATrackingHardware::setActionStatusAdditionalInfoChangedFn(ActionStatusAdditionalInfoChangedFn fn, void* context)
{
    m_actionStatusAdditionalInfoChanged = {fn, context};
}

std::vector<TrackingHardwareActionDefinition>
ATrackingHardware::actionsDefinitions(const velm::Version& firmwareVersion) const
{
    std::vector<TrackingHardwareActionDefinition> offered;
    for (const TrackingHardwareActionDefinition& definition : m_actionsDefinitions) {
        // A definition that is not public stays out whatever the version, yet actionDefinition
        // still finds it by its id.
        if (definition.isPublic() && definition.availableFor(firmwareVersion))
            offered.push_back(definition);
    }
    return offered;
}

// Ignores visibility and firmware version. The pointer leads into m_actionsDefinitions, so it
// holds only while this object lives and the vector is not changed, and the caller must not delete
// it.
const TrackingHardwareActionDefinition* ATrackingHardware::actionDefinition(const std::string& id) const
{
    for (const TrackingHardwareActionDefinition& definition : m_actionsDefinitions) {
        if (definition.name() == id)
            return &definition;
    }
    return nullptr;
}

void ATrackingHardware::connectionTerminalMessage(const VehicleAction& action, const std::wstring& text,
                                                  bool rewriteLastMessage)
{
    if (m_connectionTerminalMessage.fn)
        m_connectionTerminalMessage.fn(action, text, rewriteLastMessage, m_connectionTerminalMessage.context);
}

void ATrackingHardware::connectionTerminalMessage(const VehicleAction& action, const std::string& text,
                                                  bool rewriteLastMessage)
{
    // The wide overload tests this again; testing it here saves the text conversion when nobody
    // listens.
    if (m_connectionTerminalMessage.fn)
        connectionTerminalMessage(action, velm::Transcoder::unicode(text), rewriteLastMessage);
}

// Takes exactly length bytes, so the data needs no terminating zero. The text goes through the
// std::string overload and from there to the wide one, which makes the call.
void ATrackingHardware::connectionTerminalMessage(const VehicleAction& action, const char* bytes, unsigned length,
                                                  bool rewriteLastMessage)
{
    if (m_connectionTerminalMessage.fn)
        connectionTerminalMessage(action, std::string(bytes, length), rewriteLastMessage);
}

void ATrackingHardware::connectionTerminalError(const VehicleAction& action, const std::wstring& text)
{
    if (m_connectionTerminalError.fn)
        m_connectionTerminalError.fn(action, text, m_connectionTerminalError.context);
}

void ATrackingHardware::connectionTerminalError(const VehicleAction& action, const std::string& text)
{
    if (m_connectionTerminalError.fn)
        connectionTerminalError(action, velm::Transcoder::unicode(text));
}

void ATrackingHardware::connectionTerminalError(const VehicleAction& action, const char* bytes, unsigned length)
{
    if (m_connectionTerminalError.fn)
        connectionTerminalError(action, std::string(bytes, length));
}

void ATrackingHardware::message(const std::wstring& text, bool warning)
{
    if (m_message.fn)
        m_message.fn(text, warning, m_message.context);
}

// Without a callback the default comes back at once, so pass the answer that suits the case where
// nobody can be asked.
bool ATrackingHardware::questionUser(const std::wstring& text, bool defaultAnswer)
{
    return m_questionUser.fn ? m_questionUser.fn(text, defaultAnswer, m_questionUser.context) : defaultAnswer;
}

void ATrackingHardware::newVhlData(vehicles::Vehicle& vehicle, const vhl::VhlData& position, unsigned count,
                                   bool scheduled)
{
    if (m_newVhlData.fn)
        m_newVhlData.fn(vehicle, position, count, scheduled, m_newVhlData.context);
}

// Uses its own callback: a host that installed only setNewVhlDataFn hears nothing from here. The
// count is passed on as given and not compared with the size of positions.
void ATrackingHardware::newVhlData(vehicles::Vehicle& vehicle, const std::vector<vhl::VhlData>& positions,
                                   unsigned count, bool scheduled)
{
    if (m_newVhlDataManyVehicles.fn)
        m_newVhlDataManyVehicles.fn(vehicle, positions, count, scheduled, m_newVhlDataManyVehicles.context);
}

void ATrackingHardware::actionStatusAdditionalInfoChanged(const VehicleAction& action)
{
    if (m_actionStatusAdditionalInfoChanged.fn)
        m_actionStatusAdditionalInfoChanged.fn(action, m_actionStatusAdditionalInfoChanged.context);
}

} // namespace thd
