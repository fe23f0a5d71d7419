#pragma once

#include <QString>
#include <QStringList>

// What Vesk has put into the running sway, kept in the runtime folder beside sway's
// socket: the key bindings it made and the window rule it added. sway forgets neither
// when Vesk ends, and a Vesk killed before it could take them back leaves them there;
// sway cannot list runtime bindings nor remove a rule, so the next Vesk reads them here.
// Tied to one sway: a file of another sway (an earlier one at the same path) counts as
// none.
class SwaySessionFile {
public:
    // The file for the sway at $SWAYSOCK; empty outside sway or without a runtime folder.
    static QString path();

    // The bindings an earlier Vesk made and did not take back. None while that Vesk still
    // runs. They count as taken back from now on.
    static QStringList takeLeftBindings();
    // The bindings this Vesk holds now.
    static void setBindings(const QStringList &bindings);

    // Whether this rule was added to this sway already, by this Vesk or an earlier one.
    static bool hasRule(const QString &rule);
    static void addRule(const QString &rule);

    // Nothing of this Vesk is left in sway (it let go of every binding).
    static void release();
    // sway reloaded its configuration, which drops every rule added since it started.
    static void forgetRules();

private:
    struct Contents {
        qint64 owner = 0;
        QStringList bindings;
        QStringList rules;
    };
    static Contents read();
    static void write(const Contents &contents);
    static QString swayIdentity();
};
