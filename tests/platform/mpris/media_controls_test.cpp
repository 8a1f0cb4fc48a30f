// The bus adapter against a private session bus of its own (GIO's test bus), driven by a client
// connection as a desktop's media controls would: methods and property writes arrive as
// commands, published states are read back and signalled.

#include "platform/mpris/media_controls.hpp"

#include <gio/gio.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace platform::mpris {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

// The well-known name the adapter is expected to own when it is free. It ends in the first string
// of the identity below, so the two have to change together.
constexpr const char* bus_name = "org.mpris.MediaPlayer2.tallowhorn";
constexpr const char* path = "/org/mpris/MediaPlayer2";
constexpr const char* player = "org.mpris.MediaPlayer2.Player";

Identity tallowhorn() {
    return {"tallowhorn", "Tallowhorn", "tallowhorn", {"text/x-tallowhorn-track", "audio/midi"}};
}

// Turns the main context of the test's thread until `done` or five seconds have passed.
bool wait_for(const std::function<bool()>& done) {
    // The steady clock keeps the limit independent of changes to the system time.
    const auto until = std::chrono::steady_clock::now() + 5s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        // Handles everything already waiting without blocking, then sleeps briefly so that the
        // loop does not spin. The signal callbacks of listen() run inside this call, on the test's
        // own thread, so the vectors they fill need no lock.
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// Lets a unique_ptr drop one reference of a GVariant. The deleter is not called for a null
// pointer, so an empty Variant is fine.
struct VariantDeleter {
    void operator()(GVariant* v) const { g_variant_unref(v); }
};
using Variant = std::unique_ptr<GVariant, VariantDeleter>;

// Only borrows the value. FALSE leaves out the type at the top level, but GLib still annotates
// values nested in a variant where the text alone would be ambiguous, so a 64-bit length inside a
// dictionary prints as <int64 60000000>. The text belongs to GLib's allocator and is copied before
// it is freed.
std::string printed(GVariant* value) {
    gchar* text = g_variant_print(value, FALSE);
    std::string out = text;
    g_free(text);
    return out;
}

// Commands as the handler saw them, in order, printed for comparison.
class Received {
public:
    // The returned handler keeps a pointer to this object, so the object must outlive the adapter
    // that holds the handler. The lock allows the handler to run on a different thread from the
    // one that compares the results.
    MediaControls::CommandHandler handler() {
        return [this](Command command) {
            std::lock_guard lock(mutex_);
            seen_.push_back(describe(command));
        };
    }
    // Hands out a copy made under the lock, so a comparison works on a list that cannot change
    // meanwhile.
    std::vector<std::string> seen() const {
        std::lock_guard lock(mutex_);
        return seen_;
    }
    std::size_t count() const { return seen().size(); }

    static std::string describe(const Command& command) {
        // One overload for each kind of command: std::visit does not compile if an alternative has
        // none, so a new command has to be given a text here. Numbers go through std::to_string,
        // which prints doubles with six decimals: a volume of 0.5 becomes "SetVolume 0.500000".
        struct Describe {
            std::string operator()(const command::Play&) const { return "Play"; }
            std::string operator()(const command::Pause&) const { return "Pause"; }
            std::string operator()(const command::PlayPause&) const { return "PlayPause"; }
            std::string operator()(const command::Stop&) const { return "Stop"; }
            std::string operator()(const command::Next&) const { return "Next"; }
            std::string operator()(const command::Previous&) const { return "Previous"; }
            std::string operator()(const command::Seek& c) const {
                return "Seek " + std::to_string(c.offset_us);
            }
            std::string operator()(const command::SetPosition& c) const {
                return "SetPosition " + c.track_id + " " + std::to_string(c.position_us);
            }
            std::string operator()(const command::SetVolume& c) const {
                return "SetVolume " + std::to_string(c.volume);
            }
            std::string operator()(const command::SetRate& c) const {
                return "SetRate " + std::to_string(c.rate);
            }
            std::string operator()(const command::SetShuffle& c) const {
                return std::string("SetShuffle ") + (c.on ? "on" : "off");
            }
            std::string operator()(const command::Open& c) const {
                return "Open " + c.path.string();
            }
            std::string operator()(const command::Raise&) const { return "Raise"; }
            std::string operator()(const command::Quit&) const { return "Quit"; }
        };
        return std::visit(Describe{}, command);
    }

private:
    // Mutable so that the const readers can lock it too.
    mutable std::mutex mutex_;
    std::vector<std::string> seen_;
};

// One private bus for the whole suite: the session connection GIO keeps per process lives as
// long as the bus does.
class MediaControlsOnBus : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Without the daemon bus_ stays null, and SetUp skips each test instead of failing it.
        if (g_find_program_in_path("dbus-daemon") == nullptr) return;
        bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
        // Besides starting the daemon, this puts its address into the environment of the process,
        // which is how the adapter finds the private bus as its session bus. It therefore has to
        // come before the first adapter starts.
        g_test_dbus_up(bus_);
    }
    static void TearDownTestSuite() {
        if (bus_ == nullptr) return;
        g_test_dbus_down(bus_);
        g_object_unref(bus_);
        bus_ = nullptr;
    }

    void SetUp() override {
        // A skip here leaves out the test body, but TearDown still runs, with client_ still null.
        if (bus_ == nullptr) GTEST_SKIP() << "dbus-daemon is not installed: no private bus";
        // A connection separate from the shared session connection, so the client is another peer
        // on the bus, with a unique name of its own. The message bus flag makes GIO send the
        // greeting that a bus expects before other messages.
        client_ = g_dbus_connection_new_for_address_sync(
            g_test_dbus_get_bus_address(bus_),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        ASSERT_NE(client_, nullptr);
    }
    void TearDown() override {
        // The adapter goes first, while the client and the command recorder still exist. The
        // subscriptions end before their connection closes, and the vectors they write into live
        // until the fixture itself is destroyed.
        controls_.reset();
        if (client_ != nullptr) {
            for (guint id : subscriptions_) g_dbus_connection_signal_unsubscribe(client_, id);
            g_dbus_connection_close_sync(client_, nullptr, nullptr);
            g_object_unref(client_);
        }
    }

    // Starts the adapter and waits until it owns its name.
    void start() {
        controls_ = MediaControls::start(tallowhorn(), received_.handler());
        // Owning the name is not immediate, and the client addresses the adapter by that name, so
        // a call made before this wait could find nobody there.
        ASSERT_TRUE(wait_for([&] { return controls_->owned_name().has_value(); }));
    }

    // A method call; the error text when it fails.
    std::string call(const char* interface, const char* method, GVariant* parameters = nullptr) {
        GError* error = nullptr;
        // A floating parameters value, fresh from g_variant_new, is consumed by this call, so
        // callers pass one in and do not release it. The call blocks until the reply or for at
        // most 5000 ms, and an empty result means success.
        GVariant* reply =
            g_dbus_connection_call_sync(client_, bus_name, path, interface, method, parameters,
                                        nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
        if (reply != nullptr) g_variant_unref(reply);
        if (error == nullptr) return {};
        std::string text = error->message;
        g_error_free(error);
        return text;
    }

    // Reads through the standard Properties interface, whose reply wraps the value in a variant.
    // Failure is recorded against the running test and gives null, so a caller that uses the value
    // directly has to check it first.
    Variant get(const char* interface, const char* property) {
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_sync(
            client_, bus_name, path, "org.freedesktop.DBus.Properties", "Get",
            g_variant_new("(ss)", interface, property), G_VARIANT_TYPE("(v)"),
            G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
        if (reply == nullptr) {
            ADD_FAILURE() << property << ": " << error->message;
            g_error_free(error);
            return nullptr;
        }
        GVariant* value = nullptr;
        // Unpacking gives a new reference to the inner value, so the reply can be released while
        // the result stays valid.
        g_variant_get(reply, "(v)", &value);
        g_variant_unref(reply);
        return Variant(value);
    }

    std::string get_text(const char* interface, const char* property) {
        Variant value = get(interface, property);
        // A failed read gives a text that no expected value equals, so the comparison fails
        // without touching a null pointer.
        return value ? printed(value.get()) : std::string("(none)");
    }

    // The error text of a property write; empty when it was taken.
    std::string set(const char* property, GVariant* value) {
        // The value is boxed as a variant and, when floating, taken over by the tuple. The
        // interface is fixed to the player's because the writes tested here are all to its
        // properties.
        return call("org.freedesktop.DBus.Properties", "Set",
                    g_variant_new("(ssv)", player, property, value));
    }

    // Collects the signals of one member from the adapter's object, printed.
    std::vector<std::string>& listen(const char* interface, const char* member) {
        // Each list has its own allocation because the subscription keeps its address and the
        // caller a reference. Held directly in signals_, the lists would move when a second
        // listen() made the outer vector grow.
        auto& into = *signals_.emplace_back(std::make_unique<std::vector<std::string>>());
        subscriptions_.push_back(g_dbus_connection_signal_subscribe(
            client_, nullptr, interface, member, path, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
            [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
               GVariant* parameters, gpointer data) {
                static_cast<std::vector<std::string>*>(data)->push_back(printed(parameters));
            },
            &into, nullptr));
        // The match rule reaches the bus before any later call of ours does.
        call("org.freedesktop.DBus.Peer", "Ping");
        return into;
    }

    // Waits until the adapter has taken every state published so far: a property read is
    // answered on the bus thread after the flush that was queued before it.
    // Signals sent before the read are then waiting in the test's main context: they are taken.
    void settle() {
        get(player, "PlaybackStatus");
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
    }

    // Declared before controls_ and so destroyed after it: the adapter's handler points into this
    // object.
    Received received_;
    std::unique_ptr<MediaControls> controls_;
    GDBusConnection* client_ = nullptr;
    std::vector<guint> subscriptions_;
    std::vector<std::unique_ptr<std::vector<std::string>>> signals_;

    // Shared by the tests of the suite, while the client and the adapter are made afresh for each
    // one.
    static GTestDBus* bus_;
};

GTestDBus* MediaControlsOnBus::bus_ = nullptr;

// Twelve seconds into a one-minute track. The file name has a space and a number sign so that the
// published URI must escape both, and can_go_previous is left out so that one ability reads back
// as false.
PlayerState playing_track() {
    PlayerState state;
    state.status = PlaybackStatus::playing;
    state.metadata.track_id = "/org/tallowhorn/track/7";
    state.metadata.length_us = 60'000'000;
    state.metadata.title = "Horn Call";
    state.metadata.artists = {"someone"};
    state.metadata.file = "/music/a b#1.track";
    state.position_us = 12'000'000;
    state.volume = 0.75;
    state.rate = 1.25;
    state.can_play = state.can_pause = state.can_seek = state.can_go_next = true;
    return state;
}

TEST_F(MediaControlsOnBus, TheRootInterfaceNamesThePlayer) {
    start();
    // With the bus to itself the adapter gets the plain name, without an instance suffix.
    EXPECT_EQ(controls_->owned_name(), bus_name);
    EXPECT_EQ(get_text("org.mpris.MediaPlayer2", "Identity"), "'Tallowhorn'");
    EXPECT_EQ(get_text("org.mpris.MediaPlayer2", "DesktopEntry"), "'tallowhorn'");
    EXPECT_EQ(get_text("org.mpris.MediaPlayer2", "CanQuit"), "true");
    EXPECT_EQ(get_text("org.mpris.MediaPlayer2", "CanRaise"), "true");
    EXPECT_EQ(get_text("org.mpris.MediaPlayer2", "HasTrackList"), "false");
    EXPECT_EQ(get_text("org.mpris.MediaPlayer2", "SupportedUriSchemes"), "['file']");
    EXPECT_EQ(get_text("org.mpris.MediaPlayer2", "SupportedMimeTypes"),
              "['text/x-tallowhorn-track', 'audio/midi']");
}

TEST_F(MediaControlsOnBus, MethodsArriveAsCommandsInTheirOrder) {
    start();
    struct Case {
        const char* interface;
        const char* method;
        // Floating values that the call consumes, so the table can be walked only once.
        GVariant* parameters;
        const char* command;
    };
    const char* root = "org.mpris.MediaPlayer2";
    // Seek carries a signed offset, so -5000000 asks for five seconds back, while SetPosition
    // carries a track and an absolute place in it. The URI arrives decoded as a path: a%20b
    // becomes "a b".
    const Case cases[] = {
        {player, "Play", nullptr, "Play"},
        {player, "Pause", nullptr, "Pause"},
        {player, "PlayPause", nullptr, "PlayPause"},
        {player, "Stop", nullptr, "Stop"},
        {player, "Next", nullptr, "Next"},
        {player, "Previous", nullptr, "Previous"},
        {player, "Seek", g_variant_new("(x)", gint64{-5'000'000}), "Seek -5000000"},
        {player, "Seek", g_variant_new("(x)", gint64{30'000'000}), "Seek 30000000"},
        {player, "SetPosition",
         g_variant_new("(ox)", "/org/tallowhorn/track/3", gint64{12'500'000}),
         "SetPosition /org/tallowhorn/track/3 12500000"},
        {player, "OpenUri", g_variant_new("(s)", "file:///tmp/a%20b.track"), "Open /tmp/a b.track"},
        {root, "Raise", nullptr, "Raise"},
        {root, "Quit", nullptr, "Quit"},
    };
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        EXPECT_EQ(call(c.interface, c.method, c.parameters), "") << c.method;
        expected.emplace_back(c.command);
    }
    // Compared without waiting: each call has had its reply by now, so the test also requires that
    // the handler runs before the reply is sent.
    EXPECT_EQ(received_.seen(), expected);
}

TEST_F(MediaControlsOnBus, AUriThatIsNotALocalFileIsRefused) {
    start();
    // A well-formed URI of another scheme and a text that is no URI give the same error, and
    // neither reaches the handler.
    EXPECT_THAT(call(player, "OpenUri", g_variant_new("(s)", "https://example.org/a.track")),
                ::testing::HasSubstr("only local file URIs can be opened"));
    EXPECT_THAT(call(player, "OpenUri", g_variant_new("(s)", "no uri at all")),
                ::testing::HasSubstr("only local file URIs can be opened"));
    EXPECT_THAT(received_.seen(), IsEmpty());
}

TEST_F(MediaControlsOnBus, PropertyWritesArriveLimitedOrNotAtAll) {
    start();
    struct Case {
        const char* property;
        GVariant* value;
        const char* command;  // none: nothing arrives
    };
    // Volume is held to 0 to 1 and rate to 0.25 to 4, so 1.7 arrives as 1 and 10 as 4. A rate of 0
    // is not raised to the minimum but becomes Pause, and a negative one is dropped.
    const Case cases[] = {
        {"Volume", g_variant_new_double(0.5), "SetVolume 0.500000"},
        {"Volume", g_variant_new_double(1.7), "SetVolume 1.000000"},
        {"Volume", g_variant_new_double(-0.3), "SetVolume 0.000000"},
        {"Rate", g_variant_new_double(2.0), "SetRate 2.000000"},
        {"Rate", g_variant_new_double(10.0), "SetRate 4.000000"},
        {"Rate", g_variant_new_double(0.1), "SetRate 0.250000"},
        {"Rate", g_variant_new_double(0.0), "Pause"},
        {"Rate", g_variant_new_double(-1.0), nullptr},
        {"Shuffle", g_variant_new_boolean(TRUE), "SetShuffle on"},
        {"Shuffle", g_variant_new_boolean(FALSE), "SetShuffle off"},
    };
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        // The write succeeds even where the value is limited or dropped: the client sees no error.
        EXPECT_EQ(set(c.property, c.value), "") << c.property;
        // A dropped write adds nothing to the list, so a command that did arrive for it would make
        // the comparison fail.
        if (c.command != nullptr) expected.emplace_back(c.command);
    }
    EXPECT_EQ(received_.seen(), expected);
}

