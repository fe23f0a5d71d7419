/*
 * Reads X selections target by target into snapshots, and owns selections itself so that the
 * snapshots can be offered to other programs. Reading asks the owner to convert each target into a
 * property on this object's window, then collects that property, in pieces if it is large. Owning
 * runs the other way: requests arrive as events and are answered by writing to the requestor's
 * window. Both directions share one connection and one event queue, and waiting for one event type
 * discards the others, so reading and serving have to take turns. Taking a selection needs a
 * server timestamp, which is fetched first.
 */
#include "XSelections.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <poll.h>

namespace {

// Targets that ask the owner to do something or describe the selection itself:
// they are no content, and the server answers the descriptive ones on its own.
const char *const kNotContent[] = {"TARGETS", "TIMESTAMP",        "MULTIPLE",       "SAVE_TARGETS",
                                   "DELETE",  "INSERT_SELECTION", "INSERT_PROPERTY"};

// An empty name is what atomName gives when the lookup fails, so such a target is dropped along
// with the listed ones.
bool isContent(const std::string &name) {
    for (const char *skip : kNotContent) {
        if (name == skip)
            return false;
    }
    return !name.empty();
}

// Owns a reply that xcb allocated with malloc and frees it at the end of the scope. The pointer is
// null when the request failed, so test it before using the arrow.
template <typename T> struct Reply {
    T *p;
    explicit Reply(T *reply) : p(reply) {}
    ~Reply() { std::free(p); }
    Reply(const Reply &) = delete;
    Reply &operator=(const Reply &) = delete;
    T *operator->() const { return p; }
    explicit operator bool() const { return p != nullptr; }
};

// Applies to each single wait, not to a whole read: a target in many pieces may take far longer in
// total.
constexpr int kAnswerMs = 2000;

} // namespace

XSelections::XSelections() {
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    // xcb_connect returns an object even on failure, and that object still has to be disconnected.
    // connection_ stays null on this path, which is what connected() and the early returns
    // elsewhere test.
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    if (!screens.rem) {
        xcb_disconnect(c);
        return;
    }
    connection_ = c;
    window_ = xcb_generate_id(c);
    // serverTime() and the piecewise branch of convert() both wait for property changes on this
    // window. Without this mask the server would not report them and both would time out.
    const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window_, screens.data->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, screens.data->root_visual, XCB_CW_EVENT_MASK,
                      &events);
    // Bigger targets go in pieces. The limit counts four-byte units: taken as bytes it is
    // a quarter of what one request may carry, which leaves room for the request's own.
    pieceBytes_ = std::min<size_t>(xcb_get_maximum_request_length(c), 1 << 20);
}

XSelections::~XSelections() {
    // Closing the connection also destroys the window, and the server then drops any selection the
    // window still owned.
    if (connection_)
        xcb_disconnect(connection_);
}

xcb_atom_t XSelections::atom(const std::string &name) {
    if (auto it = atoms_.find(name); it != atoms_.end())
        return it->second;
    // The 0 asks the server to create the atom if it does not exist yet. A failed lookup is cached
    // as XCB_ATOM_NONE too, so it is not tried again.
    Reply r(xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, uint16_t(name.size()), name.data()), nullptr));
    const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    atoms_[name] = a;
    return a;
}

std::string XSelections::atomName(xcb_atom_t a) {
    Reply r(xcb_get_atom_name_reply(connection_, xcb_get_atom_name(connection_, a), nullptr));
    if (!r)
        return std::string();
    // The name in the reply has no terminating zero, so its length must be passed along.
    return std::string(xcb_get_atom_name_name(r.p), size_t(xcb_get_atom_name_name_length(r.p)));
}

xcb_generic_event_t *XSelections::waitFor(uint8_t type, int timeoutMs) {
    return waitUntil(type, std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs));
}

