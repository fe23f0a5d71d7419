#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What one selection (the clipboard or the primary selection) held: every target
// its owner offered, each with the property type, format and bytes it came in,
// so that it can be offered again exactly as it was.
struct SelectionSnapshot {
    struct Target {
        std::string name;
        std::string type;
        uint8_t format = 8; // 8, 16 or 32 bits a unit
        std::string data;   // as the X server hands it to this machine
        bool operator==(const Target &) const = default;
    };

    bool owned = false; // false: nobody held the selection
    std::vector<Target> targets;

    bool operator==(const SelectionSnapshot &) const = default;
    const Target *find(const std::string &name) const;

    bool writeTo(const std::string &path) const;
    static std::optional<SelectionSnapshot> readFrom(const std::string &path);
};