TEST_F(MediaControlsOnBus, ReadOnlyPropertiesRefuseWrites) {
    start();
    for (const char* property : {"PlaybackStatus", "Position", "CanSeek", "MinimumRate"})
        EXPECT_NE(set(property, g_variant_new_string("x")), "") << property;
    // Volume can be written, so here only the type stands in the way, and the refusal has to come
    // before any command is made.
    EXPECT_NE(set("Volume", g_variant_new_string("loud")), "");  // of the wrong type
    EXPECT_THAT(received_.seen(), IsEmpty());
}

TEST_F(MediaControlsOnBus, BeforeAnyStateNothingIsLoaded) {
    start();
    EXPECT_EQ(get_text(player, "PlaybackStatus"), "'Stopped'");
    // With no track the metadata is not empty: it holds the id that the MPRIS interface reserves
    // for "no track", and no other entry.
    EXPECT_EQ(get_text(player, "Metadata"),
              "{'mpris:trackid': <objectpath '/org/mpris/MediaPlayer2/TrackList/NoTrack'>}");
    EXPECT_EQ(get_text(player, "Position"), "0");
    EXPECT_EQ(get_text(player, "CanPlay"), "false");
    EXPECT_EQ(get_text(player, "CanControl"), "true");
    EXPECT_EQ(get_text(player, "MinimumRate"), "0.25");
    EXPECT_EQ(get_text(player, "MaximumRate"), "4.0");
}