xcb_generic_event_t *XSelections::waitUntil(uint8_t type,
                                            std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        // Empty the queue before sleeping: events may already have been read from the socket while
        // a reply was awaited, and poll() would not wake for those. It also means that queued
        // events are looked at even if the deadline has passed.
        while (xcb_generic_event_t *e = xcb_poll_for_event(connection_)) {
            // The top bit marks events sent by another client through SendEvent. Selection notices
            // from an owner arrive that way, so comparing the unmasked value would miss them.
            if ((e->response_type & 0x7f) == type)
                return e;
            std::free(e); // nothing else is asked for while reading
        }
        if (xcb_connection_has_error(connection_))
            return nullptr;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        // Also keeps a negative timeout from poll(), which would wait without end. The cast rounds
        // towards zero, so 0.6 ms left counts as none.
        if (left <= 0)
            return nullptr;
        pollfd fd{xcb_get_file_descriptor(connection_), POLLIN, 0};
        poll(&fd, 1, int(left));
    }
}

// Fetches one target into the given object. On false the object may hold a partial result, so
// callers use it only on true.
bool XSelections::convert(xcb_atom_t selection, xcb_atom_t target,
                          SelectionSnapshot::Target &into) {
    const xcb_atom_t property = atom("VESK_SELECTION");
    // Removes whatever an earlier conversion left behind, so that it cannot be taken for this
    // answer.
    xcb_delete_property(connection_, window_, property);
    xcb_convert_selection(connection_, window_, selection, target, property, XCB_CURRENT_TIME);
    xcb_flush(connection_);
    xcb_generic_event_t *e = waitFor(XCB_SELECTION_NOTIFY, kAnswerMs);
    if (!e)
        return false;
    const auto *notice = reinterpret_cast<xcb_selection_notify_event_t *>(e);
    const bool given = notice->property != XCB_ATOM_NONE;
    std::free(e);
    // An owner that refuses the target, or a server that finds no owner, answers with no property.
    if (!given)
        return false;

    // Reads the whole property and deletes it in the same request. The length is in four-byte
    // units, hence the division, and is large enough to leave no remainder, as the server deletes
    // only a property read to its end. In a piecewise transfer this deletion is the signal for the
    // next piece.
    const auto take = [&](std::string &data, xcb_atom_t &type, uint8_t &format) {
        Reply r(
            xcb_get_property_reply(connection_,
                                   xcb_get_property(connection_, 1, window_, property,
                                                    XCB_GET_PROPERTY_TYPE_ANY, 0, UINT32_MAX / 4),
                                   nullptr));
        if (!r)
            return false;
        type = r->type;
        // A missing property has format 0. Using 8 instead keeps the later divisions by format / 8
        // from dividing by zero.
        format = r->format ? r->format : 8;
        data.assign(static_cast<const char *>(xcb_get_property_value(r.p)),
                    size_t(xcb_get_property_value_length(r.p)));
        return true;
    };
    xcb_atom_t type = XCB_ATOM_NONE;
    if (!take(into.data, type, into.format))
        return false;
    if (type == atom("INCR")) {
        // The owner sends it in pieces, each once we have deleted the last; an empty one ends it.
        into.data.clear();
        for (;;) {
            xcb_generic_event_t *p = waitFor(XCB_PROPERTY_NOTIFY, kAnswerMs);
            if (!p)
                return false;
            const auto *change = reinterpret_cast<xcb_property_notify_event_t *>(p);
            // Our own deletions raise events for the same property, so only a new value counts as
            // a piece.
            const bool piece = change->atom == property && change->state == XCB_PROPERTY_NEW_VALUE;
            std::free(p);
            if (!piece)
                continue;
            std::string data;
            if (!take(data, type, into.format))
                return false;
            if (data.empty())
                break;
            into.data += data;
        }
    }
    // After a piecewise transfer this is the type the pieces carried, since each take replaced the
    // INCR marker.
    into.type = atomName(type);
    return true;
}

