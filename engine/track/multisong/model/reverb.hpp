#pragma once
// A named reverb setting that layer effects refer to by name.

namespace track::multisong {

struct ReverbPreset {
    float room_size = 0.5f;
    float decay = 0.7f;
    float mix = 0.4f;
    float predelay = 0.01f;  // seconds

    bool operator==(const ReverbPreset&) const = default;
};

}  // namespace track::multisong
