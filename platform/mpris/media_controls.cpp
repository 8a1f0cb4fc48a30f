/*
 * Connects a player to D-Bus through a GLib main loop on one dedicated thread. Incoming calls and
 * property writes become Command values for the handler, while property reads are answered from
 * the last published state with its position advanced by the time passed. In the other direction,
 * publish() stores a state under the mutex and queues a flush unless one is waiting; the flush
 * compares that state with the one last signalled and emits the differences. start() fills the
 * shared State before the thread exists, and the destructor stops the loop and joins the thread
 * before it releases the GLib objects.
 */
#include "platform/mpris/media_controls.hpp"

#include <gio/gio.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string_view>
#include <thread>

#include "platform/mpris/state_changes.hpp"
#include "platform/mpris/values.hpp"

namespace platform::mpris {
namespace {

constexpr const char* object_path = "/org/mpris/MediaPlayer2";
constexpr const char* root_interface = "org.mpris.MediaPlayer2";
constexpr const char* player_interface = "org.mpris.MediaPlayer2.Player";

// GDBus checks members, argument types and property access against this XML before it calls the
// vtable, so the handlers unpack arguments without testing their types. The names must match the
// strings compared in root_property, player_property, player_call and set_player_property. The
// annotation on Position tells clients to expect no PropertiesChanged for it.
constexpr const char* introspection = R"(<node>
  <interface name="org.mpris.MediaPlayer2">
    <method name="Raise"/>
    <method name="Quit"/>
    <property name="CanQuit" type="b" access="read"/>
    <property name="CanRaise" type="b" access="read"/>
    <property name="HasTrackList" type="b" access="read"/>
    <property name="Identity" type="s" access="read"/>
    <property name="DesktopEntry" type="s" access="read"/>
    <property name="SupportedUriSchemes" type="as" access="read"/>
    <property name="SupportedMimeTypes" type="as" access="read"/>
  </interface>
  <interface name="org.mpris.MediaPlayer2.Player">
    <method name="Next"/>
    <method name="Previous"/>
    <method name="Pause"/>
    <method name="PlayPause"/>
    <method name="Stop"/>
    <method name="Play"/>
    <method name="Seek">
      <arg direction="in" name="Offset" type="x"/>
    </method>
    <method name="SetPosition">
      <arg direction="in" name="TrackId" type="o"/>
      <arg direction="in" name="Position" type="x"/>
    </method>
    <method name="OpenUri">
      <arg direction="in" name="Uri" type="s"/>
    </method>
    <signal name="Seeked">
      <arg name="Position" type="x"/>
    </signal>
    <property name="PlaybackStatus" type="s" access="read"/>
    <property name="Rate" type="d" access="readwrite"/>
    <property name="Shuffle" type="b" access="readwrite"/>
    <property name="Metadata" type="a{sv}" access="read"/>
    <property name="Volume" type="d" access="readwrite"/>
    <property name="Position" type="x" access="read">
      <annotation name="org.freedesktop.DBus.Property.EmitsChangedSignal" value="false"/>
    </property>
    <property name="MinimumRate" type="d" access="read"/>
    <property name="MaximumRate" type="d" access="read"/>
    <property name="CanGoNext" type="b" access="read"/>
    <property name="CanGoPrevious" type="b" access="read"/>
    <property name="CanPlay" type="b" access="read"/>
    <property name="CanPause" type="b" access="read"/>
    <property name="CanSeek" type="b" access="read"/>
    <property name="CanControl" type="b" access="read"/>
  </interface>
</node>)";

using Clock = std::chrono::steady_clock;

// Returns a floating reference, which the builder or GDBus call that receives it takes over, so
// callers do not unref it. An empty list gives a valid empty array.
GVariant* string_list(const std::vector<std::string>& texts) {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("as"));
    for (const std::string& text : texts) g_variant_builder_add(&builder, "s", text.c_str());
    return g_variant_builder_end(&builder);
}