SelectionSnapshot XSelections::read(const std::string &selection) {
    SelectionSnapshot snapshot;
    if (!connection_)
        return snapshot;
    const xcb_atom_t sel = atom(selection);
    Reply owner(xcb_get_selection_owner_reply(connection_,
                                              xcb_get_selection_owner(connection_, sel), nullptr));
    if (!owner || owner->owner == XCB_WINDOW_NONE)
        return snapshot;
    // Set before the targets are asked for, so a selection whose owner lists nothing still differs
    // from one without an owner.
    snapshot.owned = true;

    SelectionSnapshot::Target list;
    if (!convert(sel, atom("TARGETS"), list))
        return snapshot;
    const auto *atoms = reinterpret_cast<const xcb_atom_t *>(list.data.data());
    // Atoms are 32-bit values; a list in another format counts as empty. For example, 20 bytes in
    // format 32 give 5 atoms.
    const size_t count = list.format == 32 ? list.data.size() / 4 : 0;
    for (size_t i = 0; i < count; ++i) {
        SelectionSnapshot::Target t;
        t.name = atomName(atoms[i]);
        // A target listed twice is fetched only once.
        if (!isContent(t.name) || snapshot.find(t.name))
            continue;
        // A target that is refused or times out is left out and the loop goes on with the next
        // one.
        if (convert(sel, atoms[i], t))
            snapshot.targets.push_back(std::move(t));
    }
    return snapshot;
}

xcb_timestamp_t XSelections::serverTime() {
    // A change to a property of our own comes back with the server's time on it.
    const xcb_atom_t property = atom("VESK_TIME");
    // Appending zero elements changes nothing in the property, yet the server still reports it as
    // a change.
    xcb_change_property(connection_, XCB_PROP_MODE_APPEND, window_, property, XCB_ATOM_INTEGER, 32,
                        0, nullptr);
    xcb_flush(connection_);
    // Events queued before ours are discarded here, so callers fetch the time before they take a
    // selection, not after.
    while (xcb_generic_event_t *e = waitFor(XCB_PROPERTY_NOTIFY, kAnswerMs)) {
        const auto *change = reinterpret_cast<xcb_property_notify_event_t *>(e);
        const xcb_timestamp_t time = change->time;
        const bool ours = change->atom == property;
        std::free(e);
        if (ours)
            return time;
    }
    return XCB_CURRENT_TIME;
}

void XSelections::clear(const std::string &selection) {
    if (!connection_)
        return;
    // A real timestamp rather than XCB_CURRENT_TIME lets the server order this against other
    // programs' claims.
    xcb_set_selection_owner(connection_, XCB_WINDOW_NONE, atom(selection), serverTime());
    xcb_flush(connection_);
}

bool XSelections::own(const std::map<std::string, SelectionSnapshot> &snapshots) {
    if (!connection_)
        return false;
    // One time serves for all the selections taken here, and it is what a TIMESTAMP request is
    // answered with.
    ownedSince_ = serverTime();
    for (const auto &[name, snapshot] : snapshots) {
        const xcb_atom_t sel = atom(name);
        xcb_set_selection_owner(connection_, window_, sel, ownedSince_);
        // Setting an owner has no reply, and the server silently ignores a claim with an outdated
        // time, so the result is read back. On failure, the selections taken earlier in the loop
        // stay ours.
        Reply owner(xcb_get_selection_owner_reply(
            connection_, xcb_get_selection_owner(connection_, sel), nullptr));
        if (!owner || owner->owner != window_)
            return false;
        owned_[sel] = snapshot;
    }
    return true;
}

