/*
 * Translates between Qt key sequences and the combinations of sway's bindsym, and lists those a
 * config text binds outside its modes. configured() walks the lines from top to bottom, carrying
 * the variables set so far, the depth of open braces and whether it is inside a bindsym block. A
 * variable therefore affects only lines after its set. Each combination found goes through
 * parse(), which reduces it to modifier bits and a lower-case keysym that can be compared.
 */
#include "platform/wayland/SwayBindings.h"

#include "platform/x11/X11KeyConversion.h"

#include <QHash>
#include <QRegularExpression>

#include <xkbcommon/xkbcommon.h>

namespace {
uint32_t modifierBit(const QString &name) {
    static const QHash<QString, uint32_t> bits = {
        {QStringLiteral("shift"), SwayBindings::shift},
        {QStringLiteral("control"), SwayBindings::ctrl},
        {QStringLiteral("ctrl"), SwayBindings::ctrl},
        {QStringLiteral("mod1"), SwayBindings::alt},
        {QStringLiteral("alt"), SwayBindings::alt},
        {QStringLiteral("mod4"), SwayBindings::super},
        {QStringLiteral("super"), SwayBindings::super},
        // Known to sway, not made by a recorder: kept apart from every other bit.
        {QStringLiteral("lock"), 2},
        {QStringLiteral("mod2"), 16},
        {QStringLiteral("mod3"), 32},
        {QStringLiteral("mod5"), 128},
    };
    // Case does not matter, and an unknown name gives 0, which adds no modifier in parse().
    return bits.value(name.toLower(), 0);
}

// Replaces in list order, so the caller must keep longer names ahead of shorter ones that begin
// them.
QString substitute(QString text, const QList<std::pair<QString, QString>> &variables) {
    for (const auto &[name, value] : variables)
        text.replace(name, value);
    return text;
}
} // namespace

QString SwayBindings::text(const QKeySequence &sequence) {
    if (sequence.isEmpty())
        return {};
    // Only the first combination of a sequence is written.
    const QKeyCombination combination = sequence[0];
    const Qt::KeyboardModifiers held = combination.keyboardModifiers();
    const uint32_t keysym =
        X11KeyConversion::keysymForQtKey(int(combination.key()), held.testFlag(Qt::KeypadModifier));
    char name[64];
    // A key without a keysym or a keysym name gives an empty text.
    if (!keysym || xkb_keysym_get_name(keysym, name, sizeof name) <= 0)
        return {};
    // The order of the prefixes is fixed, so the same combination gives the same text: Ctrl, Alt
    // and Shift held together become "Ctrl+Mod1+Shift+".
    QString out;
    if (held & Qt::ControlModifier)
        out += QLatin1String("Ctrl+");
    if (held & Qt::AltModifier)
        out += QLatin1String("Mod1+");
    if (held & Qt::ShiftModifier)
        out += QLatin1String("Shift+");
    if (held & Qt::MetaModifier)
        out += QLatin1String("Mod4+");
    return out + QString::fromLatin1(name);
}

SwayBindings::Combination SwayBindings::parse(const QString &text) {
    Combination out;
    const QStringList parts = text.split(QLatin1Char('+'), Qt::SkipEmptyParts);
    // Stops before the last part, which is the key: "Mod4+Shift+q" gives super and shift, then q.
    for (qsizetype i = 0; i + 1 < parts.size(); ++i)
        out.modifiers |= modifierBit(parts[i]);
    if (parts.isEmpty())
        return out;
    const QByteArray key = parts.last().toUtf8();
    // Lower case makes "Q" and "q" the same key. An unknown name gives keysym 0, which
    // configured() leaves out.
    out.keysym =
        xkb_keysym_to_lower(xkb_keysym_from_name(key.constData(), XKB_KEYSYM_CASE_INSENSITIVE));
    return out;
}

QList<SwayBindings::Combination> SwayBindings::configured(const QString &config) {
    QList<std::pair<QString, QString>> variables;
    QList<Combination> out;
    int depth = 0;        // inside a mode's (or another block's) braces
    bool inBlock = false; // inside "bindsym {": one binding a line
    const QRegularExpression space(QStringLiteral("\\s+"));
    const auto add = [&](const QString &text) {
        const Combination combination = parse(substitute(text, variables));
        if (combination.keysym)
            out << combination;
    };
    for (QString line : config.split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (inBlock) {
            if (line == QLatin1String("}"))
                inBlock = false;
            else
                add(line.section(space, 0, 0));
            continue;
        }
        QStringList words = line.split(space, Qt::SkipEmptyParts);
        if (words.first() == QLatin1String("}")) {
            // Kept at zero, so that a stray closing brace does not hide a later block's depth.
            depth = qMax(0, depth - 1);
            continue;
        }
        // The value is expanded at once with the variables known so far, as in "set $mod Mod4"
        // followed by "set $go $mod+Shift", which stores "Mod4+Shift".
        if (words.first() == QLatin1String("set") && words.size() >= 3 && depth == 0) {
            variables << std::pair(words[1],
                                   substitute(words.mid(2).join(QLatin1Char(' ')), variables));
            // Longest names first, so $modifier is not read as $mod followed by "ifier".
            std::sort(variables.begin(), variables.end(),
                      [](const auto &a, const auto &b) { return a.first.size() > b.first.size(); });
            continue;
        }
        if (words.first() == QLatin1String("bindsym") && depth == 0) {
            words.removeFirst();
            // Options come before the combination: "bindsym --release $mod+q exec x" adds
            // "$mod+q".
            while (!words.isEmpty() && words.first().startsWith(QLatin1String("--")))
                words.removeFirst();
            if (words.isEmpty())
                continue;
            if (words.first() == QLatin1String("{"))
                inBlock = true;
            else
                add(words.first());
            continue;
        }
        // Reached by other blocks, such as a mode, and by a bindsym block inside one; their
        // bindings are skipped until the depth is back at zero. A top-level "bindsym {" was
        // handled above and is closed through inBlock, so it must not be counted here.
        if (line.endsWith(QLatin1Char('{')))
            ++depth;
    }
    return out;
}