// Unknown entries are left out instead of being sent empty; the track id is present in every
// result.
GVariant* metadata_variant(const TrackMetadata& metadata) {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
    // g_variant_new_object_path requires a valid path, so an id such as "track 7", with a space
    // and no leading slash, is replaced by no_track.
    const char* id =
        g_variant_is_object_path(metadata.track_id.c_str()) ? metadata.track_id.c_str() : no_track;
    g_variant_builder_add(&builder, "{sv}", "mpris:trackid", g_variant_new_object_path(id));
    if (metadata.length_us)
        g_variant_builder_add(&builder, "{sv}", "mpris:length",
                              g_variant_new_int64(*metadata.length_us));
    if (metadata.title)
        g_variant_builder_add(&builder, "{sv}", "xesam:title",
                              g_variant_new_string(metadata.title->c_str()));
    if (!metadata.artists.empty())
        g_variant_builder_add(&builder, "{sv}", "xesam:artist", string_list(metadata.artists));
    if (metadata.file) {
        // A relative path has no file URI: the call returns null and the url is left out.
        if (gchar* uri = g_filename_to_uri(metadata.file->c_str(), nullptr, nullptr)) {
            g_variant_builder_add(&builder, "{sv}", "xesam:url", g_variant_new_string(uri));
            g_free(uri);
        }
    }
    return g_variant_builder_end(&builder);
}

}  // namespace

// Lives at a fixed heap address, because GLib callbacks hold it as a raw pointer. The identity and
// the handler are set before the thread starts and stay unchanged, so they are read without the
// mutex.
struct MediaControls::State {
    Identity identity;
    CommandHandler on_command;

    // Shared with the publishing thread.
    mutable std::mutex mutex;
    // Changes together with latest_at under the mutex: the position stored here is the one at that
    // moment, and pairing it with another time would give a wrong current position.
    PlayerState latest;
    Clock::time_point latest_at = Clock::now();
    // Set and cleared by the name callbacks on the bus thread, read by owned_name() from any
    // thread.
    std::optional<std::string> owned;
    // True while a flush is queued but has not begun, so further publishes need not queue another.
    std::atomic<bool> flush_pending{false};

    // The bus thread's own.
    GMainContext* context = nullptr;
    GMainLoop* loop = nullptr;
    GCancellable* cancellable = nullptr;
    GDBusNodeInfo* node = nullptr;
    // Null until the bus answers and again after teardown. It holds the reference that
    // g_bus_get_finish handed over.
    GDBusConnection* connection = nullptr;
    std::vector<guint> registrations;
    std::vector<guint> owners;
    // Limits the fallback to one attempt: losing the instance name as well does not start another.
    bool tried_instance_name = false;
    // The state clients were last told about, and the baseline for the next flush.
    PlayerState emitted;
    std::thread thread;

    std::string base_name() const { return "org.mpris.MediaPlayer2." + identity.bus_suffix; }

    void send(Command command) const {
        if (on_command) on_command(std::move(command));
    }

    // The latest state with its position run on to now.
    PlayerState current() const {
        // One lock covers both the copy and the elapsed time, so they belong to the same publish.
        // Callers must not hold the mutex, which is not recursive.
        std::lock_guard lock(mutex);
        PlayerState state = latest;
        state.position_us = position_after(latest, Clock::now() - latest_at);
        return state;
    }

    void run();
    void on_bus(GDBusConnection* bus);
    void own(const std::string& name);
    void flush();
    void emit_changes(const PlayerState& before, const PlayerState& after);

    GVariant* root_property(std::string_view name) const;
    GVariant* player_property(std::string_view name) const;
    void player_call(std::string_view method, GVariant* parameters,
                     GDBusMethodInvocation* invocation);
    bool set_player_property(std::string_view name, GVariant* value, GError** error);
};