// Writes the requested data to the requestor's property first and sends the notice last, because
// the notice tells the reader that the property is ready. A notice without a property means
// refusal.
void XSelections::answer(const xcb_selection_request_event_t &request) {
    xcb_selection_notify_event_t notice{};
    notice.response_type = XCB_SELECTION_NOTIFY;
    notice.time = request.time;
    notice.requestor = request.requestor;
    notice.selection = request.selection;
    notice.target = request.target;
    // Clients older than the conventions name no property: the target is used.
    notice.property = request.property != XCB_ATOM_NONE ? request.property : request.target;

    const auto it = owned_.find(request.selection);
    const SelectionSnapshot::Target *target =
        it == owned_.end() ? nullptr : it->second.find(atomName(request.target));
    if (it == owned_.end()) {
        notice.property = XCB_ATOM_NONE;
    } else if (request.target == atom("TARGETS")) {
        // These two are answered from here and are not in the snapshot, since isContent() keeps
        // them out when reading.
        std::vector<xcb_atom_t> list = {atom("TARGETS"), atom("TIMESTAMP")};
        for (const SelectionSnapshot::Target &t : it->second.targets)
            list.push_back(atom(t.name));
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, request.requestor, notice.property,
                            XCB_ATOM_ATOM, 32, uint32_t(list.size()), list.data());
    } else if (request.target == atom("TIMESTAMP")) {
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, request.requestor, notice.property,
                            XCB_ATOM_INTEGER, 32, 1, &ownedSince_);
    } else if (!target) {
        notice.property = XCB_ATOM_NONE;
    } else if (target->data.size() > pieceBytes_) {
        // Announced with its size; the pieces follow as the reader deletes the property.
        const uint32_t size = uint32_t(target->data.size());
        // The reader's deletions happen on its own window, so their events must be requested there
        // for serve() to see them.
        const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(connection_, request.requestor, XCB_CW_EVENT_MASK, &events);
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, request.requestor, notice.property,
                            atom("INCR"), 32, 1, &size);
        transfers_[{request.requestor, notice.property}] = Transfer{target, 0};
    } else {
        // The server counts elements, not bytes: 12 bytes in format 32 are 3 units.
        const uint32_t units = uint32_t(target->data.size() / (target->format / 8));
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, request.requestor, notice.property,
                            atom(target->type), target->format, units, target->data.data());
    }
    xcb_send_event(connection_, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char *>(&notice));
    xcb_flush(connection_);
}

// Called for each property deletion that serve() sees; those belonging to no transfer end at the
// lookup. With pieces of 65535 bytes, a target of 100000 bytes in format 8 goes out as 65535, then
// 34465, then 0.
void XSelections::sendNext(xcb_window_t requestor, xcb_atom_t property) {
    const auto it = transfers_.find({requestor, property});
    if (it == transfers_.end())
        return;
    Transfer &t = it->second;
    const size_t unit = t.target->format / 8;
    // Rounds the piece down to whole elements: 65535 bytes become 65532 in format 32. The
    // remainder limits the last piece.
    const size_t size = std::min(pieceBytes_ / unit * unit, t.target->data.size() - t.offset);
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, requestor, property,
                        atom(t.target->type), t.target->format, uint32_t(size / unit),
                        t.target->data.data() + t.offset);
    t.offset += size;
    // The empty piece, sent after the last one, ends the transfer.
    if (size == 0) {
        const uint32_t none = XCB_EVENT_MASK_NO_EVENT;
        xcb_change_window_attributes(connection_, requestor, XCB_CW_EVENT_MASK, &none);
        transfers_.erase(it);
    }
    xcb_flush(connection_);
}

void XSelections::serve() {
    while (!owned_.empty()) {
        xcb_generic_event_t *e = xcb_wait_for_event(connection_);
        if (!e)
            return; // the server has gone
        switch (e->response_type & 0x7f) {
        case XCB_SELECTION_REQUEST:
            answer(*reinterpret_cast<xcb_selection_request_event_t *>(e));
            break;
        case XCB_SELECTION_CLEAR:
            // Another program has taken this selection; when the last one is gone, the loop ends.
            owned_.erase(reinterpret_cast<xcb_selection_clear_event_t *>(e)->selection);
            break;
        case XCB_PROPERTY_NOTIFY: {
            const auto *change = reinterpret_cast<xcb_property_notify_event_t *>(e);
            if (change->state == XCB_PROPERTY_DELETE)
                sendNext(change->window, change->atom);
            break;
        }
        }
        std::free(e);
    }
}

bool XSelections::hold(const std::string &selection) {
    if (!connection_)
        return false;
    const xcb_atom_t sel = atom(selection);
    // Fetching the time also discards older queued events, so a loss of the selection from before
    // this call is not mistaken for a new one.
    ownedSince_ = serverTime();
    xcb_set_selection_owner(connection_, window_, sel, ownedSince_);
    Reply owner(xcb_get_selection_owner_reply(connection_,
                                              xcb_get_selection_owner(connection_, sel), nullptr));
    if (!owner || owner->owner != window_)
        return false;
    // Only held_ is set and owned_ gets no entry; for a selection without one, answer() refuses
    // each request.
    held_ = sel;
    return true;
}

