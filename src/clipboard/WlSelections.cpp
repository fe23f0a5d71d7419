/*
 * Reads, clears and takes over the Wayland clipboard and primary selection through the
 * compositor's data-control extension. The constructor binds the globals and gets a device, whose
 * events keep offers_ and the two current offers up to date through the listeners. read() asks the
 * current offer for its types over pipes; own() announces stored snapshots as new sources, and
 * serve() then has to keep dispatching events so that other programs can fetch the data.
 * libwayland finds messages by their position, so tables, numbers and listener structs must stay
 * in step.
 */
#include "WlSelections.h"

#include <wayland-client.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

// The data-control extension's interfaces, as its wire format defines them (no
// generated code of it ships with Debian). Request and event numbers below follow
// the order of the messages here.
extern const wl_interface vesk_data_control_manager_interface;
extern const wl_interface vesk_data_control_device_interface;
extern const wl_interface vesk_data_control_source_interface;
extern const wl_interface vesk_data_control_offer_interface;

namespace {

// libwayland looks up one entry for each argument of a message. Two nulls are enough for the
// longest signature without an object, "sh".
const wl_interface *kNone[] = {nullptr, nullptr};
const wl_interface *kNewSource[] = {&vesk_data_control_source_interface};
const wl_interface *kNewDevice[] = {&vesk_data_control_device_interface, &wl_seat_interface};
const wl_interface *kSource[] = {&vesk_data_control_source_interface};
const wl_interface *kOffer[] = {&vesk_data_control_offer_interface};

// In a signature "n" is a new object, "o" an object, "s" a string and "h" a file descriptor; "?"
// allows null, and a leading number is the version that brought the message.
const wl_message kManagerRequests[] = {
    {"create_data_source", "n", kNewSource},
    {"get_data_device", "no", kNewDevice},
    {"destroy", "", kNone},
};
const wl_message kDeviceRequests[] = {
    {"set_selection", "?o", kSource},
    {"destroy", "", kNone},
    {"set_primary_selection", "2?o", kSource},
};
const wl_message kDeviceEvents[] = {
    {"data_offer", "n", kOffer},
    {"selection", "?o", kOffer},
    {"finished", "", kNone},
    {"primary_selection", "2?o", kOffer},
};
const wl_message kSourceRequests[] = {
    {"offer", "s", kNone},
    {"destroy", "", kNone},
};
const wl_message kSourceEvents[] = {
    {"send", "sh", kNone},
    {"cancelled", "", kNone},
};
const wl_message kOfferRequests[] = {
    {"receive", "sh", kNone},
    {"destroy", "", kNone},
};
const wl_message kOfferEvents[] = {
    {"offer", "s", kNone},
};

// Each value is the message's place in the request table above; moving a row means changing its
// number here.
enum : uint32_t { CreateDataSource = 0, GetDataDevice = 1, ManagerDestroy = 2 };
enum : uint32_t { SetSelection = 0, DeviceDestroy = 1, SetPrimarySelection = 2 };
enum : uint32_t { SourceOffer = 0, SourceDestroy = 1 };
enum : uint32_t { OfferReceive = 0, OfferDestroy = 1 };

constexpr char kManagerName[] = "zwlr_data_control_manager_v1";
// The limit for a whole read(), however many types are asked for.
constexpr int kReadTimeoutMs = 2000;
// The silence allowed after the last data, counted only once some type has come to its end.
constexpr int kSilentTypeMs = 250;

WlSelections *self(void *data) {
    return static_cast<WlSelections *>(data);
}

// Sends the object's own destructor request and frees the proxy in the same call, so the proxy
// must not be used afterwards. Null is accepted, which lets callers pass objects that were never
// made.
void destroyProxy(wl_proxy *proxy, uint32_t opcode) {
    if (proxy)
        wl_proxy_marshal_flags(proxy, opcode, nullptr, wl_proxy_get_version(proxy),
                               WL_MARSHAL_FLAG_DESTROY);
}

// Listeners: one function pointer an event, in the events' order.
struct RegistryListener {
    void (*global)(void *, wl_proxy *, uint32_t, const char *, uint32_t);
    void (*globalRemove)(void *, wl_proxy *, uint32_t);
};
const RegistryListener kRegistryListener = {
    [](void *data, wl_proxy *, uint32_t name, const char *interface, uint32_t version) {
        self(data)->globalAnnounced(name, interface, version);
    },
    [](void *, wl_proxy *, uint32_t) {},
};

struct DeviceListener {
    void (*dataOffer)(void *, wl_proxy *, wl_proxy *);
    void (*selection)(void *, wl_proxy *, wl_proxy *);
    void (*finished)(void *, wl_proxy *);
    void (*primarySelection)(void *, wl_proxy *, wl_proxy *);
};
const DeviceListener kDeviceListener = {
    [](void *data, wl_proxy *, wl_proxy *offer) { self(data)->offerCreated(offer); },
    [](void *data, wl_proxy *, wl_proxy *offer) { self(data)->selectionChanged(false, offer); },
    [](void *, wl_proxy *) {},
    [](void *data, wl_proxy *, wl_proxy *offer) { self(data)->selectionChanged(true, offer); },
};

struct OfferListener {
    void (*offer)(void *, wl_proxy *, const char *);
};
const OfferListener kOfferListener = {
    [](void *data, wl_proxy *offer, const char *type) { self(data)->offerType(offer, type); },
};

struct SourceListener {
    void (*send)(void *, wl_proxy *, const char *, int32_t);
    void (*cancelled)(void *, wl_proxy *);
};
const SourceListener kSourceListener = {
    [](void *data, wl_proxy *source, const char *type, int32_t fd) {
        self(data)->sendRequested(source, type, fd);
    },
    [](void *data, wl_proxy *source) { self(data)->sourceCancelled(source); },
};

// libwayland takes the struct as a plain array of function pointers and keeps its address, so the
// listeners are constants that live as long as the program. It keeps data too, which is the
// WlSelections object: that must stay at its address while the proxies exist.
template <class Listener> void listen(wl_proxy *proxy, const Listener &listener, void *data) {
    wl_proxy_add_listener(
        proxy, reinterpret_cast<void (**)(void)>(const_cast<Listener *>(&listener)), data);
}

// Any other name is treated as the clipboard.
bool isPrimary(const std::string &selection) {
    return selection == "PRIMARY";
}

// X's names for asking about a selection, which programs that bridge to X offer as
// types too; some never answer them.
bool describesSelection(const std::string &type) {
    return type == "TARGETS" || type == "MULTIPLE" || type == "TIMESTAMP" ||
           type == "SAVE_TARGETS" || type == "DELETE";
}

} // namespace

