#pragma once
// Time labels of the progress row: whole minutes, a colon, two-digit seconds ("1:15", "60:00").

#include <string>

namespace app {

// The fraction of a second is dropped; negative and NaN read 0:00.
std::string format_time(double seconds);

}  // namespace app