// Has its own loop instead of waitUntil(), which would throw away requests and leave their senders
// waiting for an answer. Success resets held_, so another call returns false until hold() is used
// again.
bool XSelections::takenBy(std::chrono::steady_clock::time_point deadline) {
    if (held_ == XCB_ATOM_NONE)
        return false;
    for (;;) {
        while (xcb_generic_event_t *e = xcb_poll_for_event(connection_)) {
            const uint8_t type = e->response_type & 0x7f;
            bool taken = false;
            if (type == XCB_SELECTION_CLEAR)
                taken = reinterpret_cast<xcb_selection_clear_event_t *>(e)->selection == held_;
            else if (type == XCB_SELECTION_REQUEST)
                answer(*reinterpret_cast<xcb_selection_request_event_t *>(e)); // refused: none
            std::free(e);
            if (taken) {
                held_ = XCB_ATOM_NONE;
                return true;
            }
        }
        if (xcb_connection_has_error(connection_))
            return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0)
            return false;
        pollfd fd{xcb_get_file_descriptor(connection_), POLLIN, 0};
        poll(&fd, 1, int(left));
    }
}

bool XSelections::watchInput(xcb_window_t window) {
    if (!connection_)
        return false;
    const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    // The checked form waits for the server's verdict, so a window that no longer exists is
    // noticed here. Event masks are kept per client, so this does not disturb what the window's
    // own program listens for.
    const xcb_void_cookie_t cookie =
        xcb_change_window_attributes_checked(connection_, window, XCB_CW_EVENT_MASK, &events);
    if (xcb_generic_error_t *error = xcb_request_check(connection_, cookie)) {
        std::free(error); // no such window
        return false;
    }
    watched_ = window;
    // Taken after the mask is set, so that changes from this time on are reported.
    watchedSince_ = serverTime();
    return watchedSince_ != XCB_CURRENT_TIME;
}

bool XSelections::inputTakenBy(std::chrono::steady_clock::time_point deadline) {
    const xcb_atom_t userTime = atom("_NET_WM_USER_TIME");
    while (xcb_generic_event_t *e = waitUntil(XCB_PROPERTY_NOTIFY, deadline)) {
        const auto *change = reinterpret_cast<xcb_property_notify_event_t *>(e);
        const bool moved = change->window == watched_ && change->atom == userTime &&
                           change->state == XCB_PROPERTY_NEW_VALUE;
        std::free(e);
        if (!moved)
            continue;
        // The time of the input it took: a key sent after watchInput is later.
        Reply r(xcb_get_property_reply(
            connection_,
            xcb_get_property(connection_, 0, watched_, userTime, XCB_ATOM_CARDINAL, 0, 1),
            nullptr));
        // Server time is a 32-bit millisecond counter that wraps, so the difference is judged by
        // its sign. From 0xFFFFFFF0 to 0x00000010 it is 32, which counts as later although the
        // number is smaller.
        if (r && r->format == 32 && xcb_get_property_value_length(r.p) >= 4 &&
            int32_t(*static_cast<const uint32_t *>(xcb_get_property_value(r.p)) - watchedSince_) >=
                0)
            return true;
    }
    return false;
}

xcb_window_t XSelections::activeWindow() {
    if (!connection_)
        return 0;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    Reply r(xcb_get_property_reply(
        connection_,
        xcb_get_property(connection_, 0, root, atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 0, 1),
        nullptr));
    // A property that is missing or of another type comes back without a usable value, and is
    // treated as no active window.
    if (!r || r->format != 32 || xcb_get_property_value_length(r.p) < 4)
        return 0;
    return *static_cast<const xcb_window_t *>(xcb_get_property_value(r.p));
}

std::optional<std::string> XSelections::text(const std::string &selection) {
    if (!connection_)
        return std::nullopt;
    // UTF8_STRING comes first, and STRING is tried only if it fails. An owner that answers neither
    // costs both waits, about four seconds. Empty text that was really given is returned as an
    // empty string, not as nullopt.
    for (const char *target : {"UTF8_STRING", "STRING"}) {
        SelectionSnapshot::Target t;
        if (convert(atom(selection), atom(target), t))
            return t.data;
    }
    return std::nullopt;
}