namespace {

// The callbacks below run inside GLib's C frames on the bus thread, which nothing may unwind
// through: what they throw (only running out of memory can) becomes the call's error.
constexpr const char* no_memory = "org.freedesktop.DBus.Error.NoMemory";

void answer_call(const gchar* interface, const gchar* method, GVariant* parameters,
                 GDBusMethodInvocation* invocation, gpointer data);

void method_call(GDBusConnection*, const gchar*, const gchar*, const gchar* interface,
                 const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                 gpointer data) {
    // Each invocation needs exactly one answer, and answering consumes it. The answer is the last
    // step of answer_call, so if a step before it throws, the invocation is still open for this
    // error.
    try {
        answer_call(interface, method, parameters, invocation, data);
    } catch (...) {
        g_dbus_method_invocation_return_dbus_error(invocation, no_memory, "out of memory");
    }
}

void answer_call(const gchar* interface, const gchar* method, GVariant* parameters,
                 GDBusMethodInvocation* invocation, gpointer data) {
    auto* state = static_cast<MediaControls::State*>(data);
    if (std::string_view(interface) == root_interface) {
        const std::string_view name = method;
        if (name == "Raise")
            state->send(command::Raise{});
        else if (name == "Quit")
            state->send(command::Quit{});
        // A null value is the empty reply. It tells the client that the command was handed over,
        // not that the player has carried it out.
        g_dbus_method_invocation_return_value(invocation, nullptr);
        return;
    }
    state->player_call(method, parameters, invocation);
}

GVariant* get_property(GDBusConnection*, const gchar*, const gchar*, const gchar* interface,
                       const gchar* property, GError** error, gpointer data) {
    const auto* state = static_cast<const MediaControls::State*>(data);
    GVariant* value = nullptr;
    try {
        value = std::string_view(interface) == root_interface ? state->root_property(property)
                                                              : state->player_property(property);
    } catch (...) {
        g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_NO_MEMORY, "out of memory");
        return nullptr;
    }
    // GDBus expects either a value or an error, so a null from the lookups must not leave here
    // without one.
    if (value == nullptr)
        g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", property);
    return value;
}

gboolean set_property(GDBusConnection*, const gchar*, const gchar*, const gchar* interface,
                      const gchar* property, GVariant* value, GError** error, gpointer data) {
    auto* state = static_cast<MediaControls::State*>(data);
    // Every property of the root interface is read-only, so only the player interface goes
    // further.
    if (std::string_view(interface) != player_interface) {
        g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_PROPERTY_READ_ONLY, "%s is read-only",
                    property);
        return FALSE;
    }
    try {
        return state->set_player_property(property, value, error) ? TRUE : FALSE;
    } catch (...) {
        g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_NO_MEMORY, "out of memory");
        return FALSE;
    }
}

// One table serves both interfaces; the callbacks tell them apart by their interface argument and
// get the State as their data pointer.
const GDBusInterfaceVTable vtable = {method_call, get_property, set_property, {}};

}  // namespace

GVariant* MediaControls::State::root_property(std::string_view name) const {
    if (name == "CanQuit" || name == "CanRaise") return g_variant_new_boolean(TRUE);
    if (name == "HasTrackList") return g_variant_new_boolean(FALSE);
    if (name == "Identity") return g_variant_new_string(identity.identity.c_str());
    if (name == "DesktopEntry") return g_variant_new_string(identity.desktop_entry.c_str());
    // Must agree with OpenUri, which refuses whatever g_filename_from_uri cannot turn into a local
    // path.
    if (name == "SupportedUriSchemes") return string_list({"file"});
    if (name == "SupportedMimeTypes") return string_list(identity.mime_types);
    return nullptr;
}

GVariant* MediaControls::State::player_property(std::string_view name) const {
    // Works on a copy, so no lock is held while the variant is built. Since current() takes the
    // mutex, neither this method nor emit_changes may be called with it held.
    const PlayerState state = current();
    if (name == "PlaybackStatus") return g_variant_new_string(status_name(state.status));
    if (name == "Rate") return g_variant_new_double(state.rate);
    if (name == "Shuffle") return g_variant_new_boolean(state.shuffle);
    if (name == "Metadata") return metadata_variant(state.metadata);
    if (name == "Volume") return g_variant_new_double(state.volume);
    if (name == "Position") return g_variant_new_int64(state.position_us);
    if (name == "MinimumRate") return g_variant_new_double(minimum_rate);
    if (name == "MaximumRate") return g_variant_new_double(maximum_rate);
    if (name == "CanGoNext") return g_variant_new_boolean(state.can_go_next);
    if (name == "CanGoPrevious") return g_variant_new_boolean(state.can_go_previous);
    if (name == "CanPlay") return g_variant_new_boolean(state.can_play);
    if (name == "CanPause") return g_variant_new_boolean(state.can_pause);
    if (name == "CanSeek") return g_variant_new_boolean(state.can_seek);
    if (name == "CanControl") return g_variant_new_boolean(TRUE);
    return nullptr;
}

