#pragma once

#include "SelectionSnapshot.h"

#include <xcb/xcb.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>

// One connection to the X server with a window of its own: reads every target a
// selection offers, and owns selections to offer snapshots again until other
// programs take them over.
class XSelections {
public:
    XSelections(); // connects to $DISPLAY
    ~XSelections();
    XSelections(const XSelections &) = delete;
    XSelections &operator=(const XSelections &) = delete;

    bool connected() const { return connection_ != nullptr; }

    // "CLIPBOARD" or "PRIMARY" as it is now; an owner that does not answer within
    // two seconds leaves what it gave so far.
    SelectionSnapshot read(const std::string &selection);
    // Nobody holds the selection afterwards.
    void clear(const std::string &selection);
    // Takes the selections; false when the server gave one of them to nobody.
    bool own(const std::map<std::string, SelectionSnapshot> &snapshots);
    // Answers every request until no selection is ours any more, or the server goes.
    void serve();

    // Takes the selection, offering nothing, so that the next program to copy must take
    // it from us; false when the server gave it to nobody.
    bool hold(const std::string &selection);
    // Whether a program took the held selection, waiting up to the deadline.
    bool takenBy(std::chrono::steady_clock::time_point deadline);
    // From now on, the window's last input time (_NET_WM_USER_TIME) moving past the
    // server's time now is noted.
    bool watchInput(xcb_window_t window);
    // Whether the watched window took input from after watchInput, waiting up to the
    // deadline. Input from before, taken late, does not count.
    bool inputTakenBy(std::chrono::steady_clock::time_point deadline);
    // The window the window manager names active, 0 when none.
    xcb_window_t activeWindow();
    // The selection's text (UTF8_STRING, else STRING); nullopt when its owner gives none.
    std::optional<std::string> text(const std::string &selection);

private:
    xcb_atom_t atom(const std::string &name);
    std::string atomName(xcb_atom_t atom);
    // The next event of ours (a selection notice or a change to one of our
    // properties), or nullptr after the deadline.
    xcb_generic_event_t *waitFor(uint8_t type, int timeoutMs);
    xcb_generic_event_t *waitUntil(uint8_t type, std::chrono::steady_clock::time_point deadline);
    bool convert(xcb_atom_t selection, xcb_atom_t target, SelectionSnapshot::Target &into);
    xcb_timestamp_t serverTime();
    void answer(const xcb_selection_request_event_t &request);
    void sendNext(xcb_window_t requestor, xcb_atom_t property);

    struct Transfer { // a large target sent in pieces (INCR)
        const SelectionSnapshot::Target *target;
        size_t offset;
    };

    xcb_connection_t *connection_ = nullptr;
    xcb_window_t window_ = 0;
    xcb_timestamp_t ownedSince_ = 0;
    size_t pieceBytes_ = 0;
    xcb_atom_t held_ = XCB_ATOM_NONE;
    xcb_window_t watched_ = 0;
    xcb_timestamp_t watchedSince_ = 0;
    std::map<std::string, xcb_atom_t> atoms_;
    std::map<xcb_atom_t, SelectionSnapshot> owned_;
    std::map<std::pair<xcb_window_t, xcb_atom_t>, Transfer> transfers_;
};
