#pragma once

#include <QString>

// The photos the photo benchmarks read: one file per benchmark candidate,
// named by the candidate's ID number, as an exam authority sends them:
// 900 × 1200 pixel portraits with detail and sensor noise (so a JPEG codec
// has real work), mostly JPEG, one in seven stored sideways with an EXIF
// orientation tag (as a phone held upright saves it), one in ten PNG.
// The folder is written once under a temporary name, renamed when whole,
// and reused while it is there.
namespace benchphotos {

inline constexpr int kWidth = 900;
inline constexpr int kHeight = 1200;

bool ensurePhotos(const QString& folder, long long candidates);

}  // namespace benchphotos