// Sends the matching command first and answers afterwards. The exception is OpenUri with a URI
// that is not a local file: it is answered with an error and sends nothing.
void MediaControls::State::player_call(std::string_view method, GVariant* parameters,
                                       GDBusMethodInvocation* invocation) {
    if (method == "Next") {
        send(command::Next{});
    } else if (method == "Previous") {
        send(command::Previous{});
    } else if (method == "Pause") {
        send(command::Pause{});
    } else if (method == "PlayPause") {
        send(command::PlayPause{});
    } else if (method == "Stop") {
        send(command::Stop{});
    } else if (method == "Play") {
        send(command::Play{});
    } else if (method == "Seek") {
        gint64 offset = 0;
        g_variant_get(parameters, "(x)", &offset);
        send(command::Seek{offset});
    } else if (method == "SetPosition") {
        const gchar* track = nullptr;
        gint64 position = 0;
        // The & borrows the string from the parameters instead of copying it, so it must not be
        // freed here; the command's std::string makes its own copy.
        g_variant_get(parameters, "(&ox)", &track, &position);
        send(command::SetPosition{track, position});
    } else if (method == "OpenUri") {
        const gchar* uri = nullptr;
        g_variant_get(parameters, "(&s)", &uri);
        gchar* path = g_filename_from_uri(uri, nullptr, nullptr);
        if (path == nullptr) {
            g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR,
                                                  G_DBUS_ERROR_INVALID_ARGS,
                                                  "only local file URIs can be opened: %s", uri);
            return;
        }
        send(command::Open{path});
        g_free(path);
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
}

// True means only that the write was accepted. The stored state is not touched here, so clients
// read the new value once the player has acted on the command and published.
bool MediaControls::State::set_player_property(std::string_view name, GVariant* value,
                                               GError** error) {
    if (name == "Volume") {
        // When volume_request yields no value, no command is sent, yet the client still gets a
        // success reply.
        if (const std::optional<double> volume = volume_request(g_variant_get_double(value)))
            send(command::SetVolume{*volume});
        return true;
    }
    if (name == "Rate") {
        const RateRequest request = rate_request(g_variant_get_double(value));
        // A rate write can end as a pause instead of a new rate. A request of any other kind sends
        // nothing and still counts as accepted.
        if (request.kind == RateRequest::Kind::set)
            send(command::SetRate{request.rate});
        else if (request.kind == RateRequest::Kind::pause)
            send(command::Pause{});
        return true;
    }
    if (name == "Shuffle") {
        send(command::SetShuffle{g_variant_get_boolean(value) != FALSE});
        return true;
    }
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_PROPERTY_READ_ONLY, "%s is read-only",
                std::string(name).c_str());
    return false;
}

void MediaControls::State::emit_changes(const PlayerState& before, const PlayerState& after) {
    const std::vector<std::string_view> names = changed_properties(before, after);
    if (!names.empty()) {
        GVariantBuilder changed;
        g_variant_builder_init(&changed, G_VARIANT_TYPE("a{sv}"));
        for (std::string_view name : names) {
            // The builder's "s" format needs a null-terminated string, which a string_view does
            // not promise.
            const std::string key(name);
            // The value comes from the live state and not from `after`, so a state published in
            // the meantime may already go out here; the next flush then compares it with the
            // baseline as usual.
            g_variant_builder_add(&changed, "{sv}", key.c_str(), player_property(name));
        }
        // Stays empty because each changed property is sent with its value, leaving nothing for
        // clients to fetch again.
        GVariantBuilder invalidated;
        g_variant_builder_init(&invalidated, G_VARIANT_TYPE("as"));
        // The null destination broadcasts the signal to every subscriber. g_variant_new ends both
        // builders, so they need no clearing.
        g_dbus_connection_emit_signal(
            connection, nullptr, object_path, "org.freedesktop.DBus.Properties",
            "PropertiesChanged",
            g_variant_new("(sa{sv}as)", player_interface, &changed, &invalidated), nullptr);
    }
    // Tested apart from the property list, so a jump is signalled even when no listed property
    // changed.
    if (position_jumped(before, after))
        g_dbus_connection_emit_signal(connection, nullptr, object_path, player_interface, "Seeked",
                                      g_variant_new("(x)", gint64{after.position_us}), nullptr);
}

