#pragma once

// The picture that marks a finished entry of the tracker's output docks (a click on it deletes
// the entry): "delete.png" of the program's picture folder, or a drawn red cross without one.

#include <QPixmap>

namespace tracker {

class TrackerSubsystem;

QPixmap finishedEntryPicture(TrackerSubsystem& subsystem);

} // namespace tracker
