/*
 * Reads a receiver log sentence by sentence into history records, then sorts them and drops
 * repeated seconds, so that the result can be handed to `writeHistory`. A log that cannot be
 * opened gives an empty result, just like one without a usable fix.
 */
#include "tests/plugins/tracker/nmea_history.h"

#include "device/file_device.h"
#include "protocol/protocol_nmea.h"

#include <algorithm>

namespace tracker_test {

std::vector<vhl::VhlData> nmeaRecords(const std::filesystem::path& log, int shiftSeconds, unsigned input1,
                                      unsigned input2)
{
    std::vector<vhl::VhlData> out;
    device::FileDevice file;
    device::FileIoParams params;
    params.fileName = log.wstring();
    if (!file.connect(&params))
        return out;
    protocol::ProtocolNmea reader(&file, true);
    const unsigned length = file.fileLength();
    gps::GpsData fix;
    // Every read takes at least a line or the file's last bytes.
    for (unsigned reads = 0; reads <= length + 1; ++reads) {
        if (!reader.readGPSPosition(fix, nullptr, nullptr, false)) {
            // A failed read ends the loop only at the file's end; anywhere else it is just a
            // sentence without a position, and reading goes on.
            if (file.filePosition() == length)
                break;
            continue;
        }
        if (!fix.coordinateValid() || !fix.dateValid() || !fix.timeValid())
            continue;
        // The shift is applied to date and time together, so it can cross midnight: 23:59:50 moved
        // by 20 becomes 00:00:10 of the next day.
        const velm::DateTime moment = velm::DateTime(fix.date(), fix.time()) + shiftSeconds;
        vhl::VhlData record(fix, 0);
        record.setDate(moment.date());
        record.setTime(moment.time());
        record.setStatusField(vhl::VhlData::StatusValidity, 1);
        record.setStatusField(vhl::VhlData::StatusInput1, input1);
        record.setStatusField(vhl::VhlData::StatusInput2, input2);
        out.push_back(record);
    }
    // Receivers repeat a second in several sentences, and not always in order; the history keeps
    // one record a second, in time order.
    const auto moment = [](const vhl::VhlData& record) { return velm::DateTime(record.date(), record.time()); };
    // `std::unique` removes only neighbours, so sorting must come first; being stable, it lets the
    // fix read first win within a second. Seconds read as 10, 12, 11, 11 become 10, 11, 12.
    std::stable_sort(out.begin(), out.end(), [&](const auto& a, const auto& b) { return moment(a) < moment(b); });
    out.erase(std::unique(out.begin(), out.end(), [&](const auto& a, const auto& b) { return moment(a) == moment(b); }),
              out.end());
    return out;
}

bool writeHistory(vehicles::Vehicle& vehicle, const std::vector<vhl::VhlData>& records)
{
    // Nothing is merged when the vehicle refuses the records.
    return vehicle.newVhlData(records) && vehicle.mergeNewVhlData();
}

} // namespace tracker_test