// The numbers are the version, then the count of requests and of events. Each count has to match
// its table. The interfaces are declared ahead of the tables because the tables and the interfaces
// point to each other.
const wl_interface vesk_data_control_manager_interface = {kManagerName,     2, 3,
                                                          kManagerRequests, 0, nullptr};
const wl_interface vesk_data_control_device_interface = {
    "zwlr_data_control_device_v1", 2, 3, kDeviceRequests, 4, kDeviceEvents};
const wl_interface vesk_data_control_source_interface = {
    "zwlr_data_control_source_v1", 1, 2, kSourceRequests, 2, kSourceEvents};
const wl_interface vesk_data_control_offer_interface = {
    "zwlr_data_control_offer_v1", 1, 2, kOfferRequests, 1, kOfferEvents};

// Each failure returns early and leaves device_ null.
WlSelections::WlSelections() {
    display_ = wl_display_connect(nullptr);
    if (!display_)
        return;
    registry_ = reinterpret_cast<wl_proxy *>(wl_display_get_registry(display_));
    listen(registry_, kRegistryListener, this);
    // The round trip lets the registry report its globals, which is when globalAnnounced() fills
    // seat_ and manager_; before it both are null.
    if (wl_display_roundtrip(display_) < 0 || !seat_ || !manager_)
        return;
    // The first null holds the place of the new object's ID, which libwayland fills in; the seat
    // is the second argument, as "no" in the table says.
    device_ = wl_proxy_marshal_flags(manager_, GetDataDevice, &vesk_data_control_device_interface,
                                     wl_proxy_get_version(manager_), 0, nullptr, seat_);
    listen(device_, kDeviceListener, this);
    // The device tells both selections (and their types) at once.
    if (wl_display_roundtrip(display_) < 0) {
        destroyProxy(device_, DeviceDestroy);
        device_ = nullptr;
    }
}

// Objects made from the device and manager go before them, and the connection goes last because
// every proxy belongs to it.
WlSelections::~WlSelections() {
    if (!display_)
        return;
    for (Served &s : served_)
        destroyProxy(s.source, SourceDestroy);
    for (auto &[offer, types] : offers_)
        destroyProxy(offer, OfferDestroy);
    destroyProxy(device_, DeviceDestroy);
    destroyProxy(manager_, ManagerDestroy);
    // Bound at version 1, which has no release request, so the proxy is only freed on this side.
    if (seat_)
        wl_proxy_destroy(seat_);
    if (registry_)
        wl_proxy_destroy(registry_);
    // The destroy requests are only queued until now; this tries to send them before the
    // connection closes.
    wl_display_flush(display_);
    wl_display_disconnect(display_);
}

