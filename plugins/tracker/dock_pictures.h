#pragma once

// Pictures of the tracker's screens that the program's resources may lack, drawn in their place.

#include <QPixmap>

namespace tracker {

class TrackerSubsystem;

// The picture that marks a finished entry of the tracker's output docks (a click on it deletes
// the entry): "delete.png" of the program's picture folder, or a drawn red cross without one.
QPixmap finishedEntryPicture(TrackerSubsystem& subsystem);

// A tracking unit sending its position, in a square of that many pixels.
QPixmap trackingUnitPicture(int size);

} // namespace tracker
