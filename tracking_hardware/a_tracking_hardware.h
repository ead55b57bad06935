#pragma once

// The interface of a tracking hardware: one object per kind of tracking unit. It lists what it
// can do, makes the per-vehicle settings, runs actions on a connected device, and reports back to
// its host through seven callbacks, each a plain function with a context pointer. A callback
// that is not installed makes its report a no-op (a question gets its default answer).

#include "common/rovenna_export.h"
#include "common/tm_point.h"
#include "common/version.h"
#include "device/a_device.h"
#include "tracking_hardware/tracking_hardware_action.h"
#include "vhl/vhl_data.h"

#include <list>
#include <string>
#include <vector>

namespace beacon {
class ROperator;
class RWBOperator;
} // namespace beacon

namespace vehicles {
class Vehicle;
struct VehiclePropertyDefinition;
} // namespace vehicles

namespace thd {

// Per-vehicle settings of a hardware, stored under the vehicle's element of the vehicles file.
class ROVENNA_EXPORT ATrackingHardwareSettings {
public:
    virtual ~ATrackingHardwareSettings();
    // Unit-side geofence; the base hardware has none and answers false.
    virtual bool setGeofenceParameters(const TmPoint<int>& centre, unsigned radius);
    virtual bool removeGeofenceParameters();
    virtual bool geofenceParameters(TmPoint<int>& centre, unsigned& radius);
    virtual bool read(beacon::ROperator& reader) = 0;
    virtual bool write(beacon::RWBOperator& writer) const = 0;
};

class ROVENNA_EXPORT ATrackingHardware {
public:
    using ConnectionTerminalMessageFn = void (*)(const VehicleAction&, const std::wstring& message,
                                                 bool rewriteLastMessage, void* context);
    using ConnectionTerminalErrorFn = void (*)(const VehicleAction&, const std::wstring& message, void* context);
    using MessageFn = void (*)(const std::wstring& message, bool warning, void* context);
    using QuestionUserFn = bool (*)(const std::wstring& question, bool defaultAnswer, void* context);
    using NewVhlDataFn = void (*)(vehicles::Vehicle&, const vhl::VhlData& position, unsigned count, bool scheduled,
                                  void* context);
    using NewVhlDataManyVehiclesFn = void (*)(vehicles::Vehicle&, const std::vector<vhl::VhlData>& positions,
                                              unsigned count, bool scheduled, void* context);
    using ActionStatusAdditionalInfoChangedFn = void (*)(const VehicleAction&, void* context);

    ATrackingHardware();
    // Copies the language, the definitions and the installed callbacks with their contexts.
    ATrackingHardware(const ATrackingHardware& other);
    ATrackingHardware& operator=(const ATrackingHardware& other);
    virtual ~ATrackingHardware();

    virtual std::wstring name() const = 0;
    // Null: the hardware keeps no per-vehicle settings. The caller owns the result.
    virtual ATrackingHardwareSettings* createHardwareSettings() const;
    virtual bool isVirtualHardware() const;
    virtual bool supportsCOMConnection() const;
    virtual bool supportsModemConnection() const;
    virtual bool supportsTcpIpConnection() const;
    virtual std::list<vehicles::VehiclePropertyDefinition> hardwareVehiclePropertiesDefinitions() const;
    virtual bool devicePostConnect(device::ADevice& device, device::ADevice::DeviceIoParams* params);
    virtual void deviceStayOnline(device::ADevice& device);
    // GUI thread, before a batch is queued; false cancels the whole batch.
    virtual bool actionsPrepare(std::vector<VehicleAction*> actions);
    // GUI thread, after an action finished: a follow-up definition the caller deletes, or null.
    virtual const TrackingHardwareActionDefinition* actionFinalize(VehicleAction& action);
    virtual bool actionPreExecute(VehicleAction& action, device::ADevice& device);
    virtual void actionExecute(VehicleAction& action, device::ADevice& device) = 0;
    virtual void actionPostExecute(VehicleAction& action, device::ADevice& device);
    virtual bool readAndProcessData(device::ADevice& device, const VehicleActions& executing);

    void setLanguage(const std::string& language);
    std::string language() const;

    void setConnectionTerminalMessageFn(ConnectionTerminalMessageFn fn, void* context);
    void setConnectionTerminalErrorFn(ConnectionTerminalErrorFn fn, void* context);
    void setMessageFn(MessageFn fn, void* context);
    void setQuestionUserFn(QuestionUserFn fn, void* context);
    void setNewVhlDataFn(NewVhlDataFn fn, void* context);
    void setNewVhlDataManyVehiclesFn(NewVhlDataManyVehiclesFn fn, void* context);
    void setActionStatusAdditionalInfoChangedFn(ActionStatusAdditionalInfoChangedFn fn, void* context);

    // The public definitions offered for a unit of that firmware version, in menu order. With an
    // unknown (not valid) version only definitions without a version range remain.
    std::vector<TrackingHardwareActionDefinition> actionsDefinitions(const velm::Version& firmwareVersion) const;
    // The first definition with that id, or null.
    const TrackingHardwareActionDefinition* actionDefinition(const std::string& id) const;

protected:
    void connectionTerminalMessage(const VehicleAction& action, const std::wstring& text, bool rewriteLastMessage);
    void connectionTerminalMessage(const VehicleAction& action, const std::string& text, bool rewriteLastMessage);
    void connectionTerminalMessage(const VehicleAction& action, const char* bytes, unsigned length,
                                   bool rewriteLastMessage);
    void connectionTerminalError(const VehicleAction& action, const std::wstring& text);
    void connectionTerminalError(const VehicleAction& action, const std::string& text);
    void connectionTerminalError(const VehicleAction& action, const char* bytes, unsigned length);
    void message(const std::wstring& text, bool warning);
    bool questionUser(const std::wstring& text, bool defaultAnswer);
    void newVhlData(vehicles::Vehicle& vehicle, const vhl::VhlData& position, unsigned count, bool scheduled);
    void newVhlData(vehicles::Vehicle& vehicle, const std::vector<vhl::VhlData>& positions, unsigned count,
                    bool scheduled);
    void actionStatusAdditionalInfoChanged(const VehicleAction& action);

    std::string m_language;
    // Filled by the derived constructor, in menu order.
    std::vector<TrackingHardwareActionDefinition> m_actionsDefinitions;

private:
    template <class Fn> struct Callback {
        Fn fn = nullptr;
        void* context = nullptr;
    };

    Callback<ConnectionTerminalMessageFn> m_connectionTerminalMessage;
    Callback<ConnectionTerminalErrorFn> m_connectionTerminalError;
    Callback<MessageFn> m_message;
    Callback<QuestionUserFn> m_questionUser;
    Callback<NewVhlDataFn> m_newVhlData;
    Callback<NewVhlDataManyVehiclesFn> m_newVhlDataManyVehicles;
    Callback<ActionStatusAdditionalInfoChangedFn> m_actionStatusAdditionalInfoChanged;
};

} // namespace thd

// The pair that every tracking-hardware plug-in exports (the built-in unit's from thdQtVelm).
// destroyTHDClass ignores null.
extern "C" {
ROVENNA_EXPORT thd::ATrackingHardware* createTHDClass();
ROVENNA_EXPORT void destroyTHDClass(thd::ATrackingHardware* hardware);
}