TEST_F(MediaControlsOnBus, APublishedStateIsReadBack) {
    start();
    PlayerState state = playing_track();
    // While playing, the position would move between publishing and reading, and the exact
    // comparison below could not hold.
    state.status = PlaybackStatus::paused;  // the position stands still
    controls_->publish(state);
    settle();
    EXPECT_EQ(get_text(player, "PlaybackStatus"), "'Paused'");
    // The order of the entries is part of the comparison. In the URI the space becomes %20 and the
    // number sign %23, while the slashes stay.
    EXPECT_EQ(get_text(player, "Metadata"),
              "{'mpris:trackid': <objectpath '/org/tallowhorn/track/7'>, 'mpris:length': <int64 "
              "60000000>, 'xesam:title': <'Horn Call'>, 'xesam:artist': <['someone']>, "
              "'xesam:url': <'file:///music/a%20b%231.track'>}");
    EXPECT_EQ(get_text(player, "Position"), "12000000");
    EXPECT_EQ(get_text(player, "Volume"), "0.75");
    EXPECT_EQ(get_text(player, "Rate"), "1.25");
    EXPECT_EQ(get_text(player, "Shuffle"), "false");
    EXPECT_EQ(get_text(player, "CanPlay"), "true");
    EXPECT_EQ(get_text(player, "CanPause"), "true");
    EXPECT_EQ(get_text(player, "CanSeek"), "true");
    EXPECT_EQ(get_text(player, "CanGoNext"), "true");
    EXPECT_EQ(get_text(player, "CanGoPrevious"), "false");
}