// Takes the first seat and the first manager announced and ignores later ones. A compositor with
// version 1 gets 1, one with version 3 gets 2, the highest the tables describe.
void WlSelections::globalAnnounced(uint32_t name, const char *interface, uint32_t version) {
    auto *registry = reinterpret_cast<wl_registry *>(registry_);
    if (!seat_ && std::strcmp(interface, wl_seat_interface.name) == 0) {
        seat_ = static_cast<wl_proxy *>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    } else if (!manager_ && std::strcmp(interface, kManagerName) == 0) {
        // The primary selection came with the second version.
        manager_ = static_cast<wl_proxy *>(wl_registry_bind(
            registry, name, &vesk_data_control_manager_interface, version < 2 ? version : 2));
    }
}

// The listener has to be set during this event: the offer's types follow directly, before the
// event that makes it a selection. The lookup alone creates the empty list of types.
void WlSelections::offerCreated(wl_proxy *offer) {
    offers_[offer];
    listen(offer, kOfferListener, this);
}

void WlSelections::offerType(wl_proxy *offer, const char *type) {
    offers_[offer].push_back(type);
}

// current refers to the member itself, so the last line stores the new offer, or null when the
// selection became empty. The old offer is destroyed unless it is the same one or still serves as
// the other selection.
void WlSelections::selectionChanged(bool primary, wl_proxy *offer) {
    wl_proxy *&current = primary ? primaryOffer_ : clipboardOffer_;
    wl_proxy *other = primary ? clipboardOffer_ : primaryOffer_;
    if (current && current != offer && current != other) {
        offers_.erase(current);
        destroyProxy(current, OfferDestroy);
    }
    current = offer;
}

