#pragma once

#include <QKeySequence>
#include <QList>
#include <QString>

#include <cstdint>

// Key combinations as sway's bindsym writes them ("Ctrl+Mod1+b"), and the ones
// a sway configuration binds already.
class SwayBindings {
public:
    // A combination by what it means: the modifier bits and the keysym, in lower case.
    struct Combination {
        uint32_t modifiers = 0;
        uint32_t keysym = 0;
        bool operator==(const Combination &) const = default;
    };
    static constexpr uint32_t shift = 1, ctrl = 4, alt = 8, super = 64;

    // bindsym's text for the first combination of sequence; empty when its key has no
    // keysym.
    static QString text(const QKeySequence &sequence);
    // What a bindsym combination means; keysym 0 when its key is unknown.
    static Combination parse(const QString &text);
    // The combinations the configuration's bindsym lines bind in the default mode,
    // its variables ($mod) put in.
    static QList<Combination> configured(const QString &config);
};
