#pragma once
// An App whose sound system plays into an output without a device, which the test pulls itself.

#include <memory>

#include "app/app.hpp"
#include "engine/system/offline_output.hpp"
#include "platform/resample/variable_resampler.hpp"

namespace app::testing {

struct OfflineApp {
    std::unique_ptr<App> app;
    engine::system::OfflineOutput* output = nullptr;  // owned by the app's sound system
};

inline OfflineApp app_with_offline_output() {
    auto device = std::make_unique<engine::system::OfflineOutput>(44100, 2);
    OfflineApp made;
    made.output = device.get();
    engine::system::SoundSystem sound(
        [&]() -> std::expected<std::unique_ptr<engine::system::OutputDevice>, common::TextError> {
            return std::move(device);
        },
        platform::resample::converters());
    made.app = std::make_unique<App>(std::move(sound));
    return made;
}

}  // namespace app::testing
