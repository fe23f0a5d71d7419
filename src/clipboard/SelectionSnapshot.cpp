/*
 * Saves a selection to a file and reads it back. The file is a magic line, one byte for owned,
 * then for each target its name, type, format byte and data, with no count. writeTo() and
 * readFrom() have to keep the same order, because nothing in the file names the fields.
 */
#include "SelectionSnapshot.h"

#include <fstream>

namespace {

// The length goes first, in the machine's own byte order, so the bytes may hold zeros and line
// feeds.
void putString(std::ostream &out, const std::string &s) {
    const uint64_t size = s.size();
    out.write(reinterpret_cast<const char *>(&size), sizeof size);
    out.write(s.data(), std::streamsize(s.size()));
}

bool getString(std::istream &in, std::string &s) {
    uint64_t size = 0;
    if (!in.read(reinterpret_cast<char *>(&size), sizeof size))
        return false;
    s.resize(size);
    return bool(in.read(s.data(), std::streamsize(size)));
}

// The file is only ever read back by this program on this machine.
constexpr char kMagic[] = "vesk-selection 1\n";

} // namespace

const SelectionSnapshot::Target *SelectionSnapshot::find(const std::string &name) const {
    for (const Target &t : targets) {
        if (t.name == name)
            return &t;
    }
    return nullptr;
}

bool SelectionSnapshot::writeTo(const std::string &path) const {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    // sizeof counts the closing zero of the literal, which is not written.
    out.write(kMagic, sizeof kMagic - 1);
    out.put(owned ? 1 : 0);
    for (const Target &t : targets) {
        putString(out, t.name);
        putString(out, t.type);
        out.put(char(t.format));
        putString(out, t.data);
    }
    // Closing flushes the buffer, so a write that fails only then is still seen by the check that
    // follows.
    out.close();
    return bool(out);
}

std::optional<SelectionSnapshot> SelectionSnapshot::readFrom(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::string magic(sizeof kMagic - 1, '\0');
    if (!in.read(magic.data(), std::streamsize(magic.size())) || magic != kMagic)
        return std::nullopt;
    SelectionSnapshot snapshot;
    char owned = 0;
    if (!in.get(owned))
        return std::nullopt;
    snapshot.owned = owned != 0;
    for (;;) {
        Target t;
        // No further name is the normal end of the list. A failure later in a target means it was
        // cut short, and the whole file is refused.
        if (!getString(in, t.name))
            break;
        char format = 0;
        if (!getString(in, t.type) || !in.get(format) || !getString(in, t.data))
            return std::nullopt;
        t.format = uint8_t(format);
        snapshot.targets.push_back(std::move(t));
    }
    return snapshot;
}
