#pragma once

#include "SelectionSnapshot.h"

#include <map>
#include <string>
#include <vector>

struct wl_display;
struct wl_proxy;

// One connection to the Wayland compositor through its data-control extension
// (wlroots' zwlr_data_control_manager_v1), which lets a program without a window
// read and set the clipboard and the primary selection: the service XSelections
// gives on X, for native Wayland windows. Selections are named as on X
// ("CLIPBOARD", "PRIMARY"), targets are MIME types.
class WlSelections {
public:
    WlSelections(); // connects to $WAYLAND_DISPLAY
    ~WlSelections();
    WlSelections(const WlSelections &) = delete;
    WlSelections &operator=(const WlSelections &) = delete;

    bool connected() const { return device_ != nullptr; }

    // The selection as it is now; an owner that does not answer within two seconds
    // leaves what it gave so far.
    SelectionSnapshot read(const std::string &selection);
    // Nobody holds the selection afterwards.
    void clear(const std::string &selection);
    // Takes the selections; false when the compositor took one of them back at once.
    bool own(const std::map<std::string, SelectionSnapshot> &snapshots);
    // Answers every request until no selection is ours any more, or the compositor goes.
    void serve();

    // For the protocol's event handlers.
    void globalAnnounced(uint32_t name, const char *interface, uint32_t version);
    void offerCreated(wl_proxy *offer);
    void offerType(wl_proxy *offer, const char *type);
    void selectionChanged(bool primary, wl_proxy *offer);
    void sendRequested(wl_proxy *source, const char *type, int fd);
    void sourceCancelled(wl_proxy *source);

private:
    struct Served {
        wl_proxy *source;
        SelectionSnapshot snapshot;
    };

    wl_display *display_ = nullptr;
    wl_proxy *registry_ = nullptr;
    wl_proxy *seat_ = nullptr;
    wl_proxy *manager_ = nullptr;
    wl_proxy *device_ = nullptr;
    std::map<wl_proxy *, std::vector<std::string>> offers_;
    wl_proxy *clipboardOffer_ = nullptr;
    wl_proxy *primaryOffer_ = nullptr;
    std::vector<Served> served_;
};