void MediaControls::State::flush() {
    // Cleared before the state is read. A publish that comes after the read then finds false and
    // queues a new flush; clearing afterwards could wipe out its request and leave that state
    // unsignalled.
    flush_pending.store(false);
    PlayerState now;
    {
        // The lock ends with this block, before emit_changes, which takes the same mutex again
        // through player_property and current().
        std::lock_guard lock(mutex);
        now = latest;
    }
    if (connection != nullptr) emit_changes(emitted, now);
    // Moves on even without a connection; on_bus sets the baseline afresh once there is one.
    emitted = std::move(now);
}

// Only asks for the name. The outcome arrives later on the bus thread, through `acquired` or
// `lost`.
void MediaControls::State::own(const std::string& name) {
    struct Callbacks {
        static void acquired(GDBusConnection*, const gchar* name, gpointer data) {
            auto* state = static_cast<State*>(data);
            std::lock_guard lock(state->mutex);
            state->owned = name;
        }
        static void lost(GDBusConnection* connection, const gchar* name, gpointer data) {
            auto* state = static_cast<State*>(data);
            {
                std::lock_guard lock(state->mutex);
                // Clears only the name that was lost, so losing the plain name leaves an instance
                // name in place.
                if (state->owned == name) state->owned.reset();
            }
            // Another player of ours holds the name: this one is told apart by its process.
            if (connection != nullptr && !state->tried_instance_name) {
                // Set before asking again, so a refusal of the second name ends here. With the
                // suffix "demo" and process 4242, the second request is for
                // org.mpris.MediaPlayer2.demo.instance4242.
                state->tried_instance_name = true;
                state->own(state->base_name() + ".instance" + std::to_string(::getpid()));
            }
        }
    };
    // DO_NOT_QUEUE makes the bus refuse a name that is already held instead of putting us in line
    // for it. The refusal arrives as `lost`, which starts the fallback. The id is kept so that
    // run() can give the name up.
    owners.push_back(
        g_bus_own_name_on_connection(connection, name.c_str(), G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
                                     Callbacks::acquired, Callbacks::lost, this, nullptr));
}

// Registers the objects before asking for the name, so that a client which sees the name appear
// finds the interfaces already served.
void MediaControls::State::on_bus(GDBusConnection* bus) {
    connection = bus;
    for (GDBusInterfaceInfo** interface = node->interfaces; *interface != nullptr; ++interface) {
        const guint id = g_dbus_connection_register_object(connection, object_path, *interface,
                                                           &vtable, this, nullptr, nullptr);
        // An id of 0 means the registration failed, and there is nothing to unregister later.
        if (id != 0) registrations.push_back(id);
    }
    {
        std::lock_guard lock(mutex);
        emitted = latest;  // what clients read from now on; nothing to signal yet
    }
    own(base_name());
}

void MediaControls::State::run() {
    // GIO delivers the results of async calls, object calls and name callbacks to the context that
    // is the thread's default when they are set up. Without this push they would go to the global
    // context and not to this loop.
    g_main_context_push_thread_default(context);
    struct Ready {
        static void got(GObject*, GAsyncResult* result, gpointer data) {
            // Without a session bus the error is the normal case: nothing is served.
            GDBusConnection* bus = g_bus_get_finish(result, nullptr);
            if (bus != nullptr) static_cast<State*>(data)->on_bus(bus);
        }
    };
    g_bus_get(G_BUS_TYPE_SESSION, cancellable, Ready::got, this);
    g_main_loop_run(loop);

    // Teardown runs in reverse: the names go first, so clients stop finding the player, then the
    // objects. The flush sends what is still queued before the thread ends.
    for (guint owner : owners) g_bus_unown_name(owner);
    if (connection != nullptr) {
        for (guint id : registrations) g_dbus_connection_unregister_object(connection, id);
        g_dbus_connection_flush_sync(connection, nullptr, nullptr);
    }
    // Ends a g_bus_get that is still waiting, so that its callback gets an error instead of a
    // connection.
    g_cancellable_cancel(cancellable);
    // Runs whatever is ready without blocking, including a flush that was queued before the loop
    // quit. Such a flush may still emit, so the connection is released only afterwards.
    while (g_main_context_iteration(context, FALSE)) {
    }
    if (connection != nullptr) g_object_unref(connection);
    connection = nullptr;
    g_main_context_pop_thread_default(context);
}