// Gives an unowned snapshot without a connection or an offer. Otherwise owned is true, even if no
// type arrives in time.
SelectionSnapshot WlSelections::read(const std::string &selection) {
    SelectionSnapshot snapshot;
    if (!connected())
        return snapshot;
    wl_proxy *offer = isPrimary(selection) ? primaryOffer_ : clipboardOffer_;
    if (!offer)
        return snapshot;
    snapshot.owned = true;

    // Every type asked for at once: an owner that never answers one of them (Firefox
    // some text forms) costs the deadline once, and the types it does answer stay.
    struct Pending {
        std::string type;
        int fd;
        std::string data;
        bool done = false;
    };
    std::vector<Pending> pending;
    for (const std::string &type : offers_[offer]) {
        if (describesSelection(type))
            continue;
        // A type the owner lists twice is asked for once, so the snapshot holds each name once.
        bool asked = false;
        for (const Pending &p : pending)
            asked = asked || p.type == type;
        int fds[2];
        if (asked || pipe2(fds, O_CLOEXEC) != 0)
            continue;
        wl_proxy_marshal_flags(offer, OfferReceive, nullptr, wl_proxy_get_version(offer), 0,
                               type.c_str(), fds[1]);
        // libwayland sends a duplicate of the descriptor. Our own copy of the write end has to go,
        // or the pipe would never report its end and every type would run into the deadline.
        close(fds[1]);
        pending.push_back({type, fds[0], {}});
    }
    // The requests are only queued so far; without this the owner would not hear of them while
    // poll() waits on the pipes alone.
    wl_display_flush(display_);

    // Once a type has come, the rest get a short while since the last data: a type
    // still silent then is one the owner does not answer.
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kReadTimeoutMs);
    Clock::time_point lastData = Clock::now();
    bool anyDone = false;
    char buffer[65536];
    for (;;) {
        // Rebuilt on each pass from the types still unfinished, with of[i] belonging to open[i].
        // The pointers stay valid because pending no longer grows.
        std::vector<pollfd> open;
        std::vector<Pending *> of;
        for (Pending &p : pending) {
            if (!p.done) {
                open.push_back({p.fd, POLLIN, 0});
                of.push_back(&p);
            }
        }
        // If a first type ends at 100 ms, the wait lasts until 350 ms and moves on with each new
        // piece of data. With data at 1900 ms it stops at 2000, not 2150, as the deadline still
        // holds.
        Clock::time_point until = deadline;
        if (anyDone)
            until = std::min(until, lastData + std::chrono::milliseconds(kSilentTypeMs));
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
        if (open.empty() || left.count() <= 0)
            break;
        const int ready = poll(open.data(), open.size(), int(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        for (size_t i = 0; i < open.size(); ++i) {
            if (!open[i].revents)
                continue;
            // One read for each ready pipe, so a long type cannot hold up the others and a read
            // never waits. Larger data comes over several passes.
            const ssize_t got = ::read(open[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                of[i]->data.append(buffer, size_t(got));
            } else if (got == 0 || errno != EINTR) {
                of[i]->done = true;
                anyDone = true;
            }
            lastData = Clock::now();
        }
    }
    // What did not come whole in time is left out.
    for (Pending &p : pending) {
        // Every pipe is closed, finished or not. The type field stays empty and the format is 8,
        // since Wayland gives a type name and plain bytes only.
        close(p.fd);
        if (p.done)
            snapshot.targets.push_back({p.type, {}, 8, std::move(p.data)});
    }
    return snapshot;
}

// Setting a null source empties the selection. The round trip at the end makes sure the compositor
// has handled the request before this returns.
void WlSelections::clear(const std::string &selection) {
    if (!connected())
        return;
    const bool primary = isPrimary(selection);
    // The request for the primary selection exists from version 2 on; sending it to an older
    // device would be a protocol error.
    if (primary && wl_proxy_get_version(device_) < 2)
        return;
    wl_proxy_marshal_flags(device_, primary ? SetPrimarySelection : SetSelection, nullptr,
                           wl_proxy_get_version(device_), 0, nullptr);
    wl_display_roundtrip(display_);
}

// Makes one source for each selection. A primary selection the compositor cannot set is passed
// over and does not make the result false.
bool WlSelections::own(const std::map<std::string, SelectionSnapshot> &snapshots) {
    if (!connected())
        return false;
    for (const auto &[selection, snapshot] : snapshots) {
        const bool primary = isPrimary(selection);
        if (primary && wl_proxy_get_version(device_) < 2)
            continue;
        wl_proxy *source =
            wl_proxy_marshal_flags(manager_, CreateDataSource, &vesk_data_control_source_interface,
                                   wl_proxy_get_version(manager_), 0, nullptr);
        listen(source, kSourceListener, this);
        // All types have to be named before the source is set as the selection; the protocol does
        // not allow adding them later.
        for (const SelectionSnapshot::Target &t : snapshot.targets)
            wl_proxy_marshal_flags(source, SourceOffer, nullptr, wl_proxy_get_version(source), 0,
                                   t.name.c_str());
        wl_proxy_marshal_flags(device_, primary ? SetPrimarySelection : SetSelection, nullptr,
                               wl_proxy_get_version(device_), 0, source);
        served_.push_back({source, snapshot});
    }
    // Counted before the round trip, because a source replaced during it is cancelled and
    // sourceCancelled() removes it from served_. A smaller number afterwards means a selection was
    // already lost.
    const size_t wanted = served_.size();
    return wl_display_roundtrip(display_) >= 0 && served_.size() == wanted;
}

// Blocks while at least one source is still ours. Dispatching calls sendRequested() and
// sourceCancelled(); the latter empties the list as other programs take the selections, which ends
// the loop, as does a broken connection.
void WlSelections::serve() {
    while (!served_.empty() && wl_display_dispatch(display_) >= 0) {
    }
}

// The descriptor belongs to this call and is closed on every path, which tells the reader that the
// data is complete. A type the snapshot does not hold therefore reads as empty.
void WlSelections::sendRequested(wl_proxy *source, const char *type, int fd) {
    for (const Served &s : served_) {
        if (s.source != source)
            continue;
        if (const SelectionSnapshot::Target *t = s.snapshot.find(type)) {
            // The reader may go before it has read everything: no signal for that.
            const int flags = fcntl(fd, F_GETFL);
            // Makes writes wait for a slow reader; in non-blocking mode a full pipe would end the
            // loop with part of the data sent.
            fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
            size_t done = 0;
            while (done < t->data.size()) {
                const ssize_t n = ::write(fd, t->data.data() + done, t->data.size() - done);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    break;
                // A write may take only part of the bytes, so the next one starts after what has
                // gone.
                done += size_t(n);
            }
        }
        break;
    }
    close(fd);
}

void WlSelections::sourceCancelled(wl_proxy *source) {
    for (auto it = served_.begin(); it != served_.end(); ++it) {
        if (it->source == source) {
            // The iterator is invalid after the erase, so the loop has to end here.
            served_.erase(it);
            break;
        }
    }
    // Outside the loop, so the proxy is released even when the source is not in the list.
    destroyProxy(source, SourceDestroy);
}
