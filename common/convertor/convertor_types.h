#pragma once

// Values shared by the coordinate conversions.

namespace convertor {

// What a projector's chain can do: nothing (no chain), convert (a chain), or project geographic
// positions onto a plane.
enum Status : int { StatusNone = 0, StatusChain = 1, StatusProjection = 3 };

// The mask of the calculation-mode bits that selects the text form of coordinate texts.
enum CalculateMode : unsigned { CalculateTextForm = 48 };
// Text forms: bare numbers, short labels (the start value), long labels; 0 makes text
// conversions fail.
enum CalculateModeValue : unsigned { TextFormNone = 0, TextFormNumbers = 16, TextFormShort = 32, TextFormLong = 48 };

// Angle texts: thousandths of a second, degrees minutes seconds, degrees and decimal minutes,
// decimal degrees.
enum FormatAngle : int { AngleMilliseconds = 0, AngleDms = 1, AngleDmm = 2, AngleDegrees = 3 };
// Which hemisphere words an angle text takes.
enum FormatLatLon : int { AngleSigned = 0, AngleLongitude = 1, AngleLatitude = 2 };

} // namespace convertor

namespace convertor_private {

// Kinds of values that steps take and give.
enum Kind : int { KindGeographic = 1, KindPlanar = 2, KindText = 4 };

// Radians per thousandth of a second of arc (pi / 648000000), and back.
constexpr double kRadiansPerMillisecond = 4.84813681109536e-9;
constexpr double kMillisecondsPerRadian = 206264806.24709636;
constexpr double kRadiansPerDegree = 0.017453292519943295;

} // namespace convertor_private