namespace {

// Runs `function` once on the bus thread with the state as its data. Nothing else travels with
// it: what the bus thread then reads of the state is guarded by the state's own mutex and atomics.
void on_bus_thread(MediaControls::State* state, GSourceFunc function) {
    // Attaching a source is allowed from any thread and wakes the context if it sleeps. The
    // context then holds its own reference until the callback returns G_SOURCE_REMOVE, so ours can
    // be dropped at once.
    GSource* source = g_idle_source_new();
    g_source_set_callback(source, function, state, nullptr);
    g_source_attach(source, state->context);
    g_source_unref(source);
}

// Quits from inside the loop, which also covers a destructor that runs before the loop has
// started: the source waits in the context until g_main_loop_run dispatches it, whereas a direct
// early quit would be lost.
gboolean quit_loop(gpointer data) {
    g_main_loop_quit(static_cast<MediaControls::State*>(data)->loop);
    return G_SOURCE_REMOVE;
}

gboolean flush_state(gpointer data) {
    try {
        static_cast<MediaControls::State*>(data)->flush();
    } catch (...) {
        // Out of memory: the desktop sees this change with the next one.
    }
    return G_SOURCE_REMOVE;
}

}  // namespace

MediaControls::MediaControls(std::unique_ptr<State> state) : state_(std::move(state)) {}

// Everything the thread reads is filled in before it is created. Only the bus connection is made
// later, on the thread itself, so the caller does not wait for it.
std::unique_ptr<MediaControls> MediaControls::start(Identity identity, CommandHandler on_command) {
    auto state = std::make_unique<State>();
    state->identity = std::move(identity);
    state->on_command = std::move(on_command);
    state->context = g_main_context_new();
    state->loop = g_main_loop_new(state->context, FALSE);
    state->cancellable = g_cancellable_new();
    state->node = g_dbus_node_info_new_for_xml(introspection, nullptr);
    // Moving the unique_ptr below leaves the State where it is, so this pointer stays valid until
    // the destructor has joined the thread.
    State* raw = state.get();
    state->thread = std::thread([raw] { raw->run(); });
    return std::unique_ptr<MediaControls>(new MediaControls(std::move(state)));
}

// Must not run on the bus thread, for instance from inside the command handler, because a thread
// cannot join itself. The GLib objects are released after the join, since run() uses them to its
// end.
MediaControls::~MediaControls() {
    State* state = state_.get();
    on_bus_thread(state, quit_loop);
    state->thread.join();
    g_dbus_node_info_unref(state->node);
    g_object_unref(state->cancellable);
    g_main_loop_unref(state->loop);
    g_main_context_unref(state->context);
}

void MediaControls::publish(const PlayerState& state) {
    {
        // The state is stored before the flag is tested, so a flush that is already queued picks
        // up this state and not an older one.
        std::lock_guard lock(state_->mutex);
        state_->latest = state;
        state_->latest_at = Clock::now();
    }
    // Three publishes before the bus thread wakes queue one flush: the first finds false and posts
    // it, the other two return here. The flush then signals the difference between the baseline
    // and the third state.
    if (state_->flush_pending.exchange(true)) return;
    on_bus_thread(state_.get(), flush_state);
}

std::optional<std::string> MediaControls::owned_name() const {
    // Returns a copy made under the lock, because the bus thread may change the name at any
    // moment.
    std::lock_guard lock(state_->mutex);
    return state_->owned;
}

}  // namespace platform::mpris