TEST_F(MediaControlsOnBus, ThePositionRunsOnAtTheRateBetweenStates) {
    start();
    PlayerState state = playing_track();
    state.rate = 2.0;
    // Taken before publishing, and the end time after the read, so the measured span is at least
    // as long as the one the adapter can have counted.
    const auto published = std::chrono::steady_clock::now();
    controls_->publish(state);
    std::this_thread::sleep_for(300ms);
    Variant position = get(player, "Position");
    const auto waited = std::chrono::steady_clock::now() - published;
    ASSERT_TRUE(position);
    const gint64 at = g_variant_get_int64(position.get());
    // The sleep alone gives the lower bound: 300 ms at rate 2 are 600000 µs, so at least 12600000.
    // The measured span gives the upper one: if it were 310 ms, at most 12620000. A slow machine
    // widens the range instead of failing the test.
    EXPECT_GE(at, 12'000'000 + 2 * 300'000);
    EXPECT_LE(
        at, 12'000'000 + 2 * std::chrono::duration_cast<std::chrono::microseconds>(waited).count());
    // 10 ms of track are left, and 100 ms at rate 2 would run 200 ms further, to 60190000, so the
    // answer has to be cut to the length.
    state.position_us = 59'990'000;  // near the end it stops at the length
    controls_->publish(state);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(get_text(player, "Position"), "60000000");
}

TEST_F(MediaControlsOnBus, ChangesAreSignalledOnceWithTheirNewValues) {
    start();
    // Both subscriptions are in place before the first state is published, since a signal sent
    // earlier would not be delivered to them.
    std::vector<std::string>& changes =
        listen("org.freedesktop.DBus.Properties", "PropertiesChanged");
    std::vector<std::string>& seeks = listen(player, "Seeked");
    PlayerState state = playing_track();
    controls_->publish(state);
    ASSERT_TRUE(wait_for([&] { return changes.size() == 1; }));
    EXPECT_THAT(changes[0], ::testing::StartsWith("('org.mpris.MediaPlayer2.Player', {"));
    for (const char* key : {"'PlaybackStatus': <'Playing'>", "'Volume': <0.75>", "'Rate': <1.25>",
                            "'CanGoNext': <true>", "'xesam:title': <'Horn Call'>"})
        EXPECT_THAT(changes[0], ::testing::HasSubstr(key));
    // The position is left out of the signal: it moves all the time, and clients read it or listen
    // for Seeked.
    EXPECT_THAT(changes[0], ::testing::Not(::testing::HasSubstr("Position")));

    controls_->publish(state);     // unchanged: nothing
    state.position_us += 100'000;  // the run of the position: nothing either
    controls_->publish(state);
    state.volume = 0.5;
    state.shuffle = true;
    controls_->publish(state);
    // A signal for either of the two quiet states would take the second place in the list, and the
    // exact comparison below would fail.
    ASSERT_TRUE(wait_for([&] { return changes.size() == 2; }));
    // Only the two changed properties are there, with their values. The empty list at the end is
    // for properties announced as changed without a value.
    EXPECT_EQ(changes[1],
              "('org.mpris.MediaPlayer2.Player', {'Volume': <0.5>, 'Shuffle': <true>}, [])");
    // An unwanted Seeked may still be on its way; it has to be taken in before the list can be
    // called empty.
    settle();
    EXPECT_THAT(seeks, IsEmpty());
}

TEST_F(MediaControlsOnBus, JumpsOfThePositionAreSignalledAsSeeked) {
    start();
    std::vector<std::string>& seeks = listen(player, "Seeked");
    PlayerState state = playing_track();
    controls_->publish(state);
    settle();  // taken apart from the next, which would otherwise be news of a new track
    // The count, not the distance, marks a seek, so the publisher raises it together with the new
    // position.
    state.seeks += 1;
    state.position_us = 30'000'000;
    controls_->publish(state);
    ASSERT_TRUE(wait_for([&] { return seeks.size() == 1; }));
    EXPECT_EQ(seeks[0], "(30000000,)");
    // From 30 s to 1 s with the seek count unchanged: the backward step alone has to be enough.
    state.position_us = 1'000'000;  // back without a seek: the song looped
    controls_->publish(state);
    ASSERT_TRUE(wait_for([&] { return seeks.size() == 2; }));
    EXPECT_EQ(seeks[1], "(1000000,)");
    // The seek count goes up and the position falls to 0, each of which would be a jump within one
    // track; the new track id outweighs both.
    state.metadata.track_id = "/org/tallowhorn/track/8";  // another track is not a jump
    state.position_us = 0;
    state.seeks += 1;
    controls_->publish(state);
    settle();
    EXPECT_EQ(seeks.size(), 2u);
}

TEST_F(MediaControlsOnBus, WhenAnotherProgramHoldsTheNameThePlayerTakesAnInstanceName) {
    GError* error = nullptr;
    // The client itself plays the other program. It has to take the name before start(), so that
    // the adapter finds it in use.
    GVariant* reply = g_dbus_connection_call_sync(
        client_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", bus_name, 4u /* do not queue */),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    ASSERT_NE(reply, nullptr) << error->message;
    g_variant_unref(reply);
    start();
    // The adapter runs in the test's process, so its suffix has the same process id: for 4242 the
    // name ends in ".instance4242".
    EXPECT_EQ(controls_->owned_name(),
              std::string(bus_name) + ".instance" + std::to_string(::getpid()));
    // Handed back before the next test's player asks for it.
    reply = g_dbus_connection_call_sync(client_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                        "org.freedesktop.DBus", "ReleaseName",
                                        g_variant_new("(s)", bus_name), G_VARIANT_TYPE("(u)"),
                                        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (reply != nullptr) g_variant_unref(reply);
}

TEST_F(MediaControlsOnBus, NoCommandArrivesOnceTheAdapterIsGone) {
    start();
    // Destroying the adapter must also give up its name, or the call below could still find an
    // owner.
    controls_.reset();
    EXPECT_NE(call(player, "Play"), "");  // nobody serves the name any more
    EXPECT_THAT(received_.seen(), IsEmpty());
}

// Without a session bus the adapter serves nothing, says nothing and still takes states. Run in a
// process of its own: GIO keeps one session connection per process.
TEST(MediaControlsWithoutBusDeathTest, GoesOnQuietly) {
    // This style runs the test binary anew for the child instead of only forking, so the child
    // starts without the threads and the session connection that earlier tests may have left in
    // this process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child reports through its exit code: 0 if after 200 ms there is neither a name nor a
    // command. The last matcher looks at its error output, where a single warning would fail the
    // test. The address is set before the adapter starts, as GIO reads it when it connects.
    EXPECT_EXIT(
        {
            ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tallowhorn-bus", 1);
            Received received;
            auto controls = MediaControls::start(tallowhorn(), received.handler());
            controls->publish(playing_track());
            std::this_thread::sleep_for(200ms);
            const bool quiet = !controls->owned_name() && received.count() == 0;
            controls.reset();
            std::_Exit(quiet ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), IsEmpty());
}

}  // namespace
}  // namespace platform::mpris
